// The field reader of LOAD: one row of the delimited data file into the
// text, numbers and indicators of its fields, BYTE and TEXT values into
// their spill records.
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/load_format.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"
#include "values/decimal.h"
#include "values/sql_types.h"

namespace {
constexpr int END = -1;
constexpr int BAD = -2;
constexpr std::size_t FLOAT_TEXT_MAX = 160;

// Keeps at least want bytes ahead when the file has them.
void fill(load_input* in, std::size_t want) {
  if (in->end - in->pos >= want || in->at_end) return;
  std::memmove(in->buffer.data(), in->buffer.data() + in->pos, in->end - in->pos);
  in->end -= in->pos;
  in->pos = 0;
  while (in->end < want && !in->at_end) {
    std::size_t got = std::fread(in->buffer.data() + in->end, 1, in->buffer.size() - in->end, in->file);
    in->end += got;
    if (got == 0) {
      if (std::ferror(in->file)) in->read_error = errno ? errno : EIO;
      in->at_end = true;
    }
  }
}

// The next byte; a CR that stands before LF is dropped.
int next_byte(load_input* in) {
  if (in->end - in->pos < 2) fill(in, 2);
  if (in->pos == in->end) return END;
  int c = static_cast<unsigned char>(in->buffer[in->pos++]);
  if (c == '\r' && in->pos < in->end && in->buffer[in->pos] == '\n') c = static_cast<unsigned char>(in->buffer[in->pos++]);
  return c;
}

void push_back(load_input* in) { --in->pos; }

// The next character of the client code set: its first byte (its bytes in
// bytes, their count in *n), END, or BAD for bytes that make no character.
int next_char(load_input* in, char* bytes, int* n) {
  int c = next_byte(in);
  *n = 1;
  if (c < 0x80 || !client_is_multibyte()) {
    if (c >= 0) bytes[0] = static_cast<char>(c);
    return c;
  }
  --in->pos;
  fill(in, 4);
  std::size_t avail = in->end - in->pos;
  int len = client_char_len(in->buffer.data() + in->pos, avail < 4 ? avail : 4);
  if (len <= 0) {
    ++in->pos;
    return BAD;
  }
  std::memcpy(bytes, in->buffer.data() + in->pos, static_cast<std::size_t>(len));
  in->pos += static_cast<std::size_t>(len);
  *n = len;
  return c;
}

struct row_reader {
  load_input* in;
  const load_format& f;
  load_row* row;
  char bytes[4];
  int n = 0;
  int c = END;  // the current character's first byte
  bool multibyte = client_is_multibyte() != 0;
  int32_t advance() {
    c = next_char(in, bytes, &n);
    return c == BAD ? MSG_INVALID_CLIENT_TEXT : 0;
  }
  void store(const char* data, std::size_t k) { row->text.append(data, k); }
};

// What the table of stops is made for: never -1, the mark of none.
int stops_key(int delimiter, bool multibyte) { return (delimiter & 0xFFFF) | (multibyte ? 0x10000 : 0); }

// The bytes that end a run of plain bytes: bit 1, and bit 2 for the "$"
// dropped from a MONEY field.
void make_stops(load_input* in, int delimiter, bool multibyte) {
  std::memset(in->stops, 0, sizeof in->stops);
  for (unsigned char b : {'\\', '\n', '\r', '\0'}) in->stops[b] = 1;
  if (delimiter >= 0 && delimiter < 256) in->stops[delimiter] = 1;
  if (multibyte) std::memset(in->stops + 0x80, 1, 0x80);
  in->stops['$'] |= 2;
  in->stops_for = stops_key(delimiter, multibyte);
}

// The current character and the bytes after it that the field takes as
// they are (single-byte characters other than the delimiter, a backslash, a
// line end, a NUL and the dropped "$") go into the row at once. The
// current character's bytes are the n bytes before pos. A delimiter or LF
// that ends the run becomes the current character: true then.
bool take_plain_run(row_reader* r, bool money) {
  load_input* in = r->in;
  const bool multibyte = r->multibyte;
  const int delimiter = r->f.delimiter;
  if (in->stops_for != stops_key(delimiter, multibyte)) make_stops(in, delimiter, multibyte);
  const unsigned char mask = money ? 3 : 1;
  const char* p = in->buffer.data() + in->pos - r->n;
  const char* end = in->buffer.data() + in->end;
  const char* q = p + r->n;
  while (q < end && !(in->stops[static_cast<unsigned char>(*q)] & mask)) ++q;
  r->store(p, static_cast<std::size_t>(q - p));
  in->pos = static_cast<std::size_t>(q - in->buffer.data());
  if (q == end) return false;
  int b = static_cast<unsigned char>(*q);
  if (b != '\n' && (b != delimiter || (multibyte && b >= 0x80))) return false;
  ++in->pos;
  r->c = b;
  r->n = 1;
  r->bytes[0] = static_cast<char>(b);
  return true;
}

bool has_nul(const char* bytes, int n) {
  for (int i = 0; i < n; ++i)
    if (bytes[i] == '\0') return true;
  return false;
}

int32_t read_character_field(row_reader* r, const load_column& col, load_field* field) {
  int exact = col.type & SQLT_FLAGS_CLEAR;
  bool money = (col.type & SQLT_TYPE_MASK) == SQLT_MONEY;
  bool first_mark = exact == SQLT_VARCHAR || exact == SQLT_NVARCHAR;
  bool blank_escape = false;
  // A NUL byte ends a character value: such a field is refused, not cut.
  bool nul = false;
  field->offset = r->row->text.size();
  while (r->c != END && r->c != r->f.delimiter && r->c != '\n') {
    if (r->c == '\\') {
      if (int32_t rc = r->advance(); rc != 0) return rc;
      if (r->c == END) break;
      if (first_mark) {
        first_mark = false;
        if (r->c == ' ') blank_escape = true;
      }
      if (r->f.hex_escapes && r->n == 1 && pw_hex_digit(r->c) >= 0) {
        int low = next_byte(r->in);
        if (low >= 0 && pw_hex_digit(low) >= 0) {
          r->bytes[0] = static_cast<char>(pw_hex_digit(r->c) * 16 + pw_hex_digit(low));
        } else if (low >= 0) {
          push_back(r->in);
        }
      }
      nul = nul || has_nul(r->bytes, r->n);
      r->store(r->bytes, static_cast<std::size_t>(r->n));
    } else if (!(money && r->c == '$')) {
      nul = nul || has_nul(r->bytes, r->n);
      first_mark = false;
      if (take_plain_run(r, money)) continue;
    }
    first_mark = false;
    if (int32_t rc = r->advance(); rc != 0) return rc;
  }
  field->length = r->row->text.size() - field->offset;
  if (exact == SQLT_MONEY && field->length > 0) {
    std::string plain(field->length + 64, '\0');
    int32_t rc = money_text_strip(r->row->text.data() + field->offset,
                                  static_cast<int>(field->length), plain.data(), plain.size());
    if (rc != 0) return rc;
    r->row->text.resize(field->offset);
    r->store(plain.data(), std::strlen(plain.data()));
    field->length = r->row->text.size() - field->offset;
    nul = false;
  }
  // A NUL byte ends a character value: such a field is refused, not cut.
  if (nul) return MSG_INVALID_CLIENT_TEXT;
  // Terminated, for a field longer than a host length can give.
  r->row->text.push_back('\0');
  field->indicator = field->length == 0 ? -1 : 0;
  if (blank_escape && field->length == 1) {
    field->length = 0;
    field->indicator = 0;
  }
  return 0;
}

int32_t read_float_field(row_reader* r, const load_column& col, load_field* field) {
  int32_t rc = read_character_field(r, col, field);
  if (rc != 0 || field->indicator != 0) return rc;
  const money_format& m = money_settings();
  std::string text;
  const char* p = r->row->text.data() + field->offset;
  const char* end = p + field->length;
  std::size_t sep = static_cast<std::size_t>(m.thousands_sep_len);
  while (p < end) {
    if (sep > 0 && static_cast<std::size_t>(end - p) >= sep && std::memcmp(p, m.thousands_sep, sep) == 0) {
      p += sep;
      continue;
    }
    text.push_back(*p++);
  }
  if (text.size() > FLOAT_TEXT_MAX) return NUMTEXT_E_BADCHAR;
  rc = text_to_double(text.c_str(), &field->number);
  return rc;
}

int32_t read_blob_field(row_reader* r, const load_column& col, blob_spill_set* spills,
                        load_field* field) {
  blob_spill* s = &spills->records[static_cast<std::size_t>(col.spill)];
  spill_begin(s);
  bool text = (col.type & SQLT_TYPE_MASK) == SQLT_TEXT;
  bool any = false;
  while (r->c != END && r->c != r->f.delimiter && (text || r->c != '\n')) {
    any = true;
    int32_t rc = 0;
    if (text) {
      if (r->c == '\\') {
        if ((rc = r->advance()) != 0) return rc;
        if (r->c == END) break;
      }
      rc = spill_append(s, spills->limit, SPILL_AT_LIMIT, r->bytes, static_cast<std::size_t>(r->n));
    } else {
      int high = r->c;
      int low = next_byte(r->in);
      if (pw_hex_digit(high) < 0 || low < 0 || pw_hex_digit(low) < 0) {
        r->row->error_text.assign(1, static_cast<char>(high));
        if (low >= 0) r->row->error_text.push_back(static_cast<char>(low));
        return MSG_LOAD_BAD_HEX;
      }
      char byte = static_cast<char>(pw_hex_digit(high) * 16 + pw_hex_digit(low));
      rc = spill_append(s, spills->limit, SPILL_AT_LIMIT, &byte, 1);
    }
    if (rc != 0) return rc;
    if ((rc = r->advance()) != 0) return rc;
  }
  field->indicator = any ? 0 : -1;
  return spill_finish(s);
}

int32_t read_row(load_input* in, const load_format& f, const std::vector<load_column>& cols,
                 blob_spill_set* spills, load_row* row) {
  row_reader r{in, f, row, {}, 0, END};
  if (int32_t rc = r.advance(); rc != 0) return rc;
  if (r.c == END) return in->read_error ? os_error_status(in->read_error) : 0;
  row->text.clear();
  row->fields.resize(cols.size());
  row->error_text.clear();
  std::size_t j = 0;
  while (j < cols.size() && r.c != END &&
         (r.c != '\n' || (cols[j].klass == LOAD_BLOB && (cols[j].type & SQLT_TYPE_MASK) == SQLT_TEXT))) {
    const load_column& col = cols[j];
    load_field* field = &row->fields[j];
    *field = load_field{};
    int32_t rc = col.klass == LOAD_BLOB    ? read_blob_field(&r, col, spills, field)
                 : col.klass == LOAD_FLOAT ? read_float_field(&r, col, field)
                                           : read_character_field(&r, col, field);
    if (rc != 0) return rc;
    ++j;
    if (r.c != f.delimiter) break;
    if ((rc = r.advance()) != 0) return rc;
    if (j == cols.size()) {
      if (r.c != '\n' && r.c != END) return MSG_LOAD_FIELD_COUNT;
      break;
    }
  }
  if (j != cols.size()) return MSG_LOAD_FIELD_COUNT;
  if (r.c != '\n' && r.c != END) return MSG_LOAD_FIELD_COUNT;
  return 1;
}
}  // namespace

std::vector<load_column> load_columns_of(const sqli_descriptor* d) {
  std::vector<load_column> cols(static_cast<std::size_t>(d->count));
  int spills = 0;
  for (int i = 0; i < d->count; ++i) {
    load_column& c = cols[static_cast<std::size_t>(i)];
    c.type = d->values[i].type;
    int code = c.type & SQLT_FLAGS_CLEAR;
    if ((code & SQLT_TYPE_MASK) == SQLT_BYTE || (code & SQLT_TYPE_MASK) == SQLT_TEXT) {
      if (code == SQLT_BYTE || code == SQLT_TEXT) {
        c.klass = LOAD_BLOB;
        c.spill = spills++;
      }
    } else if (c.type == SQLT_FLOAT || c.type == SQLT_SMALLFLOAT) {
      c.klass = LOAD_FLOAT;
    }
  }
  return cols;
}

int32_t load_read_row(load_input* in, const load_format& f, const std::vector<load_column>& cols,
                      blob_spill_set* spills, load_row* row) {
  try {
    return read_row(in, f, cols, spills, row);
  } catch (const std::bad_alloc&) {
    return MSG_LOAD_ROW_BUFFER;
  }
}

