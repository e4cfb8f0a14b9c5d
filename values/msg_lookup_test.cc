// Lookup by number against fixture message trees.
#include <cstring>
#include <string>

#include "values/msg_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

using namespace msgtest;

namespace {

// Builds small message trees in temporary directories, points QUORVANEDIR at them and checks
// lookups by number, their return codes and the texts left in the buffer. The message compiler
// makes the good files from source text, while damaged ones are written byte by byte. Lookups run
// in new threads because the install directory, the open file and the last text are kept per
// thread: the variable must be set before a thread's first search, and nothing carries over from
// another test. The range table needs no files and is checked directly.
std::string entries(int first, int last, int step = 1) {
  std::string s;
  for (int n = first; n <= last; n += step) {
    s += "@" + std::to_string(n) + "\ntext " + std::to_string(n) + "\n";
  }
  return s;
}

// The wording differs from the built-in texts, so a test can tell which one answered.
const char os_source[] =
    "@32765 args=s\nNo file '%s' here.\n@32766 args=d\nNo message %d here.\n@5\nOS five.\n";

// Fixture files in en_us/0333, a directory the search tries even with no language or locale set.
// wvk.xmf gets 41 entries; the numbers of dalvq.xmf are given out of order, while the binary
// search needs them ascending in the index.
struct tree {
  temp_dir dir;
  explicit tree(bool with_os = true) {
    // Without os.xmf the texts 32765 and 32766 can't be found and the built-in forms show.
    if (with_os) {
      EXPECT_EQ(compile(dir.path, "en_us/0333", "os.xmf", os_source), 0);
    }
    // Short form: 20 negative and 20 positive numbers.
    EXPECT_EQ(compile(dir.path, "en_us/0333", "wvk.xmf",
                      entries(-1299, -1280) + entries(1200, 1219) + "@1250\n" +
                          std::string(15, 'x') + "\n"),
              0);
    // Long form: numbers past 16 bits.
    EXPECT_EQ(compile(dir.path, "en_us/0333", "dalvq.xmf",
                      entries(79500, 79540, 2) + entries(32200, 32202) + "@-32400\nminus\n"),
              0);
  }
};

struct lookup_case {
  int32_t number;
  int16_t size;
  int rc;
  const char* text;
  // A negative value means the length isn't checked.
  int16_t length;
};

void check(const lookup_case& c) {
  char buf[256];
  // The fill leaves no zero byte, so the compare works only if the lookup terminates the text.
  std::memset(buf, '#', sizeof buf);
  int16_t length = -7;
  int rc = msg_lookup(c.number, buf, c.size, &length);
  EXPECT_EQ(rc, c.rc) << c.number;
  EXPECT_STREQ(buf, c.text) << c.number;
  if (c.length >= 0) {
    EXPECT_EQ(length, c.length) << c.number;
  }
}

}  // namespace

TEST(MsgLookup, FindsTextsAcrossIndexFormsAndChunkEdges) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  env_var lang("DBLANG", std::nullopt), loc("CLIENT_LOCALE", std::nullopt);
  // In the 41-entry index the first read covers entries 20 to 27, 1200 to 1207, and the next one
  // to the left covers 9 to 16, -1290 to -1283. So 1207, 1208, -1283 and -1291 lie at or just
  // beyond a chunk's edge.
  const lookup_case cases[] = {
      {-1299, 100, 0, "text -1299\n", 11},  // first entry
      {1219, 100, 0, "text 1219\n", 10},    // last entry
      {-1292, 100, 0, "text -1292\n", 11},  // chunk edges
      {-1291, 100, 0, "text -1291\n", 11},
      {-1284, 100, 0, "text -1284\n", 11},
      {-1283, 100, 0, "text -1283\n", 11},
      {1207, 100, 0, "text 1207\n", 10},
      {1208, 100, 0, "text 1208\n", 10},
      {-1280, 100, 0, "text -1280\n", 11},
      {1200, 100, 0, "text 1200\n", 10},
      {79500, 100, 0, "text 79500\n", 11},  // long form
      {79540, 100, 0, "text 79540\n", 11},
      {79514, 100, 0, "text 79514\n", 11},
      {32201, 100, 0, "text 32201\n", 11},
      {-32400, 100, 0, "minus\n", 6},
      {5, 100, 0, "OS five.\n", 9},
      // Absent numbers: 32766's text with the number.
      {1279, 100, MSG_NOT_IN_INDEX, "No message 1279 here.\n", -1},
      {-1250, 100, MSG_NOT_IN_INDEX, "No message -1250 here.\n", -1},
      {79501, 100, MSG_NOT_IN_INDEX, "No message 79501 here.\n", -1},
      {79541, 100, MSG_NOT_IN_INDEX, "No message 79541 here.\n", -1},
      {INT32_MIN, 100, MSG_NOT_IN_INDEX, "No message -2147483648 here.\n", -1},
      // Truncation at size - 1: the newline of a 15-byte text is cut.
      {1250, 16, MSG_TRUNCATED, "xxxxxxxxxxxxxxx", 16},
      {1250, 17, 0, "xxxxxxxxxxxxxxx\n", 16},
      {1250, 5, MSG_TRUNCATED, "xxxx", 16},
      {1279, 8, MSG_NOT_IN_INDEX, "No mess", -1},
  };
  in_fresh_thread([&] {
    for (const lookup_case& c : cases) check(c);
    // The same numbers again, now partly from the cached chunk and file.
    for (const lookup_case& c : cases) check(c);
  });
}

TEST(MsgLookup, ShortFormAndSecondName) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  in_fresh_thread([&] {
    char buf[64];
    EXPECT_EQ(msg_get_short(-1281, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "text -1281\n");
    int16_t len = 0;
    EXPECT_EQ(msg_get(1201, buf, sizeof buf, &len), 0);
    EXPECT_STREQ(buf, "text 1201\n");
    EXPECT_EQ(len, 10);
    // A 16-bit number: 79500 - 65536 = 13964 has no text (file os.xmf).
    EXPECT_EQ(msg_get_short(static_cast<int16_t>(79500), buf, sizeof buf), MSG_NOT_IN_INDEX);
  });
}

TEST(MsgLookup, MissingFileGivesCannotOpenText) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  in_fresh_thread([&] {
    char buf[64];
    // -206 belongs to sql.xmf, which the tree doesn't have; the file's name goes into text 32765.
    EXPECT_EQ(msg_lookup(-206, buf, sizeof buf, nullptr), MSG_FILE_NOT_OPENED);
    EXPECT_STREQ(buf, "No file 'sql.xmf' here.\n");
    // The failure's code is kept when its text is cut to 7 bytes.
    EXPECT_EQ(msg_lookup(-206, buf, 8, nullptr), MSG_FILE_NOT_OPENED);
    EXPECT_STREQ(buf, "No file");
  });
}

TEST(MsgLookup, BuiltInFormsWhenOsFileIsMissing) {
  tree t(false);
  env_var dir("QUORVANEDIR", t.dir.path);
  in_fresh_thread([&] {
    char buf[64];
    EXPECT_EQ(msg_lookup(-206, buf, sizeof buf, nullptr), MSG_FILE_NOT_OPENED);
    EXPECT_STREQ(buf, "Cannot open file 'sql.xmf'\n");
    EXPECT_EQ(msg_lookup(1279, buf, sizeof buf, nullptr), MSG_NOT_IN_INDEX);
    EXPECT_STREQ(buf, "Unknown error message number '1279'\n");
    // 32765 whose file is missing: -1 with the built-in text; 32766 reports
    // its missing file like any other number.
    std::strcpy(buf, "untouched");
    EXPECT_EQ(msg_lookup(32765, buf, sizeof buf, nullptr), -1);
    EXPECT_STREQ(buf, "Cannot open file 'os.xmf'\n");
    EXPECT_EQ(msg_lookup(32765, buf, 8, nullptr), -1);
    EXPECT_STREQ(buf, "Cannot ");
    // A missing file is explained by 32765, so 32766 isn't its own explanation here and keeps the
    // plain code.
    EXPECT_EQ(msg_lookup(32766, buf, sizeof buf, nullptr), MSG_FILE_NOT_OPENED);
    EXPECT_STREQ(buf, "Cannot open file 'os.xmf'\n");
  });
}

TEST(MsgLookup, FailureTextWhoseDirectivesDoNotMatchIsNotUsed) {
  temp_dir d;
  // A planted os.xmf whose 32766 takes a text where a number is passed: the
  // compiler accepts what args= declares, the lookup refuses it.
  ASSERT_EQ(compile(d.path, "en_us/0333", "os.xmf",
                    "@32766 args=s\nbad %s\n@32765 args=s,s\nbad %s %s\n"),
            0);
  ASSERT_EQ(compile(d.path, "en_us/0333", "wvk.xmf", "@1200\nx\n"), 0);
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] {
    char buf[64];
    // Text 32766 is found, but msg_format refuses an int for %s and the built-in form takes over.
    EXPECT_EQ(msg_lookup(1201, buf, sizeof buf, nullptr), MSG_NOT_IN_INDEX);
    EXPECT_STREQ(buf, "Unknown error message number '1201'\n");
    EXPECT_EQ(msg_lookup(-206, buf, sizeof buf, nullptr), MSG_FILE_NOT_OPENED);
    EXPECT_STREQ(buf, "Cannot open file 'sql.xmf'\n");
  });
}

TEST(MsgLookup, BadFilesAreRefused) {
  tree t;
  std::string wvk = t.dir.path + "/msg/en_us/0333/wvk.xmf";
  // Raw file contents; the explicit lengths in the table keep the zero bytes.
  struct bad_case {
    std::string bytes;
    int rc;
  };
  // After the magic comes the count, then per entry number, length and offset: 04B0 is 1200 and 0C
  // is 12, just past a header and one entry. With count 3 the search starts at entry 1, offset 12,
  // where the file has ended.
  const bad_case cases[] = {
      {std::string("\xFE\x67\x00\x00", 4), MSG_BAD_MAGIC},
      {std::string("\xFE", 1), MSG_BAD_MAGIC},
      {std::string("\xFE\x68\x80\x00", 4), MSG_BAD_MAGIC},     // negative count
      {std::string("\xFE\x68\x00\x00", 4), MSG_NOT_IN_INDEX},  // no entries
      // Index cut short: count 3, one entry present.
      {std::string("\xFE\x68\x00\x03\x04\xB0\x00\x02\x00\x00\x00\x0C", 12), MSG_SHORT_READ},
      // A text past the end of the file.
      {std::string("\xFE\x68\x00\x01\x04\xB0\x00\x40\x00\x00\x00\x0C"
                   "ab",
                   14),
       MSG_SHORT_READ},
      // A negative length.
      {std::string("\xFE\x68\x00\x01\x04\xB0\xFF\xFF\x00\x00\x00\x0C"
                   "ab",
                   14),
       MSG_BAD_MAGIC},
  };
  env_var dir("QUORVANEDIR", t.dir.path);
  for (const bad_case& c : cases) {
    write_file(wvk, c.bytes);
    // A new thread for each case has no open file or chunk from the one before.
    in_fresh_thread([&] {
      char buf[64];
      EXPECT_EQ(msg_lookup(1200, buf, sizeof buf, nullptr), c.rc);
      EXPECT_STREQ(buf, "No message 1200 here.\n");
    });
  }
}

TEST(MsgLookup, ChunkScanStopsAtTheLastRealEntry) {
  temp_dir d;
  // Three entries: text bytes follow the index at once. A text that looks
  // like an index entry for 1210 must not be taken for one.
  std::string fake("\x04\xBA\x00\x03\x00\x00\x00\x04", 8);
  // Two entries of 8 bytes end at 4 + 16 = 20 (14 hex), exactly where the disguised text begins;
  // the second text is at 29 (1D hex).
  std::string file("\xFE\x68\x00\x02", 4);
  file += std::string("\x04\xB0\x00\x09\x00\x00\x00\x14", 8);
  file += std::string("\x04\xB1\x00\x09\x00\x00\x00\x1D", 8);
  file += fake + "\n";
  file += "text 1201\n";
  write_file(d.path + "/msg/en_us/0333/wvk.xmf", file);
  ASSERT_EQ(compile(d.path, "en_us/0333", "os.xmf", os_source), 0);
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] {
    char buf[64];
    EXPECT_EQ(msg_lookup(1210, buf, sizeof buf, nullptr), MSG_NOT_IN_INDEX);
    // This leaves wvk.xmf's chunk cached, so the next lookup of 1210 scans that chunk before it
    // searches.
    EXPECT_EQ(msg_lookup(1200, buf, sizeof buf, nullptr), 0);
    EXPECT_EQ(msg_lookup(1210, buf, sizeof buf, nullptr), MSG_NOT_IN_INDEX);
  });
}

TEST(MsgLookup, ZeroOrNegativeSizeWritesNothing) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  in_fresh_thread([&] {
    char buf[8] = "keep";
    // A found text with no room counts as truncated, while an absent number keeps its own code;
    // the buffer is untouched both times.
    EXPECT_EQ(msg_lookup(1200, buf, 0, nullptr), MSG_TRUNCATED);
    EXPECT_EQ(msg_lookup(1279, buf, -3, nullptr), MSG_NOT_IN_INDEX);
    EXPECT_STREQ(buf, "keep");
  });
}

TEST(MsgText, RepeatedNumberIsNotLookedUpAgain) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  std::string wvk = t.dir.path + "/msg/en_us/0333/wvk.xmf";
  std::string saved = read_file(wvk);
  in_fresh_thread([&] {
    EXPECT_STREQ(msg_text(1201), "text 1201\n");
    // Moving to os.xmf closes wvk.xmf, so the removal below is noticed at the next lookup of 1201.
    EXPECT_STREQ(msg_text(5), "OS five.\n");  // os.xmf is held now
    EXPECT_STREQ(msg_text(5), "OS five.\n");
    std::remove(wvk.c_str());
    EXPECT_STREQ(msg_text(1201), "No file 'wvk.xmf' here.\n");
    EXPECT_STREQ(msg_text(1201), "No file 'wvk.xmf' here.\n");
    write_file(wvk, saved);
    // Same number: the buffer is returned as it is.
    EXPECT_STREQ(msg_text(1201), "No file 'wvk.xmf' here.\n");
    // After 0 the number is looked up again.
    msg_text(0);
    EXPECT_STREQ(msg_text(1201), "text 1201\n");
  });
}

TEST(MsgText, LongTextsAreCutTo159Bytes) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "en_us/0333", "wvk.xmf", "@1200\n" + std::string(300, 'y') + "\n"), 0);
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] { EXPECT_EQ(std::string(msg_text(1200)), std::string(159, 'y')); });
}

TEST(MsgText, FailureTextsOwnNumbersStillGiveAText) {
  temp_dir d;
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] {
    // Both own numbers fail on the missing os.xmf, so the reason shown is 32765's built-in text.
    EXPECT_STREQ(msg_text(32765), "Cannot open file 'os.xmf'\n");
    EXPECT_STREQ(msg_text(32766), "Cannot open file 'os.xmf'\n");
    EXPECT_STREQ(msg_text(-206), "Cannot open file 'sql.xmf'\n");
  });
}

TEST(MsgOpenText, FileIsPositionedAtTheText) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  in_fresh_thread([&] {
    FILE* f = nullptr;
    int16_t len = 0;
    ASSERT_EQ(msg_open_text(79510, &len, &f), 0);
    ASSERT_NE(f, nullptr);
    std::string s;
    // Reads on to a zero byte or the end of the file; the 11 bytes of len count the newline but no
    // terminator.
    for (int c; (c = std::fgetc(f)) != 0 && c != EOF;) s.push_back(static_cast<char>(c));
    EXPECT_EQ(s, "text 79510\n");
    EXPECT_EQ(len, 11);
    EXPECT_EQ(msg_open_text(79511, &len, &f), MSG_NOT_IN_INDEX);
  });
}

TEST(MsgLookup, FailedLocaleStartUpAnswersEveryLookup) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  // The start-up's codes have built-in texts; others take the unknown-number
  // text.
  struct startup_case {
    int code;
    // Whether msg_startup_failure_text knows the code; the others appear as a number.
    bool builtin;
  };
  const startup_case cases[] = {
      {-23101, true}, {-23102, true}, {-23104, true}, {-23108, true},  {-23110, true},
      {-23111, true}, {-23115, true}, {-1212, true},  {-23109, false}, {55, false},
  };
  EXPECT_STREQ(msg_startup_failure_text(-23101), "Unable to load locale categories.");
  in_fresh_thread([&] {
    for (const startup_case& c : cases) {
      const char* builtin = msg_startup_failure_text(c.code);
      ASSERT_EQ(builtin != nullptr, c.builtin) << c.code;
      std::string text =
          builtin ? builtin : "Unknown error message number '" + std::to_string(c.code) + "'\n";
      // From here each lookup stops at the start-up check, so the number sought doesn't matter.
      values_test_force_locale_status(c.code);
      char buf[128] = "";
      EXPECT_EQ(msg_lookup(1200, buf, sizeof buf, nullptr), c.code);
      EXPECT_EQ(buf, text);
      EXPECT_EQ(msg_lookup(-1299, buf, 11, nullptr), c.code);
      EXPECT_EQ(std::string(buf), text.substr(0, 10));
    }
    values_test_force_locale_status(0);
    char buf[64];
    EXPECT_EQ(msg_lookup(1200, buf, sizeof buf, nullptr), 0);
  });
}

TEST(MsgLookup, ThreadsHoldTheirOwnFiles) {
  tree t;
  env_var dir("QUORVANEDIR", t.dir.path);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([k] {
      for (int i = 0; i < 50; ++i) {
        // Successive steps alternate between wvk.xmf and dalvq.xmf, so each lookup has to open a
        // file, and at the same i neighbouring threads use different ones. With i = 20 the long
        // numbers reach 79540, the last one.
        int32_t n = (i + k) % 2 ? 1200 + i % 20 : 79500 + 2 * (i % 21);
        char buf[32];
        EXPECT_EQ(msg_lookup(n, buf, sizeof buf, nullptr), 0);
        EXPECT_EQ(std::string(buf), "text " + std::to_string(n) + "\n");
      }
    });
  // The tree and the variable must outlive the threads.
  for (std::thread& th : threads) th.join();
}

TEST(MsgFileForNumber, RangeTable) {
  struct row {
    int32_t number;
    int rc;
    const char* file;
  };
  // Many numbers sit on or next to range ends: 79 is in the first row and 80 in none, 5800 is in
  // csm.xmf and 5801 in sql.xmf. Negative numbers match no row; lookup drops the sign before it
  // asks.
  const row rows[] = {
      {1, 0, "os.xmf"},         {79, 0, "os.xmf"},         {80, -3, "os.xmf"},
      {100, 0, "isam.xmf"},     {200, 0, "sql.xmf"},       {999, 0, "sql.xmf"},
      {1019, 0, "wvkterm.xmf"}, {1227, 0, "wvk.xmf"},      {1800, 0, "sqli.xmf"},
      {5800, 0, "csm.xmf"},     {5801, 0, "sql.xmf"},      {5849, -3, "os.xmf"},
      {14500, 0, "css.xmf"},    {23101, 0, "cals.xmf"},    {25599, 0, "netsrv.xmf"},
      {27000, 0, "net.xmf"},    {32765, 0, "os.xmf"},      {32766, 0, "os.xmf"},
      {32499, 0, "dalvq.xmf"},  {33331, 0, "menukey.xmf"}, {34388, 0, "nals.xmf"},
      {47000, 0, "dbkord.xmf"}, {48999, 0, "dbkordh.xmf"}, {79699, 0, "dalvq.xmf"},
      {0, -3, "os.xmf"},        {-1227, -3, "os.xmf"},     {INT32_MAX, -3, "os.xmf"},
  };
  for (const row& r : rows) {
    // Starting from null shows that a name is stored even when the result is -3.
    const char* name = nullptr;
    EXPECT_EQ(msg_file_for_number(r.number, &name), r.rc) << r.number;
    EXPECT_STREQ(name, r.file) << r.number;
  }
}

TEST(MsgLookup, FailureTextNumbersMissingFromTheirFile) {
  temp_dir d;
  ASSERT_EQ(compile(d.path, "en_us/0333", "os.xmf", "@5\nfive\n"), 0);
  env_var dir("QUORVANEDIR", d.path);
  in_fresh_thread([&] {
    char buf[64] = "untouched";
    // 32766's own text would have to explain the gap, hence -1.
    EXPECT_EQ(msg_lookup(32766, buf, sizeof buf, nullptr), -1);
    EXPECT_STREQ(buf, "Unknown error message number '32766'\n");
    // 32765 is merely absent, so 32766 is sought to explain it; that fails too and the built-in
    // form names 32765.
    EXPECT_EQ(msg_lookup(32765, buf, sizeof buf, nullptr), MSG_NOT_IN_INDEX);
    EXPECT_STREQ(buf, "Unknown error message number '32765'\n");
  });
}
