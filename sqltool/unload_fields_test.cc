#include <gtest/gtest.h>

#include <string>

#include "sqltool/load_format.h"
#include "values/client_chars.h"

namespace {

std::string escaped(const std::string& value, int delimiter, int varchar) {
  unload_output out;
  (varchar ? unload_varchar_field : unload_char_field)(&out, value.data(), value.size(), delimiter,
                                                      0);
  return std::string(out.pending());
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

// The escaping byte by byte: a backslash before the delimiter, a backslash,
// a newline and a NUL.
std::string escaped_by_bytes(const std::string& value, int delimiter) {
  std::string out;
  for (char c : value) {
    if (static_cast<unsigned char>(c) == delimiter || c == '\\' || c == '\n' || c == '\0')
      out += '\\';
    out += c;
  }
  return out;
}

// Runs looked at eight bytes at a time stop where the byte-by-byte scan
// stops: each byte that is escaped, alone or two together, at every place of
// values shorter and longer than a word, with delimiters that are blanks,
// control and high bytes, and high bytes that are no stop in a single-byte
// code set.
TEST(field_writer_runs, StopAtEveryPlaceAsTheByteByByteScan) {
  ASSERT_EQ(client_is_multibyte(), 0);
  for (int delimiter : {int{'|'}, int{','}, int{' '}, int{'\t'}, 0x01, 0xa6}) {
    const std::string stops = {static_cast<char>(delimiter), '\\', '\n', '\0'};
    for (std::size_t length : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 33u}) {
      for (std::size_t at = 0; at < length; ++at) {
        for (char stop : stops) {
          for (std::size_t second : {length, at, length - 1, (at + 8) % length}) {
            std::string value(length, 'x');
            for (std::size_t k = 0; k < length; k += 3) value[k] = k % 2 ? '\xe9' : 'a';
            value[at] = stop;
            if (second < length) value[second] = stops[(second + at) % stops.size()];
            for (int varchar : {0, 1}) {
              SCOPED_TRACE("delimiter " + std::to_string(delimiter) + " length " +
                           std::to_string(length) + " stop at " + std::to_string(at) +
                           " and " + std::to_string(second) + " varchar " +
                           std::to_string(varchar));
              // A CHAR value is written without its trailing blanks.
              std::string kept = value;
              if (!varchar)
                while (kept.size() > 1 && kept.back() == ' ') kept.pop_back();
              EXPECT_EQ(escaped(value, delimiter, varchar), escaped_by_bytes(kept, delimiter));
            }
          }
        }
      }
      std::string plain(length, 'y');
      EXPECT_EQ(escaped(plain, delimiter, 1), plain);
    }
  }
}

}  // namespace
