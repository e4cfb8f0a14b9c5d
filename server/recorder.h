// The request log (one line per message code, with the statement text of
// messages 1 and 2) and the scripted replies of tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/codec.h"

struct qvs_request_log;
// Opens (appends to) a log file, made with mode 0600; none with a message.
qvs_request_log* qvs_log_open(const std::string& path, std::string* error);
void qvs_log_close(qvs_request_log* log);
// "<session> <code>", then " <text>" for 1 and 2 (control characters
// escaped) and " <subtype>" for 81. Values (5) and passwords never appear.
std::string qvs_log_line(int session, const qvs_message& m);
// A session's lines wait in its block, written with one write when it
// grows large and by qvs_log_write (before a message that runs a statement,
// before each reply, at the session's end).
void qvs_log_add(qvs_request_log* log, std::string* block, int session, const qvs_message& m);
void qvs_log_write(qvs_request_log* log, std::string* block);

// A script file holds lines "CODE HEX": the next request holding message CODE
// is answered with the bytes HEX (blanks between them allowed) instead of its
// own reply; each line serves once, in order. Lines appended while the server
// runs are read when they are needed.
struct qvs_script;
qvs_script* qvs_script_open(const std::string& path, std::string* error);
void qvs_script_close(qvs_script* script);
// The scripted reply for a request of these codes, if one is waiting.
bool qvs_script_take(qvs_script* script, const std::vector<int16_t>& codes,
                     std::vector<unsigned char>* reply);
// True when a scripted reply waits for a request holding one of these codes.
bool qvs_script_waiting(qvs_script* script, const std::vector<int16_t>& codes);
// Parses one script line; false for a line that is not "CODE HEX".
bool qvs_script_parse_line(const std::string& line, int16_t* code,
                           std::vector<unsigned char>* bytes);
