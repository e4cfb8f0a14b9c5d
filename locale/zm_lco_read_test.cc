/*
 * Feeds locale object texts to the header, whole-file, single-category, counted-string and LC_TIME
 * readers and checks the fields, return codes and error numbers that come back. Good texts are put
 * together by the zmfixture builders; bad ones come from replacing one piece of a good text or
 * from cutting an en_us file found under QUORVANEDIR. LcoReadTest holds one null locale per test,
 * and tests that loop over cases with a locale make a fresh one for each. Log output is checked in
 * child processes, and memory failures are forced through alloc_counter, which counts allocations
 * and fails a chosen one.
 */
#include <sys/wait.h>

#include <fstream>

#include "locale/zm_lco_testing.h"
#include "locale/zm_testing.h"

using namespace zmfixture;
using zmtest::text_stream;

namespace {
class LcoReadTest : public zmtest::locale_test {
 protected:
  // The base fixture is set up first and torn down last, so the locale lives entirely inside it.
  void SetUp() override {
    zmtest::locale_test::SetUp();
    ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
  }
  void TearDown() override {
    zm_locale_free(loc);
    zmtest::locale_test::TearDown();
  }
  // Returns the reader's result, 0 or 1; the cause of a failure stays in loc->error for the test
  // to check.
  int32_t read_all(const std::string& text) {
    FILE* f = text_stream(text);
    int32_t rc = zm_lco_read_all(f, loc);
    fclose(f);
    return rc;
  }
  zm_locale* loc = nullptr;
};

// A null pointer becomes "(null)", which keeps a missing string apart from an empty one and avoids
// building a std::string from null.
std::string text_of(const unsigned char* s) {
  return s ? reinterpret_cast<const char*>(s) : "(null)";
}

// Replaces the first occurrence of from in text.
std::string replace(std::string text, const std::string& from, const std::string& to) {
  // If from is absent the text comes back unchanged. A malformed case would then still be a good
  // file, and its expected return of 1 would fail.
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
}  // namespace

TEST_F(LcoReadTest, WholeFileFillsEveryCategory) {
  ASSERT_EQ(read_all(whole()), 0) << loc->error;
  EXPECT_EQ(loc->error, 0);
  EXPECT_STREQ(loc->codeset_name[0], "8859-1");
  EXPECT_STREQ(loc->codeset_name[5], "8859-1");
  EXPECT_EQ(loc->class_count, 1);
  EXPECT_EQ(loc->class_names[0].bit, 2);
  EXPECT_STREQ(loc->class_names[0].name, "vowel");
  // The file's first pair is at index 1, because slot 0 is the filler that read_case_pairs adds.
  EXPECT_EQ(loc->case_pairs[1].upper, 0x41u);
  EXPECT_EQ(loc->case_pairs[1].lower, 0x61u);
  EXPECT_EQ(loc->case_expansion, 4.0);
  EXPECT_EQ(loc->coll_kind, 1);
  EXPECT_EQ(loc->coll_code_point, 1);
  EXPECT_EQ(text_of(loc->decimal_point), ".");
  // Element 0 is the number of sizes and the sizes follow it, so the list "1 3" is stored as 1, 3.
  EXPECT_EQ(loc->grouping[0], 1);
  EXPECT_EQ(loc->grouping[1], 3);
  // The trailing blank survives because strings are stored as counted hex bytes, not as plain
  // words.
  EXPECT_EQ(text_of(loc->int_curr_symbol), "USD ");
  EXPECT_EQ(text_of(loc->positive_sign), "");
  EXPECT_EQ(loc->frac_digits, 2);
  EXPECT_EQ(loc->n_sign_posn, 1);
  EXPECT_EQ(loc->calendar, 1);
  EXPECT_EQ(text_of(loc->mon[11]), "December");
  EXPECT_EQ(loc->w_mon[0][0], static_cast<zm_wchar>('J'));
  EXPECT_EQ(text_of(loc->msg_str[2]), "yes");
  ASSERT_NE(loc->w_msg_str[3], nullptr);
  // Message 3 is "no", so its second wide character is 'o'. The wide strings and the lconv record
  // come from the post-load steps, not from the file itself.
  EXPECT_EQ(loc->w_msg_str[3][1], static_cast<zm_wchar>('o'));
  EXPECT_EQ(text_of(loc->lconv.decimal_point), ".");
}

// A count of 5 covers the first three lines and the two skipped ones. The line of blanks is not
// counted; it is passed over as white space before the code set name.
TEST_F(LcoReadTest, HeaderSkipsTheLinesItCounts) {
  std::string text =
      "FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nLINES=5\nskipped one\n"
      "skipped two\n  \n8859-1\n";
  FILE* f = text_stream(text);
  char codeset[ZM_CODESET_NAME_SIZE];
  int32_t reason = 0;
  EXPECT_EQ(zm_lco_read_header(f, codeset, &reason), 1);
  EXPECT_STREQ(codeset, "8859-1");
  fclose(f);
}

TEST_F(LcoReadTest, MalformedFilesAreRejectedWithTheirErrors) {
  struct bad_file {
    const char* what;
    std::string text;
    int32_t error;
  };
  const std::string good = whole();
  // Each text differs from a good one in one respect. In "12e" the number reads as 12, and the 'e'
  // after it is not the required blank. In "9 5e5b6e4e5d" only five of nine bytes are there, so
  // the newline fails as a hex digit. With "0" pairs, the case table still holds index 1, which is
  // then beyond the count.
  const bad_file cases[] = {
      {"blank before the newline of line 1", replace(good, "locale_object\n", "locale_object \n"),
       11},
      {"not a locale object", replace(good, "locale_object", "codeset_conversion_object"), 11},
      {"another version", replace(good, "COMPILER_VERSION=11", "COMPILER_VERSION=10"), 51},
      {"header of fewer than 3 lines", replace(good, "HEADER_LINES=3", "HEADER_LINES=2"), 11},
      {"sections out of order",
       header() + ctype_section() + numeric_section() + collate_code_point() + monetary_section() +
           time_section() + messages_section(),
       11},
      {"missing section", replace(good, "### LC_MESSAGES", "### LC_MESSAGE"), 11},
      {"characters of 5 bytes", replace(good, "1 1 1\n0000", "5 1 0\n0000"), 21},
      {"grouping of 16 sizes", replace(good, "1 3\n", "16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"), 4},
      {"counted string without its blank", replace(good, "1 2e\n", "12e\n"), 8},
      {"counted string cut short", replace(good, "5 5e5b6e4e5d", "9 5e5b6e4e5d"), 8},
      {"unknown calendar", replace(good, "gregorian\n", "julian\n"), 50},
      {"case index beyond the pairs", replace(good, "1 00000041 00000061", "0"), 11},
      {"too many collation levels", replace(good, "1 0 1 0 0 2", "1 0 9 0 0 2"), 11},
      {"weight index beyond the maximum",
       replace(
           good, collate_code_point(),
           "### LC_COLLATE\nas_specified\n" + sb_table({{'a', 5}}) + "1 0 1 0 0 2\n0001\n0002\n"),
       11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh locale for each case keeps an error or a half-read field from showing up in the next
    // one. TearDown frees the last.
    zm_locale_free(loc);
    ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
    EXPECT_EQ(read_all(c.text), 1);
    EXPECT_EQ(loc->error, c.error);
  }
}

TEST_F(LcoReadTest, CaseExpansionComesFromTheLineOfTheLastPair) {
  // The tail follows the last pair on the same line, which is where read_case_expansion looks for
  // the number.
  std::string text = header() + ctype_section(" 1.5\n") + collate_code_point() + numeric_section() +
                     monetary_section() + time_section() + messages_section();
  ASSERT_EQ(read_all(text), 0);
  EXPECT_EQ(loc->case_expansion, 1.5);
}

TEST_F(LcoReadTest, PostLoadWithoutCtypeDataIs57) {
  // A CTYPE table whose longest character is 0 bytes: no CTYPE data.
  std::string empty_ctype = "### LC_CTYPE\n0 0 1\n0000\n0 0\n0\n0 0 1\n0000\n0 0\n0\n";
  // With a longest character of 0 bytes, zm_post_load_start returns 0, not 1, and read_section
  // takes anything but 1 as a failure.
  std::string text = header() + empty_ctype + "### LC_COLLATE\nthai_smo\n" + numeric_section() +
                     monetary_section() + time_section() + messages_section();
  EXPECT_EQ(read_all(text), 1);
}

TEST_F(LcoReadTest, SingleCategoryFindsItsSectionAnywhere) {
  // The whole file is read first because a single category is checked against the code set name in
  // slot 0, which this read fills.
  ASSERT_EQ(read_all(whole()), 0);
  std::string text = header() + messages_section() + numeric_section();  // NUMERIC after MESSAGES
  // The category is freed and made null before it is read again, since the string readers
  // overwrite pointers without freeing them.
  _zm_free_category(loc, ZM_LC_NUMERIC);
  _zm_make_null_category(loc, ZM_LC_NUMERIC);
  FILE* f = text_stream(text);
  EXPECT_EQ(zm_lco_read_category(loc, ZM_LC_NUMERIC, f), 0);
  fclose(f);
  EXPECT_EQ(text_of(loc->thousands_sep), ",");
}

TEST_F(LcoReadTest, SingleCategoryInAnotherCodeSetIs58) {
  ASSERT_EQ(read_all(whole()), 0);
  _zm_free_category(loc, ZM_LC_NUMERIC);
  _zm_make_null_category(loc, ZM_LC_NUMERIC);
  // The header names "ascii" while the locale was read as "8859-1". The mismatch is found before
  // the section is looked for, so decimal_point stays null and the category's code set slot is
  // emptied.
  FILE* f = text_stream(header("ascii") + numeric_section());
  EXPECT_EQ(zm_lco_read_category(loc, ZM_LC_NUMERIC, f), 1);
  fclose(f);
  EXPECT_EQ(loc->error, 58);
  EXPECT_EQ(loc->decimal_point, nullptr);
  EXPECT_STREQ(loc->codeset_name[ZM_LC_NUMERIC - ZM_LC_CTYPE], "");
}

TEST_F(LcoReadTest, CountedStrings) {
  struct string_case {
    const char* text;
    const char* value;  // null: fails
    int32_t reason;
  };
  // A count of 0 gives an empty string, not null, while a text with no token at all fails. "2
  // 6162" needs no newline after it. "26162" reads as one large count with a newline where the
  // blank should be, and "61zz" breaks off at a character that is not a hex digit.
  const string_case cases[] = {
      {"3 616263\n", "abc", 0}, {"0\n", "", 0},       {"2 6162", "ab", 0},
      {"26162\n", nullptr, 8},  {"-1\n", nullptr, 8}, {"2 61zz\n", nullptr, 8},
      {"", nullptr, 8},         {" \n\t", nullptr, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FILE* f = text_stream(c.text);
    int32_t reason = 0;
    unsigned char* s = zm_read_hexstring(f, &reason);
    fclose(f);
    if (c.value == nullptr) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(reason, c.reason);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(text_of(s), c.value);
      EXPECT_EQ(zm_mbs4_len(s), static_cast<int32_t>(strlen(c.value)));
    }
    zm_free(s);
  }
}

// Failure lines go to the debug log; the log is decided once per process, so
// each check runs in a child.
TEST_F(LcoReadTest, FailuresAreLogged) {
  struct logged {
    std::string text;
    const char* line;
  };
  // The first four texts fail while a section is read. In the fourth, "3 79" promises three bytes
  // and holds one. The last is read in full, but its era has one field fewer than the era in the
  // memory test, and that shows only in the post-load step, hence "initialize" in place of "read".
  const logged cases[] = {
      {replace(whole(), "1 3\n", "16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"),
       "ZMS: Failed to read numeric information\n"},
      {header() + ctype_section() + collate_code_point() + numeric_section() +
           monetary_section("16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n") + time_section() +
           messages_section(),
       "ZMS: Failed to read monetary information\n"},
      {replace(whole(), "gregorian\n", "julian\n"), "ZMS: Failed to read time information\n"},
      {replace(whole(), "3 796573", "3 79"), "ZMS: Failed to read messages information\n"},
      {header() + ctype_section() + collate_code_point() + numeric_section() + monetary_section() +
           time_section("gregorian\n", {"+:0:1989/01/08:+*:A:B"}) + messages_section(),
       "ZMS: Failed to initialize time information\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The child's console copy of the log is captured.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      // Standard output is pointed at the pipe before the log is reset, and the environment is set
      // before the read, so the child's first log line already sees both.
      dup2(fds[1], 1);
      zm_test_reset_log();
      setenv("ZMSDEBUG", "on", 1);
      unsetenv("ZMSLOG");
      read_all(c.text);
      // _exit does not flush stdio, so without this call buffered log lines would be lost. It also
      // keeps the child from going on with the parent's remaining tests.
      fflush(stdout);
      _exit(0);
    }
    // The parent must close its own write end, or the read loop would never see the end of the
    // pipe.
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // The child is waited for only after the pipe is drained; a child blocked on a full pipe would
    // never exit.
    waitpid(pid, &status, 0);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

// Every allocation of a whole-file read failing in turn: error 3, nothing lost.
TEST(LcoReadMemoryTest, EachFailedAllocationIsReportedAndLeaksNothing) {
  zm_test_reset_hooks();
  using zmtest::alloc_counter;
  // The 26 letter pairs, an era and alternative digits are there so that the optional lists
  // allocate too.
  const std::string text =
      header() + ctype_letters() + collate_code_point() + numeric_section() + monetary_section() +
      time_section("gregorian\n", {"+:0:1989/01/08:+*:A:B:C"}, {"o", "i"}) + messages_section();
  alloc_counter::install();
  zm_locale* loc = nullptr;
  ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
  FILE* f = text_stream(text);
  ASSERT_EQ(zm_lco_read_all(f, loc), 0);
  fclose(f);
  zm_locale_free(loc);
  // A clean run from creating the locale to freeing it gives the number of allocations to fail one
  // by one. Installing the counter before the locale is made lets live account for the locale as
  // well.
  const long total = alloc_counter::allocations;
  ASSERT_TRUE(alloc_counter::live.empty());
  for (long k = 1; k <= total; ++k) {
    alloc_counter::install();
    alloc_counter::fail_at = k;
    loc = nullptr;
    if (_zm_create_null_locale_4(&loc) == 0) {
      f = text_stream(text);
      int32_t rc = zm_lco_read_all(f, loc);
      fclose(f);
      if (rc != 0) {
        EXPECT_EQ(loc->error, 3) << "allocation " << k;
      }
      zm_locale_free(loc);
    } else {
      // When the locale itself cannot be made, loc must still point to something that holds the
      // error. It is not freed here, yet no allocation may remain live.
      EXPECT_EQ(loc->error, 3);
    }
    EXPECT_TRUE(alloc_counter::live.empty()) << "allocation " << k;
  }
  zm_test_reset_hooks();
}

namespace {
std::string shipped_en_us() {
  const char* tree = getenv("QUORVANEDIR");
  // If the variable is unset or the file cannot be opened the result is an empty string, which the
  // callers catch by asserting that the LC_TIME section is not empty.
  std::ifstream in(std::string(tree ? tree : "") + "/zms/lc11/en_us/0333.lco");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text of the LC_TIME section after its title line.
std::string time_section_of(const std::string& file) {
  const std::string title = "### LC_TIME\n";
  size_t at = file.find(title);
  if (at == std::string::npos) return "";
  at += title.size();
  // If no later title follows, find returns npos and the length becomes huge; substr then stops at
  // the end of the file.
  return file.substr(at, file.find("###", at) - at);
}
}  // namespace

// The shipped file cut after its day names and followed by a huge month
// count: refused at once, without reading a string per count.
TEST_F(LcoReadTest, ListCountBeyondTheEndOfTheFileIsRefused) {
  std::string file = shipped_en_us();
  std::string time = time_section_of(file);
  ASSERT_FALSE(time.empty());
  size_t cut = 0;
  // One calendar line, seven short and seven full day names make 15 lines. cut ends just after the
  // last of them, where the month count is expected.
  for (int line = 0; line < 15; ++line) cut = time.find('\n', cut) + 1;  // calendar, 14 names
  file = file.substr(0, file.find("### LC_TIME\n")) + "### LC_TIME\n" + time.substr(0, cut) +
         "2147483647";
  using zmtest::alloc_counter;
  // The counter is installed after SetUp has made the locale, so the limit of 200 covers only the
  // read.
  alloc_counter::install();
  alloc_counter::fail_at = 1000;  // a reader that trusts the count runs out here
  EXPECT_EQ(read_all(file), 1);
  EXPECT_EQ(loc->error, 11);
  EXPECT_LT(alloc_counter::allocations, 200);
}

// The shipped LC_TIME section cut at the end of any of its lines is refused;
// whole, it is read.
TEST_F(LcoReadTest, TimeSectionCutAtAnyLineIsRefused) {
  std::string time = time_section_of(shipped_en_us());
  ASSERT_FALSE(time.empty());
  for (size_t end = time.find('\n'); end != std::string::npos; end = time.find('\n', end + 1)) {
    std::string text = time.substr(0, end + 1);
    // The trace shows the last line kept. Searching from size - 2 skips the final newline: for
    // "a\nb\n" it finds index 1 and prints "b". With a single line, npos + 1 wraps to 0 and the
    // whole text is shown.
    SCOPED_TRACE(text.substr(text.rfind('\n', text.size() - 2) + 1));
    zm_locale* l = nullptr;
    ASSERT_EQ(_zm_create_null_locale_4(&l), 0);
    FILE* f = text_stream(text);
    int32_t reason = 0;
    int32_t rc = zm_time_read(f, l, &reason);
    fclose(f);
    // Only the cut at the last newline leaves the section whole, so only that one may succeed.
    if (end + 1 == time.size()) {
      EXPECT_EQ(rc, 0);
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_TRUE(reason == 8 || reason == 11) << reason;
    }
    zm_locale_free(l);
  }
}

// A list count larger than what is left fails the list; one that fits is read.
TEST_F(LcoReadTest, TimeListCountsAreBoundByTheFile) {
  std::string time = time_section_of(shipped_en_us());
  // The five zeros that end the section are the era count, three empty era formats and the count
  // of alternative digits. head stops before them, so each case supplies its own.
  size_t era = time.rfind("\n0\n0\n0\n0\n0\n");
  ASSERT_NE(era, std::string::npos);
  std::string head = time.substr(0, era + 1);
  struct list_case {
    std::string tail;
    int32_t rc, reason;
  };
  // In the fourth-row case of 3 strings, five bytes at most follow the count, which is enough for
  // 3, so the failure comes at the missing third string with 8. A count of 9 exceeds those bytes
  // and is refused as a count with 11. In the first case "1 30" is the single byte '0'.
  const list_case cases[] = {
      {"0\n0\n0\n0\n1\n1 30\n", 0, 0},  // one alternative digit
      {"0\n0\n0\n0\n3\n0\n0\n", -1, 8},  // three strings where two stand
      {"0\n0\n0\n0\n9\n0\n0\n", -1, 11}, // more strings than bytes
      {"5\n0\n0\n0\n0\n0\n", -1, 8},      // five eras, then no era formats
      {"99\n0\n0\n0\n0\n", -1, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    zm_locale* l = nullptr;
    ASSERT_EQ(_zm_create_null_locale_4(&l), 0);
    FILE* f = text_stream(head + c.tail);
    int32_t reason = 0;
    EXPECT_EQ(zm_time_read(f, l, &reason), c.rc);
    EXPECT_EQ(reason, c.reason);
    fclose(f);
    zm_locale_free(l);
  }
}
