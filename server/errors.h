// The errors the stand-in answers with: one table of codes, ISAM codes and
// argument texts, each row naming the situation it covers.
#pragma once

#include <cstdint>
#include <string>

enum qvs_error_id {
  QVS_E_SYNTAX,
  QVS_E_QUOTE,
  QVS_E_DB_NOT_FOUND,
  QVS_E_DB_EXISTS,
  QVS_E_DB_NAME,
  QVS_E_DB_IN_USE,
  QVS_E_DB_MONITOR,
  QVS_E_DB_CREATE,
  QVS_E_DB_READ,
  QVS_E_DBSPACE,
  QVS_E_LOG_FILE,
  QVS_E_NO_DATABASE,
  QVS_E_XACT_OPEN,
  QVS_E_NOT_IN_XACT,
  QVS_E_NO_LOG,
  QVS_E_IN_XACT,
  QVS_E_SERVER,
  QVS_E_NO_STATEMENT,
  QVS_E_NO_CURSOR,
  QVS_E_NOT_CURSOR,
  QVS_E_NO_INSERT_CURSOR,
  QVS_E_NOT_SCROLL,
  QVS_E_BAD_SIZE,
  QVS_E_ROW_TOO_LONG,
  QVS_E_ROW_FORM,
  QVS_E_BLOB_ABANDONED,
  QVS_E_PROTOCOL,
  QVS_E_COUNT,
};

struct qvs_error_row {
  qvs_error_id id;
  int16_t code;
  int16_t isam;
  const char* argument;   // what the message's text argument holds
  const char* situation;  // when the stand-in answers with it
};

const qvs_error_row& qvs_error(qvs_error_id id);

// An error to report: its row, the argument text and the 1-based offset in
// the statement text (0 for none).
struct qvs_failure {
  qvs_error_id id = QVS_E_COUNT;
  std::string argument;
  int32_t offset = 0;
  int16_t isam = 0;  // an ISAM code of the moment (an OS error), else the row's
};

inline qvs_failure qvs_fail(qvs_error_id id, std::string argument = {}, int32_t offset = 0) {
  return qvs_failure{id, std::move(argument), offset, 0};
}
