/*
 * Compiles small locale sources written to temporary folders and compares the result with text
 * assembled by hand, then runs the built program through the shell to check its files, exit status
 * and messages. The tiny source and its charmap serve both the exact comparison and the error
 * cases, which swap one piece of the source and expect a failure. Those cases name line numbers,
 * so adding or moving a line in the tiny source means updating them and the expected object
 * together. Other tests call the charmap reader, the time format check and the escaping function
 * directly.
 */
#include "tools/zmlc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "locale/writer/zm_table_writer.h"
#include "platform/pw_testing.h"

namespace {
// Bytes equal their code points here, which lets the expected weights be computed from the bytes.
// Strings in the tiny source must keep to these characters, or the compile fails.
const char tiny_charmap[] =
    "# a code set of twelve characters\n"
    "codeset tiny\n"
    "00 U+0000\n20 U+0020\n25 U+0025\n41..44 U+0041..U+0044\n61..64 U+0061..U+0064\n";

const char tiny_source[] =
    "locale xx_YY\ncodeset tiny\ncharmap tiny.zcm\n"
    "[ctype]\nclass upper U+0041..U+0044\nclass lower U+0061..U+0064\n"
    "named 1 wide U+0041\ncase U+0041 U+0061\ncase U+0042 U+0062\n"
    "[collate]\norder codepoint\n"
    "[numeric]\ndecimal_point \"a\"\nthousands_sep \"\"\ngrouping 3 2\n"
    "num_positive_sign \"b\"\nnum_negative_sign \"c\"\n"
    "[monetary]\nint_curr_symbol \"D\"\ncurrency_symbol \"d\"\nmon_decimal_point \"a\"\n"
    "negative_sign \"c\"\nfrac_digits 2\n"
    "[time]\ncalendar gregorian\nabday \"A\" \"B\" \"C\" \"D\" \"A\" \"B\" \"C\"\n"
    "day \"a\" \"b\" \"c\" \"d\" \"a\" \"b\" \"c\"\nabmon \"A\" \"B\"\nmon \"a\" \"b\"\n"
    "d_t_fmt \"%a %d\"\nd_fmt \"%d\"\nam \"A\"\npm \"B\"\nt_fmt_ampm \"%%\"\n"
    "[messages]\nmsg1 \"a\"\nmsg3 \"bad\"\n";

// Copies the value in the machine's own byte order, as a table element of two bytes.
std::vector<uint8_t> element(uint16_t v) {
  std::vector<uint8_t> e(2);
  memcpy(e.data(), &v, 2);
  return e;
}

// Runs the expected values through the project's own table writer, so a comparison checks which
// values the compiler chose and takes the writer's text form as given. A writer failure is
// recorded with its reason, but the test carries on.
std::string table(const std::map<std::string, uint16_t>& chars) {
  zm_table_source t{2, element(0), {}};
  for (const auto& [bytes, v] : chars) t.chars[bytes] = element(v);
  std::string out, reason;
  EXPECT_TRUE(zm_table_write(out, t, false, &zm_write_hex16, &reason)) << reason;
  return out + "\n";
}

// The first entry needs the count and character constructor: built from the literal "\0" it would
// be an empty string.
const std::vector<std::string> tiny_chars = {
    std::string(1, '\0'), " ", "%", "A", "B", "C", "D", "a", "b", "c", "d"};

// The expected object of the tiny source, written out by hand.
std::string expected_tiny() {
  std::map<std::string, uint16_t> classes, cases, weights;
  for (const auto& c : tiny_chars) {
    // A to D give 1, the small letters 2, and NUL, space and "%" give 0, following the two class
    // lines of the source.
    classes[c] = c[0] >= 'A' && c[0] <= 'D' ? 1 : c[0] >= 'a' ? 2 : 0;
    cases[c] = 0;
    // Code-point order with bytes equal to code points makes the weight the byte itself, 0x41 for
    // "A".
    weights[c] = static_cast<uint8_t>(c[0]);
  }
  // Comes from "named 1 wide U+0041". The bit is added to the upper-case value, so "A" ends as
  // 4097.
  classes["A"] |= 4096;
  // Both letters of a pair share the number of their case line, counted from 1. C, D, c and d have
  // no case line and stay 0.
  cases["A"] = cases["a"] = 1;
  cases["B"] = cases["b"] = 2;
  std::string w;
  // Gives 101 values from 0002 to 0066, sixteen to a line. The extra test on 0x64 ends the last
  // line, which holds five, with a newline instead of a space.
  for (int i = 0; i <= 0x64; ++i) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04x", i + 2);
    w += buf;
    w += (i % 16 == 15 || i == 0x64) ? '\n' : ' ';
  }
  // Strings appear as a byte count and the bytes in hex: "%a %d" is "5 2561202564", "bad" is "3
  // 626164", and an empty or unset string is "0". Unset monetary numbers appear as 2147483647, so
  // frac_digits stands out as the 2 among them. The month lists begin with their own count, 2
  // here.
  return "FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nHEADER_LINES=5\nSOURCE=tiny.zls\n"
         "GENERATOR=zmlc\ntiny\n"
         "### LC_CTYPE\n" +
         table(classes) + "1\n1 wide\n" + table(cases) +
         "2 00000041 00000061 00000042 00000062 1\n"
         "### LC_COLLATE\nas_specified\n" +
         table(weights) + "1 100 1 0 0 102\n0001\n" + w +
         "### LC_NUMERIC\n1 61\n0\n2 3 2\n1 62\n1 63\n"
         "### LC_MONETARY\n1 44\n1 64\n1 61\n0\n0\n0\n1 63\n"
         "2147483647\n2\n2147483647\n2147483647\n2147483647\n2147483647\n2147483647\n2147483647\n"
         "### LC_TIME\ngregorian\n"
         "1 41\n1 42\n1 43\n1 44\n1 41\n1 42\n1 43\n1 61\n1 62\n1 63\n1 64\n1 61\n1 62\n1 63\n"
         "2\n1 41\n1 42\n2\n1 61\n1 62\n"
         "5 2561202564\n2 2564\n0\n1 41\n1 42\n2 2525\n0\n0\n0\n0\n0\n"
         "### LC_MESSAGES\n1 61\n0\n3 626164\n0\n";
}

// The three stages are joined with &&, so error describes the first one that failed. The source
// must be read first because it supplies the charmap's file name. Both files live in a folder
// local to this call, and the result leaves through out.
bool compile(const std::string& source_text, std::string& out, zmlc_error& error) {
  TempDir dir;
  dir.write("tiny.zcm", tiny_charmap);
  std::string path = dir.write("tiny.zls", source_text);
  zmlc_source source;
  zmlc_charmap charmap;
  return zmlc_read_source(path, source, error) &&
         zmlc_read_charmap(dir.root + "/" + source.charmap, charmap, error) &&
         zmlc_compile_lco(source, charmap, out, error);
}
}  // namespace

// Compares the complete text, so a change in the order of sections or in a single value shows up
// here.
TEST(zmlc, TinySourceGivesTheExpectedObject) {
  std::string out;
  zmlc_error error;
  ASSERT_TRUE(compile(tiny_source, out, error)) << error.where << ": " << error.text;
  EXPECT_EQ(out, expected_tiny());
}

TEST(zmlc, SourcesItCannotCompileAreReportedWithTheirLine) {
  // One edit of the tiny source and the failure it must cause. The where field is the expected end
  // of the location, and is empty when no line is to be checked; text may be any part of the
  // message.
  struct bad {
    std::string from, to;
    const char* where;
    const char* text;
  };
  // In "bye" the b is in the charmap and the y is not, hence U+0079. Dropping one abmon string
  // leaves one short name against two in "mon", a mismatch between two keywords and not a fault of
  // one line.
  const bad cases[] = {
      {"d_fmt \"%d\"", "d_fmt \"%d %Z\"", ":31", "unknown conversion \"%Z\" (error 22)"},
      {"msg3 \"bad\"", "msg3 \"bye\"", ":37", "U+0079 is not in the charmap"},
      {"grouping 3 2", "grouping 3 x", ":15", "takes numbers"},
      {"order codepoint", "order random", ":11", "codepoint"},
      {"calendar gregorian", "calendar julian", ":25", "unknown calendar"},
      {"abmon \"A\" \"B\"", "abmon \"A\"", "", "\"abmon\" and \"mon\""},
      {"day \"a\" \"b\" \"c\" \"d\" \"a\" \"b\" \"c\"", "day \"a\"", "", "\"day\" needs 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    std::string source = tiny_source;
    size_t at = source.find(c.from);
    // Stops the test if the tiny source no longer contains the text, since replace would throw at
    // position npos.
    ASSERT_NE(at, std::string::npos);
    source.replace(at, c.from.size(), c.to);
    std::string out;
    zmlc_error error;
    EXPECT_FALSE(compile(source, out, error));
    EXPECT_NE(error.text.find(c.text), std::string::npos) << error.text;
    if (c.where[0] != '\0') {
      EXPECT_GE(error.where.size(), strlen(c.where));
      // Compares the ending alone, because the location starts with the path of a temporary
      // folder.
      EXPECT_EQ(error.where.substr(error.where.size() - strlen(c.where)), c.where) << error.where;
    }
  }
}

TEST(zmlc, TimeFormatsFollowTheEngine) {
  struct format_case {
    const char* format;
    int error;  // 0: accepted
  };
  // Several entries sit on either side of a limit: "%F3" and "%iF5" pass while "%F7" and "%iF9"
  // give 22, and "%Od" passes while "%Oa" does not. "100%%" is accepted, but a lone "%" at the end
  // is refused.
  const format_case cases[] = {
      {"%m/%d/%iY", 0},     {"%a %b %e %H:%M:%S %iY", 0},
      {"%I:%M:%S %p", 0},   {"%Ex %EX %Ec %EY", 0},
      {"%Od %OH", 0},       {"%-5.2d %05Y", 0},
      {"%F3 %iF5 %iy", 0},  {"100%%", 0},
      {"%Z", 22},           {"%T %Ea", 22},
      {"%Oa", 22},          {"%F7", 22},
      {"%iF9", 22},         {"%iZ", 22},
      {"at the end %", 22}, {"%.;d", 45},
  };
  for (const auto& c : cases) {
    std::string reason;
    // Reset for each format, so an accepted one must leave it at 0 and cannot inherit the number
    // of the case before.
    int error = 0;
    EXPECT_EQ(zmlc_check_time_format(c.format, reason, &error), c.error == 0) << c.format;
    EXPECT_EQ(error, c.error) << c.format << ": " << reason;
  }
}

TEST(zmlc, CharmapRanges) {
  TempDir dir;
  zmlc_charmap map;
  zmlc_error error;
  ASSERT_TRUE(
      zmlc_read_charmap(dir.write("a.zcm", "c3a0..c3a3 U+00E0..U+00E3\n41 U+0041\n"), map, error));
  EXPECT_EQ(map.max_len, 2);
  EXPECT_EQ(map.min_len, 1);
  // The two ranges advance together: c3a0 pairs with U+00E0, so the third step pairs c3a2 with
  // U+00E2. The one-byte line for 41 is what brings min_len down to 1.
  EXPECT_EQ(map.bytes_of.at(0xE2), "\xc3\xa2");
  // In order: three byte values against four points, one byte given two points, a single hex
  // digit, a point without "U+", and an empty file.
  for (const char* bad :
       {"41..43 U+0041..U+0044\n", "41 U+0041\n41 U+0042\n", "4 U+0041\n", "41 0041\n", ""}) {
    // A new map per case, so that a refusal cannot come from entries left by the previous text.
    zmlc_charmap m;
    EXPECT_FALSE(zmlc_read_charmap(dir.write("b.zcm", bad), m, error)) << bad;
  }
}

// The program compiles the shipped source into exactly the installed file.
TEST(zmlc, ProgramBuildsTheShippedLocale) {
  TempDir dir;
  std::string out = dir.root + "/0333.lco";
  std::string command = std::string(ZMLC_PROGRAM) + " lco " + ZMLC_DATA + "/src/en_US.819.zls" +
                        " --charmaps " + ZMLC_DATA + "/charmaps -o " + out;
  ASSERT_EQ(system(command.c_str()), 0);
  std::string text = pwtest::read_file(out);
  // With a start position of 0, rfind can match at the beginning only, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("FILE_TYPE=locale_object\nCOMPILER_VERSION=11\nHEADER_LINES=5\n", 0), 0u);
  EXPECT_NE(text.find("\nGENERATOR=zmlc\n8859-1\n### LC_CTYPE\n"), std::string::npos);
  // Aims a failing run at the output of the good one. The source cannot be opened, so the program
  // returns before it reaches the writing step.
  EXPECT_NE(
      system(
          (std::string(ZMLC_PROGRAM) + " lco /nonexistent.zls -o " + out + " 2>/dev/null").c_str()),
      0);
  EXPECT_EQ(pwtest::read_file(out), text);  // a failed run leaves the output as it was
}

// A source in the computed UTF-8 charmap: shared-layout tables, wide values
// of the UTF-8 bytes, named-class lines joined, case members, code-point
// collation by the tie mark.
TEST(zmlc, Utf8SourceUsesTheComputedCharmap) {
  // The source is split after the class lines so that the loop at the end can insert another one
  // while the [ctype] section is still open.
  const std::string head =
      "locale xx_YY\ncodeset utf8\ncharmap utf-8\n"
      "[ctype]\nclass upper U+0041 U+023A\nclass lower U+0061 U+2C65\n";
  // The two full_width lines must merge into one class, which the expected "1" before "0
  // full_width" confirms. The third case line carries a member beyond its pair.
  const std::string rest =
      "named 0 full_width U+4E00\nnamed 0 full_width U+1F600\n"
      "case U+0041 U+0061\ncase U+023A U+2C65\ncase U+0041 U+0131 U+0131\n"
      "[collate]\norder codepoint\n"
      "[time]\nabday \"A\" \"B\" \"C\" \"D\" \"A\" \"B\" \"\xc3\xa9\"\n"
      "day \"a\" \"b\" \"c\" \"d\" \"a\" \"b\" \"c\"\n";
  TempDir dir;
  zmlc_source source;
  zmlc_charmap charmap;
  zmlc_error error;
  std::string out;
  ASSERT_TRUE(zmlc_read_source(dir.write("u.zls", head + rest), source, error)) << error.text;
  // The name "utf-8" selects the computed map, so no charmap file is written for this test.
  EXPECT_EQ(source.charmap, zmlc_utf8_name);
  zmlc_full_utf8_charmap(charmap);
  ASSERT_TRUE(zmlc_compile_lco(source, charmap, out, error)) << error.where << ": " << error.text;
  EXPECT_NE(out.find("\nutf8\n### LC_CTYPE\n4 1 3\n"), std::string::npos);
  EXPECT_NE(out.find("\n1\n0 full_width\n"), std::string::npos);
  // Wide values are the UTF-8 bytes read as one number: U+023A is c8 ba and becomes 0000c8ba,
  // U+2C65 is e2 b1 a5 and becomes 00e2b1a5. The leading 3 counts the case lines.
  EXPECT_NE(out.find("\n3 00000041 00000061 0000c8ba 00e2b1a5 00000041 0000c4b1 1.5\n"),
            std::string::npos);
  EXPECT_NE(out.find("### LC_COLLATE\nas_specified\n4 1 3\n"), std::string::npos);
  EXPECT_NE(out.find("\n1 0 1 0 0 2\n0001\n8002\n### LC_NUMERIC\n"), std::string::npos);
  EXPECT_NE(out.find("\n2 c3a9\n1 61\n"), std::string::npos);  // the last abday, then day

  // The first and last surrogate. Reading accepts them as points, so that step is asserted to
  // succeed; the compile must refuse them because the computed charmap has no entry for them.
  for (const char* bad : {"class upper U+D800\n", "class lower U+DFFF\n"}) {
    zmlc_source s;
    ASSERT_TRUE(zmlc_read_source(dir.write("v.zls", head + bad + rest), s, error));
    EXPECT_FALSE(zmlc_compile_lco(s, charmap, out, error)) << bad;
    EXPECT_NE(error.text.find("is not in the charmap"), std::string::npos) << error.text;
  }
}

TEST(zmlc, PrintableEscapesWhatATerminalWouldObey) {
  // The C1 entry is written as two adjacent literals because a hex escape takes as many hex digits
  // as follow, and the "1" would otherwise be drawn into \x9b. Sequences refused as a whole come
  // out with each byte escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"plain [x] 100%", "plain [x] 100%"},
      {"a\x1b[2Jb\r\n", "a\\x1b[2Jb\\x0d\\x0a"},
      {"\x7f", "\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc3", "\\xc3"},
      {"\xc3(", "\\xc3("},
      {"\xc2\x9b" "1m", "\\xc2\\x9b1m"},          // C1 control
      {"\xc0\xaf", "\\xc0\\xaf"},                 // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},        // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe0\x80\x80", "\\xe0\\x80\\x80"},        // overlong
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(zmlc_printable(in), out) << out;
}

// The README's example: no --charmaps (the charmap is found in the source's
// sibling folder charmaps/), an output folder that does not exist yet.
TEST(zmlc, ProgramFindsTheSiblingCharmapsAndMakesTheOutputFolder) {
  TempDir dir;
  std::string source = std::string(ZMLC_DATA) + "/src/en_US.819.zls";
  // The shell changes folder first, so the relative output path lands in the temporary folder and
  // en_us has to be created there. The program and data paths must be absolute for the same
  // reason.
  ASSERT_EQ(system(("cd " + dir.root + " && " + ZMLC_PROGRAM + " lco " + source +
                    " -o en_us/0333.lco")
                       .c_str()),
            0);
  // The second run names the charmap folder outright; equal output shows that the search in the
  // first run found the same charmap.
  ASSERT_EQ(system((std::string(ZMLC_PROGRAM) + " lco " + source + " --charmaps " + ZMLC_DATA +
                    "/charmaps -o " + dir.root + "/given.lco")
                       .c_str()),
            0);
  std::string made = pwtest::read_file(dir.root + "/en_us/0333.lco");
  // Needed because two empty texts would also compare equal.
  EXPECT_FALSE(made.empty());
  EXPECT_EQ(made, pwtest::read_file(dir.root + "/given.lco"));
}

// Bytes of the input that a terminal would obey come out escaped.
TEST(zmlc, ProgramEscapesInputBytesInItsMessages) {
  TempDir dir;
  std::string bad = dir.write("b\x01.zls", "locale x\n\x1b]0;title\x07 \xff\n");
  std::string err = dir.root + "/err";
  // The path is in single quotes so that the shell passes its control byte on unchanged.
  EXPECT_NE(system((std::string(ZMLC_PROGRAM) + " lco '" + bad + "' -o " + dir.root +
                    "/o.lco 2>" + err)
                       .c_str()),
            0);
  // An exact comparison, which also rules out further output on the error stream.
  EXPECT_EQ(pwtest::read_file(err),
            "zmlc: " + dir.root + "/b\\x01.zls:2: unknown header keyword \"\\x1b]0;title\\x07\"\n");
}
