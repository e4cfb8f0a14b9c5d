// Stored column forms between rows and SQLite values. In SQLite, CHAR is
// padded text, VARCHAR text, the integer types and DATE integers, the floats
// reals, and DECIMAL, MONEY, DATETIME and INTERVAL the ordered decimal blob
// of forms_decimal.cc.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/byteorder.h"
#include "server/engine_internal.h"
#include "server/forms_decimal.h"
#include "values/values.h"

namespace {

// Turns SQLite values into the fixed-size column forms of a stored row and back. A row is laid out
// once by qvs_row_form_make, then each result row is written by qvs_form_put_row or
// qvs_form_put_row_at. There put_form writes the common kinds directly and sends the rest through
// a value_record and value_convert. qvs_form_to_sql reads one form back, and qvs_form_bind binds
// it to a statement. Outside BYTE and TEXT, NULL is a reserved byte pattern, so the range checks
// going in and the tests coming out must agree.
bool is_decimal_kind(int t) {
  return t == SQLT_DECIMAL || t == SQLT_MONEY || t == SQLT_DATETIME || t == SQLT_INTERVAL;
}

bool value_failure(int rc, qvs_failure* failure) {
  *failure = qvs_fail(qvs_value_error(rc));
  return false;
}

bool is_char_kind(int t) {
  return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

// True when the locale specifier names the UTF-8 code set (by one of its
// names or its number); the other code sets shipped have one byte a character.
bool names_utf8(const std::string& spec) {
  std::size_t dot = spec.rfind('.');
  if (dot == std::string::npos) return false;
  // For "en_us.UTF8@x" the dot is at 5 and the '@' at 10, so four characters, "UTF8", are taken.
  // Without an '@' the count is huge and substr stops at the end of the string.
  std::string set = spec.substr(dot + 1, spec.find('@', dot) - dot - 1);
  for (char& c : set) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return set == "utf8" || set == "utf-8" || set == "57372";
}

// The column form of a decimal blob that needs no work, written to out:
// a blob of canonical digits (none above 99, no leading or trailing zero
// digit) that the column holds without rounding is its form padded with
// zero bytes, as its load, fit and store would make it. False when that
// general path must decide.
bool decimal_form_as_stored(const unsigned char* b, int n, int t, int w, unsigned char* out,
                            int size) {
  // A blob longer than the column, one with first byte 0 (the form of NULL), or one whose
  // canonical digits stop before its end goes to the general path.
  if (n > size || b[0] == 0 ||
      qvs_decimal_digits_end(b, static_cast<std::size_t>(n)) != static_cast<std::size_t>(n))
    return false;
  const int count = n - 1;
  // A negative value's digits are the ten's complement in base 100.
  const bool positive = (b[0] & 0x80) != 0;
  // In the complement the last digit is taken from 100 and those before it from 99. A single digit
  // is also the last, hence the 100: 3E 63 holds 99 and gives 100 - 99 = 1, the value -1.
  const int first = positive ? b[1] : (count == 1 ? 100 : 99) - b[1];
  const int last = positive ? b[n - 1] : 100 - b[n - 1];
  if (t == SQLT_DECIMAL || t == SQLT_MONEY) {
    // The value's precision and scale in decimal digits.
    const int exponent = ((positive ? b[0] : b[0] ^ 0x7f) & 0x7f) - 64;
    // The exponent counts the base-100 digits before the point. C1 01 02 is 1.02: exponent 1 and
    // two digits give scale 2 and precision 4, and the leading 1 below 10 brings precision to 3.
    int scale = (count - exponent) * 2;
    int precision = count * 2;
    // A last digit such as 50 ends in a decimal zero that needs no place: C1 01 32 is 1.50 and
    // counts as 1.5, scale 1 and precision 2.
    if (last % 10 == 0) {
      --scale;
      --precision;
    }
    if (first < 10) --precision;
    // A negative scale means whole zeros after the last digit. C3 01 is 10000: scale -4 and
    // precision 1 become scale 0 and precision 5.
    if (scale < 0) {
      precision -= scale;
      scale = 0;
    }
    const int want_p = (w >> 8) & 0xff;
    const int want_s = w & 0xff;
    if (want_s == DECIMAL_FLOATING_SCALE) {
      if (precision > want_p) return false;
    } else {
      if (scale > want_s) return false;
      // Compares the digits before the point. The max keeps this at zero for small fractions:
      // 0.0001 has precision 1 but scale 4, and 1 - 4 would count negative places.
      if (std::max(precision, scale) - scale > want_p - want_s) return false;
    }
  }
  std::memcpy(out, b, static_cast<std::size_t>(n));
  std::memset(out + n, 0, static_cast<std::size_t>(size - n));
  return true;
}

}  // namespace

// Cuts a text record to the room of a CHAR or VARCHAR column by lowering its count; the bytes
// themselves are not touched. NULL records, records that are not text and other column types are
// left alone.
void qvs_fit_db_chars(value_record* r, int t, int w, const qvs_engine_context& ctx) {
  if (r->null_indicator < 0 || !is_char_kind(r->type & SQLT_TYPE_MASK) || !r->v.chars.bytes)
    return;
  const int room = t == SQLT_CHAR || t == SQLT_NCHAR         ? w
                   : t == SQLT_VARCHAR || t == SQLT_NVARCHAR ? (w & 0xFF)
                                                             : -1;
  if (room < 0 || r->v.chars.count <= room) return;
  int keep = room;
  auto it = ctx.env.find("DB_LOCALE");
  // The byte at keep is the first one dropped, and it exists because count is above room. With
  // room 4 and "abc" followed by C3 A9, byte 4 is a continuation, so keep falls to 3 and the whole
  // character goes.
  if (it != ctx.env.end() && names_utf8(it->second)) {
    // Back over the continuation bytes of the character the cut would split.
    while (keep > 0 && (r->v.chars.bytes[keep] & 0xC0) == 0x80) --keep;
  }
  r->v.chars.count = keep;
}

// Describes a SQLite value as a value_record for value_convert. The SQLite type picks the record
// type; the column's t and w matter only for NULL, DATE and decimal blobs. Text is borrowed from
// v, so the record must not be used once v changes or goes away.
void qvs_value_of_sql(sqlite3_value* v, int t, int w, value_record* r) {
  std::memset(r, 0, sizeof *r);
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      value_record_init_null(r, t);
      return;
    case SQLITE_INTEGER: {
      sqlite3_int64 i = sqlite3_value_int64(v);
      // INT32_MIN is the stored pattern of NULL, so it takes the decimal branch along with
      // integers too large for 32 bits.
      if (i >= INT32_MIN + 1 && i <= INT32_MAX) {
        r->type = t == SQLT_DATE ? SQLT_DATE : SQLT_INTEGER;
        r->v.integer = static_cast<int32_t>(i);
      } else {
        r->type = SQLT_DECIMAL;
        r->length = 0x20FF;
        qvs_decimal_from_int64(i, &r->v.dec);
      }
      return;
    }
    case SQLITE_FLOAT:
      r->type = SQLT_FLOAT;
      r->v.dbl = sqlite3_value_double(v);
      return;
    case SQLITE_BLOB: {
      const auto* b = static_cast<const unsigned char*>(sqlite3_value_blob(v));
      int n = sqlite3_value_bytes(v);
      if (is_decimal_kind(t)) {
        r->type = static_cast<int16_t>(t);
        r->length = static_cast<uint16_t>(w);
      } else {
        r->type = SQLT_DECIMAL;
        r->length = 0x20FF;
      }
      // A blob that does not load as a decimal becomes a NULL record here, whereas put_form
      // reports the failure for decimal columns.
      if (decimal_load(b, n, &r->v.dec) != 0) value_record_init_null(r, t);
      return;
    }
    default:
      r->type = SQLT_CHAR;
      // The text call comes first because it may convert the value's encoding, and the byte count
      // must be that of the converted text.
      r->v.chars.bytes = sqlite3_value_text(v);
      r->v.chars.count = sqlite3_value_bytes(v);
      return;
  }
}


bool qvs_form_is_blob(const qvs_engine_column& type) {
  return sqltype_is_blob(type.type & SQLT_TYPE_MASK);
}

int qvs_form_size(const qvs_engine_column& type) {
  // The cast keeps a length with its top bit set from being read as negative.
  return sqltype_column_size(type.type & SQLT_TYPE_MASK, static_cast<uint16_t>(type.length));
}

namespace {

qvs_form_path path_of(int t) {
  switch (t) {
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      return QVS_FORM_INT32;
    case SQLT_SMALLINT:
      return QVS_FORM_INT16;
    case SQLT_CHAR:
    case SQLT_NCHAR:
      return QVS_FORM_CHAR;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      return QVS_FORM_VARCHAR;
    case SQLT_BYTE:
    case SQLT_TEXT:
      return QVS_FORM_BLOB;
    default:
      // The float types land in QVS_FORM_OTHER, so they are written by value_convert alone.
      return is_decimal_kind(t) ? QVS_FORM_DECIMAL : QVS_FORM_OTHER;
  }
}

}  // namespace

// Slots stand in column order, because qvs_form_put_row_at uses a slot's index as the SQLite
// column number and adds up the sizes to find its place.
void qvs_row_form_make(const std::vector<qvs_engine_column>& columns, qvs_row_form* form) {
  form->slots.clear();  // its room stays for the next start
  form->bytes = 0;
  form->blobs = false;
  for (const qvs_engine_column& c : columns) {
    qvs_form_slot s;
    s.type = static_cast<int16_t>(c.type & SQLT_TYPE_MASK);
    s.width = static_cast<uint16_t>(c.length);
    s.size = sqltype_column_size(s.type, s.width);
    s.path = path_of(s.type);
    form->bytes += static_cast<std::size_t>(s.size);
    form->blobs = form->blobs || s.path == QVS_FORM_BLOB;
    form->slots.push_back(s);
  }
}

namespace {

// Writes the slot's form of a SQLite value into out, slot.size bytes.
bool put_form(sqlite3_value* v, const qvs_form_slot& slot, unsigned char* out,
              qvs_failure* failure) {
  const int t = slot.type;
  const int w = slot.width;
  const int size = slot.size;
  const int kind = sqlite3_value_type(v);
  // The common forms straight from their SQLite values.
  switch (slot.path) {
    case QVS_FORM_INT32:
      if (kind == SQLITE_INTEGER) {
        sqlite3_int64 i = sqlite3_value_int64(v);
        // The lowest value allowed is -2147483647, since -2147483648 would be written as 80000000
        // and read back as NULL.
        if (i < INT32_MIN + 1 || i > INT32_MAX)
          return value_failure(NUMTEXT_E_LONGRANGE, failure);
        bo::put_be32(out, static_cast<uint32_t>(static_cast<int32_t>(i)));
        return true;
      }
      break;
    case QVS_FORM_INT16:
      if (kind == SQLITE_INTEGER) {
        sqlite3_int64 i = sqlite3_value_int64(v);
        // -32768 is refused for the same reason: its bytes, 8000, are the NULL of a SMALLINT.
        if (i < -32767 || i > 32767) return value_failure(NUMTEXT_E_SHORTRANGE, failure);
        bo::put_be16(out, static_cast<uint16_t>(static_cast<int16_t>(i)));
        return true;
      }
      break;
    case QVS_FORM_CHAR:
      if (kind == SQLITE_TEXT) {
        const unsigned char* text = sqlite3_value_text(v);
        // Text longer than the column is cut without an error: 'abcdef' in CHAR(4) gives "abcd".
        int n = std::min(sqlite3_value_bytes(v), size);
        std::memcpy(out, text, static_cast<std::size_t>(n));
        std::memset(out + n, ' ', static_cast<std::size_t>(size - n));
        return true;
      }
      break;
    case QVS_FORM_VARCHAR:
      if (kind == SQLITE_TEXT) {
        const unsigned char* text = sqlite3_value_text(v);
        // One byte of the size is the count, so VARCHAR(4) has size 5 and holds at most four
        // bytes. An empty string has count 0, while NULL is count 1 followed by a zero byte.
        int n = std::min(sqlite3_value_bytes(v), size - 1);
        out[0] = static_cast<unsigned char>(n);
        std::memcpy(out + 1, text, static_cast<std::size_t>(n));
        std::memset(out + 1 + n, 0, static_cast<std::size_t>(size - 1 - n));
        return true;
      }
      break;
    case QVS_FORM_BLOB: {
      // The descriptor: the value's size and the NULL flag; the value itself
      // goes with the row's blobs.
      blob_descriptor desc{};
      if (kind == SQLITE_NULL)
        desc.tail16[1] = BLOB_FLAG_NULL;
      else
        desc.mid32[2] = sqlite3_value_bytes(v);
      rt_desc_to_net(&desc, out);
      return true;
    }
    case QVS_FORM_DECIMAL:
      if (kind == SQLITE_BLOB) {
        const auto* b = static_cast<const unsigned char*>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        // Tried first to save the load, fit and store; both ways must give the same bytes.
        if (decimal_form_as_stored(b, n, t, w, out, size)) return true;
        decimal_value d;
        int rc = decimal_load(b, n, &d);
        // Only DECIMAL and MONEY have a precision to fit: 1.0203 in a (5,2) column is rounded to
        // 1.02, while 1020000 fails.
        if (rc == 0 && (t == SQLT_DECIMAL || t == SQLT_MONEY) && decimal_fit_precision(&d, w) != 0)
          rc = DECIMAL_E_PRECISION;
        if (rc == 0) rc = decimal_store(&d, out, size);
        return rc == 0 ? true : value_failure(rc, failure);
      }
      break;
    case QVS_FORM_OTHER:
      break;
  }
  // Reached by values whose kind is not the usual one for the column, NULL included: the integer
  // 12 in CHAR(3) is converted to "12" and a blank.
  value_record r;
  qvs_value_of_sql(v, t, w, &r);
  int rc = value_convert(&r, out, t, w, static_cast<std::size_t>(size));
  return rc == 0 ? true : value_failure(rc, failure);
}

}  // namespace

// Appends one row to what row already holds. After a failure the row keeps its added length, so
// its tail is not a usable row.
bool qvs_form_put_row(sqlite3_stmt* st, const qvs_row_form& form, std::string* row,
                      std::vector<std::string>* blobs, qvs_failure* failure) {
  std::size_t at = row->size();
  row->resize(at + form.bytes);
  // The pointer is taken after the resize, which may move the buffer.
  return qvs_form_put_row_at(st, form, reinterpret_cast<unsigned char*>(row->data() + at), blobs,
                             failure);
}

// Needs a statement standing on a row and form.bytes of room at out. It stops at the first column
// that fails, with the earlier columns already written.
bool qvs_form_put_row_at(sqlite3_stmt* st, const qvs_row_form& form, unsigned char* out,
                         std::vector<std::string>* blobs, qvs_failure* failure) {
  blobs->clear();
  for (std::size_t i = 0; i < form.slots.size(); ++i) {
    const qvs_form_slot& slot = form.slots[i];
    // One look-up of the column's value: each sqlite3_column_ call finds it anew.
    sqlite3_value* v = sqlite3_column_value(st, static_cast<int>(i));
    if (!put_form(v, slot, out, failure)) return false;
    out += slot.size;
    if (slot.path == QVS_FORM_BLOB) {
      // SQLite gives a null pointer for NULL and for an empty blob. Both still add an empty
      // string, so entry k belongs to the k-th BYTE or TEXT column.
      const auto* b = static_cast<const char*>(sqlite3_value_blob(v));
      int n = sqlite3_value_bytes(v);
      blobs->emplace_back(b != nullptr ? std::string(b, static_cast<std::size_t>(n)) : std::string());
    }
  }
  return true;
}

// The reverse of put_form for one column. The result starts as NULL and stays so unless a case
// finds a value; bytes beyond the column's size are ignored.
bool qvs_form_to_sql(const qvs_engine_column& type, const unsigned char* form,
                     std::size_t size, qvs_sql_value* out, qvs_failure* failure) {
  const int t = type.type & SQLT_TYPE_MASK;
  const int w = static_cast<uint16_t>(type.length);
  // Cleared in place: a value kept for a row's binding keeps its buffer.
  out->kind = SQLITE_NULL;
  out->integer = 0;
  out->real = 0;
  out->bytes.clear();
  const int need = sqltype_column_size(t, w);
  if (size < static_cast<std::size_t>(need)) {
    *failure = qvs_fail(QVS_E_PROTOCOL, "17");
    return false;
  }
  switch (t) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      // A first byte of 0 marks NULL; the width is tested before that byte is read. Padding blanks
      // stay in the text.
      if (w > 0 && form[0] != 0) {
        out->kind = SQLITE_TEXT;
        out->bytes.assign(reinterpret_cast<const char*>(form), static_cast<std::size_t>(w));
      }
      return true;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
      int n = form[0];
      int max = w & 0xFF;
      if (!(n == 1 && max >= 1 && form[1] == 0)) {
        out->kind = SQLITE_TEXT;
        // The smaller of the two lengths keeps a count byte above the column's limit from reading
        // past the form.
        out->bytes.assign(reinterpret_cast<const char*>(form + 1),
                          static_cast<std::size_t>(std::min(n, max)));
      }
      return true;
    }
    case SQLT_SMALLINT: {
      auto v = static_cast<int16_t>(bo::get_be16(form));
      if (v != INT16_MIN) {
        out->kind = SQLITE_INTEGER;
        out->integer = v;
      }
      return true;
    }
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: {
      auto v = static_cast<int32_t>(bo::get_be32(form));
      if (v != INT32_MIN) {
        out->kind = SQLITE_INTEGER;
        out->integer = v;
      }
      return true;
    }
    case SQLT_FLOAT: {
      uint64_t bits = bo::get_le64(form);
      // Floats are stored low byte first, unlike the integers, and all bits set means NULL.
      if (bits != UINT64_MAX) {
        out->kind = SQLITE_FLOAT;
        std::memcpy(&out->real, &bits, 8);
      }
      return true;
    }
    case SQLT_SMALLFLOAT: {
      uint32_t bits = bo::get_le32(form);
      if (bits != UINT32_MAX) {
        float f;
        std::memcpy(&f, &bits, 4);
        out->kind = SQLITE_FLOAT;
        out->real = f;
      }
      return true;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
      decimal_value d;
      int status = decimal_load(form, need, &d);
      if (status != 0) return value_failure(status, failure);
      if (!decimal_is_null(&d)) {
        out->kind = SQLITE_BLOB;
        qvs_decimal_blob_into(d, &out->bytes);
      }
      return true;
    }
    case SQLT_BYTE:
    case SQLT_TEXT: {
      blob_descriptor desc;
      rt_desc_from_net(form, &desc);
      if ((desc.tail16[1] & BLOB_FLAG_NULL) == 0) out->kind = SQLITE_BLOB;  // its value follows
      return true;
    }
    default:
      return true;
  }
}

// Goes through qvs_form_to_sql, so a malformed form fails before the statement is touched. For
// BYTE and TEXT the value bound has no bytes, as the form holds only the descriptor.
bool qvs_form_bind(sqlite3_stmt* st, int param, const qvs_engine_column& type,
                   const unsigned char* form, std::size_t size, qvs_failure* failure) {
  qvs_sql_value v;
  if (!qvs_form_to_sql(type, form, size, &v, failure)) return false;
  int rc = qvs_sql_bind(st, param, v);
  if (rc != SQLITE_OK) {
    // A bind fails on memory or size, never on a file: no OS error is behind it.
    *failure = qvs_fail(QVS_E_ENGINE, sqlite3_errstr(rc));
    return false;
  }
  return true;
}
