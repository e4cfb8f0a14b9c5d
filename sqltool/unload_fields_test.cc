#include <gtest/gtest.h>

#include <string>

#include "sqltool/load_format.h"

namespace {

std::string escaped(const std::string& value, int delimiter, int varchar) {
  unload_output out;
  (varchar ? unload_varchar_field : unload_char_field)(&out, value.data(), value.size(), delimiter,
                                                      0);
  return out.buffer;
}

// The bytes a run stops at follow the delimiter of each call.
TEST(field_writer_runs, FollowTheDelimiterOfEachCall) {
  struct row {
    int delimiter;
    int varchar;
    std::string value;
    std::string expected;
  } rows[] = {
      {'|', 0, "a|b,c;d", "a\\|b,c;d"},
      {',', 0, "a|b,c;d", "a|b\\,c;d"},
      {',', 1, ",,", "\\,\\,"},
      {';', 1, "a|b,c;d", "a|b,c\\;d"},
      {'|', 1, "a|b,c;d", "a\\|b,c;d"},
      {'\t', 0, "x\ty z\\", "x\\\ty z\\\\"},
      {' ', 1, "x\ty z\n", "x\ty\\ z\\\n"},
      {'|', 0, std::string("\0\xe9|", 3) + "   ", std::string("\\\0\xe9\\|", 5)},
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const row& r : rows)
      EXPECT_EQ(escaped(r.value, r.delimiter, r.varchar), r.expected)
          << "[" << r.value << "] delimiter " << r.delimiter << " pass " << pass;
}

}  // namespace
