// The stand-in's codec of the SQL message stream: a pull reader of the
// client's requests over a continuous byte stream, and the writers of the
// reply messages. Every field is read and written by itself, big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Message codes, requests and replies.
enum : int16_t {
  QVS_M_TEXT = 1,
  QVS_M_PREPARE = 2,
  QVS_M_CURSOR_NAME = 3,
  QVS_M_STMT_ID = 4,
  QVS_M_VALUES = 5,
  QVS_M_OPEN = 6,
  QVS_M_EXECUTE = 7,
  QVS_M_DESCRIPTION = 8,
  QVS_M_FETCH = 9,
  QVS_M_CLOSE = 10,
  QVS_M_FREE = 11,
  QVS_M_END = 12,
  QVS_M_ERROR = 13,
  QVS_M_ROW = 14,
  QVS_M_DONE = 15,
  QVS_M_EXEC_ROW = 16,
  QVS_M_PUT_ROWS = 17,
  QVS_M_ERROR_ROWS = 18,
  QVS_M_COMMIT = 19,
  QVS_M_ROLLBACK = 20,
  QVS_M_DESCRIBE = 22,
  QVS_M_SCROLL_FETCH = 23,
  QVS_M_SCROLL = 24,
  QVS_M_ROW_POSITION = 25,
  QVS_M_DBLIST = 26,
  QVS_M_BEGIN = 35,
  QVS_M_DATABASE = 36,
  QVS_M_BLOB_REQUEST = 38,
  QVS_M_BLOB_PIECE = 39,
  QVS_M_BLOB_ABORT = 40,
  QVS_M_BLOB_VALUES = 41,
  QVS_M_HOLD = 43,
  QVS_M_PREPARE_END = 49,
  QVS_M_VERSION = 53,
  QVS_M_COST = 55,
  QVS_M_EXIT = 56,
  QVS_M_EXEC_PROC = 59,
  QVS_M_INFO = 81,
  QVS_M_XACT = 84,
  QVS_M_OPEN_FETCH = 87,
  QVS_M_AUTOFREE = 108,
  QVS_M_DESCRIBE_DEFERRED = 111,
};

// Subtypes of message 81.
enum : int16_t { QVS_INFO_PROPERTIES = 1, QVS_INFO_ENVIRONMENT = 6 };
enum : int32_t { QVS_BLOB_DESC_LEN = 56, QVS_BLOB_PIECE_MAX = 1024, QVS_ENV_PAIRS_MAX = 256 };

// ---------------------------------------------------------------------------
// Reading.

// Where the request bytes come from: next gives the next piece of the stream
// (at least one byte), false when the stream has ended or failed.
struct qvs_source {
  bool (*next)(void* arg, const unsigned char** data, int32_t* len);
  void* arg;
};

struct qvs_in {
  qvs_source source;
  const unsigned char* pos = nullptr;
  int32_t len = 0;
};

// Each reader is false when the stream ended before the field was whole.
bool qvs_get_bytes(qvs_in* in, void* out, std::size_t n);
bool qvs_skip(qvs_in* in, std::size_t n);
bool qvs_get_s16(qvs_in* in, int16_t* v);
bool qvs_get_u16(qvs_in* in, uint16_t* v);
bool qvs_get_s32(qvs_in* in, int32_t* v);
// n bytes, then the pad byte when n is odd.
bool qvs_get_padded(qvs_in* in, std::string* out, std::size_t n);
bool qvs_get_padded_bytes(qvs_in* in, void* out, std::size_t n);
// Unsigned 16-bit length n, n bytes, pad.
bool qvs_get_counted(qvs_in* in, std::string* out);

// One input value of message 5: its type word, indicator and length word as
// sent, and the data bytes as they travel (none for a NULL).
struct qvs_value {
  int16_t type = 0;
  int16_t indicator = 0;
  int16_t length = 0;
  std::string data;
};

struct qvs_env_pair {
  std::string name;
  std::string value;
};

// The fields of one request message. Which fields a code fills:
//   1, 2   count (input values), text
//   3      text (cursor name)
//   4      number (statement id)
//   5      values
//   9      number (fetch buffer size)
//   17     row_size; row_count (r > 0: rows that follow, read them with
//          qvs_get_padded of row_size each; r = 0: rows put)
//   20     number (the short 0)
//   23     number (direction), position, size (fetch buffer size)
//   36     text (database name), number (mode)
//   38     descriptor
//   39     text (the piece)
//   41     count (large-object values whose pieces follow as 39s)
//   81     number (subtype); subtype 6: env, total, longest name and value
// The other codes carry no fields.
struct qvs_message {
  int16_t code = 0;
  int16_t count = 0;
  int16_t number = 0;
  int32_t position = 0;
  int16_t size = 0;
  int16_t row_size = 0;
  int16_t row_count = 0;
  std::string text;
  std::vector<qvs_value> values;
  std::vector<qvs_env_pair> env;
  int16_t env_total = 0, env_longest_name = 0, env_longest_value = 0;
  unsigned char descriptor[QVS_BLOB_DESC_LEN] = {};
};

enum qvs_read_result {
  QVS_READ_OK = 0,
  QVS_READ_ENDED,    // the stream ended (peer gone, or the server stops)
  QVS_READ_UNKNOWN,  // a code the protocol does not have
  QVS_READ_BAD,      // fields that break the protocol (a bad length or count)
};

// Reads one message: the code and every field it carries (17: not its rows).
qvs_read_result qvs_read_message(qvs_in* in, qvs_message* msg);

// ---------------------------------------------------------------------------
// Writing: replies are gathered in memory and sent at the end of a request.

struct qvs_out {
  std::vector<unsigned char> bytes;
};

void qvs_put_s16(qvs_out* out, int16_t v);
void qvs_put_s32(qvs_out* out, int32_t v);
void qvs_put_padded(qvs_out* out, const void* data, std::size_t n);
void qvs_put_counted(qvs_out* out, const std::string& text);

// One column of a description.
struct qvs_column {
  uint16_t name_offset;
  int16_t row_offset;
  int16_t type;  // 0x100 set: NOT NULL
  int16_t length;
};
struct qvs_description {
  int16_t statement_type = 0;
  int16_t statement_id = 0;
  int32_t cost = 0;
  int16_t row_size = 0;
  std::vector<qvs_column> columns;
  std::string names;  // each name NUL-terminated at its offset
};

void qvs_put_description(qvs_out* out, const qvs_description& d);                    // 8
void qvs_put_closed(qvs_out* out);                                                    // 10
void qvs_put_end(qvs_out* out);                                                       // 12
void qvs_put_error(qvs_out* out, int16_t code, int16_t isam, int16_t offset,         // 13
                   const std::string& text);
void qvs_put_row(qvs_out* out, int16_t warning, const std::string& row);              // 14
void qvs_put_done(qvs_out* out, int16_t warning, int32_t rows, int32_t serial,       // 15
                  int32_t isam);
void qvs_put_error_rows(qvs_out* out, int32_t rows, int16_t code, int16_t isam,      // 18
                        int16_t offset, const std::string& text);
void qvs_put_row_position(qvs_out* out, int32_t first);                               // 25
void qvs_put_dblist(qvs_out* out, const std::vector<std::string>& names);             // 26
void qvs_put_blob_piece(qvs_out* out, const std::string& piece);                      // 39
void qvs_put_version(qvs_out* out, const std::string& text);                          // 53
void qvs_put_cost(qvs_out* out, int32_t first, int32_t second);                       // 55
void qvs_put_exit(qvs_out* out);                                                      // 56
void qvs_put_properties(qvs_out* out, int32_t version_number, const std::string& name,  // 81
                        int32_t flags1, int32_t flags2);
void qvs_put_xact(qvs_out* out, bool open);                                           // 84
