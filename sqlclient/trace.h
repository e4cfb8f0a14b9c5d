// The SQLIDEBUG trace of the message stream.
#pragma once

#include <cstdint>

struct os_context;
struct sqli_stream;

enum : int32_t { SQLI_TRACE_OFF = 0, SQLI_TRACE_TEXT = 4, SQLI_TRACE_BINARY = 8 };
extern int32_t sqli_trace_mode;

void sqli_trace_start();
// Closes every trace file and switches tracing off.
void sqli_trace_end();

void sqli_trace_send(const unsigned char* data, int32_t length, os_context* context,
                     sqli_stream* s);
void sqli_trace_recv(int32_t length, const unsigned char* data, os_context* context,
                     sqli_stream* s);
