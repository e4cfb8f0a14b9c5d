// The row layout of a SELECT: column widths and the header line from the
// description, and each fetched row written side by side or as name/value
// lines. Rows are printed one at a time from the row buffer, so a result of
// any size takes the same memory.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/blank_trim.h"
#include "sqltool/select.h"
#include "sqltool/sqltool.h"
#include "values/blob_temp.h"
#include "values/client_chars.h"
#include "values/decimal.h"
#include "values/sql_types.h"

select_layout tool_select;

namespace {
constexpr int LINE_LIMIT = 79;
// The shortest piece of a name/value line, whatever the widest name.
constexpr int MIN_PIECE = 20;
constexpr int TEXT_LINE_BYTES = 1024;
constexpr int BLOB_DATA_LENGTH = 64;

bool is_numeric_type(int type) {
  switch (type) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT:
    case SQLT_DECIMAL:
    case SQLT_SERIAL:
    case SQLT_MONEY:
      return true;
    default:
      return false;
  }
}

// After setup_select_columns the blob entries keep their own type and the
// others are fetched as 108.
bool is_blob_entry(const sqli_value& v) { return sqltype_is_blob(v.type); }

int piece_limit(int widest) {
  int limit = LINE_LIMIT - widest - 2;
  return limit < MIN_PIECE ? MIN_PIECE : limit;
}

// Bytes of the longest run of whole characters of text (len bytes) that
// stays within limit bytes; at least one character.
int fit_bytes(const char* text, int len, int limit, bool multibyte) {
  if (!multibyte) return len < limit ? len : limit;
  int n = 0;
  while (n < len) {
    int step = client_char_step(text + n, static_cast<std::size_t>(len - n));
    if (n > 0 && n + step > limit) break;
    n += step;
    if (n >= limit) break;
  }
  return n;
}

void copy_into_header(int start, const char* name, int bytes) {
  constexpr int room = static_cast<int>(sizeof tool_output.header_line) - 1;
  if (start < 0) start = 0;
  for (int i = 0; i < bytes && start + i < room; ++i) tool_output.header_line[start + i] = name[i];
}

// Lines of a TEXT value's file, counted until the count reaches stop.
int count_file_lines(const char* path, int stop) {
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  int lines = 0, c, last = '\n';
  while (lines < stop && (c = std::fgetc(f)) != EOF) {
    if (c == '\n') ++lines;
    last = c;
  }
  if (lines < stop && last != '\n') ++lines;
  std::fclose(f);
  return lines;
}

// Writes a TEXT value's file line by line; false when paging stopped.
bool print_text_file(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  char line[TEXT_LINE_BYTES + 1];
  bool go_on = true;
  while (std::fgets(line, sizeof line, f)) {
    put_text(line);
    ++tool_output.page_line_count;
    if (tool_output.page_line_count >= tool_output.page_length - 1) {
      page_room(tool_output.page_line_count);
      if (tool_output.paging_state != 0) {
        go_on = false;
        break;
      }
      tool_output.page_line_count = 0;
    }
  }
  std::fclose(f);
  return go_on;
}
}  // namespace

int text_display_width(const char* text, int bytes) {
  int width = 0;
  for (int i = 0; i < bytes;) {
    int step = client_char_step(text + i, static_cast<std::size_t>(bytes - i));
    width += client_char_width(text + i, static_cast<std::size_t>(bytes - i));
    i += step;
  }
  return width;
}

int count_blob_columns(const sqli_descriptor* d) {
  int n = 0;
  for (int i = 0; i < d->count; ++i)
    if (sqltype_is_blob(d->values[i].type)) ++n;
  return n;
}

void bind_blob_columns(sqli_descriptor* d, blob_locator* locators) {
  int k = 0;
  for (int i = 0; i < d->count; ++i) {
    sqli_value& v = d->values[i];
    if (!sqltype_is_blob(v.type)) continue;
    v.length = BLOB_DATA_LENGTH;
    v.data = &locators[k++];
    v.indicator = nullptr;
  }
}

int setup_select_columns(sqli_descriptor* d) {
  select_layout& s = tool_select;
  s.widest_name_width = 0;
  s.widest_name_length = 0;
  std::memset(tool_output.header_line, ' ', sizeof tool_output.header_line - 1);
  tool_output.header_line[sizeof tool_output.header_line - 1] = '\0';
  s.column_widths.assign(static_cast<std::size_t>(d->count), 0);
  s.slice_offsets.assign(static_cast<std::size_t>(d->count), 0);
  s.name_pads.assign(static_cast<std::size_t>(d->count), 0);
  int b = 0, h = 0, size = 0;
  for (int i = 0; i < d->count; ++i) {
    sqli_value& v = d->values[i];
    const char* name = v.name ? v.name : "";
    int nb = static_cast<int>(std::strlen(name));
    int wn = text_display_width(name, nb);
    if (wn <= 0) wn = nb;
    s.name_pads[i] = nb > wn ? nb - wn : 0;
    if (wn > s.widest_name_width) {
      s.widest_name_width = wn;
      s.widest_name_length = nb;
    }
    int t = v.type & 0x1F;
    v.type = static_cast<int16_t>(t);
    int w = sqltype_display_width(t, v.length);
    if (w > 16 && t == SQLT_DECIMAL) w = 16;
    if (w > 16 && t == SQLT_MONEY) {
      int prefix = money_prefix_len(), suffix = money_suffix_len();
      w = 16 + (prefix > 0 ? prefix - 1 : 0) + (suffix > 0 ? suffix - 1 : 0);
    }
    int c = w > wn ? w : wn;
    int start = h;
    if (w < wn) {
      b += wn + 1;
      h += nb + 1;
    } else {
      b += w + 1;
      h += w + 1 + (nb > wn ? nb - wn : 0);
    }
    if (is_numeric_type(t)) {
      s.column_widths[i] = -c;
      start = h - nb - 1;
    } else {
      s.column_widths[i] = c;
    }
    if (sqltype_is_blob(t)) {
      b = LINE_LIMIT;
    } else {
      v.type = SQLI_H_FIXCHAR;
      v.length = static_cast<int16_t>(w);
      s.slice_offsets[i] = size;
      size += w + 1;  // a spare terminator after each slice
    }
    if (b < LINE_LIMIT) copy_into_header(start, name, nb);
  }
  try {
    s.row_buffer.assign(static_cast<std::size_t>(size) + 1 + SELECT_COPY_SLACK, '\0');
    s.headings.assign(static_cast<std::size_t>(d->count), std::string());
    s.heading_lines.clear();
    s.heading_at.assign(static_cast<std::size_t>(d->count), 0);
    for (int i = 0; i < d->count; ++i) {
      padded_mb_bytes(d->values[i].name ? d->values[i].name : "", s.widest_name_length + 2,
                      &s.headings[i]);
      s.headings[i].append(static_cast<std::size_t>(s.name_pads[i]), ' ');
      s.heading_at[i] = s.heading_lines.size();
      s.heading_lines.push_back('\n');
      s.heading_lines.insert(s.heading_lines.end(), s.headings[i].begin(), s.headings[i].end());
    }
    s.heading_lines.resize(s.heading_lines.size() + SELECT_COPY_SLACK, '\0');
  } catch (...) {
    return -1;
  }
  for (int i = 0; i < d->count; ++i)
    if (d->values[i].type == SQLI_H_FIXCHAR)
      d->values[i].data = s.row_buffer.data() + s.slice_offsets[i];
  tool_output.side_by_side = b < LINE_LIMIT;
  if (tool_output.side_by_side) {
    int end = h < static_cast<int>(sizeof tool_output.header_line)
                  ? h
                  : static_cast<int>(sizeof tool_output.header_line) - 1;
    tool_output.header_line[end] = '\0';
  }
  return 0;
}

void free_select_columns() {
  tool_select.row_buffer.clear();
  tool_select.row_buffer.shrink_to_fit();
  tool_select.headings.clear();
  tool_select.heading_lines.clear();
  tool_select.heading_at.clear();
}

int text_line_count(const sqli_descriptor* d, const blob_locator* locators) {
  int k = 0, count = 0;
  int stop = tool_output.page_length - 1 - tool_output.page_line_count;
  for (int i = 0; i < d->count; ++i) {
    const sqli_value& v = d->values[i];
    if (!is_blob_entry(v)) continue;
    const blob_locator& loc = locators[k++];
    if (v.type != SQLT_TEXT || loc.indicator == -1 || !loc.file_name) continue;
    count += count_file_lines(loc.file_name, stop > count ? stop - count : 1);
    if (count + tool_output.page_line_count >= tool_output.page_length - 1) {
      tool_output.page_line_count = PAGE_FRESH;
      return count;
    }
  }
  return 0;
}

int record_line_count(const sqli_descriptor* d, const blob_locator* locators) {
  if (int lines = text_line_count(d, locators); lines != 0) return lines;
  int run_limit = piece_limit(tool_select.widest_name_length);
  int lines = 0;
  for (int i = 0; i < d->count; ++i) {
    const sqli_value& v = d->values[i];
    if (is_blob_entry(v)) break;
    ++lines;
    if (tool_select.column_widths[i] <= 0) continue;
    const char* text = static_cast<const char*>(v.data);
    int run = 0;
    for (int j = 0; j < v.length;) {
      if (text[j] == '\n') {
        ++lines;
        run = 0;
        ++j;
        continue;
      }
      j += client_char_step(text + j, static_cast<std::size_t>(v.length - j));
      if (++run == run_limit) {
        ++lines;
        run = 0;
      }
    }
  }
  return lines;
}

namespace {
// n bytes from src to dst, in whole pieces of 16 bytes when there are at
// most 32: both have SELECT_COPY_SLACK bytes more.
inline void copy_short(char* dst, const char* src, std::size_t n) {
  if (n <= 16)
    std::memcpy(dst, src, 16);
  else if (n <= 32)
    std::memcpy(dst, src, 32);
  else
    std::memcpy(dst, src, n);
}

// The bytes of a row as they are made, in a buffer kept for the next row,
// with SELECT_COPY_SLACK bytes after those asked for.
struct row_bytes {
  std::vector<char> bytes;
  std::size_t at = 0;
  // n bytes more to write to.
  char* room(std::size_t n) {
    if (bytes.size() - at < n + SELECT_COPY_SLACK) grow(n);
    char* p = bytes.data() + at;
    at += n;
    return p;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    bytes.resize(std::max(at + n + SELECT_COPY_SLACK, 2 * bytes.size()));
  }
  void put(const char* data, std::size_t n) {
    if (n > 0) std::memcpy(room(n), data, n);
  }
};

// A name/value row bound for an output stream, made whole in one buffer: the
// same bytes the line-by-line path writes. False (nothing written) when a
// column is a large object.
bool print_record_to_stream(const sqli_descriptor* d) {
  const select_layout& s = tool_select;
  for (int i = 0; i < d->count; ++i)
    if (is_blob_entry(d->values[i])) return false;
  static row_bytes row;
  row.at = 0;
  const int limit = piece_limit(s.widest_name_width);
  const bool multibyte = client_is_multibyte() != 0;
  const std::size_t indent = static_cast<std::size_t>(s.widest_name_width + 2);
  for (int i = 0; i < d->count; ++i) {
    const sqli_value& v = d->values[i];
    // The line end and the heading, from the heading lines.
    const std::size_t start = 1 + (tool_output.without_headings ? 0 : s.headings[i].size());
    char* text = static_cast<char*>(v.data);
    int len = v.length;
    if (len > 0 && text[0] == '\0') std::memset(text, ' ', static_cast<std::size_t>(len));
    len = blank_trimmed_length(text, len);
    const bool one_piece = !multibyte && len <= limit;
    char* line = row.room(start + (one_piece ? static_cast<std::size_t>(len) : 0));
    copy_short(line, s.heading_lines.data() + s.heading_at[i], start);
    if (one_piece) {
      copy_short(line + start, text, static_cast<std::size_t>(len));
      continue;
    }
    int written = 0;
    for (bool first = true; first || written < len; first = false) {
      int piece = fit_bytes(text + written, len - written, limit, multibyte);
      if (!first) {
        char* start = row.room(1 + indent);
        *start = '\n';
        std::memset(start + 1, ' ', indent);
      }
      row.put(text + written, static_cast<std::size_t>(piece));
      written += piece;
      if (piece == 0) break;
    }
  }
  put_bytes(row.bytes.data(), static_cast<int>(row.at));
  new_lines(1);
  return true;
}

void print_row_lines(const sqli_descriptor* d, blob_locator* locators) {
  const select_layout& s = tool_select;
  bool side = tool_output.side_by_side;
  // An output stream is never paged: the lines a row takes do not matter.
  int needed = side || tool_output.stream ? 1 : record_line_count(d, locators) + 1;
  page_room(needed);
  if (tool_output.paging_state != 0) return;
  if (!side && tool_output.stream && print_record_to_stream(d)) return;
  int limit = piece_limit(s.widest_name_width);
  const bool multibyte = client_is_multibyte() != 0;
  int separator = 0, k = 0;
  bool text_written = false;
  for (int i = 0; i < d->count; ++i) {
    const sqli_value& v = d->values[i];
    bool last = i == d->count - 1;
    if (!side) {
      new_lines(1);
      if (tool_output.paging_state != 0) return;
      if (!tool_output.without_headings && tool_output.stream) {
        put_bytes(s.headings[i].data(), static_cast<int>(s.headings[i].size()));
      } else if (!tool_output.without_headings) {
        put_padded_mb(v.name ? v.name : "", s.widest_name_length + 2);
        put_blanks(s.name_pads[i]);
      }
    } else if (i > 0) {
      put_blanks(separator);
    }
    if (is_blob_entry(v)) {
      blob_locator& loc = locators[k++];
      if (v.type == SQLT_BYTE) {
        put_text(ui_text(32340));
      } else if (loc.indicator != -1 && loc.file_name) {
        new_lines(1);
        if (tool_output.paging_state != 0) return;
        if (!print_text_file(loc.file_name)) return;
        if (!side) text_written = true;
      }
      separator = 1;
      continue;
    }
    char* text = static_cast<char*>(v.data);
    int len = v.length;
    if (len > 0 && text[0] == '\0') std::memset(text, ' ', static_cast<std::size_t>(len));
    int width = s.column_widths[i];
    bool numeric = width < 0;
    bool trim = numeric || !side;
    if (trim) len = blank_trimmed_length(text, len);
    if (numeric && side) put_blanks(-width - len);
    int written = 0;
    for (bool first = true; first || written < len; first = false) {
      int piece = side ? len : fit_bytes(text + written, len - written, limit, multibyte);
      if (!first) {
        new_lines(1);
        if (tool_output.paging_state != 0) return;
        put_blanks(s.widest_name_width + 2);
      }
      put_bytes(text + written, piece);
      if (side && !last && multibyte) {
        int shown = text_display_width(text + written, piece);
        if (piece > shown) put_blanks(piece - shown);
      }
      written += piece;
      if (piece == 0) break;
    }
    separator = trim ? 1 : (width < 0 ? -width : width) - written + 1;
  }
  // A stream is written as its buffer fills; the flush at the end of the
  // rows (and before every message) keeps the order with standard error.
  if (!tool_output.stream) flush_output();
  if (text_written)
    new_lines(tool_output.page_length - tool_output.page_line_count - 1);
  else
    new_lines(1);
}
}  // namespace

// A row's lines reach the output stream in one write.
void print_row(const sqli_descriptor* d, blob_locator* locators) {
  begin_output_block();
  print_row_lines(d, locators);
  end_output_block();
}

int begin_select_output() {
  if (page_room(4)) {
    new_lines(2);
    print_header();
  }
  return tool_output.paging_state != 0 ? -2 : 0;
}
