// SQL functions of the engine beyond the decimal ones: qv_serial (the SERIAL
// of the insert being run), qv_today, qv_current(qualifier) and
// qv_matches(value, pattern [, escape]).
#pragma once

struct qvs_engine;

bool qvs_register_engine_functions(qvs_engine* e);
// The MATCHES pattern test: * any run, ? one character, [...] a class ([^...]
// its complement), the escape character taking the next one as it is.
bool qvs_matches(const char* text, const char* pattern, char escape);
