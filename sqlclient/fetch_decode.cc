// Decoding one buffered row into the caller's values: direct copies where
// the host type fits the column, the value library's conversions otherwise.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "platform/byteorder.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

enum : int16_t { TYPE_FLAGS = 0x0700 };
enum : int32_t { TRUNCATION_MAX = 32767 };

// Received text in the client's form: mapped under DBAPICODE, converted
// under a conversion object, else as it is.
bool converting() { return conv_db_to_client && !sqli_apicode_active(); }

void copy_received(const unsigned char* src, int32_t n, char* dst) {
  if (n <= 0) return;
  if (sqli_apicode_active()) {
    std::vector<char> mapped(static_cast<size_t>(n) + 1);
    sqli_apicode_map_in(reinterpret_cast<const char*>(src), mapped.data(), n);
    std::memcpy(dst, mapped.data(), static_cast<size_t>(n));
    return;
  }
  std::memcpy(dst, src, static_cast<size_t>(n));
}

// Converts n bytes into room bytes. The input bytes left when the output
// filled up (at most 32767) are the truncation; the rest of the room gets
// the fill byte, or, with fill 0, a 0 after the output. The bytes written
// before any fill, or -1 with the locale status stored as the SQL code.
int32_t convert_received(zm_cv* cv, const unsigned char* src, int32_t n, char* dst, int32_t room,
                         int32_t* truncation, char fill) {
  const unsigned char* in = src;
  int32_t inleft = n;
  unsigned char* out = reinterpret_cast<unsigned char*>(dst);
  int32_t outleft = room;
  int32_t lossy = 0;
  *truncation = 0;
  if (_zm_miconv(cv, &in, &inleft, &out, &outleft, &lossy) != 0) {
    if (cv->error != ZM_E_FULL) {
      int32_t status =
          cv->error == ZM_E_ILSEQ || cv->error == ZM_E_CUT ? CS_E_BADCHAR : CS_E_CONVERSION;
      sqli_raise(lib_set_locale_status(status));
      return -1;
    }
    *truncation = std::min(inleft, static_cast<int32_t>(TRUNCATION_MAX));
  }
  int32_t written = room - outleft;
  if (fill != 0)
    std::memset(dst + written, fill, static_cast<size_t>(room - written));
  else if (written < room)
    dst[written] = 0;
  return written;
}

void set_null_text(char* host, int16_t* indicator) {
  host[0] = 0;
  *indicator = -1;
}

// CHAR or NCHAR into a character host variable; false after a stored error.
bool char_column(const unsigned char* col, int32_t length, char* host, int h, int32_t host_length,
                 int16_t* indicator) {
  if (length <= 0 || col[0] == 0) {
    set_null_text(host, indicator);
    return true;
  }
  int32_t room;
  if (h == SQLI_H_FIXCHAR) {
    room = host_length;
  } else {
    if (host_length == 1) {
      host[0] = 0;
      *indicator = static_cast<int16_t>(length);
      return true;
    }
    room = host_length - 1;
  }
  if (room < 1) room = length;
  if (converting()) {
    int32_t truncation = 0;
    if (convert_received(conv_db_to_client, col, length, host, room, &truncation, ' ') < 0)
      return false;
    if (truncation > 0) *indicator = static_cast<int16_t>(length);
  } else if (room < length) {
    copy_received(col, room, host);
    *indicator = static_cast<int16_t>(length);
  } else {
    copy_received(col, length, host);
    std::memset(host + length, ' ', static_cast<size_t>(room - length));
  }
  if (h == SQLI_H_FIXCHAR) return true;
  int32_t end = room;
  if (h == SQLI_H_TRIMCHAR)
    while (end > 1 && host[end - 1] == ' ') --end;
  host[end] = 0;
  return true;
}

// VARCHAR or NVARCHAR into a character host variable.
bool varchar_column(const unsigned char* col, int32_t length, char* host, int32_t host_length,
                    int16_t* indicator) {
  int32_t max = length & 0xFF;
  int32_t n = std::min<int32_t>(col[0], max);
  if (col[0] == 1 && max >= 1 && col[1] == 0) {
    set_null_text(host, indicator);
    return true;
  }
  int32_t room = host_length == 0 ? max : std::max(host_length - 1, 0);
  if (converting()) {
    int32_t truncation = 0;
    int32_t k = convert_received(conv_db_to_client, col + 1, n, host, room, &truncation, 0);
    if (k < 0) return false;
    if (truncation > 0) *indicator = static_cast<int16_t>(n);
    if (k >= room) host[room] = 0;
    return true;
  }
  if (room < n) {
    copy_received(col + 1, room, host);
    host[room] = 0;
    *indicator = static_cast<int16_t>(n);
  } else {
    copy_received(col + 1, n, host);
    host[n] = 0;
  }
  return true;
}

// Text of n bytes into a fixed character host variable of room bytes,
// left-aligned and blank-padded as the value library writes it; false, with
// nothing written, when it is longer.
bool fixed_text(const char* text, size_t n, char* host, int32_t room) {
  if (n > static_cast<size_t>(room)) return false;
  std::memcpy(host, text, n);
  std::memset(host + n, ' ', static_cast<size_t>(room) - n);
  lib_set_status(0);
  return true;
}

// A field as the fast paths make it: its text, then blanks to its room or
// to IMAGE_BYTES, whichever is less.
constexpr int32_t IMAGE_BYTES = 32;

// The field of image with text of n bytes into a fixed character host
// variable of room bytes: what fixed_text writes, a room of 8 to 32 bytes
// copied in two pieces that overlap.
bool fixed_image(const char* image, size_t n, char* host, int32_t room) {
  if (n > static_cast<size_t>(room)) return false;
  if (room >= 8 && room <= 16) {
    std::memcpy(host, image, 8);
    std::memcpy(host + room - 8, image + room - 8, 8);
  } else if (room > 16 && room <= IMAGE_BYTES) {
    std::memcpy(host, image, 16);
    std::memcpy(host + room - 16, image + room - 16, 16);
  } else {
    return fixed_text(image, n, host, room);
  }
  lib_set_status(0);
  return true;
}

// INTEGER, SERIAL or DATE into a fixed character host variable. False, with
// nothing written, for a NULL, a failed date text or a text longer than the
// room: those take the general way.
bool integer_fixed_text(const unsigned char* col, size_t avail, int t, char* host, int32_t room) {
  if (avail < 4 || room <= 0) return false;
  int32_t l = static_cast<int32_t>(bo::get_be32(col));
  if (l == INT32_MIN) return false;
  if (t == SQLT_DATE) {
    char text[1025];
    if (date_to_text(l, text, sizeof text) != 0) return false;
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(IMAGE_BYTES)) return fixed_text(text, n, host, room);
    std::memset(text + n, ' ', IMAGE_BYTES);
    return fixed_image(text, n, host, room);
  }
  char image[IMAGE_BYTES];
  std::memset(image, ' ', sizeof image);
  char* end = std::to_chars(image, image + 12, l).ptr;
  return fixed_image(image, static_cast<size_t>(end - image), host, room);
}

// DECIMAL into a fixed character host variable of at most 80 bytes. False,
// with nothing written, for a NULL or a number that does not fit: those take
// the general way.
bool decimal_fixed_text(const unsigned char* col, size_t avail, int32_t length, char* host,
                        int32_t room) {
  constexpr int32_t WORK_WIDTH = 80;
  if (room <= 0 || room > WORK_WIDTH) return false;
  int n = decimal_stored_size(length);
  if (static_cast<size_t>(n) > avail) return false;
  decimal_value d;
  decimal_load(col, n, &d);
  if (decimal_is_null(&d)) return false;
  int scale = length & 0xFF;
  char text[WORK_WIDTH];
  int text_length = 0;
  if (decimal_to_fixed_text_length(&d, text, room,
                                   scale == DECIMAL_FLOATING_SCALE ? value_float_places() : scale,
                                   &text_length) != 0)
    return false;
  // The field is the text and its blanks to the room.
  return fixed_image(text, static_cast<size_t>(text_length), host, room);
}

// VARCHAR or NVARCHAR, received as it is, into a fixed character host
// variable it fits. False, with nothing written, for a NULL, a value longer
// than the room or received text that is converted.
bool varchar_fixed_text(const unsigned char* col, int32_t length, size_t avail, char* host,
                        int32_t room) {
  if (avail < 1 || room <= 0 || conv_db_to_client || sqli_apicode_active()) return false;
  int32_t max = length & 0xFF;
  int32_t count = max != 0 && col[0] > max ? max : col[0];
  if (static_cast<size_t>(count) > avail - 1 || count > room || (count == 1 && col[1] == 0))
    return false;
  return fixed_text(reinterpret_cast<const char*>(col + 1), static_cast<size_t>(count), host, room);
}

bool is_char_sql(int t) {
  return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

// Any other pair: the column as a value record stored into the host
// variable. False when the value library's status ends the decoding.
bool general(const unsigned char* col, size_t avail, const sqli_column& c, sqli_value* v,
             int16_t* indicator) {
  value_record r;
  value_from_fetch_buffer(col, avail, c.type, c.length, &r);
  const int t = c.type & SQLT_TYPE_MASK;
  std::vector<char> text;
  if (is_char_sql(t) && r.null_indicator >= 0 && r.v.chars.bytes && r.v.chars.count > 0) {
    int32_t n = r.v.chars.count;
    if (converting()) {
      int32_t room = _zm_cv_outbuflen(conv_db_to_client, n) + 1;
      text.assign(static_cast<size_t>(room), 0);
      int32_t truncation = 0;
      int32_t k = convert_received(conv_db_to_client, r.v.chars.bytes, n, text.data(), room,
                                   &truncation, 0);
      if (k < 0) return false;
      r.v.chars.count = k;
    } else if (sqli_apicode_active()) {
      text.assign(static_cast<size_t>(n) + 1, 0);
      copy_received(r.v.chars.bytes, n, text.data());
    }
    if (!text.empty()) r.v.chars.bytes = reinterpret_cast<const unsigned char*>(text.data());
  }
  int status = sqli_store_host(&r, v, indicator);
  if (status != 0 && status != VALUE_E_NOFIT) {
    sqli_raise(status);
    return false;
  }
  return true;
}

// Whether h is one of the types: a chain of comparisons, made at each call.
template <class... Types>
bool host_in(int h, Types... types) {
  return ((h == types) || ...);
}

// One column into one value; false when the decoding ends.
bool decode_column(const unsigned char* col, size_t avail, const sqli_column& c, sqli_value* v,
                   int16_t* indicator, sqli_statement* cursor, sqli_client_state* state) {
  int h = v->type & ~TYPE_FLAGS;
  if (h == SQLI_H_INT) h = SQLI_H_LONG;
  const int t = c.type & SQLT_TYPE_MASK;
  char* host = static_cast<char*>(v->data);
  switch (t) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      if (host_in(h, SQLT_CHAR, SQLT_NCHAR, SQLI_H_STRING, SQLI_H_FIXCHAR, SQLI_H_TRIMCHAR))
        return char_column(col, c.length, host, h, v->length, indicator);
      break;
    case SQLT_SMALLINT:
      if (host_in(h, SQLT_SMALLINT, SQLI_H_SHORT)) {
        int16_t s = static_cast<int16_t>(bo::get_be16(col));
        std::memcpy(host, &s, sizeof s);
        if (s == INT16_MIN) *indicator = -1;
        return true;
      }
      break;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      if (h == SQLI_H_FIXCHAR && integer_fixed_text(col, avail, t, host, v->length)) return true;
      if (host_in(h, t, SQLI_H_LONG, SQLI_H_DATE)) {
        int32_t l = static_cast<int32_t>(bo::get_be32(col));
        std::memcpy(host, &l, sizeof l);
        if (l == INT32_MIN) *indicator = -1;
        return true;
      }
      break;
    case SQLT_FLOAT:
      if (host_in(h, SQLT_FLOAT, SQLI_H_DOUBLE)) {
        uint64_t bits = bo::get_le64(col);
        std::memcpy(host, &bits, sizeof bits);
        if (bits == UINT64_MAX) *indicator = -1;
        return true;
      }
      break;
    case SQLT_SMALLFLOAT:
      if (host_in(h, SQLT_SMALLFLOAT, SQLI_H_FLOAT)) {
        uint32_t bits = bo::get_le32(col);
        std::memcpy(host, &bits, sizeof bits);
        if (bits == UINT32_MAX) *indicator = -1;
        return true;
      }
      break;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
      if (h == SQLI_H_FIXCHAR && t == SQLT_DECIMAL &&
          decimal_fixed_text(col, avail, c.length, host, v->length))
        return true;
      if (host_in(h, t, SQLI_H_DECIMAL, SQLI_H_MONEY)) {
        decimal_value d;
        decimal_load(col, decimal_stored_size(c.length), &d);
        std::memcpy(host, &d, sizeof d);
        if (d.sign == -1) *indicator = -1;
        return true;
      }
      break;
    case SQLT_BYTE:
    case SQLT_TEXT: {
      int sql = sqli_ctype_to_sqltype(h);
      if (sql != SQLT_BYTE && sql != SQLT_TEXT) {
        sqli_raise(MSG_BLOB_CONVERSION);
        return false;
      }
      return sqli_fetch_blob_value(col, c.type, c.length, v, indicator, state, cursor) == 0;
    }
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      if (host_in(h, SQLT_VARCHAR, SQLT_NVARCHAR, SQLI_H_VARCHAR))
        return varchar_column(col, c.length, host, v->length, indicator);
      if (h == SQLI_H_FIXCHAR && varchar_fixed_text(col, c.length, avail, host, v->length))
        return true;
      break;
    default:
      break;
  }
  return general(col, avail, c, v, indicator);
}

// The indicator to the entry's indicator, or its indicator variable; a
// NULL without either is -467 under the null check.
void put_indicator(const sqli_value* v, int16_t indicator, int null_check) {
  if (v->indicator) {
    *v->indicator = indicator;
  } else if (v->indicator_data && v->indicator_length != 0) {
    int rc =
        sqli_indicator_put(indicator, v->indicator_type, v->indicator_data, v->indicator_length);
    if (rc != 0) sqli_raise(rc);
  } else if (null_check && indicator < 0) {
    sqli_raise(MSG_NULL_WITHOUT_INDICATOR);
  }
}

}  // namespace

int sqli_row_to_values(sqli_statement* cursor, int32_t count, sqli_value* values, int null_check,
                       sqli_client_state* state) {
  int32_t n = cursor->column_count;
  bool mismatch = count != n;
  if (mismatch) {
    n = std::min(n, count);
    state->ca->warn[0] = 'W';
    state->ca->warn[3] = 'W';
    sqli_conversion_warning(3);
  }
  const unsigned char* row = cursor->position;
  for (int32_t i = 0; i < n; ++i) {
    sqli_value* v = &values[i];
    if (!v->data) {
      sqli_raise(MSG_HOST_DATA_MISSING);
      return *state->sqlcode;
    }
    const sqli_column& c = cursor->columns[i];
    size_t avail = static_cast<size_t>(cursor->row_size - c.row_offset);
    int16_t indicator = 0;
    if (!decode_column(row + c.row_offset, avail, c, v, &indicator, cursor, state))
      return *state->sqlcode;
    if (indicator > 0) {
      state->ca->warn[0] = 'W';
      state->ca->warn[1] = 'W';
      sqli_conversion_warning(1);
    }
    put_indicator(v, indicator, null_check);
  }
  if (mismatch && sqli_ansi_database(state)) sqli_raise(MSG_VALUE_COUNT_MISMATCH);
  return *state->sqlcode;
}
