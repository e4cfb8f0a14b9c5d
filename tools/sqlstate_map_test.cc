// The SQLSTATE map compiler: sources read into rows or refused by line, and
// the binary map of the rows.
#include "tools/sqlstate_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Gives each test its own temporary file. path is both the source to read and the name expected at
// the start of the errors.
class SqlstateMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/sqlstate_map_test.XXXXXX";
    // mkstemp replaces the X characters inside the string's own buffer, so path holds the real
    // name afterwards. Only the name is needed, so the descriptor is closed.
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
  }
  void TearDown() override { unlink(path.c_str()); }
  // Each call replaces the former text. Binary mode keeps the \r\n of one case as it is.
  void write(const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string path;
};

TEST_F(SqlstateMapTest, ReadsRowsAndSkipsOnlyBlankAndCommentLines) {
  struct read_case {
    const char* source;
    int rows;        // -1: refused
    int error_line;  // the line the error names
  };
  const read_case cases[] = {
      {"100 0 02000\n0 0 00000\n-1 0 HY000\n", 3, 0},
      {"# head\n\n   \t\n-201 1 42000  # syntax\r\n", 1, 0},
      {"-2147483648 2147483647 ZZ999\n", 1, 0},
      {"-1 0 HY000\nsyntax 0 42000\n", -1, 2},
      {"-1 0 HY000\n-1x 0 42000\n", -1, 2},
      {"99999999999 0 42000\n", -1, 1},
      {"-\n", -1, 1},
      {"1 0 4200\n", -1, 1},
      {"1 0 42000 9\n", -1, 1},
      {"1 2147483648 42000\n", -1, 1},
      {"1 0 4200a\n", -1, 1},
  };
  // Refused sources cover a word for a number, a number with a letter attached, values outside 32
  // bits, a wrong SQLSTATE and a fourth field.
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.source);
    write(c.source);
    std::vector<sqlstate_map_row> rows;
    std::string error;
    bool ok = sqlstate_map_read(path, &rows, &error);
    EXPECT_EQ(ok, c.rows >= 0);
    if (ok)
      EXPECT_EQ(static_cast<int>(rows.size()), c.rows);
    else
      EXPECT_EQ(error.rfind(path + ":" + std::to_string(c.error_line) + ": ", 0), 0u) << error;
  }
}

TEST_F(SqlstateMapTest, EncodesInDescendingOrderAndRefusesATwiceMappedCode) {
  std::vector<unsigned char> out;
  std::string error;
  // The rows go in ascending, so the expected bytes also prove the sorting.
  ASSERT_TRUE(sqlstate_map_encode(path, {{-1, 7, "HY000"}, {100, 0, "02000"}}, &out, &error));
  // The lengths are given because the text holds NULs. "02000" is a literal of its own, as its
  // digits would otherwise join the \0 before it into one octal escape.
  const std::string expected = std::string("qtox00\0\0\0\2", 10) +
                               std::string("\0\0\0\x64\0\0\0\0" "02000", 13) +
                               std::string("\xff\xff\xff\xff\0\0\0\x07" "HY000", 13);
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
  EXPECT_FALSE(sqlstate_map_encode(path, {{-1, 0, "HY000"}, {-1, 1, "42000"}}, &out, &error));
  EXPECT_EQ(error, path + ": code -1 mapped twice");
}

}  // namespace
