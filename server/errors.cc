// The stand-in's error table. Codes the client and the tool test for are the
// ones they test (-201, -255, -256, -329, -349, -377, -908); the others were
// chosen once here and have their texts in sql.msg.
#include "server/errors.h"

#include <cerrno>

#include "platform/platform.h"

namespace {

// The position of a row is its key: qvs_error indexes the array by id and does not look at the id
// stored in the row, so rows must stand in the order of the enum. An extra row does not compile,
// but a forgotten one leaves a zeroed row at the end and shifts those after the gap. Codes are not
// unique: -628 and -436 each stand in two rows, so an id tells more than its code. A zero in the
// third field means the error has no ISAM code of its own; a failure may carry a more exact one.
const qvs_error_row kRows[QVS_E_COUNT] = {
    {QVS_E_SYNTAX, -201, 0, "none",
     "a statement the stand-in does not take; the offset is that of the first word it cannot "
     "take"},
    {QVS_E_QUOTE, -282, 0, "none",
     "a quoted string or identifier without its closing quote; the offset is the quote's"},
    {QVS_E_DB_NOT_FOUND, -329, -111, "the database name",
     "DATABASE, DROP DATABASE, message 36 or a connection names a database that does not exist"},
    {QVS_E_DB_EXISTS, -330, 0, "the database name",
     "CREATE DATABASE of a name that a database of the data directory has"},
    {QVS_E_DB_NAME, -354, 0, "the database name",
     "a database name that is no identifier of at most 128 bytes, or a path that does not lead "
     "into the data directory"},
    {QVS_E_DB_IN_USE, -425, 0, "the database name",
     "DROP DATABASE of a database that this or another session has open"},
    {QVS_E_DB_MONITOR, -389, 0, "the database name",
     "CREATE or DROP DATABASE of the built-in monitoring database"},
    {QVS_E_DB_CREATE, -225, 0, "the database name",
     "the directory or the description of a new database cannot be written (ISAM: the OS "
     "error)"},
    {QVS_E_DB_READ, -211, 0, "the database name",
     "the description of a database cannot be read or is not the stand-in's"},
    {QVS_E_DBSPACE, -261, 0, "the dbspace name", "CREATE DATABASE ... IN a dbspace that is not"},
    {QVS_E_LOG_FILE, -375, 0, "the log file",
     "CREATE DATABASE ... WITH LOG IN a log file that is no absolute path of printable "
     "characters"},
    {QVS_E_NO_DATABASE, -349, 0, "none",
     "CLOSE DATABASE, BEGIN, COMMIT or ROLLBACK WORK without a current database"},
    {QVS_E_XACT_OPEN, -377, 0, "none",
     "DATABASE, CREATE DATABASE, CLOSE DATABASE or message 36 while a transaction is open"},
    {QVS_E_NOT_IN_XACT, -255, 0, "none",
     "COMMIT or ROLLBACK WORK in a logged database without an open transaction"},
    {QVS_E_NO_LOG, -256, 0, "none", "BEGIN, COMMIT or ROLLBACK WORK in a database without a log"},
    {QVS_E_IN_XACT, -535, 0, "none", "BEGIN WORK while a transaction is open"},
    {QVS_E_SERVER, -908, 0, "the server name",
     "a database@server name whose server is none of the stand-in's (it queries no other "
     "server)"},
    {QVS_E_NO_STATEMENT, -404, 0, "none",
     "message 4 names no statement of the session, or a message acts on the current statement "
     "when there is none"},
    {QVS_E_NO_CURSOR, -400, 0, "none", "a fetch (9, 23) without an open cursor"},
    {QVS_E_NOT_CURSOR, -488, 0, "none",
     "an open (6, 87) or an execute returning rows (16, 59) of a statement that returns none"},
    {QVS_E_NO_INSERT_CURSOR, -413, 0, "none", "rows put (17) without an open insert cursor"},
    {QVS_E_NOT_SCROLL, -482, 0, "none", "a scroll fetch (23) of a cursor opened without 24"},
    {QVS_E_BAD_SIZE, -436, 0, "the message code",
     "a fetch buffer size (9, 23) that is not positive, or rows put (17) of a size other "
     "than the insert statement's row: the request goes on"},
    {QVS_E_ROW_TOO_LONG, -628, 0, "none",
     "a statement whose row, or the names of whose columns, take more than 32767 bytes"},
    {QVS_E_ROW_FORM, -628, 0, "none",
     "the engine gave a row whose size is not the description's row size"},
    {QVS_E_BLOB_ABANDONED, -609, 0, "none",
     "message 40 abandoned a large-object value: the rest of the request is not run"},
    {QVS_E_BLOB_VALUE, -619, 0, "none",
     "message 38 names no value of the statement's last rows, values sent with a statement "
     "are not those of its large-object inputs, a value beyond 2147483647 bytes, or the "
     "session's file of values fails (ISAM: the OS error)"},
    {QVS_E_PROTOCOL, -436, 0, "the message code",
     "a message code the protocol does not have, or fields that break it: the session ends"},
    {QVS_E_NO_TABLE, -206, -111, "the table name",
     "a statement names a table, view or synonym that the catalog does not have"},
    {QVS_E_NO_COLUMN, -217, 0, "the column name",
     "a column that none of the statement's tables has (also the file-based kind's catalog "
     "columns asked of the full kind)"},
    {QVS_E_TABLE_EXISTS, -310, 0, "the table name",
     "CREATE TABLE, VIEW or SYNONYM of a name the database has"},
    {QVS_E_INDEX_EXISTS, -316, 0, "the index name", "CREATE INDEX of a name the database has"},
    {QVS_E_NO_INDEX, -319, 0, "the index name", "DROP INDEX of an index that is not"},
    {QVS_E_COLUMN_TWICE, -246, 0, "the column name",
     "CREATE TABLE, ALTER TABLE or an INSERT column list names a column twice"},
    {QVS_E_DUPLICATE, -239, -100, "none",
     "an INSERT or UPDATE gives a unique index or primary key a value it has"},
    {QVS_E_NOT_NULL, -391, 0, "the column name", "an INSERT or UPDATE puts NULL in a NOT NULL column"},
    {QVS_E_LOCKED, -244, QVS_ISAM_LOCKED, "none",
     "a lock that another session holds could not be had within the lock wait "
     "(QVS_ISAM_LOCK_TIMEOUT when the session waits)"},
    {QVS_E_XACT_LOST, -458, 0, "none",
     "SQLite ended the session's transaction after a failure of the file (a full disk, an I/O "
     "error): its work is undone, and the statement or COMMIT that finds it fails"},
    {QVS_E_COLUMNS_VALUES, -236, 0, "none",
     "an INSERT gives more or fewer values than its columns"},
    {QVS_E_AMBIGUOUS, -324, 0, "the column name",
     "a column name without its table that more than one table of the statement has"},
    {QVS_E_CHECK, -530, 0, "none", "an INSERT or UPDATE gives a row that a check constraint refuses"},
    {QVS_E_INTERRUPTED, -213, 0, "none",
     "the client interrupted the statement that was running (association request 8)"},
    {QVS_E_CONSTRAINT_EXISTS, -533, 0, "the constraint name",
     "CREATE TABLE or ALTER TABLE ... ADD CONSTRAINT names a constraint with a name the "
     "database has"},
    {QVS_E_NO_KEY, -297, 0, "the constraint name",
     "a REFERENCES whose table has no primary key, or no unique constraint on the columns "
     "named"},
    {QVS_E_NO_CONSTRAINT, -623, 0, "the constraint name",
     "ALTER TABLE ... DROP CONSTRAINT of a name that no constraint of the table has"},
    {QVS_E_KEY_PARTS, -540, 0, "the constraint or index name",
     "an index, or a unique, primary or foreign key, over more columns than an index takes "
     "(16, 8 on the file-based kind)"},
    {QVS_E_UNIQUE_DATA, -371, 0, "the index name",
     "CREATE UNIQUE INDEX, or ALTER TABLE ... ADD CONSTRAINT UNIQUE or PRIMARY KEY, over rows "
     "that hold a value twice"},
    {QVS_E_PRIMARY_TWICE, -541, 0, "the constraint name",
     "CREATE TABLE or ALTER TABLE ... ADD CONSTRAINT gives a table a second primary key"},
    {QVS_E_ROWIDS, -542, 0, "the table name",
     "ALTER TABLE ... ADD ROWIDS of a table that is not fragmented or has them, DROP ROWIDS of "
     "one that has none"},
    {QVS_E_ATTACH, -543, 0, "the table name",
     "ALTER FRAGMENT ... ATTACH of a table whose columns are not those of the table it joins, "
     "or of a table named twice"},
    {QVS_E_PROC_EXISTS, -673, 0, "the procedure name",
     "CREATE PROCEDURE of a name the database has"},
    {QVS_E_NO_PROC, -674, 0, "the procedure name",
     "EXECUTE or DROP PROCEDURE of a procedure the database does not have, or with another "
     "number of arguments"},
    {QVS_E_PROC_BODY, -999, 0, "the procedure name",
     "EXECUTE PROCEDURE of a procedure whose body is not a RETURN of expressions (the "
     "stand-in keeps such procedures but does not run them)"},
    {QVS_E_TRIGGER_EXISTS, -745, 0, "the trigger name", "CREATE TRIGGER of a name the database has"},
    {QVS_E_NO_TRIGGER, -746, 0, "the trigger name", "DROP TRIGGER of a trigger that is not"},
    {QVS_E_HOST_COUNT, -254, 0, "none",
     "message 5 gives more or fewer values than the statement has placeholders"},
    {QVS_E_ENGINE, -243, 0, "the engine's text",
     "the SQLite file of the database fails (ISAM: the OS error behind it, when there is "
     "one)"},
    {QVS_E_NESTING, -383, 0, "none",
     "a statement whose expressions, conditions or subqueries nest deeper than the stand-in "
     "reads (QVS_MAX_NESTING levels); the offset is where the level too deep begins"},
    {QVS_E_IDENT_LONG, -379, 0, "the name",
     "a table, column, index, constraint or other name longer than the catalog's 18 bytes"},
    {QVS_E_DEC_OVERFLOW, -1200, 0, "none", "a DECIMAL result beyond 10 to the 126th"},
    {QVS_E_DEC_UNDERFLOW, -1201, 0, "none", "a DECIMAL result below 10 to the -130th"},
    {QVS_E_DIVIDE, -1202, 0, "none", "a division by zero"},
    {QVS_E_YEAR, -1204, 0, "none", "a date with a year outside 1 to 9999"},
    {QVS_E_MONTH, -1205, 0, "none", "a date with a month outside 1 to 12"},
    {QVS_E_DAY, -1206, 0, "none", "a date with a day its month does not have"},
    {QVS_E_NOFIT, -1207, 0, "none", "a converted value that does not fit its column"},
    {QVS_E_DAYNUM, -1210, 0, "none", "a day number outside the dates"},
    {QVS_E_BADCHAR, -1213, 0, "none", "a character value that is no number where one is needed"},
    {QVS_E_SHORTRANGE, -1214, 0, "none", "a value outside SMALLINT for a SMALLINT"},
    {QVS_E_LONGRANGE, -1215, 0, "none", "a value outside INTEGER for an INTEGER or SERIAL"},
    {QVS_E_EXPONENT, -1216, 0, "none", "a number text with a bad exponent"},
    {QVS_E_DATE_TEXT, -1218, 0, "none", "a character value that is no date where one is needed"},
    {QVS_E_SMALLFLOAT, -1222, 0, "none", "a value outside SMALLFLOAT for a SMALLFLOAT"},
    {QVS_E_EXPRANGE, -1223, 0, "none", "a value whose exponent is outside what its type holds"},
    {QVS_E_PRECISION, -1226, 0, "none",
     "a DECIMAL or MONEY value with more integer digits than its column's precision allows"},
    {QVS_E_DT_CONVERSION, -1260, 0, "none", "a value that cannot be converted to the type needed"},
    {QVS_E_DT_WIDTH, -1261, 0, "none", "a DATETIME or INTERVAL field with too many digits"},
    {QVS_E_DT_NODIGIT, -1262, 0, "none",
     "a DATETIME or INTERVAL text with a character that does not belong there"},
    {QVS_E_DT_RANGE, -1263, 0, "none", "a DATETIME or INTERVAL field out of its range"},
    {QVS_E_DT_EXTRA, -1264, 0, "none", "a DATETIME or INTERVAL text with more than its fields"},
    {QVS_E_DT_FIRST_UNIT, -1265, 0, "none", "an INTERVAL whose first field overflows its digits"},
    {QVS_E_DT_CLASS, -1266, 0, "none", "an INTERVAL of one class converted to the other"},
    {QVS_E_DT_NO_RESULT, -1267, 0, "none", "a DATETIME computation without a valid result"},
    {QVS_E_DT_QUALIFIER, -1268, 0, "none", "a DATETIME or INTERVAL qualifier that is not one"},
};

}  // namespace

// Gives the row of an error by direct index, so the cost is the same for each id. The reference
// points into a constant table that lives as long as the program: callers may keep it and must not
// free it, and there is no null case to test for.
const qvs_error_row& qvs_error(qvs_error_id id) {
  // An enum variable can hold a number that names no enumerator, so both ends are checked before
  // the array is touched. An id below zero, or QVS_E_COUNT itself, which is one past the last row,
  // yields the QVS_E_PROTOCOL row with code -436. That row must therefore stay in the table even
  // if nothing else reports it.
  return kRows[id >= 0 && id < QVS_E_COUNT ? id : QVS_E_PROTOCOL];
}

// Turns the numeric status of a failed value conversion or computation into an error id, by
// searching the table for a row with that code. For example, -1202 passes the rows of -1200 and
// -1201 and returns QVS_E_DIVIDE. Call it for failures only: a status of 0 matches no filled row
// and would come back as a conversion error, not as success.
qvs_error_id qvs_value_error(int32_t status) {
  // The search starts at QVS_E_DEC_OVERFLOW, so the value errors must stay together at the end of
  // the enum and the table. A value error added before that point would not be found, and -239, a
  // code of an earlier row, is not matched here either. The codes in this stretch are all
  // different, so the first match is the only one.
  for (int i = QVS_E_DEC_OVERFLOW; i < QVS_E_COUNT; ++i)
    if (kRows[i].code == status) return static_cast<qvs_error_id>(i);
  // A status without a row still has to become some error, and the general conversion error,
  // -1260, is used. For example, -1203 lies between two known codes but has no row, so it ends
  // here.
  return QVS_E_DT_CONVERSION;
}

// Translates an errno of the host into one numbering that does not change with the platform,
// namely the BSD one, on which the Winsock codes are also built. Three steps are tried in order:
// the low numbers pass unchanged, a few file errors are named one by one, and the rest go through
// the socket mapping. The result is a positive number, or 0 when the errno has no counterpart.
int32_t qvs_os_error_number(int e) {
  // The classic numbers are the same on every Unix.
  if (e >= 1 && e <= 34) return e;
  // These file errors are matched by name because their values differ between systems. They come
  // before the socket mapping so that their numbers do not depend on what that mapping knows.
  switch (e) {
    // Linux commonly numbers ELOOP 40, which is past the range returned above, so it reaches this
    // case and becomes 62. On a system that already uses 62 the case changes nothing.
    case ELOOP:
      return 62;
    case ENAMETOOLONG:
      return 63;
    case ENOTEMPTY:
      return 66;
    case EDQUOT:
      return 69;
    // Winsock defines no code for ENOLCK or for ENOSYS below, so the subtraction at the end could
    // not produce these two numbers.
    case ENOLCK:
      return 77;
    case ENOSYS:
      return 78;
    // Any other errno leaves the switch and is tried as a socket error.
    default:
      break;
  }
  // The socket errors, as the network layer numbers them; the socket mapping
  // gives "invalid argument" for an errno it does not know.
  uint32_t wsa = pw_wsa_from_errno(e);
  // Only 10001 to 10099 pass, without 10022, so the subtraction below cannot wrap in unsigned
  // arithmetic and gives 1 to 99. Dropping 10022 loses no real "invalid argument": EINVAL is 22
  // and was already returned by the range test at the top, so here 10022 can only mean an errno
  // the mapping does not know.
  if (wsa <= 10000 || wsa >= 10100 || wsa == 10022) return 0;
  // Winsock's socket codes are the BSD numbers plus 10000, so taking the base off gives the same
  // numbering as the cases above: a refused connection, 10061, becomes 61.
  return static_cast<int32_t>(wsa - 10000);
}
