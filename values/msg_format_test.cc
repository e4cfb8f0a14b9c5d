// The checked formatter: which texts it takes as formats and what it makes.
#include <string>

#include "values/msg_testing.h"
#include "values/values.h"

// Drives the formatter from tables of formats and typed arguments and compares both the return
// value and the text left in the buffer. One test pins which directives are accepted and the kind
// letter each yields. The others cover refusal of mismatched arguments, output longer than the
// buffer, and the variant that shows an unusable text with its number instead of failing.
TEST(MsgFormat, DirectiveKinds) {
  struct row {
    const char* text;
    bool ok;
    const char* kinds;
  };
  const row rows[] = {
      {"plain", true, ""},
      {"100%% sure", true, ""},
      {"'%s' at %d", true, "sd"},
      {"%5d: %-10.3s %x %o %u %c %i %X", true, "dsdddddd"},
      {"%ld %lld %zd %jd %hd %hhd", true, "lllldd"},
      {"%e %f %g %.2f %10.4E", true, "fffff"},
      {"%+ 05d %#x %'d", true, "ddd"},
      {"%n", false, ""},
      {"%*d", false, ""},
      {"%.*s", false, ""},
      {"%1$s", false, ""},
      {"%p", false, ""},
      {"%ls", false, ""},
      {"%Lf", false, ""},
      {"%lf", false, ""},
      {"%lc", false, ""},
      {"%lld %llld", false, ""},
      {"%hld", false, ""},
      {"%1000d", false, ""},
      {"%.1000s", false, ""},
      {"%999d", true, "d"},
      {"ends in %", false, ""},
      {"%q", false, ""},
  };
  for (const row& r : rows) {
    // The '?' makes sure an accepted text without directives really stores an empty string.
    char kinds[16] = "?";
    EXPECT_EQ(msg_format_kinds(r.text, kinds, sizeof kinds), r.ok) << r.text;
    if (r.ok) {
      EXPECT_STREQ(kinds, r.kinds) << r.text;
    }
  }
}

TEST(MsgFormat, FormatsOnlyMatchingArguments) {
  const msg_arg s = msg_arg_text("abc"), d = msg_arg_int(-42), l = msg_arg_long(1LL << 40),
                f = msg_arg_real(2.5), null_text = msg_arg_text(nullptr);
  struct row {
    const char* text;
    std::vector<msg_arg> args;
    // Length of the whole result, or -1 with an empty buffer when the format is refused or an
    // argument doesn't fit.
    int rc;
    const char* out;
  };
  // %x prints the int -42 as 32 bits: 2^32 - 42 is ffffffd6, 8 characters.
  const row rows[] = {
      {"Cannot open file '%s'.\n", {s}, 24, "Cannot open file 'abc'.\n"},
      {"%5d: x", {d}, 8, "  -42: x"},
      {"%x", {d}, 8, "ffffffd6"},
      {"%ld %d", {l, d}, 17, "1099511627776 -42"},
      {"%.2f%%", {f}, 5, "2.50%"},
      {"[%-5s]", {s}, 7, "[abc  ]"},
      {"[%s]", {null_text}, 2, "[]"},
      {"no directives", {s, d}, 13, "no directives"},  // trailing arguments unused
      {"%s %s", {s}, -1, ""},                          // more directives than arguments
      {"%d", {s}, -1, ""},                             // a text where a number is passed
      {"%s", {d}, -1, ""},
      {"%d", {l}, -1, ""},
      {"%ld", {d}, -1, ""},
      {"%f", {d}, -1, ""},
      {"%n%s", {s}, -1, ""},
  };
  for (const row& r : rows) {
    char out[64] = "?";
    EXPECT_EQ(msg_format(out, sizeof out, r.text, r.args.data(), static_cast<int>(r.args.size())),
              r.rc)
        << r.text;
    EXPECT_STREQ(out, r.out) << r.text;
  }
}

TEST(MsgFormat, CutsToTheBufferAndReportsTheWholeLength) {
  msg_arg s = msg_arg_text("a long argument text");
  char out[8];
  // 1 + 20 + 1 = 22 characters are needed, yet 8 bytes hold 7 and the terminator; a result of at
  // least the buffer's size therefore means a cut text.
  EXPECT_EQ(msg_format(out, sizeof out, "<%s>", &s, 1), 22);
  EXPECT_STREQ(out, "<a long");
  msg_arg huge = msg_arg_real(1e308);
  std::string wide(2000, '\0');
  int n = msg_format(wide.data(), wide.size(), "%.999f", &huge, 1);
  // 1e308 has 309 digits before the point, then come the point and 999 decimals: 1309 characters.
  EXPECT_EQ(n, 309 + 1 + 999);
  EXPECT_EQ(std::string(wide.c_str()).size(), static_cast<size_t>(n));
  std::string big(5000, 'b');
  msg_arg b = msg_arg_text(big.c_str());
  std::string dest(6000, '\0');
  EXPECT_EQ(msg_format(dest.data(), dest.size(), "%s!", &b, 1), 5001);
  EXPECT_EQ(std::string(dest.c_str()), big + "!");
}

TEST(MsgFormat, ShowsAMismatchingTextWithItsNumber) {
  msg_arg d = msg_arg_int(7);
  char out[64];
  // The %s can't take an int, so the format itself is shown: its newline goes and " (-206)"
  // follows, 19 + 7 = 26.
  EXPECT_EQ(msg_format_or_show(out, sizeof out, -206, "Table %s not found.\n", &d, 1), 26);
  EXPECT_STREQ(out, "Table %s not found. (-206)");
  EXPECT_EQ(msg_format_or_show(out, sizeof out, 12, "Got %d.\n", &d, 1), 7);
  EXPECT_STREQ(out, "Got 7.\n");
}
