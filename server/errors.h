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
  QVS_E_BLOB_VALUE,
  QVS_E_PROTOCOL,
  // Statements of the engine.
  QVS_E_NO_TABLE,
  QVS_E_NO_COLUMN,
  QVS_E_TABLE_EXISTS,
  QVS_E_INDEX_EXISTS,
  QVS_E_NO_INDEX,
  QVS_E_COLUMN_TWICE,
  QVS_E_DUPLICATE,
  QVS_E_NOT_NULL,
  QVS_E_LOCKED,
  QVS_E_XACT_LOST,
  QVS_E_COLUMNS_VALUES,
  QVS_E_AMBIGUOUS,
  QVS_E_CHECK,
  QVS_E_INTERRUPTED,
  QVS_E_CONSTRAINT_EXISTS,
  QVS_E_NO_KEY,
  QVS_E_NO_CONSTRAINT,
  QVS_E_KEY_PARTS,
  QVS_E_UNIQUE_DATA,
  QVS_E_PRIMARY_TWICE,
  QVS_E_ROWIDS,
  QVS_E_ATTACH,
  QVS_E_PROC_EXISTS,
  QVS_E_NO_PROC,
  QVS_E_PROC_BODY,
  QVS_E_TRIGGER_EXISTS,
  QVS_E_NO_TRIGGER,
  QVS_E_HOST_COUNT,
  QVS_E_ENGINE,
  // Values: the value library's statuses.
  QVS_E_NESTING,
  QVS_E_IDENT_LONG,
  QVS_E_DEC_OVERFLOW,
  QVS_E_DEC_UNDERFLOW,
  QVS_E_DIVIDE,
  QVS_E_YEAR,
  QVS_E_MONTH,
  QVS_E_DAY,
  QVS_E_NOFIT,
  QVS_E_DAYNUM,
  QVS_E_BADCHAR,
  QVS_E_SHORTRANGE,
  QVS_E_LONGRANGE,
  QVS_E_EXPONENT,
  QVS_E_DATE_TEXT,
  QVS_E_SMALLFLOAT,
  QVS_E_EXPRANGE,
  QVS_E_PRECISION,
  QVS_E_DT_CONVERSION,
  QVS_E_DT_WIDTH,
  QVS_E_DT_NODIGIT,
  QVS_E_DT_RANGE,
  QVS_E_DT_EXTRA,
  QVS_E_DT_FIRST_UNIT,
  QVS_E_DT_CLASS,
  QVS_E_DT_NO_RESULT,
  QVS_E_DT_QUALIFIER,
  QVS_E_COUNT,
};

// ISAM codes of the moment: a lock another session holds, refused at once
// or after the session's wait.
enum : int16_t { QVS_ISAM_LOCKED = -107, QVS_ISAM_LOCK_TIMEOUT = -154 };

struct qvs_error_row {
  qvs_error_id id;
  int16_t code;
  int16_t isam;
  const char* argument;   // what the message's text argument holds
  const char* situation;  // when the stand-in answers with it
};

const qvs_error_row& qvs_error(qvs_error_id id);
// The row of a value library status (-1200 ...); QVS_E_DT_CONVERSION for a
// status without one.
qvs_error_id qvs_value_error(int32_t status);

// An error to report: its row, the argument text and the 1-based offset in
// the statement text (0 for none).
struct qvs_failure {
  qvs_error_id id = QVS_E_COUNT;
  std::string argument;
  int32_t offset = 0;
  int16_t isam = 0;  // an ISAM code of the moment (an OS error), else the row's
};

// A host errno as the system's Unix-style OS error number, whose text the
// OS messages hold (as an ISAM code it is negated); 0 for none or another.
int32_t qvs_os_error_number(int host_errno);

inline qvs_failure qvs_fail(qvs_error_id id, std::string argument = {}, int32_t offset = 0) {
  return qvs_failure{id, std::move(argument), offset, 0};
}
