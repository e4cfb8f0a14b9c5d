// The message compiler: what it refuses, and the bytes it writes.
#include <string>

#include "platform/byteorder.h"
#include "values/msg_testing.h"

using namespace msgtest;

// A refusal means three things: exit status 1, output that holds the row's message fragment, and
// no target file left behind.
TEST(Msgc, RefusesBadSources) {
  struct row {
    const char* what;
    std::string file, source, message;
  };
  // Two rows are refused for length alone: a prompt line of 77 characters, and 32767 letters that
  // reach 32768 bytes with their newline.
  const row rows[] = {
      {"number twice", "wvk.xmf", "@1200\na\n@1200\nb\n", "number 1200 twice"},
      {"number of another file", "wvk.xmf", "@-206\nx\n", "belongs in sql.xmf"},
      {"no row: os.xmf", "wvk.xmf", "@80\nx\n", "belongs in os.xmf"},
      {"directive not declared", "wvk.xmf", "@1200\nfile %s\n", "args= says \"\""},
      {"declared kind differs", "wvk.xmf", "@1200 args=d\nfile %s\n", "take \"s\""},
      {"%n", "wvk.xmf", "@1200 args=d\n%n\n", "refused"},
      {"star", "wvk.xmf", "@1200 args=d,d\n%*d\n", "refused"},
      {"prompt of one line", "dalvq.xmf", "@32232 kind=prompt\nonly\n", "two lines"},
      {"prompt of three lines", "dalvq.xmf", "@32232 kind=prompt\na\nb\nc\n", "two lines"},
      {"prompt line too long", "dalvq.xmf", "@32232 kind=prompt\n" + std::string(77, 'p') + "\nb\n",
       "two lines"},
      {"word with a directive", "dbkord.xmf", "@47075 kind=word args=s\n%s\n", "a word"},
      {"word of two lines", "dbkord.xmf", "@47075 kind=word\nno\nyes\n", "a word"},
      {"non-ASCII", "wvk.xmf", "@1200\ncaf\xC3\xA9\n", "printable ASCII"},
      {"unknown escape", "wvk.xmf", "@1200\na\\q\n", "unknown escape"},
      {"text first", "wvk.xmf", "hello\n@1200\nx\n", "before the first entry"},
      {"unknown attribute", "wvk.xmf", "@1200 colour=red\nx\n", "unknown attribute"},
      {"bad number", "wvk.xmf", "@12x0\nx\n", "bad message number"},
      {"number too large", "wvk.xmf", "@4294967296\nx\n", "bad message number"},
      {"unknown kind", "wvk.xmf", "@1200 kind=poem\nx\n", "unknown kind"},
      {"text too long", "wvk.xmf", "@1200\n" + std::string(32767, 't') + "\n", "longer than 32767"},
  };
  for (const row& r : rows) {
    // A directory for each row, since many rows use the same file name and the check below must
    // not see another row's target.
    temp_dir d;
    std::string out;
    EXPECT_EQ(compile(d.path, "", r.file, r.source, &out), 1) << r.what;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.what << ": " << out;
    EXPECT_FALSE(std::filesystem::exists(d.path + "/msg/" + r.file)) << r.what;
  }
}

TEST(Msgc, WritesSortedIndexTextsWithNulsAndPadding) {
  temp_dir d;
  // The entries stand out of order, with some CRLF line ends and with blank lines after two of the
  // texts. The index must come out sorted, and the texts without the CRs and the trailing blank
  // lines. A backslash lets a text line begin with @ or #.
  ASSERT_EQ(compile(d.path, "", "wvk.xmf",
                    "# comment\r\n@1201\r\nB\r\n@-1227 args=s\nno '%s'\n\n\n@1200 kind=help\n"
                    "\\@at\n\\#hash\ntab\\there\\f\\\\\n\n"),
            0);
  std::string f = read_file(d.path + "/msg/wvk.xmf");
  auto u = [&](size_t i) { return reinterpret_cast<const unsigned char*>(f.data()) + i; };
  // The texts end after 59 + 2 + 1 = 62 bytes, but the file must have at least 4 + 10 * 8 = 84.
  ASSERT_GE(f.size(), 4u + (3 + 7) * 8);  // padded for whole-chunk readers
  EXPECT_EQ(bo::get_be16(u(0)), 0xFE68);
  EXPECT_EQ(bo::get_be16(u(2)), 3);
  struct entry {
    int16_t number;
    const char* text;
  };
  const entry want[] = {{-1227, "no '%s'\n"}, {1200, "@at\n#hash\ntab\there\f\\\n"}, {1201, "B\n"}};
  for (int i = 0; i < 3; ++i) {
    // An entry is 8 bytes: number, length and a 4-byte offset. The number is signed, so a stored
    // 64309 is read back as -1227.
    EXPECT_EQ(static_cast<int16_t>(bo::get_be16(u(4 + i * 8))), want[i].number);
    size_t len = bo::get_be16(u(6 + i * 8));
    size_t off = bo::get_be32(u(8 + i * 8));
    EXPECT_EQ(f.substr(off, len), want[i].text);
    // The NUL is stored but not counted in the length: a text at 28 with length 8 puts the next
    // one at 37.
    EXPECT_EQ(f[off + len], '\0');
  }
  std::string dump;
  ASSERT_EQ(run(std::string(MSGC_PATH) + " --dump " + d.path + "/msg/wvk.xmf", &dump), 0);
  EXPECT_EQ(dump,
            "magic 0xfe68 short entries 3\n"
            "-1227 offset 28 length 8 \"no '%s'\\n\"\n"
            "1200 offset 37 length 21 \"@at\\n#hash\\ntab\\there\\f\\\\\\n\"\n"
            "1201 offset 59 length 2 \"B\\n\"\n");
}

// 79500 does not fit 16 bits and switches the whole file to 10-byte entries with 4-byte numbers,
// so the two smaller numbers are widened too.
TEST(Msgc, LongEntriesWhenANumberPassesSixteenBits) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "", "dalvq.xmf", "@79500\nlong\n@-32400\nneg\n@32201\npos\n"), 0);
  std::string f = read_file(d.path + "/msg/dalvq.xmf");
  auto u = [&](size_t i) { return reinterpret_cast<const unsigned char*>(f.data()) + i; };
  EXPECT_EQ(bo::get_be16(u(0)), 0xFE69);
  const int32_t order[] = {-32400, 32201, 79500};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<int32_t>(bo::get_be32(u(4 + i * 10))), order[i]);
  // The third entry starts at 24, with its length at 28 and its offset at 30.
  EXPECT_EQ(f.substr(bo::get_be32(u(4 + 2 * 10 + 6)), bo::get_be16(u(4 + 2 * 10 + 4))), "long\n");
}

TEST(Msgc, DumpRefusesBadFiles) {
  temp_dir d;
  struct row {
    std::string bytes, message;
  };
  // Rows with NUL bytes give their length, since a string built from the bare literal would end at
  // the first NUL.
  const row rows[] = {
      {"\xFE", "shorter than its header"},
      {std::string("\x12\x34\x00\x00", 4), "not a message file"},
      {std::string("\xFE\x68\x00\x02\x00\x01\x00\x00\x00\x00\x00\x00", 12), "index cut short"},
      {std::string("\xFE\x68\x00\x01\x00\x01\x00\x09\x00\x00\x00\x0C", 12), "past the end"},
      {std::string("\xFE\x68\x00\x02\x00\x02\x00\x00\x00\x00\x00\x14\x00\x01\x00\x00\x00\x00\x00"
                   "\x14",
                   20),
       "not sorted"},
  };
  for (const row& r : rows) {
    write_file(d.path + "/bad.xmf", r.bytes);
    std::string out;
    EXPECT_EQ(run(std::string(MSGC_PATH) + " --dump " + d.path + "/bad.xmf", &out), 1);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
  }
  std::string out;
  // Without a file name the status is 2; a file that does not exist gives 1, like a bad one.
  EXPECT_EQ(run(std::string(MSGC_PATH) + " --dump", &out), 2);
  EXPECT_EQ(run(std::string(MSGC_PATH) + " --dump " + d.path + "/none.xmf", &out), 1);
}
