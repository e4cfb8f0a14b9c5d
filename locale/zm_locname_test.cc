/*
 * Table-driven checks of the locale specifier and file name conversions. cases() lists the rows;
 * SpecTest::run() makes the call a row names, against a small registry and a few locale files that
 * SetUp() writes, and the Table test compares result, error number and output. The output buffer
 * and the error slot are filled with markers before the call, so a row can also state that nothing
 * was stored. Separate tests look at the byte after a message directory, at input in constant
 * storage and at further NULL arguments.
 */
#include "locale/zm_testing.h"

using zmtest::locale_test;
using zmtest::temp_tree;

namespace {
// A failing row's trace prints this value as a number counted from 0, so fn 5 is NORM and fn 12 is
// FNAME2PIECES. Inserting a value shifts those after it.
enum fn {
  FNAME,         // _zm_lc_spec2lc_fname (arg: directory)
  CSNUM,         // _zm_lc_spec2cs_num (output: the number in decimal)
  MSGDIR,        // _zm_lc_spec2msg_dname (arg: directory)
  CVNAME,        // _zm_cs_nums2cv_fname (input "a b", arg: directory)
  NORM_SHORT,    // __zm_lc_short_spec2lc_short_norm
  NORM,          // _zm_lc_spec2lc_norm
  SHORT2LONG,    // _zm_lc_short2lc_long
  IS_SPEC,       // _zm_is_lc_spec
  LONG2SHORT,    // _zm_lc_spec2lc_short
  CATEGORY,      // _zm_lc_spec2category (arg: the category number)
  FNAME2SPEC,    // _zm_lc_fname2lc_spec (arg: "dir" for the fixture directory)
  PIECES2SPEC,   // _zm_lc_pieces2lc_spec (input "ll_TT|codeset|modifier", "~" for NULL)
  FNAME2PIECES,  // _zm_lc_fname2lc_pieces (output "ll_TT|codeset|modifier")
};

// Placed in the error slot before the call. It has to differ from the error numbers the rows
// expect, here 7, 9 and 15, or a stored error could not be told from none.
const int32_t kUntouched = 99;
// Copied into the output buffer before the call, so a row expecting it fails if the call wrote
// something else there. _zm_is_lc_spec has no output, so its rows carry this marker even on
// success, as do the category rows 1 and 9, which return 0 without writing.
const char kUnchanged[] = "(unchanged)";

struct spec_case {
  fn call;
  std::string input;
  // The meaning depends on the call: a directory, "~" for a NULL directory, a category number, or
  // "dir". The text missing-registry swaps the registry path whatever the call is, and a call that
  // takes a directory would also get it as that directory.
  std::string arg;
  std::string output;  // kUnchanged: the output buffer is not written
  int32_t result;
  int32_t error;  // kUntouched: no error number stored
};

// Builds a long specifier with v in every category. The last entry has no separator unless
// trailing is true; _zm_lc_spec2lc_norm needs it, while the results of _zm_lc_short2lc_long come
// without it.
std::string six(const std::string& v, bool trailing = false) {
  std::string s;
  for (const char* k :
       {"ZM_CTYPE", "ZM_COLLATE", "ZM_NUMERIC", "ZM_MONETARY", "ZM_TIME", "ZM_MESSAGES"}) {
    if (!s.empty()) s += " ; ";
    s += std::string(k) + " = " + v;
  }
  return trailing ? s + " ; " : s;
}

// Like six(), with other in place of v for the one category that keyword names. The name must
// match the spelling in the list; any other text gives the same result as six(v).
std::string six_with(const std::string& v, const std::string& keyword, const std::string& other) {
  std::string s;
  for (const char* k :
       {"ZM_CTYPE", "ZM_COLLATE", "ZM_NUMERIC", "ZM_MONETARY", "ZM_TIME", "ZM_MESSAGES"}) {
    if (!s.empty()) s += " ; ";
    // keyword is a std::string, so == compares the text and not the pointers.
    s += std::string(k) + " = " + (k == keyword ? other : v);
  }
  return s;
}

// File name expected for en_US with code set 819: the number is written as four hex digits, 0x0333
// = 3 * 256 + 3 * 16 + 3 = 819. The doubled backslash is one character.
const std::string F = "en_us\\0333.lco";
// A single 0xFF byte. The rows expect it between a directory and the file name, as in c:\loc, this
// byte, then F.
const std::string M = "\xff";

// Cuts at each bar and keeps empty parts, so n bars give n + 1 parts: en_US|| gives en_US and two
// empty strings. Rows for _zm_lc_pieces2lc_spec need two bars, because run() reads parts 0 to 2
// without checking the count.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = s.find('|', start);
    // For the last part bar is npos; substr() cuts the oversized count down to the end of the
    // string.
    parts.push_back(s.substr(start, bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

// The returned pointer belongs to s, so s must outlive its use. An empty string stays an empty
// string and only "~" turns into NULL, which lets rows test the two apart.
const char* arg_or_null(const std::string& s) { return s == "~" ? nullptr : s.c_str(); }

// Refused inputs are expected to return -1, except in the _zm_lc_spec2cs_num rows, which expect
// 0xE000, or 57344. A new row shifts the case numbers that the trace prints for the rows below it.
std::vector<spec_case> cases() {
  return {
      // Short specifiers to file names.
      {FNAME, "en_US.8859-1", "", F, 0, kUntouched},
      {FNAME, "EN_us.819", "", F, 0, kUntouched},
      {FNAME, "en_US.latin-1", "", F, 0, kUntouched},
      {FNAME, "ja_JP.sjis@abcd", "", "ja_jp\\e006abcd.lco", 0, kUntouched},
      {FNAME, "ja_JP.SJIS@AbCd", "", "ja_jp\\e006AbCd.lco", 0, kUntouched},
      {FNAME, "en_US.819@", "", F, 0, kUntouched},
      {FNAME, "en_US.abcdefghijklmnopqrstu", "", "en_us\\1234.lco", 0, kUntouched},
      {FNAME, "en_US.abcdefghijklmnopqrstuv", "", kUnchanged, -1, 7},
      {FNAME, "en_US.819 ", "", kUnchanged, -1, 7},
      {FNAME, "en_US.819@abcde", "", kUnchanged, -1, 7},
      {FNAME, "en_US.819@eu-ro", "", kUnchanged, -1, 7},
      {FNAME, "en_US.nosuchset", "", kUnchanged, -1, 7},
      {FNAME, "en_US.70000", "", kUnchanged, -1, 7},
      {FNAME, "en_US.4660", "", "en_us\\1234.lco", 0, kUntouched},
      {FNAME, "en_US", "", kUnchanged, -1, 7},
      {FNAME, "en_US.", "", kUnchanged, -1, 7},
      {FNAME, "en_US.#819", "", kUnchanged, -1, 7},
      {FNAME, "e1_US.819", "", kUnchanged, -1, 7},
      {FNAME, "en-US.819", "", kUnchanged, -1, 7},
      {FNAME, "", "", kUnchanged, -1, 7},
      {FNAME, "en_US.819", "c:\\loc", F, 0, kUntouched},  // a short spec gets no prefix
      // Long specifiers to file names.
      {FNAME, "ZM_CTYPE = en_US.819", "", "ZM_CTYPE = " + F, 0, kUntouched},
      {FNAME, "ZM_CTYPE = en_US.819 ; ", "", "ZM_CTYPE = " + F + " ; ", 0, kUntouched},
      {FNAME, "ZM_CTYPE = en_US.819 ; ZM_TIME = EN_us.latin-1", "",
       "ZM_CTYPE = " + F + " ; ZM_TIME = " + F, 0, kUntouched},
      {FNAME, "ZM_CTYPE = en_US.819 ; ZM_COLLATE = ja_JP.sjis", "", kUnchanged, -1, 7},
      {FNAME, "ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819", "", kUnchanged, -1, 7},
      {FNAME, "ZM_CTYPE = en_US.819 ; junk", "", kUnchanged, -1, 7},
      {FNAME, "ZM_CTYPE= en_US.819", "", kUnchanged, -1, 7},
      {FNAME, "ZM_CTYPE = en_US.819;", "", kUnchanged, -1, 7},
      {FNAME, "ZM_CTYPE = en_US.819 ;ZM_TIME = en_US.819", "", kUnchanged, -1, 7},
      {FNAME, "ZM_CTYPE = en_US.819 ; ZM_NUMERIC = en_US.819", "c:\\loc",
       "ZM_CTYPE = c:\\loc" + M + F + " ; ZM_NUMERIC = c:\\loc" + M + F, 0, kUntouched},
      {FNAME, six("en_US.819"), "", six(F), 0, kUntouched},
      {FNAME, "ZM_CTYPE = en_US.819", "~", "ZM_CTYPE = " + F, 0, kUntouched},
      {FNAME, "ZM_CTYPE = en_US.819", std::string(300, 'd'), kUnchanged, -1, 9},

      // Code-set numbers.
      {CSNUM, "en_US.8859-1", "", "819", 819, kUntouched},
      {CSNUM, "8859-1", "", "819", 819, kUntouched},
      {CSNUM, "819", "", "819", 819, kUntouched},
      {CSNUM, "ja_JP.sjis@abcd", "", "57350", 57350, kUntouched},
      {CSNUM, "xx_YY.nosuchset", "", "57344", 0xE000, 7},
      {CSNUM, "ZM_CTYPE = en_US.819", "", "57344", 0xE000, 7},
      {CSNUM, "ZM_CTYPE = en_US.819 ; ", "", "819", 819, kUntouched},
      {CSNUM, six("ja_JP.sjis", true), "", "57350", 57350, kUntouched},
      {CSNUM, "ZM_CTYPE = en_US.819 ; ZM_TIME = ja_JP.sjis ; ", "", "57344", 0xE000, 7},

      // Message directories.
      {MSGDIR, "en_US.819@euro", "", "en_us\\0333", 0, kUntouched},
      {MSGDIR, "ja_JP.sjis", "", "ja_jp\\e006", 0, kUntouched},
      {MSGDIR, six_with("en_US.819", "ZM_MESSAGES", "fr_FR.latin-1"), "", "fr_fr\\0333", 0,
       kUntouched},
      {MSGDIR, six("en_US.819"), "c:\\loc", "en_us\\0333", 0, kUntouched},
      {MSGDIR, "ZM_CTYPE = en_US.819 ; ", "", kUnchanged, -1, 7},
      {MSGDIR, "en_US", "", kUnchanged, -1, 7},

      // Conversion file names.
      {CVNAME, "819 57350", "", "0333e006.cvo", 0, kUntouched},
      {CVNAME, "57372 819", "", "e01c0333.cvo", 0, kUntouched},
      {CVNAME, "819 57350", "/d", "/d" + M + "0333e006.cvo", 0, kUntouched},

      // Normal forms.
      {NORM_SHORT, "en_us.8859-1", "", "en_US.819", 0, kUntouched},
      {NORM_SHORT, "ja_jp.SJIS@abcd", "", "ja_JP.57350@abcd", 0, kUntouched},
      {NORM_SHORT, six("en_US.819", true), "", kUnchanged, -1, kUntouched},
      {NORM_SHORT, "en_us", "", kUnchanged, -1, 7},
      {NORM, "en_us.latin-1", "", "en_US.819", 0, kUntouched},
      {NORM, six("en_us.8859-1", true), "", six("en_US.819", true), 0, kUntouched},
      {NORM, six("en_us.8859-1"), "", kUnchanged, -1, kUntouched},
      {NORM,
       "ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819 ; ZM_CTYPE = "
       "en_US.819 ; ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819 ; trailing",
       "",
       std::string("ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819 ; ") +
           "ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819 ; ZM_CTYPE = en_US.819 ; ",
       0, 7},  // the short attempt stores 7; the six-entry reading refuses no repeated keyword
      {NORM, "ZM_TIME = en_US.819 ; ", "", kUnchanged, -1, 7},
      {NORM, six_with("en_US.819", "ZM_TIME", "ja_JP.sjis") + " ; ", "", kUnchanged, -1, 7},

      // Short to long.
      {SHORT2LONG, "en_US", "", six("en_us"), 0, kUntouched},
      {SHORT2LONG, "en_US", "missing-registry", six("en_us"), 0, kUntouched},
      {SHORT2LONG, "EN_us.8859-1@Euro", "", six("en_us.8859-1@euro"), 0, kUntouched},
      {SHORT2LONG, "en_US.819 ; rest", "", six("en_us.819"), 0, kUntouched},
      {SHORT2LONG, "en_US.819@eu ; rest", "", six("en_us.819@eu"), 0, kUntouched},
      {SHORT2LONG, "en_US.819@eu-x", "", six("en_us.819@eu"), 0, kUntouched},
      {SHORT2LONG, "en_US.819;x", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.819  x", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.819@eu;", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.819@eu x", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.819@abcde", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.819\t", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US ", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US;", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_USx", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.#1", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.abcdefghijklmnopqrstuv", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.nosuchset", "", kUnchanged, -1, 7},
      {SHORT2LONG, "en_US.819", "missing-registry", kUnchanged, -1, 15},
      {SHORT2LONG, "", "", kUnchanged, -1, 7},
      {SHORT2LONG, "e_US", "", kUnchanged, -1, 7},

      // Validation of long specifiers (syntax only).
      {IS_SPEC, "ZM_CTYPE = en_US.819", "", kUnchanged, 0, kUntouched},
      {IS_SPEC, "ZM_CTYPE = en_US.819 ; ", "", kUnchanged, 0, kUntouched},
      {IS_SPEC, "ZM_CTYPE = en_US", "", kUnchanged, 0, kUntouched},
      {IS_SPEC, "ZM_CTYPE = en_US ; ZM_TIME = ja_JP.a-very-long-code-set-name-x@x1", "", kUnchanged,
       0, kUntouched},
      {IS_SPEC, six("en_US.819@euro", true), "", kUnchanged, 0, kUntouched},
      {IS_SPEC, "en_US.819", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = 1n_US.819", "", kUnchanged, -1, kUntouched},
      {IS_SPEC, "ZM_CTYPE = en_U1.819", "", kUnchanged, -1, kUntouched},
      {IS_SPEC, "ZM_CTYPE = enxUS.819", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_US;", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_US#", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_USx", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_US.819;", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_US.819@eu;", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_US.819  ", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_US.819 ; junk", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE = en_US ; ZM_CTYPE = en_US", "", kUnchanged, -1, 7},
      {IS_SPEC, "ZM_CTYPE =en_US", "", kUnchanged, -1, 7},

      // Lockstep: the common short form.
      {LONG2SHORT, six("en_US.819"), "", "en_us.819", 0, kUntouched},
      {LONG2SHORT, six_with("en_US.819", "ZM_TIME", "EN_us.819"), "", "en_us.819", 0, kUntouched},
      {LONG2SHORT, six("en_US.8859-1@Euro", true), "", "en_us.8859-1@euro", 0, kUntouched},
      {LONG2SHORT, six("en_US"), "", "en_us", 0, kUntouched},
      {LONG2SHORT, six("en_US", true), "", "en_us", 0, kUntouched},
      {LONG2SHORT, six_with("en_US.819", "ZM_NUMERIC", "fr_FR.819"), "", kUnchanged, -1, 7},
      {LONG2SHORT, six_with("en_US.819", "ZM_NUMERIC", "en_US.8859-1"), "", kUnchanged, -1, 7},
      {LONG2SHORT, six_with("en_US.819", "ZM_NUMERIC", "en_US"), "", kUnchanged, -1, 7},
      {LONG2SHORT, six_with("en_US.819@a", "ZM_NUMERIC", "en_US.819@b"), "", kUnchanged, -1, 7},
      {LONG2SHORT, six_with("en_US.819", "ZM_NUMERIC", "e1_US.819"), "", kUnchanged, -1,
       kUntouched},
      {LONG2SHORT, six_with("en_US.819", "ZM_NUMERIC", "enxUS.819"), "", kUnchanged, -1, 7},
      {LONG2SHORT, six("en_US.nosuchset"), "", kUnchanged, -1, 7},
      {LONG2SHORT, "ZM_CTYPE = en_US.819 ; ZM_COLLATE = en_US.819", "", kUnchanged, -1, 7},
      {LONG2SHORT, six("en_US.819") + "x", "", kUnchanged, -1, 7},
      {LONG2SHORT, six("en_US") + "  ", "", kUnchanged, -1, 7},

      // Lockstep: one category.
      {CATEGORY, six_with("en_US.819", "ZM_NUMERIC", "fr_FR.latin-1"), "4", "fr_fr.latin-1", 0,
       kUntouched},
      {CATEGORY, six_with("en_US.819@Euro", "ZM_NUMERIC", "FR_fr.latin-1"), "2", "en_us.819@Euro",
       0, kUntouched},
      {CATEGORY, six_with("en_US.819", "ZM_TIME", "ja_JP"), "6", "ja_jp", 0, kUntouched},
      {CATEGORY, six_with("en_US.819", "ZM_TIME", "ja_JP"), "7", kUnchanged, -1, 7},
      {CATEGORY, six_with("en_US.819", "ZM_TIME", "ja_JP.sjis"), "5", kUnchanged, -1, 7},
      {CATEGORY, six("en_US.819"), "9", kUnchanged, 0, kUntouched},
      {CATEGORY, six("en_US.819"), "1", kUnchanged, 0, kUntouched},
      {CATEGORY, " " + six("en_US.819"), "4", kUnchanged, -1, 7},
      {CATEGORY, six("en_US.abcdefghijklmnopqrstuv"), "4", kUnchanged, -1, 7},
      {CATEGORY, six("en_US.819@abcde"), "4", kUnchanged, -1, 7},
      {CATEGORY, six("en_US.nosuchset"), "4", kUnchanged, -1, 7},

      // File names back to specifiers (fixture files under the directory).
      {FNAME2SPEC, six(F), "dir", six("en_us.819"), 0, kUntouched},
      {FNAME2SPEC, six(F), "", six("en_us.819"), 0, kUntouched},
      {FNAME2SPEC, six(F, true), "dir", six("en_us.819", true), 0, kUntouched},
      {FNAME2SPEC, six_with(F, "ZM_TIME", "JA_jp\\E006ABCD.lco"), "dir",
       six_with("en_us.819", "ZM_TIME", "ja_jp.57350@ABCD"), 0, kUntouched},
      {FNAME2SPEC, six_with(F, "ZM_TIME", "en_us\\0333ab.lco"), "dir",
       six_with("en_us.819", "ZM_TIME", "en_us.819@ab"), 0, kUntouched},
      {FNAME2SPEC, six_with(F, "ZM_TIME", "en_us\\0334.lco"), "dir", kUnchanged, -1, 15},
      {FNAME2SPEC, six_with(F, "ZM_TIME", "en_us\\..\\..\\etc.lco"), "dir", kUnchanged, -1, 7},
      {FNAME2SPEC, six_with(F, "ZM_TIME", "en_us/0333.lco"), "dir", kUnchanged, -1, 7},
      {FNAME2SPEC, six_with(F, "ZM_TIME", "en_us\\0333.txt"), "dir", kUnchanged, -1, 7},
      {FNAME2SPEC, "ZM_CTYPE = " + F, "dir", kUnchanged, -1, 7},
      {FNAME2SPEC, six(F) + " ; junk", "dir", kUnchanged, -1, 7},

      // Pieces.
      {PIECES2SPEC, "en_US|819|", "", "en_US.819", 0, kUntouched},
      {PIECES2SPEC, "en_US|819|~", "", "en_US.819", 0, kUntouched},
      {PIECES2SPEC, "en_US|819|euro", "", "en_US.819@euro", 0, kUntouched},
      {PIECES2SPEC, "EN_us|57350|abcdef", "", "EN_us.57350@abcd", 0, kUntouched},
      {PIECES2SPEC, "en_US|1234567|", "", "en_US.12345", 0, kUntouched},
      {PIECES2SPEC, "en_US||", "", kUnchanged, -1, 7},
      {PIECES2SPEC, "en_US|~|", "", kUnchanged, -1, 7},
      {PIECES2SPEC, "en_US|81z|", "", kUnchanged, -1, 7},
      {PIECES2SPEC, "enUS_|819|", "", kUnchanged, -1, 7},
      {PIECES2SPEC, "~|819|", "", kUnchanged, -1, 7},
      {FNAME2PIECES, F, "", "en_US|819|", 0, kUntouched},
      {FNAME2PIECES, "en_us\\e006abcd.lco", "", "en_US|57350|abcd", 0, kUntouched},
      {FNAME2PIECES, "EN_us/E01C.lco", "", "en_US|57372|", 0, kUntouched},
      {FNAME2PIECES, "en_us\\333x.lco", "", "en_US|819|", 0, kUntouched},
      {FNAME2PIECES, "en_us\\1", "", "en_US|1|", 0, kUntouched},
      {FNAME2PIECES, "en_us.0333.lco", "", kUnchanged, -1, kUntouched},
      {FNAME2PIECES, "ZM_CTYPE = " + F, "", kUnchanged, -1, kUntouched},
      {FNAME2PIECES, "en_us\\x333.lco", "", kUnchanged, -1, 7},
      {FNAME2PIECES, "e_us\\0333.lco", "", kUnchanged, -1, 7},
  };
}

// GoogleTest builds a new object for each test, so tree_ and the files in it are not shared
// between tests.
class SpecTest : public locale_test {
 protected:
  void SetUp() override {
    locale_test::SetUp();
    // A line holds a name and its number. 8859-1 and latin-1 share 819, so both lead to
    // en_us\0333.lco. The 21-letter name is the longest the rows accept, and one letter more is
    // refused; its number 4660 is 0x1234, hence en_us\1234.lco.
    registry_ = tree_.write("registry",
                            "8859-1 819\nlatin-1 819\nsjis 57350\nutf8 57372\n"
                            "abcdefghijklmnopqrstu 4660\n");
    // The _zm_lc_fname2lc_spec rows depend on which files exist: en_us\0333.lco is found under the
    // tree, while en_us\0334.lco has no file here and is expected to fail with 15. The rows mostly
    // write a backslash where the tree has a slash.
    tree_.write("en_us/0333.lco", "x");
    tree_.write("en_us/0333ab.lco", "x");
    tree_.write("ja_jp/e006abcd.lco", "x");
  }

  // Runs one case; returns the result and fills the output and error.
  int32_t run(const spec_case& c, std::string* output, int32_t* error) {
    char out[400];
    memset(out, 0, sizeof out);
    strcpy(out, kUnchanged);
    *error = kUntouched;
    // missing_ is expected to name no file. A lookup that needs the registry then fails with 15,
    // while en_US has no code set and still converts.
    const std::string& reg = c.arg == "missing-registry" ? missing_ : registry_;
    const char* in = c.input.c_str();
    const char* dir = arg_or_null(c.arg);
    int32_t result = 0;
    switch (c.call) {
      case FNAME:
        result = _zm_lc_spec2lc_fname(error, in, out, reg.c_str(), dir);
        break;
      case CSNUM:
        result = _zm_lc_spec2cs_num(error, in, reg.c_str());
        snprintf(out, sizeof out, "%d", result);
        break;
      case MSGDIR:
        result = _zm_lc_spec2msg_dname(error, in, out, reg.c_str(), dir);
        break;
      // The call's outcome is not captured, so result stays 0 and the rows judge the file name and
      // the error slot. Input 819 57350 gives 0333e006.cvo, the first number before the second,
      // each as four hex digits.
      case CVNAME: {
        int a = 0, b = 0;
        sscanf(in, "%d %d", &a, &b);
        _zm_cs_nums2cv_fname(error, a, b, out, dir);
        break;
      }
      case NORM_SHORT:
        result = __zm_lc_short_spec2lc_short_norm(error, in, out, reg.c_str());
        break;
      case NORM:
        result = _zm_lc_spec2lc_norm(error, in, out, reg.c_str());
        break;
      case SHORT2LONG:
        result = _zm_lc_short2lc_long(error, in, out, reg.c_str());
        break;
      case IS_SPEC:
        result = _zm_is_lc_spec(error, in);
        break;
      case LONG2SHORT:
        result = _zm_lc_spec2lc_short(error, in, out, reg.c_str());
        break;
      case CATEGORY:
        result = _zm_lc_spec2category(error, in, std::stoi(c.arg), out, reg.c_str());
        break;
      case FNAME2SPEC: {
        // The guard lives to the end of this block and so spans the call. With an empty arg the
        // directory is NULL, and that row still expects the conversion to succeed with ZM_PATH set
        // to the tree.
        zmtest::env_guard path("ZM_PATH", tree_.root().c_str());
        result =
            _zm_lc_fname2lc_spec(error, in, out, c.arg == "dir" ? tree_.root().c_str() : nullptr);
        break;
      }
      case PIECES2SPEC: {
        // p owns the strings that arg_or_null() points into, so it has to stay alive until the
        // call returns.
        std::vector<std::string> p = split(c.input);
        result = _zm_lc_pieces2lc_spec(error, arg_or_null(p[0]), arg_or_null(p[1]),
                                       arg_or_null(p[2]), out);
        break;
      }
      case FNAME2PIECES: {
        // The function writes at most 6, 6 and 5 bytes, NULs included. The parts are joined only
        // on success, so after a failure the output still holds the marker.
        char ll[8] = "", cs[8] = "", mod[8] = "";
        result = _zm_lc_fname2lc_pieces(error, in, ll, cs, mod);
        if (result == 0) snprintf(out, sizeof out, "%s|%s|%s", ll, cs, mod);
        break;
      }
    }
    *output = out;
    return result;
  }

  temp_tree tree_;
  std::string registry_;
  std::string missing_ = "/nonexistent/registry";
};
}  // namespace

TEST_F(SpecTest, Table) {
  int index = 0;
  for (const spec_case& c : cases()) {
    // The index counts from 0 through the list in cases(), which finds the row when several share
    // an input.
    SCOPED_TRACE(::testing::Message() << "case " << index++ << " fn " << c.call << " input '"
                                      << c.input << "' arg '" << c.arg << "'");
    std::string output;
    int32_t error = 0;
    int32_t result = run(c, &output, &error);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(error, c.error);
    // A message directory such as en_us\0333 is exactly ten characters, 5 + 1 + 4, and only those
    // are compared here; the padding test looks at the byte after them. Refused rows go to the
    // full comparison, which expects the marker.
    if (c.call == MSGDIR && c.result == 0) {
      EXPECT_EQ(output.substr(0, 10), c.output);
    } else if (c.call != CSNUM) {
      // Left out for _zm_lc_spec2cs_num, whose output text is just its result printed in decimal
      // and so is covered by the check on result.
      EXPECT_EQ(output, c.output);
    }
  }
}

// The Z filling shows where writing stops: ten characters and a NUL fill out[0] to out[10], and
// out[11] must still be Z. The error slot is NULL, which the call has to tolerate.
TEST_F(SpecTest, MessageDirectoryIsPaddedToTenCharacters) {
  char out[16];
  memset(out, 'Z', sizeof out);
  ASSERT_EQ(_zm_lc_spec2msg_dname(nullptr, "en_US.819", out, registry_.c_str(), nullptr), 0);
  EXPECT_EQ(std::string(out, 11), std::string("en_us\\0333") + '\0');
  EXPECT_EQ(out[11], 'Z');
}

TEST_F(SpecTest, InputsAreNeverWritten) {
  // Read-only inputs: the lockstep readers work on their own copies.
  static const char text[] =
      "ZM_CTYPE = en_US.819 ; ZM_COLLATE = en_US.819 ; ZM_NUMERIC = en_US.819 ; ZM_MONETARY = "
      "en_US.819 ; ZM_TIME = en_US.819 ; ZM_MESSAGES = en_US.819 ; ";
  char out[64];
  EXPECT_EQ(_zm_lc_spec2lc_short(nullptr, text, out, registry_.c_str()), 0);
  EXPECT_EQ(_zm_lc_spec2category(nullptr, text, ZM_LC_TIME, out, registry_.c_str()), 0);
  EXPECT_STREQ(out, "en_us.819");
}

// error is set back to 0 between calls, otherwise a 7 left by one call would satisfy the check of
// the next.
TEST_F(SpecTest, NullsAreRefused) {
  int32_t error = 0;
  char out[300];
  EXPECT_EQ(_zm_lc_spec2lc_fname(&error, nullptr, out, registry_.c_str(), nullptr), -1);
  EXPECT_EQ(error, 7);
  error = 0;
  // The specifier is valid, so the call gets past its syntax checks and the registry lookup before
  // the NULL output is refused.
  EXPECT_EQ(_zm_lc_short2lc_long(&error, "en_US.819", nullptr, registry_.c_str()), -1);
  EXPECT_EQ(error, 7);
  error = 0;
  EXPECT_EQ(_zm_lc_spec2lc_short(&error, nullptr, out, registry_.c_str()), -1);
  EXPECT_EQ(error, 7);
  // With no specifier, registry or error slot, the failure shows only in the return value.
  EXPECT_EQ(_zm_lc_spec2cs_num(nullptr, nullptr, nullptr), 0xE000);
}
