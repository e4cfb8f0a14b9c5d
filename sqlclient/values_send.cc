// Message 5: the input values of a statement, from host variables or from
// value records. Every value is made ready before anything is written, so a
// value that cannot go out leaves the stream as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

// The longest text that a two-byte count can announce.
enum : int32_t { TEXT_MAX = 65535 };
// TYPE_FLAGS are the bits taken off a host type before it is looked up. The two words go out as
// the length of 16-bit and 32-bit host integers.
enum : int16_t { TYPE_FLAGS = 0x0700, SHORT_WORD = 1280, LONG_WORD = 2560 };

// One value as it goes out.
struct outgoing {
  // Tells which member below holds the value and how write() sends it. NONE sends the three header
  // words alone.
  enum form { NONE, TEXT, SHORT, LONG, FLOAT, DOUBLE, DECIMAL, BLOB };
  int16_t type = 0;
  int16_t indicator = 0;
  int16_t length = 0;
  form kind = NONE;
  bool own_text = false;  // the text is owned (converted or mapped)
  // Reached through data() only at the moment of writing. A short string keeps its bytes inside
  // the object, so a pointer stored in text would be left behind when the value moves into the
  // vector.
  std::string owned;
  const char* text = nullptr;  // else the caller's
  size_t text_n = 0;
  int32_t integer = 0;
  double dbl = 0;
  decimal_value dec{};
  uint16_t blob_flags = 0;
};

// Without a current connection floats keep their own types.
bool floats_as_decimals(const sqli_client_state* state) {
  return state->current && state->current->db_flags[3];
}

// Leaves type alone, so a NULL still goes out with the type of its host variable.
void make_null(outgoing& o) {
  o.indicator = -1;
  o.length = 0;
  o.kind = outgoing::NONE;
}

// The text as it goes out: mapped (DBAPICODE, host values only), converted
// to the database code set, or as it is. A failed conversion keeps the
// locale status and sends the text unconverted.
void set_text(outgoing& o, const char* text, size_t n, bool may_map) {
  o.kind = outgoing::TEXT;
  o.text = text;
  o.text_n = n;
  if (n == 0) return;
  if (sqli_apicode_active()) {
    // With the mapping active, text from value records is neither mapped nor converted.
    if (!may_map) return;
    // Has one byte more than the text while the mapper writes, and is cut back to n afterwards. If
    // the mapping fails, the caller's text goes out as it is.
    o.owned.assign(n + 1, '\0');
    if (sqli_apicode_map_out(text, o.owned.data(), static_cast<int32_t>(n)) == 0) {
      o.owned.resize(n);
      o.own_text = true;
    }
    return;
  }
  if (!conv_client_to_db) return;
  cs_growing_buffer grow{0, nullptr};
  int32_t len = static_cast<int32_t>(n);
  // A negative result is a failure, and a positive one is the length of the converted text. Zero
  // leaves the caller's text in place.
  int32_t r = cs_convert_grow(conv_client_to_db, text, &len, &grow);
  if (r < 0) {
    sqli_raise(lib_get_locale_status());
  } else if (r > 0) {
    o.owned.assign(grow.buffer, static_cast<size_t>(r));
    o.own_text = true;
    // The count has to follow the conversion: five UTF-8 bytes may become four in Latin-1.
    o.text_n = o.owned.size();
  }
  // Reached after success and failure alike, as the buffer belongs to this function. It is still
  // null if nothing was allocated.
  std::free(grow.buffer);
}

// A decimal as data; a malformed one goes out as NULL.
void set_decimal(outgoing& o, const decimal_value& d) {
  if (d.count < 0 || d.count > DECIMAL_MAX_DIGITS) {
    make_null(o);
    return;
  }
  o.kind = outgoing::DECIMAL;
  o.dec = d;
}

void set_float(outgoing& o, double v, bool single, bool as_decimal) {
  if (!as_decimal) {
    o.kind = single ? outgoing::FLOAT : outgoing::DOUBLE;
    o.dbl = v;
    return;
  }
  decimal_value d;
  if (single)
    decimal_from_float(v, &d);
  else
    decimal_from_double(v, &d);
  o.length = 0;
  set_decimal(o, d);
}

// Only the flags of the locator go into the value, not the data it describes. A null locator is
// passed for file names and for records that hold none.
void set_blob(outgoing& o, const blob_locator* loc) {
  o.kind = outgoing::BLOB;
  o.length = 0;
  o.blob_flags = static_cast<uint16_t>(sqli_blob_desc_flags(SQLI_H_LOCATOR, loc));
}

// The result may point into data, so the host variable must stay unchanged until the value is
// written. The type is settled before the NULL test, because a NULL needs it too.
outgoing host_value(const void* data, int h, int16_t length, int16_t indicator,
                    const sqli_client_state* state) {
  outgoing o;
  const int s = sqli_ctype_to_sqltype(h);
  const bool as_decimal = floats_as_decimals(state) && (s == SQLT_FLOAT || s == SQLT_SMALLFLOAT);
  o.type = static_cast<int16_t>(as_decimal ? SQLT_DECIMAL : s);
  // A locator says itself whether the column is BYTE or TEXT. A file name is no locator and must
  // not be read as one.
  if (s == SQLT_BYTE && h != SQLI_H_FILENAME && data) {
    int own = static_cast<const blob_locator*>(data)->column_type;
    if (own == SQLT_BYTE || own == SQLT_TEXT) o.type = static_cast<int16_t>(own);
  }
  // Any one of the three makes the value NULL: the indicator, a missing address or the null
  // pattern of the host type.
  if (indicator < 0 || !data || sqli_host_is_null(h, data)) {
    make_null(o);
    return o;
  }
  const char* text = static_cast<const char*>(data);
  switch (s) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR: {
      size_t n;
      // FIXCHAR takes its full length, blanks included, since it need not have a terminator. Other
      // types stop at the terminator, and a positive length bounds the search unless the type is
      // TRIMCHAR: "abc" in a host string of length 8 gives 3.
      if (h == SQLI_H_FIXCHAR)
        n = length > 0 ? static_cast<size_t>(length) : 0;
      else if (h == SQLI_H_TRIMCHAR || length <= 0)
        n = std::strlen(text);
      else
        n = strnlen(text, static_cast<size_t>(length));
      set_text(o, text, n, true);
      break;
    }
    case SQLT_SMALLINT:
      o.length = SHORT_WORD;
      o.kind = outgoing::SHORT;
      o.integer = sqli_host_load<int16_t>(data);
      break;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      o.length = LONG_WORD;
      o.kind = outgoing::LONG;
      o.integer = sqli_host_load<int32_t>(data);
      break;
    case SQLT_FLOAT:
      set_float(o, sqli_host_load<double>(data), false, as_decimal);
      break;
    case SQLT_SMALLFLOAT:
      set_float(o, sqli_host_load<float>(data), true, as_decimal);
      break;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
      o.length = length;
      set_decimal(o, sqli_host_load<decimal_value>(data));
      break;
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
      datetime_value dt = sqli_host_load<datetime_value>(data);
      // The length word carries the qualifier, as the decimal alone does not say which fields it
      // holds.
      o.length = dt.qualifier;
      set_decimal(o, dt.dec);
      break;
    }
    case SQLT_BYTE:
    case SQLT_TEXT:
      set_blob(o, h == SQLI_H_FILENAME ? nullptr : static_cast<const blob_locator*>(data));
      break;
    default:
      break;
  }
  return o;
}

// A large-object record made from a host locator points at it.
const blob_locator* record_locator(const value_record* r) {
  // The byte count is the mark: only a record whose count equals the size of a locator is taken to
  // hold one.
  int t = r->type & SQLT_TYPE_MASK;
  if ((t != SQLT_BYTE && t != SQLT_TEXT) || r->null_indicator < 0 ||
      r->v.chars.count != static_cast<int32_t>(sizeof(blob_locator)))
    return nullptr;
  return reinterpret_cast<const blob_locator*>(r->v.chars.bytes);
}

// The masked type only selects the branch, and the type sent keeps its flags unless a float
// becomes a DECIMAL. The length word is the record's own, and unlike in make_null it is kept for a
// NULL.
outgoing record_value(const value_record* r, bool as_decimals) {
  outgoing o;
  const int t = (r->type & SQLT_FLAGS_CLEAR) & SQLT_TYPE_MASK;
  const bool as_decimal = as_decimals && (t == SQLT_FLOAT || t == SQLT_SMALLFLOAT);
  o.type = as_decimal ? static_cast<int16_t>(SQLT_DECIMAL) : r->type;
  o.indicator = r->null_indicator;
  o.length = static_cast<int16_t>(r->length);
  if (o.indicator < 0) {
    o.kind = outgoing::NONE;
    return o;
  }
  switch (t) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR:
      // A missing address or a count of zero or less goes out as an empty text, not as NULL.
      set_text(o, reinterpret_cast<const char*>(r->v.chars.bytes),
               r->v.chars.bytes && r->v.chars.count > 0 ? static_cast<size_t>(r->v.chars.count) : 0,
               false);
      break;
    case SQLT_SMALLINT:
      o.kind = outgoing::SHORT;
      o.integer = r->v.integer;
      break;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      o.kind = outgoing::LONG;
      o.integer = r->v.integer;
      break;
    case SQLT_FLOAT:
      set_float(o, r->v.dbl, false, as_decimal);
      break;
    case SQLT_SMALLFLOAT:
      set_float(o, r->v.flt, true, as_decimal);
      break;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
      set_decimal(o, r->v.dec);
      break;
    case SQLT_BYTE:
    case SQLT_TEXT:
      set_blob(o, record_locator(r));
      break;
    default:
      break;
  }
  return o;
}

// The value of an entry that has no host value: an empty text.
outgoing empty_text() {
  outgoing o;
  o.kind = outgoing::TEXT;
  return o;
}

// Tests the length after conversion, so text that grew past the limit is refused: 65535 bytes
// pass, 65536 do not.
bool fits(const outgoing& o) {
  if (o.kind != outgoing::TEXT || o.text_n <= TEXT_MAX) return true;
  sqli_raise(MSG_STATEMENT_TOO_LONG);
  return false;
}

// A NULL ends after type, indicator and length. Nothing here can refuse a value, so fits() must
// have been asked before.
void write(const outgoing& o, sqli_stream* s) {
  sqli_put_short(o.type, s);
  sqli_put_short(o.indicator, s);
  sqli_put_short(o.length, s);
  if (o.indicator < 0) return;
  switch (o.kind) {
    case outgoing::TEXT:
      sqli_put_counted_bytes(o.own_text ? o.owned.data() : o.text, static_cast<int32_t>(o.text_n),
                             s);
      break;
    case outgoing::SHORT:
      sqli_put_short(static_cast<int16_t>(o.integer), s);
      break;
    case outgoing::LONG:
      sqli_put_int(o.integer, s);
      break;
    case outgoing::FLOAT:
      sqli_put_float(o.dbl, s);
      break;
    case outgoing::DOUBLE:
      sqli_put_double(o.dbl, s);
      break;
    case outgoing::DECIMAL:
      sqli_put_decimal(&o.dec, s);
      break;
    case outgoing::BLOB: {
      // All of the descriptor is zero except the word with the flags.
      blob_descriptor desc{};
      desc.tail16[1] = static_cast<int16_t>(o.blob_flags);
      sqli_put_blob_desc(&desc, s);
      break;
    }
    case outgoing::NONE:
      break;
  }
}

// Writes one value when it can go out; the SQL code.
int send_one(const outgoing& o, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s || !fits(o)) return *state->sqlcode;
  // The flag is up while bytes go out, so sqli_busy reports an active statement if asked
  // meanwhile. The earlier value is put back, as this call does not itself end the request.
  int16_t pending = state->reply_pending;
  state->reply_pending = 1;
  write(o, s);
  state->reply_pending = pending;
  return *state->sqlcode;
}

}  // namespace

// Writes the bare value, with neither message number nor count before it.
int sqli_encode_host_value(const void* data, int16_t host_type, int16_t length, int16_t indicator,
                           sqli_client_state* state) {
  return send_one(host_value(data, host_type, length, indicator, state), state);
}

// Here the caller decides whether floats go as decimals, not the connection's flag.
int sqli_encode_descriptor_value(const value_record* r, int floats_as_decimal,
                                 sqli_client_state* state) {
  return send_one(record_value(r, floats_as_decimal != 0), state);
}

// Works in two passes: the first prepares and checks all values, the second writes them. The
// descriptor's count must match the entries in its values or, where it has none, in records.
int sqli_send_values(int kind, const sqli_descriptor* desc, const value_record* records,
                     sqli_client_state* state) {
  // Cleared first, so that every early return leaves no large objects to be sent from an earlier
  // call.
  state->blob_count = 0;
  // Without values not even the message number goes out.
  if (!desc || desc->count <= 0) return *state->sqlcode;
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return *state->sqlcode;
  const bool as_decimals = floats_as_decimals(state);
  std::vector<outgoing> values;
  values.reserve(static_cast<size_t>(desc->count));
  int32_t blobs = 0;
  for (int i = 0; i < desc->count; ++i) {
    if (!desc->values) {
      const value_record& r = records[i];
      values.push_back(record_value(&r, as_decimals));
      blobs += sqli_blob_record_sent(&r);
    } else {
      const sqli_value& v = desc->values[i];
      int h = v.type & ~TYPE_FLAGS;
      // Such an entry still takes its place in the count, but its data address is not read.
      if (h >= 200) {
        values.push_back(empty_text());
      } else {
        values.push_back(host_value(v.data, h, v.length, sqli_value_null_flag(&v), state));
        blobs += sqli_blob_value_sent(&v);
      }
    }
    // Leaves before the first byte is written, with blob_count still 0, even if earlier values
    // were in order.
    if (!fits(values.back())) return *state->sqlcode;
  }
  state->blob_count = blobs;
  int16_t pending = state->reply_pending;
  state->reply_pending = 1;
  // For another kind only the count and the values are written, so the message number is left to
  // the caller.
  if (kind == sqm_values) sqli_put_short(sqm_values, s);
  sqli_put_short(desc->count, s);
  for (const outgoing& o : values) write(o, s);
  state->reply_pending = pending;
  return *state->sqlcode;
}
