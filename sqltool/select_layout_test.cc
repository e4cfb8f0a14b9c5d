#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/select.h"
#include "sqltool/tool_unit_testing.h"
#include "values/blob_temp.h"
#include "values/double_byte_client_testing.h"
#include "values/sql_types.h"

namespace {

struct column {
  std::string name;
  int16_t type;
  int16_t length;
};

// A description as DESCRIBE gives it, and the rows the client would fetch
// into it: each value blank-padded into its column's slice.
struct result_set {
  std::vector<column> columns;
  std::vector<sqli_value> values;
  sqli_descriptor d{};
  std::vector<blob_locator> locators;
  std::vector<std::string> names;

  explicit result_set(std::vector<column> cols) : columns(std::move(cols)) {
    names.reserve(columns.size());
    for (const column& c : columns) {
      names.push_back(c.name);
      sqli_value v{};
      v.type = c.type;
      v.length = c.length;
      values.push_back(v);
    }
    for (std::size_t i = 0; i < values.size(); ++i) values[i].name = names[i].data();
    d.count = static_cast<int16_t>(values.size());
    d.values = values.data();
    locators.resize(static_cast<std::size_t>(count_blob_columns(&d)));
    for (blob_locator& l : locators) {
      std::memset(&l, 0, sizeof l);
      l.indicator = -1;
    }
    bind_blob_columns(&d, locators.data());
  }
  int setup() { return setup_select_columns(&d); }
  // One row: a text per column; "" for a blob column (its locator is set apart).
  void row(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      sqli_value& v = values[i];
      if (v.type != SQLI_H_FIXCHAR) continue;
      char* slice = static_cast<char*>(v.data);
      std::memset(slice, ' ', static_cast<std::size_t>(v.length));
      std::memcpy(slice, texts[i].data(), std::min<std::size_t>(texts[i].size(), v.length));
    }
    print_row(&d, locators.data());
  }
};

struct select_layout_test : tool_fixture {
  temp_dir dir;
};

TEST_F(select_layout_test, SideBySideRightAlignsNumbers) {
  result_set r({{"a", SQLT_INTEGER, 4}, {"b", SQLT_CHAR, 10}});
  ASSERT_EQ(r.setup(), 0);
  EXPECT_EQ(tool_output.side_by_side, 1);
  EXPECT_EQ(begin_select_output(), 0);
  r.row({"1", "abc"});
  r.row({"2", "xyz"});
  EXPECT_EQ(output(),
            "\n\n          a b          \n\n          1 abc       \n          2 xyz       \n");
}

TEST_F(select_layout_test, WidthsFromNamesAndTypes) {
  // name wider than its values; DECIMAL(32) and MONEY(32) clamped to 16 (one-byte "$").
  result_set r({{"a_rather_long_name", SQLT_SMALLINT, 2},
                {"d", SQLT_DECIMAL, (32 << 8) | 2},
                {"m", SQLT_MONEY, (32 << 8) | 2},
                {"c", SQLT_CHAR, 3}});
  ASSERT_EQ(r.setup(), 0);
  EXPECT_EQ(tool_select.column_widths, (std::vector<int>{-18, -16, -16, 3}));
  EXPECT_EQ(r.values[1].length, 16);
  EXPECT_EQ(r.values[3].type, SQLI_H_FIXCHAR);
  EXPECT_EQ(std::string(tool_output.header_line),
            "a_rather_long_name                d                m c   ");
  r.row({"7", "-1.50", "$3.00", "xyz"});
  EXPECT_EQ(output(), "                 7            -1.50            $3.00 xyz\n");
}

TEST_F(select_layout_test, WideRowsTakeNameValueLines) {
  result_set r({{"code", SQLT_INTEGER, 4}, {"description", SQLT_CHAR, 70}});
  ASSERT_EQ(r.setup(), 0);
  EXPECT_EQ(tool_output.side_by_side, 0);
  EXPECT_EQ(begin_select_output(), 0);
  r.row({"42", "a short text"});
  EXPECT_EQ(output(), "\n\n\ncode         42\ndescription  a short text\n");
}

TEST_F(select_layout_test, LongValuesContinueUnderTheirValue) {
  std::string value(100, 'v');
  result_set r({{"n", SQLT_CHAR, 100}});
  ASSERT_EQ(r.setup(), 0);
  r.row({value});
  // pieces of 79 - 1 - 2 bytes, continued after an indent of the widest name + 2
  EXPECT_EQ(output(), "\nn  " + std::string(76, 'v') + "\n   " + std::string(24, 'v') + "\n");
}

TEST_F(select_layout_test, ValuesAboutThePieceLengthTakeWholePieces) {
  result_set r({{"n", SQLT_CHAR, 160}});
  ASSERT_EQ(r.setup(), 0);
  std::string expected;
  for (int n : {0, 1, 75, 76, 77, 152, 153, 160}) {
    r.row({std::string(static_cast<std::size_t>(n), 'v')});
    expected += "\nn  ";
    for (int at = 0; at == 0 || at < n; at += 76)
      expected += (at > 0 ? "\n   " : "") + std::string(static_cast<std::size_t>(std::min(76, n - at)), 'v');
    expected += "\n";
  }
  EXPECT_EQ(output(), expected);
}

TEST_F(select_layout_test, AVeryWideNameStillMakesProgress) {
  std::string name(90, 'n');
  result_set r({{name, SQLT_CHAR, 45}});
  ASSERT_EQ(r.setup(), 0);
  r.row({std::string(45, 'x')});
  std::string indent(92, ' ');
  EXPECT_EQ(output(), "\n" + name + "  " + std::string(20, 'x') + "\n" + indent +
                          std::string(20, 'x') + "\n" + indent + std::string(5, 'x') + "\n");
}

TEST_F(select_layout_test, ValuesFillTheirSlicesWithoutTerminators) {
  result_set r({{"p", SQLT_CHAR, 4}, {"q", SQLT_CHAR, 4}});
  ASSERT_EQ(r.setup(), 0);
  r.row({"abcd", "efgh"});
  static_cast<char*>(r.values[0].data)[0] = '\0';  // an empty value becomes blanks
  print_row(&r.d, r.locators.data());
  EXPECT_EQ(output(), "abcd efgh\n     efgh\n");
}

TEST_F(select_layout_test, TextAndByteValues) {
  result_set r({{"id", SQLT_INTEGER, 4}, {"notes", SQLT_TEXT, 56}, {"pic", SQLT_BYTE, 56}});
  ASSERT_EQ(r.setup(), 0);
  EXPECT_EQ(tool_output.side_by_side, 0);
  EXPECT_EQ(r.values[1].data, &r.locators[0]);
  EXPECT_EQ(r.values[1].length, 64);
  dir.write("t1", "first line\nsecond line\n");
  std::string path = dir.path("t1");
  r.locators[0].indicator = 0;
  r.locators[0].file_name = path.data();
  r.locators[1].indicator = 0;
  r.row({"1"});
  // the value lines, then the page filled with line ends (page of 19 lines)
  std::string expected = "\nid     1\nnotes  \nfirst line\nsecond line\n\npic    <BYTE value>" +
                         std::string(19 - 1 - 1, '\n');
  EXPECT_EQ(output(), expected);
}

TEST_F(select_layout_test, NullTextShowsItsNameOnly) {
  result_set r({{"notes", SQLT_TEXT, 56}});
  ASSERT_EQ(r.setup(), 0);
  r.row({""});
  EXPECT_EQ(output(), "\nnotes  \n");
}

TEST_F(select_layout_test, WithoutHeadingsDropsNamesAndHeader) {
  result_set r({{"a", SQLT_INTEGER, 4}});
  tool_output.without_headings = 1;
  ASSERT_EQ(r.setup(), 0);
  EXPECT_EQ(begin_select_output(), 0);
  r.row({"5"});
  tool_output.without_headings = 0;
  EXPECT_EQ(output(), "\n\n          5\n");
}

TEST_F(select_layout_test, LineCountsOfNameValueRows) {
  result_set r({{"code", SQLT_INTEGER, 4}, {"description", SQLT_CHAR, 200}});
  ASSERT_EQ(r.setup(), 0);
  std::string text = "one\ntwo\n" + std::string(70, 'x');  // runs of 79 - 11 - 2 = 66
  char* slice = static_cast<char*>(r.values[1].data);
  std::memset(slice, ' ', 200);
  std::memcpy(slice, text.data(), text.size());
  // code 1, description 1 + 2 newlines + runs of 66 over the rest of its 200 bytes
  EXPECT_EQ(record_line_count(&r.d, r.locators.data()), 1 + 1 + 2 + (200 - 8) / 66);
}

TEST_F(select_layout_test, MultibyteNamesAndValuesKeepTheirColumns) {
  double_byte_client client;
  ASSERT_NO_FATAL_FAILURE(client.install(TOOL_TEST_LOCALE_DIR));
  const std::string wide = "\x81\x41\x81\x42";  // two characters of two bytes
  EXPECT_EQ(text_display_width(wide.data(), 4), 2);
  result_set r({{wide, SQLT_CHAR, 6}, {"n", SQLT_INTEGER, 4}});
  ASSERT_EQ(r.setup(), 0);
  EXPECT_EQ(begin_select_output(), 0);
  r.row({wide, "5"});
  // The name takes 2 columns in 4 bytes, the value 4 columns in 6: both are
  // followed by blanks for the bytes they do not show, so that the number
  // stands under its name.
  std::string gap(15, ' ');
  EXPECT_EQ(output(), "\n\n" + wide + gap + "n \n\n" + wide + gap + "5\n");
}

}  // namespace

namespace {
// A name/value row bound for a stream is made whole in one buffer, its
// short runs copied in pieces of 16 bytes; a row with a BYTE column goes
// line by line. Both give the same lines for names and values of every
// length about the pieces and the line's piece, NULLs, trailing blanks,
// line ends and high bytes inside, with and without headings.
TEST_F(select_layout_test, RowsMadeWholeAreTheLinesWrittenOneByOne) {
  const std::vector<std::string> names = {"a", std::string(13, 'n'), std::string(14, 'm'),
                                          std::string(29, 'o'), std::string(31, 'p'),
                                          std::string(45, 'q')};
  std::vector<std::string> values = {"", "x", "ab  ", "a\nb", "\xe9\xff!"};
  for (std::size_t n : {15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 60u, 76u, 77u, 100u})
    values.push_back(std::string(n - 1, 'v') + "w");
  for (int without : {0, 1}) {
    for (const std::string& name : names) {
      for (const std::string& value : values) {
        for (int null : {0, 1}) {
          SCOPED_TRACE(name + " [" + value + "] null " + std::to_string(null) + " without " +
                       std::to_string(without));
          tool_output.without_headings = without;
          std::string made, lines;
          for (int with_byte : {0, 1}) {
            std::vector<column> cols = {{name, SQLT_CHAR, 100}, {"c", SQLT_INTEGER, 4}};
            if (with_byte) cols.push_back({"b", SQLT_BYTE, 56});
            result_set r(cols);
            ASSERT_EQ(r.setup(), 0);
            ASSERT_EQ(tool_output.side_by_side, 0);
            const std::size_t start = output().size();
            std::vector<std::string> texts = {value, "7"};
            if (with_byte) texts.push_back("");
            if (null) {
              // The client writes a NULL as a first byte 0 into the padded slice.
              for (std::size_t i = 0; i < 2; ++i) {
                char* slice = static_cast<char*>(r.values[i].data);
                std::memset(slice, ' ', static_cast<std::size_t>(r.values[i].length));
                std::memcpy(slice, texts[i].data(), texts[i].size());
              }
              static_cast<char*>(r.values[0].data)[0] = '\0';
              print_row(&r.d, r.locators.data());
            } else {
              r.row(texts);
            }
            (with_byte ? lines : made) = output().substr(start);
          }
          // The same lines, the BYTE column's line last before the row's end.
          ASSERT_FALSE(made.empty());
          EXPECT_EQ(made.back(), '\n');
          const std::string byte_line =
              "\n" + (without ? std::string() : "b" + std::string(name.size() + 1, ' ')) +
              "<BYTE value>\n";
          EXPECT_EQ(lines, made.substr(0, made.size() - 1) + byte_line);
        }
      }
    }
  }
  tool_output.without_headings = 0;
}
}  // namespace

namespace {
// The headings of name/value lines, built once per SELECT, against the
// bytes the padded writer gives each name row by row.
TEST_F(select_layout_test, NameValueHeadingsMatchThePaddedNames) {
  double_byte_client client;
  ASSERT_NO_FATAL_FAILURE(client.install(TOOL_TEST_LOCALE_DIR));
  const std::vector<std::vector<std::string>> cases = {
      {"a", "description"},
      {"\x81\x41\x81\x42", "n"},      // two characters of two bytes
      {"x\x81\x41y", "longer_name"},  // one wide character inside
  };
  for (const auto& names : cases) {
    SCOPED_TRACE(names[0]);
    result_set r({{names[0], SQLT_INTEGER, 4}, {names[1], SQLT_CHAR, 70}});
    ASSERT_EQ(r.setup(), 0);
    ASSERT_EQ(tool_output.side_by_side, 0);
    const std::size_t start = output().size();  // the output so far stays
    r.row({"1", "v"});
    const std::string rows = output().substr(start);
    for (int i = 0; i < 2; ++i) {
      put_char('\n');
      put_padded_mb(names[i].c_str(), tool_select.widest_name_length + 2);
      put_blanks(tool_select.name_pads[i]);
      put_text(i == 0 ? "1" : "v");
    }
    put_char('\n');
    EXPECT_EQ(rows, output().substr(start + rows.size()));
  }
}
}  // namespace
