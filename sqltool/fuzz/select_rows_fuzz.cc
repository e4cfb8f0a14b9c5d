// SELECT's name/value rows on any names and values: a row made whole in one
// buffer (a row for an output stream) against the same row written line by
// line (as with a BYTE column after it). Byte 1: the client locale (bits 6-7:
// the single-byte default, the double-byte test locale or UTF-8), without
// headings (bit 5) and the number of columns (bits 0-2, 1 to 8). Then per
// column a type byte, a length byte, a name length byte and the name's bytes
// (up to a NUL); the rest are rows, each value a length byte (0xff: NULL) and
// its bytes, blank-padded into the column's slice.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/fuzz/fuzz_tool.h"
#include "sqltool/select.h"
#include "sqltool/sqltool.h"
#include "values/sql_types.h"

namespace {

const int16_t kTypes[] = {SQLT_CHAR,     SQLT_VARCHAR, SQLT_INTEGER, SQLT_DECIMAL,
                          SQLT_SMALLINT, SQLT_FLOAT,   SQLT_DATE,    SQLT_MONEY};

struct column {
  std::string name;
  int16_t type;
  int16_t length;
};

int16_t length_of(int16_t type, uint8_t b) {
  switch (type) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
      return static_cast<int16_t>(b + 1);
    case SQLT_DECIMAL:
    case SQLT_MONEY:
      return static_cast<int16_t>(((b % 32 + 1) << 8) | (b >> 5));
    case SQLT_SMALLINT:
      return 2;
    case SQLT_FLOAT:
      return 8;
    default:
      return 4;
  }
}

// What the tool wrote to its stream since the last call.
std::string written(FILE* out, long* from) {
  write_output_blocks();
  std::fflush(out);
  long end = std::ftell(out);
  std::string s(static_cast<std::size_t>(end - *from), '\0');
  std::fseek(out, *from, SEEK_SET);
  if (!s.empty() && std::fread(s.data(), 1, s.size(), out) != s.size()) std::abort();
  std::fseek(out, end, SEEK_SET);
  *from = end;
  return s;
}

// The row printed with the columns, and a BYTE column without a name after
// them when with_byte (its heading in byte_heading); empty when the row goes
// side by side.
std::string printed(const std::vector<column>& cols, const std::vector<std::string>& row,
                    bool with_byte, FILE* out, long* from, std::string* byte_heading) {
  std::vector<sqli_value> values(cols.size() + (with_byte ? 1 : 0));
  for (std::size_t i = 0; i < cols.size(); ++i) {
    values[i].name = const_cast<char*>(cols[i].name.c_str());
    values[i].type = cols[i].type;
    values[i].length = cols[i].length;
  }
  static char no_name[] = "";
  if (with_byte) {
    values.back().name = no_name;
    values.back().type = SQLT_BYTE;
    values.back().length = 56;
  }
  sqli_descriptor d{};
  d.count = static_cast<int16_t>(values.size());
  d.values = values.data();
  std::vector<blob_locator> locators(static_cast<std::size_t>(count_blob_columns(&d)));
  for (blob_locator& l : locators) {
    std::memset(&l, 0, sizeof l);
    l.indicator = -1;
  }
  bind_blob_columns(&d, locators.data());
  if (setup_select_columns(&d) != 0) std::abort();
  if (tool_output.side_by_side) {
    free_select_columns();
    return std::string();
  }
  if (with_byte) *byte_heading = tool_output.without_headings ? "" : tool_select.headings.back();
  for (std::size_t i = 0; i < cols.size(); ++i) {
    sqli_value& v = values[i];
    char* slice = static_cast<char*>(v.data);
    const std::size_t n = static_cast<std::size_t>(v.length);
    std::memset(slice, ' ', n);
    // The client writes a NULL as a first byte 0 into the padded slice.
    if (row[i].size() == 1 && row[i][0] == '\0')
      slice[0] = '\0';
    else
      std::memcpy(slice, row[i].data(), std::min(n, row[i].size()));
  }
  print_row(&d, locators.data());
  std::string s = written(out, from);
  free_select_columns();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  static fuzz_tool setup;
  static FILE* out = std::tmpfile();
  if (out == nullptr) std::abort();
  zm_locale* loc = setup.locales[(data[0] >> 6) % 3];
  if (loc == nullptr) return 0;
  client_locale = loc;
  tool_output.without_headings = (data[0] >> 5) & 1;
  const std::size_t count = (data[0] & 7) + 1;
  std::size_t at = 1;
  std::vector<column> cols;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 3 > size) return 0;
    const int16_t type = kTypes[data[at] & 7];
    const int16_t length = length_of(type, data[at + 1]);
    std::size_t n = std::min<std::size_t>(data[at + 2], size - at - 3);
    at += 3;
    std::string name(reinterpret_cast<const char*>(data + at), n);
    name.resize(std::strlen(name.c_str()));
    at += n;
    cols.push_back({name, type, length});
  }
  std::vector<std::vector<std::string>> rows;
  while (at < size && rows.size() < 8) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < count; ++i) {
      if (at >= size) {
        row.emplace_back();
        continue;
      }
      const uint8_t b = data[at++];
      if (b == 0xff) {
        row.emplace_back(1, '\0');
        continue;
      }
      std::size_t n = std::min<std::size_t>(b, size - at);
      row.emplace_back(reinterpret_cast<const char*>(data + at), n);
      at += n;
    }
    rows.push_back(row);
  }
  if (rows.empty()) rows.emplace_back(count, std::string());
  static long from = 0;
  tool_output.stream = out;
  for (const std::vector<std::string>& row : rows) {
    std::string byte_heading;
    const std::string made = printed(cols, row, false, out, &from, nullptr);
    if (made.empty()) break;
    const std::string lines = printed(cols, row, true, out, &from, &byte_heading);
    // The same lines, the BYTE column's line last before the row's end.
    if (made.back() != '\n' ||
        lines != made.substr(0, made.size() - 1) + "\n" + byte_heading + "<BYTE value>\n") {
      std::fprintf(stderr, "select_rows_fuzz: the row made whole differs from its lines\n");
      std::abort();
    }
  }
  // The output file is made empty again now and then.
  if (from > (1 << 20)) {
    if (ftruncate(fileno(out), 0) != 0) std::abort();
    std::rewind(out);
    from = 0;
  }
  tool_output.without_headings = 0;
  client_locale = setup.locales[0];
  return 0;
}
