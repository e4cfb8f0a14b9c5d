// The SQLSTATE map compiler's source reader on a file of any bytes, then the
// encoder on what it accepts. Every line that is not blank or a comment gives
// a row or a refusal naming it; an encoded map holds its rows in descending
// order of code.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "tests/fuzz_input.h"
#include "tools/sqlstate_map.h"

namespace {

// Lines of the source with text outside comments (std::getline's lines).
size_t row_lines(const uint8_t* data, size_t size) {
  size_t count = 0;
  size_t start = 0;
  while (start < size) {
    const uint8_t* end = std::find(data + start, data + size, '\n');
    const uint8_t* text_end = std::find(data + start, end, '#');
    if (!std::all_of(data + start, text_end, [](uint8_t c) { return std::isspace(c) != 0; }))
      ++count;
    start = static_cast<size_t>(end - data) + 1;
  }
  return count;
}

void check_map(const std::vector<unsigned char>& out, size_t rows) {
  if (out.size() != 10 + 13 * rows || !std::equal(out.begin(), out.begin() + 6, "qtox00") ||
      bo::get_be32(out.data() + 6) != rows)
    std::abort();
  for (size_t i = 1; i < rows; ++i)
    if (static_cast<int32_t>(bo::get_be32(out.data() + 10 + 13 * i)) >=
        static_cast<int32_t>(bo::get_be32(out.data() + 10 + 13 * (i - 1))))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const fuzz_file source("sqlstate_map_source_fuzz");
  source.write(data, size);
  std::vector<sqlstate_map_row> rows;
  std::string error;
  if (!sqlstate_map_read(source.path, &rows, &error)) {
    if (error.rfind(source.path + ":", 0) != 0) std::abort();
    return 0;
  }
  if (rows.size() != row_lines(data, size)) std::abort();
  std::vector<unsigned char> out;
  if (sqlstate_map_encode(source.path, rows, &out, &error)) check_map(out, rows.size());
  return 0;
}
