// The stand-in's error table. Codes the client and the tool test for are the
// ones they test (-201, -255, -256, -329, -349, -377, -908); the others were
// chosen once here and have their texts in sql.msg.
#include "server/errors.h"

namespace {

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
     "a fetch buffer (9, 23) that cannot hold one row, or rows put (17) of a size other than "
     "the insert statement's row: the request goes on"},
    {QVS_E_ROW_TOO_LONG, -628, 0, "none",
     "a statement whose row, or the names of whose columns, take more than 32767 bytes"},
    {QVS_E_ROW_FORM, -628, 0, "none",
     "the engine gave a row whose size is not the description's row size"},
    {QVS_E_BLOB_ABANDONED, -609, 0, "none",
     "message 40 abandoned a large-object value: the rest of the request is not run"},
    {QVS_E_PROTOCOL, -436, 0, "the message code",
     "a message code the protocol does not have, or fields that break it: the session ends"},
};

}  // namespace

const qvs_error_row& qvs_error(qvs_error_id id) {
  return kRows[id >= 0 && id < QVS_E_COUNT ? id : QVS_E_PROTOCOL];
}
