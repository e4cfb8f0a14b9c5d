// The field reader and writer of the delimited data file, and the spill
// records of BYTE and TEXT values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/load_format.h"
#include "sqltool/tool_unit_testing.h"
#include "values/client_chars.h"
#include "values/double_byte_client_testing.h"
#include "values/sql_types.h"

namespace {

std::vector<load_column> columns(const std::vector<int16_t>& types) {
  std::vector<sqli_value> values(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) values[i].type = types[i];
  sqli_descriptor d{};
  d.count = static_cast<int16_t>(types.size());
  d.values = values.data();
  return load_columns_of(&d);
}

std::string spilled(const blob_spill& r) {
  std::string s;
  spill_read_back(
      r,
      [](void* c, const char* data, std::size_t n) -> int32_t {
        static_cast<std::string*>(c)->append(data, n);
        return 0;
      },
      &s);
  return s;
}

// The fields of a row as "[text]" or "N" for NULL; floats as %g.
std::string render(const std::vector<load_column>& cols, const load_row& row, blob_spill_set* spills) {
  std::string s;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const load_field& f = row.fields[i];
    if (f.indicator < 0) {
      s += "N";
    } else if (cols[i].klass == LOAD_FLOAT) {
      char text[64];
      std::snprintf(text, sizeof text, "[%g]", f.number);
      s += text;
    } else if (cols[i].klass == LOAD_BLOB) {
      s += "[" + spilled(spills->records[static_cast<std::size_t>(cols[i].spill)]) + "]";
    } else {
      s += "[" + std::string(row.text.data() + f.offset, f.length) + "]";
    }
  }
  return s;
}

// The spill files go to a private DBTEMP.
struct spill_fixture : tool_fixture {
  temp_dir dir;
  void SetUp() override {
    tool_fixture::SetUp();
    setenv("DBTEMP", dir.root.c_str(), 1);
    unsetenv("DBBLOBBUF");
  }
  void TearDown() override {
    unsetenv("DBTEMP");
    unsetenv("DBBLOBBUF");
    tool_fixture::TearDown();
  }
  int files_left() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.root)) {
      (void)e;
      ++n;
    }
    return n;
  }
};

struct read_case {
  std::vector<int16_t> types;
  std::string input;
  int32_t rc;            // of the first row
  std::string expected;  // the rendered first row, or the text a -32405 names
  int hex = 0;
  int delimiter = '|';
};

using field_reader_test = spill_fixture;

TEST_F(field_reader_test, FirstRowOfEachLine) {
  const int16_t C = SQLT_CHAR, V = SQLT_VARCHAR, B = SQLT_BYTE, T = SQLT_TEXT, F = SQLT_FLOAT;
  const std::vector<read_case> cases = {
      {{C, C, C}, "a|b|c|\n", 1, "[a][b][c]"},
      {{C, C, C}, "a|b|c\n", 1, "[a][b][c]"},
      {{C, C, C}, "a|b|c", 1, "[a][b][c]"},
      {{C, C, C}, "a|b|c|", 1, "[a][b][c]"},
      {{C, C, C}, "a|b|", MSG_LOAD_FIELD_COUNT, ""},
      {{C, C, C}, "a|b\n", MSG_LOAD_FIELD_COUNT, ""},
      {{C, C, C}, "a|b|c|d|\n", MSG_LOAD_FIELD_COUNT, ""},
      {{C, C, C}, "\nx|y|z|\n", MSG_LOAD_FIELD_COUNT, ""},
      {{C, C, C}, "a||c|\n", 1, "[a]N[c]"},
      {{C}, "|\n", 1, "N"},
      {{C}, "a\\|b|\n", 1, "[a|b]"},
      {{C}, "a\\\\b|\n", 1, "[a\\b]"},
      {{C}, "a\\\nb|\n", 1, "[a\nb]"},
      {{C}, "  |\n", 1, "[  ]"},
      {{V}, "\\ |\n", 1, "[]"},
      {{V}, "\\ x|\n", 1, "[ x]"},
      {{V}, "x\\ |\n", 1, "[x ]"},
      {{C}, "\\ |\n", 1, "[ ]"},
      {{C}, "\\41|\n", 1, "[A]", 1},
      {{C}, "\\4g|\n", 1, "[4g]", 1},
      {{C}, "\\0a\\7C|\n", 1, "[\n|]", 1},
      {{C}, "\\41|\n", 1, "[41]", 0},
      {{C, C}, "a|b\r\n", 1, "[a][b]"},
      {{C, C}, "a\r|b|\n", 1, "[a\r][b]"},
      {{C, C}, "a,b,\n", 1, "[a][b]", 0, ','},
      {{C, C}, "a\tb\t\n", 1, "[a][b]", 0, '\t'},
      {{B}, "0aFF|\n", 1, "[\x0a\xff]"},
      {{B}, "0g|\n", MSG_LOAD_BAD_HEX, "0g"},
      {{B}, "abc|\n", MSG_LOAD_BAD_HEX, "c|"},
      {{B}, "ab\n", 1, "[\xab]"},
      {{B}, "|\n", 1, "N"},
      {{T}, "one\ntwo\n\n|\n", 1, "[one\ntwo\n\n]"},
      {{T}, "a\\|b\\\\|\n", 1, "[a|b\\]"},
      {{T}, "\nx|\n", 1, "[\nx]"},
      {{T, C}, "|z|\n", 1, "N[z]"},
      {{F}, "1.5|\n", 1, "[1.5]"},
      {{F}, "|\n", 1, "N"},
      {{F}, "-2.5e3|\n", 1, "[-2500]"},
      {{F}, "1.5x|\n", NUMTEXT_E_BADCHAR, ""},
      {{F}, std::string(161, '1') + "|\n", NUMTEXT_E_BADCHAR, ""},
      {{C}, "", 0, ""},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<load_column> cols = columns(c.types);
    blob_spill_set spills;
    int blobs = 0;
    for (auto& col : cols) blobs += col.klass == LOAD_BLOB;
    if (blobs) {
      ASSERT_EQ(spill_set_init(&spills, blobs), 0);
    }
    load_input in;
    std::string input = c.input;
    in.file = fmemopen(input.data(), input.size() ? input.size() : 1, "r");
    if (input.empty()) std::fgetc(in.file);
    load_format f;
    f.delimiter = c.delimiter;
    f.hex_escapes = c.hex;
    f.blob_limit = spills.limit;
    load_row row;
    int32_t rc = load_read_row(&in, f, cols, &spills, &row);
    EXPECT_EQ(rc, c.rc);
    if (rc == 1) {
      EXPECT_EQ(render(cols, row, &spills), c.expected);
    }
    if (rc == MSG_LOAD_BAD_HEX) {
      EXPECT_EQ(row.error_text, c.expected);
    }
    std::fclose(in.file);
  }
  EXPECT_EQ(files_left(), 0);
}

TEST_F(field_reader_test, RowsInTurnUntilTheEnd) {
  std::vector<load_column> cols = columns({SQLT_INTEGER, SQLT_VARCHAR});
  std::string input = "1|a|\n2|\\ |\r\n3||\n4|b";
  load_input in;
  in.file = fmemopen(input.data(), input.size(), "r");
  load_format f;
  load_row row;
  std::vector<std::string> got;
  int32_t rc;
  while ((rc = load_read_row(&in, f, cols, nullptr, &row)) == 1) got.push_back(render(cols, row, nullptr));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(got, (std::vector<std::string>{"[1][a]", "[2][]", "[3]N", "[4][b]"}));
  std::fclose(in.file);
}

// Every row of input and the status that ends them, read through an input
// buffer of buffer_size bytes.
std::string read_all(const std::vector<load_column>& cols, const std::string& input, int delimiter,
                     int hex, std::size_t buffer_size) {
  std::string data = input;
  load_input in;
  in.buffer.assign(buffer_size, '\0');
  in.file = fmemopen(data.data(), data.size(), "r");
  load_format f;
  f.delimiter = delimiter;
  f.hex_escapes = hex;
  load_row row;
  std::string rows;
  int32_t rc;
  while ((rc = load_read_row(&in, f, cols, nullptr, &row)) == 1) rows += render(cols, row, nullptr) + "\n";
  std::fclose(in.file);
  return rows + "status " + std::to_string(rc);
}

struct buffer_case {
  std::string input;
  int delimiter = '|';
  int hex = 0;
};

// Cut into buffers of a few bytes, many of the fields' bytes go through the
// reader's character-by-character path: they must give what the runs of
// plain bytes give.
void expect_same_rows_in_small_buffers(const std::vector<buffer_case>& cases,
                                       const std::vector<std::size_t>& sizes) {
  const std::vector<load_column> cols =
      columns({SQLT_CHAR, SQLT_VARCHAR, SQLT_MONEY, SQLT_FLOAT, SQLT_CHAR});
  for (const buffer_case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60));
    std::string whole = read_all(cols, c.input, c.delimiter, c.hex, 1 << 16);
    for (std::size_t size : sizes) EXPECT_EQ(read_all(cols, c.input, c.delimiter, c.hex, size), whole) << size;
  }
}

const std::vector<buffer_case> buffer_cases = {
    {"abc|def|$1,234.50|1.5|x|\nplain|\\ |12|-2e3|\\|bar|\n"},
    {"a\r|b\r\n|1|2|c|\r\nx|y|3|4|z\n"},
    {"|||||\n||||\n"},
    {"a\\\\b|\\\nc|$$5|1|\\$|\n"},
    {std::string("a\0b|c|1|2|d|\n", 13)},
    {std::string("ab|c\0|1|2|d|\n", 13)},
    {std::string("abcdefg\0|c|1|2|d|\nab\0cdefgh|c|1|2|d|\n", 37)},
    {"\\41\\4g\\00|\\7C|1|2|\\0a|\n", '|', 1},
    {"\\41\\4g|\\7c|1|2|\\0A|\n", '|', 1},
    {"a,b,1,2,c,\nd,e,3,4,f\n", ','},
    {"a\xa6" "b\xa6" "1\xa6" "2\xa6" "c\xa6\n", 0xa6},
    {"\xe9t\xe9|\x81|b|1|2|\x81\x40|\n\x81\\|x|1|2|y|\n"},
    {"a\x81|b|1|2|c|\n\x81\n|x|1|2|y|\n"},
    {"a|b|1|2|c|d|\n"},
    {"a|b|1\n"},
    {"a|b|x|2|c|\n"},
    {"a|b|1|2x|c|\n"},
    {"a|b|1|2|c|\nlast|row|7|8|without line end"},
    {std::string(70000, 'l') + "|v|1|2|" + std::string(300, 'm') + "|\nx|y|1|2|z|\n"},
};

TEST_F(field_reader_test, SmallBuffersGiveTheSameRows) {
  expect_same_rows_in_small_buffers(buffer_cases, {2, 3, 4, 5, 7});
}

TEST(delimiter_check, RefusesBackslashHexDigitsAndLineSpace) {
  for (int c : {int{'\\'}, int{'0'}, int{'9'}, int{'a'}, int{'f'}, int{'A'}, int{'F'}, int{'\n'}, int{'\r'}, int{'\v'}, int{'\f'}})
    EXPECT_EQ(check_delimiter(c), MSG_LOAD_BAD_DELIMITER) << c;
  for (int c : {int{'|'}, int{','}, int{' '}, int{'\t'}, int{'g'}, int{'z'}, int{';'}, 0x01, 0xa6}) EXPECT_EQ(check_delimiter(c), 0) << c;
}

std::string written(void (*fn)(unload_output*, const char*, std::size_t, int, int),
                    const std::string& value, int hex) {
  unload_output out;
  fn(&out, value.data(), value.size(), '|', hex);
  return std::string(out.pending());
}

TEST(field_writer, EscapesAndTrims) {
  struct row {
    int varchar;
    int hex;
    std::string value;
    std::string expected;
  };
  const std::vector<row> rows = {
      {0, 0, "ab   ", "ab"},
      {0, 0, "     ", " "},
      {0, 0, " a ", " a"},
      {1, 0, "ab  ", "ab  "},
      {1, 0, "", "\\ "},
      {1, 0, " ", " "},
      {0, 0, "a|b\\c\nd", "a\\|b\\\\c\\\nd"},
      {0, 0, std::string("a\0b", 3), std::string("a\\\0b", 4)},
      {0, 1, "\t\n", "\\09\\0a"},
      {0, 1, "a|\\", "a\\|\\\\"},
      {1, 1, std::string("x\0y", 3), "x\\00y"},
      {0, 1, "\x7f\xc3", "\\7f\\c3"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(written(r.varchar ? unload_varchar_field : unload_char_field, r.value, r.hex), r.expected);
  }
  unload_output out;
  unload_byte_hex(&out, "\x00\xff\x0a", 3);
  EXPECT_EQ(out.pending(), "00ff0a");
  out.used = 0;
  EXPECT_EQ(unload_text_field(&out, "a|\n\\b", 5, '|'), 0);
  EXPECT_EQ(out.pending(), "a\\|\\\n\\\\b");
}

// What the writer writes, the reader reads back as it was, with and without
// hex escapes, for every delimiter.
TEST_F(field_reader_test, WrittenValuesReadBack) {
  const std::vector<std::string> values = {"plain", "a|b", "back\\slash", "new\nline", "  lead",
                                           "x\\", "\\ ", "tab\there", "4g", "\\41"};
  for (int hex : {0, 1}) {
    for (int delimiter : {'|', ',', ' ', '\t'}) {
      unload_output out;
      for (const std::string& v : values) {
        unload_varchar_field(&out, v.data(), v.size(), delimiter, hex);
        unload_put(&out, static_cast<char>(delimiter));
        unload_varchar_field(&out, "", 0, delimiter, hex);
        unload_put(&out, static_cast<char>(delimiter));
        unload_put(&out, '\n');
      }
      std::string file(out.pending());
      load_input in;
      in.file = fmemopen(file.data(), file.size(), "r");
      load_format f;
      f.delimiter = delimiter;
      f.hex_escapes = hex;
      std::vector<load_column> cols = columns({SQLT_VARCHAR, SQLT_VARCHAR});
      load_row row;
      for (const std::string& v : values) {
        SCOPED_TRACE(v + " delimiter " + std::to_string(delimiter) + " hex " + std::to_string(hex));
        ASSERT_EQ(load_read_row(&in, f, cols, nullptr, &row), 1);
        EXPECT_EQ(render(cols, row, nullptr), "[" + v + "][]");
      }
      EXPECT_EQ(load_read_row(&in, f, cols, nullptr, &row), 0);
      std::fclose(in.file);
    }
  }
}

TEST(blob_buffer_limit, FromTheSetting) {
  struct row {
    const char* setting;
    int64_t limit;
  };
  for (const row& r : std::vector<row>{{nullptr, 10240},
                                       {"1", 1024},
                                       {"0", 0},
                                       {"10", 10240},
                                       {"2097152", BLOB_LIMIT_MAX},
                                       {"4194304", BLOB_LIMIT_MAX},
                                       {"99999999999999999999999", BLOB_LIMIT_MAX},
                                       {"-1", 10240},
                                       {"", 10240},
                                       {"abc", 10240},
                                       {"12x", 10240}}) {
    EXPECT_EQ(blob_buffer_limit(r.setting), r.limit) << (r.setting ? r.setting : "(unset)");
  }
}

using spill_test = spill_fixture;

// LOAD keeps a value in memory while its bytes stay below the limit, UNLOAD
// while they do not pass it; a value moved to the file reads back whole.
TEST_F(spill_test, MovesToTheFileAtTheLimit) {
  setenv("DBBLOBBUF", "1", 1);
  blob_spill_set set;
  ASSERT_EQ(spill_set_init(&set, 2), 0);
  ASSERT_EQ(set.limit, 1024);
  EXPECT_EQ(files_left(), 2);
  for (auto& r : set.records) {
    struct stat st {};
    ASSERT_EQ(stat(r.name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  struct row {
    spill_rule rule;
    std::size_t bytes;
    bool in_file;
  };
  for (const row& c : std::vector<row>{{SPILL_AT_LIMIT, 1023, false},
                                       {SPILL_AT_LIMIT, 1024, true},
                                       {SPILL_PAST_LIMIT, 1024, false},
                                       {SPILL_PAST_LIMIT, 1025, true},
                                       {SPILL_AT_LIMIT, 200000, true}}) {
    SCOPED_TRACE(c.bytes);
    blob_spill* r = &set.records[0];
    spill_begin(r);
    std::string value;
    for (std::size_t i = 0; i < c.bytes; ++i) {
      char b = static_cast<char>('a' + i % 26);
      value.push_back(b);
      ASSERT_EQ(spill_append(r, set.limit, c.rule, &b, 1), 0);
    }
    ASSERT_EQ(spill_finish(r), 0);
    EXPECT_EQ(r->in_file, c.in_file);
    EXPECT_EQ(spill_size(*r), static_cast<int64_t>(c.bytes));
    EXPECT_EQ(spilled(*r), value);
    if (c.in_file) {
      EXPECT_EQ(std::filesystem::file_size(r->name), c.bytes);
    }
  }
  // A later, shorter value in the file replaces the longer one.
  blob_spill* r = &set.records[0];
  spill_begin(r);
  std::string big(3000, 'z');
  ASSERT_EQ(spill_append(r, set.limit, SPILL_AT_LIMIT, big.data(), big.size()), 0);
  ASSERT_EQ(spill_finish(r), 0);
  EXPECT_EQ(spilled(*r), big);
  EXPECT_EQ(std::filesystem::file_size(r->name), 3000u);
  spill_set_free(&set);
  EXPECT_EQ(files_left(), 0);
}

TEST_F(spill_test, ZeroLimitSendsEveryByteToTheFile) {
  setenv("DBBLOBBUF", "0", 1);
  blob_spill_set set;
  ASSERT_EQ(spill_set_init(&set, 1), 0);
  blob_spill* r = &set.records[0];
  spill_begin(r);
  ASSERT_EQ(spill_append(r, set.limit, SPILL_PAST_LIMIT, "x", 1), 0);
  ASSERT_EQ(spill_finish(r), 0);
  EXPECT_TRUE(r->in_file);
  EXPECT_EQ(spilled(*r), "x");
}

TEST_F(spill_test, NoFileWhenTheDirectoryIsMissing) {
  setenv("DBTEMP", (dir.root + "/missing").c_str(), 1);
  blob_spill_set set;
  EXPECT_EQ(spill_set_init(&set, 2), MSG_TEMP_FILE_OPEN);
  EXPECT_TRUE(set.records.empty());
}

}  // namespace

namespace {
// The size of the large TEXT value: 50 MB, or 4 MB under the sanitizers,
// whose runs are many times slower (bench/load_unload_big_text.sh takes the
// large size through the whole program).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t LARGE_TEXT_BYTES = 4 * 1024 * 1024;
#else
constexpr std::size_t LARGE_TEXT_BYTES = 50 * 1024 * 1024;
#endif

// A large TEXT value with DBBLOBBUF=1 goes through its spill file whole, and
// is written back as the same field; the file goes with the records.
TEST_F(spill_test, LargeTextThroughTheFile) {
  setenv("DBBLOBBUF", "1", 1);
  const std::string piece = "line of text | with \\ and\nnewlines ";
  const std::size_t pieces = LARGE_TEXT_BYTES / piece.size();
  std::string data_path = dir.root + "/big.unl";
  std::string field;  // the field as the file holds it
  for (char c : piece) {
    if (c == '|' || c == '\\' || c == '\n') field.push_back('\\');
    field.push_back(c);
  }
  {
    FILE* f = std::fopen(data_path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("7|", f);
    for (std::size_t i = 0; i < pieces; ++i) std::fwrite(field.data(), 1, field.size(), f);
    std::fputs("|\n", f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::vector<load_column> cols = columns({SQLT_INTEGER, SQLT_TEXT});
  blob_spill_set set;
  ASSERT_EQ(spill_set_init(&set, 1), 0);
  load_input in;
  in.file = std::fopen(data_path.c_str(), "r");
  load_format format;
  format.blob_limit = set.limit;
  load_row row;
  ASSERT_EQ(load_read_row(&in, format, cols, &set, &row), 1);
  EXPECT_EQ(load_read_row(&in, format, cols, &set, &row), 0);
  std::fclose(in.file);
  const blob_spill& r = set.records[0];
  EXPECT_TRUE(r.in_file);
  EXPECT_EQ(spill_size(r), static_cast<int64_t>(pieces * piece.size()));
  EXPECT_LT(row.text.capacity(), 1024u);
  // Written back, the field is the one read.
  std::string out_path = dir.root + "/out.unl";
  unload_output out;
  out.file = std::fopen(out_path.c_str(), "w");
  std::pair<unload_output*, int> args{&out, '|'};
  ASSERT_EQ(spill_read_back(
                r,
                [](void* c, const char* data, std::size_t n) {
                  auto* a = static_cast<std::pair<unload_output*, int>*>(c);
                  return unload_text_field(a->first, data, n, a->second);
                },
                &args),
            0);
  unload_flush(&out);
  ASSERT_EQ(std::fclose(out.file), 0);
  EXPECT_FALSE(out.failed);
  FILE* back = std::fopen(out_path.c_str(), "r");
  std::vector<char> chunk(field.size());
  std::size_t same = 0;
  while (std::fread(chunk.data(), 1, chunk.size(), back) == chunk.size() &&
         std::string(chunk.data(), chunk.size()) == field)
    ++same;
  std::fclose(back);
  EXPECT_EQ(same, pieces);
  EXPECT_EQ(std::filesystem::file_size(out_path), pieces * field.size());
  spill_set_free(&set);
  std::remove(data_path.c_str());
  std::remove(out_path.c_str());
  EXPECT_EQ(files_left(), 0);
}
}  // namespace

namespace {
// In a double-byte code set a character is read and written whole: a second
// byte equal to the delimiter or a backslash stays in its character. Bytes
// that make no character are -34389 to the reader and end the writer's field.
struct double_byte_fields : spill_fixture {
  double_byte_client client;
  void SetUp() override {
    spill_fixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(client.install(TOOL_TEST_LOCALE_DIR));
  }
  void TearDown() override {
    client.remove();
    spill_fixture::TearDown();
  }
};

TEST_F(double_byte_fields, CharactersStayWhole) {
  ASSERT_EQ(client_char_len("\x81|", 2), 2);
  ASSERT_EQ(client_char_len("\x81\\", 2), 2);
  ASSERT_LT(client_char_len("\x81\n", 2), 1);
  std::vector<load_column> cols = columns({SQLT_VARCHAR, SQLT_VARCHAR});
  std::string input = "a\x81|b|\x81\\|\n\x81\n|x|\n";
  load_input in;
  in.file = fmemopen(input.data(), input.size(), "r");
  load_format f;
  load_row row;
  ASSERT_EQ(load_read_row(&in, f, cols, nullptr, &row), 1);
  EXPECT_EQ(render(cols, row, nullptr), "[a\x81|b][\x81\\]");
  EXPECT_EQ(load_read_row(&in, f, cols, nullptr, &row), MSG_INVALID_CLIENT_TEXT);
  std::fclose(in.file);

  struct field {
    int varchar;
    int hex;
    std::string value;
    std::string expected;
  };
  const std::vector<field> fields = {
      {1, 0, "a\x81|b", "a\x81|b"},
      {1, 0, "x\x81", "x"},
      {1, 1, "x\x81", "x"},
      {1, 0, "a\x81\nb|c", "a"},
      {1, 0, "\x81|b\x81", "\x81|b"},
      {0, 0, "ab\x81   ", "ab"},
      {0, 1, "a|\x81\n  ", "a\\|"},
  };
  for (const field& f : fields) {
    SCOPED_TRACE(f.value);
    EXPECT_EQ(written(f.varchar ? unload_varchar_field : unload_char_field, f.value, f.hex), f.expected);
  }
}

// A delimiter that is a byte of a two-byte character would cut characters.
TEST_F(double_byte_fields, DelimiterMustBeACharacterOfItsOwn) {
  for (int c : {0x81, 0x82}) EXPECT_EQ(check_delimiter(c), MSG_INVALID_CLIENT_TEXT) << c;
  for (int c : {int{'|'}, int{'@'}, int{'~'}}) EXPECT_EQ(check_delimiter(c), 0) << c;
  EXPECT_EQ(check_delimiter('\\'), MSG_LOAD_BAD_DELIMITER);
}

// Runs looked at eight bytes at a time keep a character whose second byte is
// the delimiter or a backslash whole, and end the field at a byte that makes
// no character, at every place of values longer than a word.
TEST_F(double_byte_fields, RunsStopAtEveryCharacterAsBytes) {
  for (std::size_t length : {8u, 9u, 16u, 17u, 25u}) {
    for (std::size_t at = 0; at + 1 < length; ++at) {
      for (char second : {'|', '\\', 'A'}) {
        std::string value(length, 'z');
        value[at] = '\x81';
        value[at + 1] = second;
        SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(at) + " " + second);
        EXPECT_EQ(written(unload_varchar_field, value, 0), value);
        std::string cut = value;
        cut[at + 1] = '\n';
        EXPECT_EQ(written(unload_varchar_field, cut, 0), value.substr(0, at));
      }
      std::string plain(length, 'z');
      plain[at] = '|';
      EXPECT_EQ(written(unload_varchar_field, plain, 0),
                plain.substr(0, at) + "\\" + plain.substr(at));
    }
  }
}

// A character's bytes are read whole, which takes four bytes of buffer.
TEST_F(double_byte_fields, SmallBuffersGiveTheSameRows) {
  expect_same_rows_in_small_buffers(buffer_cases, {4, 5, 7});
}
}  // namespace

namespace {
// n bytes of every value in turn.
std::string byte_pattern(std::size_t n, int step) {
  std::string value;
  for (std::size_t i = 0; i < n; ++i) value.push_back(static_cast<char>(i * static_cast<std::size_t>(step)));
  return value;
}

// The client's locator operations on the callback locators write the value
// into its record: in memory up to the limit, in the file past it; the
// other records stay as they were. As in a fetch, the size starts at 0 and
// grows by each piece before it is written, and the callbacks leave it so.
TEST_F(spill_test, CallbackLocatorsTakeFetchedValues) {
  setenv("DBBLOBBUF", "1", 1);
  blob_spill_set set;
  ASSERT_EQ(spill_set_init(&set, 2), 0);
  spill_bind_callbacks(&set);
  for (std::size_t size : {std::size_t{0}, std::size_t{1024}, std::size_t{1025}, std::size_t{70000}}) {
    SCOPED_TRACE(size);
    std::string value = byte_pattern(size, 7);
    blob_locator* loc = &set.locators[1];
    loc->size = 0;
    ASSERT_EQ(sqli_loc_open(loc, SQLI_LOC_WRITE, static_cast<int32_t>(size)), 0);
    for (std::size_t at = 0; at < size; at += 1000) {
      int32_t n = static_cast<int32_t>(std::min<std::size_t>(1000, size - at));
      loc->size += n;
      ASSERT_EQ(sqli_loc_write(loc, value.data() + at, n), 0);
    }
    ASSERT_EQ(sqli_loc_close(loc), 0);
    EXPECT_EQ(spill_callback_error, 0);
    EXPECT_EQ(loc->size, static_cast<int32_t>(size));
    EXPECT_EQ(set.records[1].in_file, size > 1024);
    EXPECT_EQ(spilled(set.records[1]), value);
    EXPECT_EQ(set.records[0].count, 0);
  }
  spill_set_free(&set);
  EXPECT_EQ(files_left(), 0);
}
}  // namespace

namespace {
// What LOAD hands the client for a BYTE or TEXT value reads back whole
// through the client's locator operations, from memory or from the file.
TEST_F(spill_test, LocatorsOfLoadedValuesReadBack) {
  setenv("DBBLOBBUF", "1", 1);
  blob_spill_set set;
  ASSERT_EQ(spill_set_init(&set, 1), 0);
  for (std::size_t size : {std::size_t{1}, std::size_t{1023}, std::size_t{1024}, std::size_t{200000}}) {
    SCOPED_TRACE(size);
    blob_spill* r = &set.records[0];
    spill_begin(r);
    std::string value = byte_pattern(size, 13);
    for (char b : value) ASSERT_EQ(spill_append(r, set.limit, SPILL_AT_LIMIT, &b, 1), 0);
    ASSERT_EQ(spill_finish(r), 0);
    spill_bind_locator(&set, 0, SQLT_TEXT, 0);
    blob_locator* loc = &set.locators[0];
    EXPECT_EQ(loc->kind, size >= 1024 ? BLOB_LOC_FILE : BLOB_LOC_MEMORY);
    ASSERT_EQ(sqli_loc_open(loc, SQLI_LOC_READ, loc->size), 0);
    std::string back;
    char chunk[4096];
    int32_t got = 0;
    do {
      ASSERT_EQ(sqli_loc_read(loc, chunk, sizeof chunk, &got), 0);
      back.append(chunk, static_cast<std::size_t>(got));
    } while (got > 0);
    ASSERT_EQ(sqli_loc_close(loc), 0);
    EXPECT_EQ(back, value);
  }
}
}  // namespace
