/*
 * Builds conversion object files as text, opens them through the public calls and compares
 * converted bytes, counters and error numbers. table_text turns a map into a table, cv_file::text
 * puts the header and tables in the order zm_cv_read expects, and CvTest::open loads the result
 * and keeps the record until teardown. CvTest::convert makes a counted conversion and checks that
 * pointers and counters moved together. The last fixture runs similar checks on a shipped pair
 * found through the registry. Errors seen throughout are 1 for no conversion, 7 for cut input, 8
 * for no usable file and 14 for full output.
 */
#include "locale/zm_charsets_testing.h"

namespace {
using zmfix::utf8;
using zmtest::temp_tree;

// Source character -> {flag, target bytes}.
using cv_map = std::map<std::string, std::pair<int, std::string>>;

// Characters not in the map get the all-zero default element, which the converters treat as
// unconvertible. A target must have at most target_max bytes, since it is copied behind the flag
// into an element of target_max + 1.
std::string table_text(const cv_map& m, int target_max) {
  zm_table_source src;
  src.element_size = target_max + 1;
  src.default_element.assign(target_max + 1, 0);
  for (const auto& [from, to] : m) {
    std::vector<uint8_t> e(target_max + 1, 0);
    e[0] = uint8_t(to.first);
    for (size_t i = 0; i < to.second.size(); ++i) e[1 + i] = uint8_t(to.second[i]);
    src.chars[from] = e;
  }
  std::string out, reason;
  // An expectation and not an assertion, because a fatal assertion needs a function that returns
  // void.
  EXPECT_TRUE(zm_table_write(out, src, false, &zm_write_cv_element, &reason)) << reason;
  return out;
}

// The defaults describe a stateless object from one byte to one byte. A test sets the fields it
// cares about and fills forward, plus shifted when the source is stateful.
struct cv_file {
  int source_stateful = 0, target_stateful = 0;
  std::string shifts = "0000";
  int tmin = 1, tmax = 1, smin = 1, smax = 1, no_direct_map = 0;
  std::string expansion = "1.0";
  cv_map forward, shifted;
  std::string text() const {
    std::string s =
        "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nHEADER_LINES=5\n"
        "source: test\ngenerator: hand\n";
    s += std::to_string(source_stateful) + " " + std::to_string(target_stateful) + "\n" + shifts +
         "\n";
    // The order is that of the seven numbers in zm_cv_read; the two zeros fill the fields it
    // stores as unused.
    for (int v : {tmin, tmax, 0, 0, smin, smax, no_direct_map}) s += std::to_string(v) + " ";
    s += "\n" + expansion + "\n" + table_text(forward, tmax);
    // The condition mirrors the reader, which looks for a second table only with a stateful
    // source.
    if (source_stateful) s += table_text(shifted, tmax);
    return s;
  }
};

// A convertible character's flag: its byte count, 0x10, and 0x08 for the end.
int flag_for(const std::string& to, bool end = false) {
  return int(to.size()) | ZM_CV_VALID | (end ? ZM_CV_END : 0);
}

// ISO-8859-1 to UTF-8 and back, through the code points 0 to 255; the euro
// sign goes back as a lossy '?'.
cv_file latin1_to_utf8() {
  cv_file f;
  f.tmax = 2;
  f.expansion = "2.0";
  for (int b = 0; b < 256; ++b) {
    std::string to = utf8(b);
    f.forward[std::string(1, char(b))] = {flag_for(to, b == 0), to};
  }
  return f;
}

cv_file utf8_to_latin1() {
  cv_file f;
  f.smax = 2;
  for (int cp = 0; cp < 256; ++cp) f.forward[utf8(cp)] = {0x11, std::string(1, char(cp))};
  // Replaces the 0x11 set by the loop, so that an uncounted conversion stops at the zero byte.
  // 0x09 lacks the 0x10 bit but still counts as convertible, being above 7.
  f.forward[std::string(1, '\0')] = {0x09, std::string(1, '\0')};
  f.forward[utf8(0x20AC)] = {0x21, "?"};
  // The euro sign takes three bytes in UTF-8, which makes 3 the longest source character.
  f.smax = 3;
  return f;
}

class CvTest : public zmtest::locale_test {
 protected:
  // The record is stored even when opening fails, so teardown unloads it too.
  zm_cv* open(const cv_file& f, const std::string& name = "t.cvo") {
    std::string path = tree_.write(name, f.text());
    zm_cv* cv = nullptr;
    EXPECT_EQ(_zm_iconv_open1(&cv, path.c_str()), 0) << (cv ? cv->error : -1);
    opened_.push_back(cv);
    return cv;
  }
  void TearDown() override {
    for (zm_cv* cv : opened_) _zm_cv_unload(cv);
    zmtest::locale_test::TearDown();
  }
  // Converts with an input count; the output and the call's result.
  int32_t convert(zm_cv* cv, const std::string& in, std::string& out, int32_t room,
                  int32_t* lossy = nullptr, zm_cv_state* st = nullptr) {
    // Eight spare bytes keep a small overrun inside the vector, where the check of outleft can
    // report it.
    std::vector<unsigned char> buf(room + 8, 0xEE);
    const unsigned char* ip = reinterpret_cast<const unsigned char*>(in.data());
    unsigned char* op = buf.data();
    int32_t inleft = int32_t(in.size()), outleft = room, l = -1;
    int32_t r = _zm_cv_mconv(cv, st, &ip, &inleft, &op, &outleft, &l);
    out.assign(reinterpret_cast<char*>(buf.data()), op - buf.data());
    consumed_ = int32_t(ip - reinterpret_cast<const unsigned char*>(in.data()));
    // Holds after failures as well: what was consumed and written before the bad character must
    // match both counters.
    EXPECT_EQ(inleft, int32_t(in.size()) - consumed_);
    EXPECT_EQ(outleft, room - int32_t(out.size()));
    if (lossy) *lossy = l;
    return r;
  }
  temp_tree tree_;
  std::vector<zm_cv*> opened_;
  int32_t consumed_ = 0;
};

// The second line of numbers is both stateful fields, four empty shift sequences, the seven
// lengths and options, and the expansion. The header count is written N=3, since only the number
// after the equals sign is read.
TEST_F(CvTest, HandWrittenSingleByteObject) {
  std::string text =
      "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nN=3\n"
      "0 0 0000 1 1 0 0 1 1 0 1.0\n"
      "1 1 0\n00\n1 1\n0000110004 00000000000010010900 410010011161 00000000\n";
  std::string path = tree_.write("h.cvo", text);
  zm_cv* cv = nullptr;
  ASSERT_EQ(_zm_iconv_open1(&cv, path.c_str()), 0) << cv->error;
  opened_.push_back(cv);
  EXPECT_EQ(cv->error, 0);             // cleared although byte 0x42 does not convert
  EXPECT_EQ(cv->direct_map, nullptr);  // so no direct map
  std::string out;
  EXPECT_EQ(convert(cv, "AA", out, 8), 0);
  EXPECT_EQ(out, "aa");
  // The failing B leaves the finished A in place, with one byte written and one consumed, so a
  // caller can tell where the trouble is.
  EXPECT_EQ(convert(cv, "AB", out, 8), -1);
  EXPECT_EQ(cv->error, 1);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(consumed_, 1);
  // Without a count the conversion stops after the end character.
  const unsigned char in[] = {'A', 0, 'A'};
  const unsigned char* ip = in;
  unsigned char buf[8] = {};
  unsigned char* op = buf;
  int32_t outleft = 8, lossy = 0;
  // The zero byte is converted and counted, so both pointers move by 2 and the second A is not
  // reached.
  EXPECT_EQ(_zm_miconv(cv, &ip, nullptr, &op, &outleft, &lossy), 0);
  EXPECT_EQ(ip, in + 2);
  EXPECT_EQ(op, buf + 2);
  EXPECT_EQ(buf[0], 'a');
}

TEST_F(CvTest, Latin1AndUtf8RoundTripOfAll256Bytes) {
  zm_cv* to8 = open(latin1_to_utf8(), "a.cvo");
  zm_cv* from8 = open(utf8_to_latin1(), "b.cvo");
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  std::string mid, back;
  int32_t lossy = -1;
  ASSERT_EQ(convert(to8, all, mid, 512, &lossy), 0) << to8->error;
  EXPECT_EQ(lossy, 0);
  // Bytes below 128 stay one byte and the other 128 become two: 128 + 256 = 384.
  EXPECT_EQ(mid.size(), 128u + 2 * 128u);
  ASSERT_EQ(convert(from8, mid, back, 256, &lossy), 0);
  EXPECT_EQ(back, all);
  EXPECT_EQ(to8->converter != nullptr, true);
  // The size is the expansion times the input length: 2.0 × 10 for the way to UTF-8 and 1.0 × 10
  // for the way back.
  EXPECT_EQ(_zm_cv_outbuflen(to8, 10), 20);
  EXPECT_EQ(_zm_cv_outbuflen(from8, 10), 10);
  EXPECT_DOUBLE_EQ(_zm_iconv_expansion(to8), 2.0);
}

TEST_F(CvTest, OutputOneByteShortFails) {
  zm_cv* to8 = open(latin1_to_utf8());
  std::string out;
  // "ab" + é: 4 bytes needed.
  EXPECT_EQ(convert(to8, "ab\xe9", out, 4), 0);
  // After "ab" one byte is left and é needs two. Nothing of it is written, not even its first
  // byte, and the input stays in front of it.
  EXPECT_EQ(convert(to8, "ab\xe9", out, 3), -1);
  EXPECT_EQ(to8->error, 14);
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(consumed_, 2);
  // Counting only.
  const unsigned char in[] = {'a', 0xE9, 'c'};
  const unsigned char* ip = in;
  int32_t inleft = 3, outleft = 100, lossy = 0;
  // The output pointer is null, so only outleft changes: 1 + 2 + 1 bytes take it from 100 to 96.
  EXPECT_EQ(_zm_mconvlen(to8, nullptr, &ip, &inleft, &outleft, &lossy), 0);
  EXPECT_EQ(outleft, 96);
}

TEST_F(CvTest, LossyAndUnconvertible) {
  zm_cv* from8 = open(utf8_to_latin1());
  std::string out;
  int32_t lossy = -1;
  // A substitute character is a success: the call returns 0, and only the lossy flag tells that
  // something was replaced.
  EXPECT_EQ(convert(from8, "a\xe2\x82\xac", out, 8, &lossy), 0);
  EXPECT_EQ(lossy, 1);
  EXPECT_EQ(out, "a?");
  // This character shares its first two bytes with the euro sign and differs in the third, so the
  // lookup fails at the last byte.
  EXPECT_EQ(convert(from8, "a\xe2\x82\xad", out, 8, &lossy), -1);
  EXPECT_EQ(from8->error, 1);  // not in the table
  EXPECT_EQ(convert(from8, "a\xc3", out, 8, &lossy), -1);
  EXPECT_EQ(from8->error, 7);  // cut by the input count
  EXPECT_EQ(out, "a");
}

TEST_F(CvTest, TwoByteSourceAndTarget) {
  // A two-byte code set exchanged as 16-bit units in host order.
  cv_file to_sb;
  to_sb.smin = to_sb.smax = 2;
  to_sb.forward[std::string("\x00\x41", 2)] = {0x11, "A"};
  to_sb.forward[std::string("\x30\x42", 2)] = {0x11, "B"};
  to_sb.forward[std::string("\x00\x00", 2)] = {0x09, std::string(1, '\0')};
  zm_cv* a = open(to_sb, "a.cvo");
  // The units lie in memory in host order, while the map's keys have the high byte first. On a
  // little-endian host the converter for two-byte sources bridges the two.
  uint16_t units[] = {0x0041, 0x3042, 0x0041};
  std::string in(reinterpret_cast<char*>(units), sizeof units), out;
  EXPECT_EQ(convert(a, in, out, 8), 0);
  EXPECT_EQ(out, "ABA");
  uint16_t bad[] = {0x0041, 0x4130};  // 41 30 is no unit of the table
  EXPECT_EQ(convert(a, std::string(reinterpret_cast<char*>(bad), 4), out, 8), -1);
  EXPECT_EQ(a->error, 1);
  EXPECT_EQ(out, "A");
  // Three bytes are one whole unit and half of the next, which is reported as cut input and not as
  // a bad character.
  EXPECT_EQ(convert(a, in.substr(0, 3), out, 8), -1);
  EXPECT_EQ(a->error, 7);

  cv_file to_db;
  to_db.tmin = to_db.tmax = 2;
  to_db.forward["A"] = {0x12, std::string("\x00\x41", 2)};
  to_db.forward["B"] = {0x12, std::string("\x30\x42", 2)};
  zm_cv* b = open(to_db, "b.cvo");
  // The map holds the high byte first, and the check below reads host units; on a little-endian
  // host this works only because the converter reverses each pair.
  EXPECT_EQ(convert(b, "AB", out, 4), 0);
  ASSERT_EQ(out.size(), 4u);
  uint16_t got[2];
  memcpy(got, out.data(), 4);
  EXPECT_EQ(got[0], 0x0041);
  EXPECT_EQ(got[1], 0x3042);
  // A takes two of the three bytes, so the second pair does not fit.
  EXPECT_EQ(convert(b, "AB", out, 3), -1);
  EXPECT_EQ(b->error, 14);
}

// A target with shift sequences: SO (0x0E) enters shift state 1, SI (0x0F)
// returns; upper-case letters are written in state 1 as lower-case ones.
cv_file shifting() {
  cv_file f;
  f.target_stateful = 1;
  // Read as length and bytes: one byte 0e, one byte 0f, and two empty sequences.
  f.shifts = "10e10f00";
  f.expansion = "3.0";
  for (char c = 'a'; c <= 'z'; ++c) f.forward[std::string(1, c)] = {0x11, std::string(1, c)};
  for (char c = 'A'; c <= 'Z'; ++c)
    f.forward[std::string(1, c)] = {0x41, std::string(1, char(c + 32))};
  f.forward[std::string(1, '\0')] = {0x09, std::string(1, '\0')};
  return f;
}

TEST_F(CvTest, StatefulTargetWritesShiftSequences) {
  zm_cv* cv = open(shifting());
  std::string out;
  // The two K share one shift sequence. The final a belongs to state 0, so the 0x0F comes as its
  // prefix and not as a return at the end of the input.
  EXPECT_EQ(convert(cv, "aKKa", out, 16), 0);
  EXPECT_EQ(out,
            "a\x0ekk\x0f"
            "a");
  // At the end of the input in state 1 the return to state 0 follows.
  zm_cv_state st = {1, 1, 0, 0};
  EXPECT_EQ(convert(cv, "aK", out, 16, nullptr, &st), 0);
  EXPECT_EQ(out, "a\x0ek\x0f");
  EXPECT_EQ(st.shift, 0);
  // One byte short of the suffix.
  EXPECT_EQ(convert(cv, "aK", out, 3), -1);
  EXPECT_EQ(cv->error, 14);
  // Two calls: no flush in the first, no reset in the second.
  st = {1, 0, 0, 0};
  EXPECT_EQ(convert(cv, "aK", out, 16, nullptr, &st), 0);
  EXPECT_EQ(out, "a\x0ek");
  EXPECT_EQ(st.shift, 1);
  st.reset = 0;
  st.flush = 1;
  // The kept state 1 means K is written without a new 0x0E. b then brings the return to state 0,
  // and the flush has nothing left to add.
  EXPECT_EQ(convert(cv, "Kb", out, 16, nullptr, &st), 0);
  EXPECT_EQ(out,
            "k\x0f"
            "b");
  // Without a count the string's terminator ends in state 0.
  const unsigned char in[] = {'a', 'K', 0, 'x'};
  const unsigned char* ip = in;
  unsigned char buf[16] = {};
  unsigned char* op = buf;
  int32_t outleft = 16, lossy = 0;
  EXPECT_EQ(_zm_miconv(cv, &ip, nullptr, &op, &outleft, &lossy), 0);
  EXPECT_EQ(ip, in + 3);
  // The explicit length 5 is needed because the expected text ends in a zero byte. The 0x0F stands
  // before that byte, and x stays unread.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), op - buf), std::string("a\x0ek\x0f\0", 5));
}

TEST_F(CvTest, StatefulSourceTogglesTables) {
  cv_file f;
  f.source_stateful = 1;
  for (char c = 'a'; c <= 'z'; ++c) {
    f.forward[std::string(1, c)] = {0x11, std::string(1, c)};
    // The shifted table gives upper-case letters, so the output shows which table each character
    // went through.
    f.shifted[std::string(1, c)] = {0x11, std::string(1, char(c - 32))};
  }
  // Each switching byte is listed only in the table it leaves, so it would fail if the wrong table
  // were in use.
  f.forward["\x0e"] = {0x88, ""};  // toggles, writes nothing
  f.shifted["\x0f"] = {0x88, ""};
  zm_cv* cv = open(f);
  std::string out;
  EXPECT_EQ(convert(cv,
                    "ab\x0e"
                    "cd\x0f"
                    "e",
                    out, 16),
            0);
  EXPECT_EQ(out, "abCDe");
  zm_cv_state st = {1, 1, 0, 0};
  // The flush at the end of the input returns the output's shift state, not the choice of table,
  // so the toggle is still in force for the next call.
  EXPECT_EQ(convert(cv, "a\x0e", out, 16, nullptr, &st), 0);
  EXPECT_EQ(st.table, 1);
  st.reset = 0;
  EXPECT_EQ(convert(cv, "xy", out, 16, nullptr, &st), 0);
  EXPECT_EQ(out, "XY");
}

TEST_F(CvTest, BadFiles) {
  cv_file good = latin1_to_utf8();
  std::string text = good.text();
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    // std::string::replace throws when find has no match, so a case cannot pass silently with
    // unchanged text.
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The cut header promises nine lines and has three. The shift case claims five bytes where four
  // are the limit. The element case lowers target_max_len to 1 while the table still holds
  // two-byte targets, which the reader counts as oversized.
  const std::pair<const char*, std::string> cases[] = {
      {"file type", replace("codeset_conversion_object", "locale_object")},
      {"version", replace("COMPILER_VERSION=9", "COMPILER_VERSION=8")},
      {"cut header", "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nN=9\n"},
      {"target_max_len 5", replace("\n1 2 0 0 1 1 0 ", "\n1 5 0 0 1 1 0 ")},
      {"long shift sequence", replace("\n0000\n", "\n5000000000000\n")},
      {"element longer than the target", replace("\n1 2 0 0 1 1 0 ", "\n1 1 0 0 1 1 0 ")},
      {"empty", ""},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    std::string path = tree_.write("bad.cvo", body);
    zm_cv* cv = nullptr;
    EXPECT_EQ(_zm_iconv_open1(&cv, path.c_str()), -1);
    ASSERT_NE(cv, nullptr);
    EXPECT_NE(cv->error, 0);
    // A failed open still hands over a record of its own, and unloading it must work with whatever
    // was read so far.
    EXPECT_EQ(_zm_cv_unload(cv), 0);
  }
  zm_cv* cv = nullptr;
  EXPECT_EQ(_zm_iconv_open1(&cv, (tree_.root() + "/none.cvo").c_str()), -1);
  EXPECT_EQ(cv->error, 8);
  _zm_cv_unload(cv);
  EXPECT_EQ(_zm_iconv_open1(&cv, nullptr), -1);
  EXPECT_EQ(cv->error, 8);
  _zm_cv_unload(cv);
}

// In a child with the log on: a rejected version, a load and an E2BIG.
bool log_lines_child(const std::string& root, const std::string& bad, const std::string& good) {
  // The log is looked for as zms.log in the current directory, so the child moves to the temporary
  // tree. The directory and environment changes end with the child process.
  if (chdir(root.c_str()) != 0) return false;
  zm_test_reset_log();
  setenv("ZMSLOG", "on", 1);
  zm_cv* cv = nullptr;
  _zm_iconv_open1(&cv, bad.c_str());
  bool ok = cv->error == 8;
  _zm_cv_unload(cv);
  ok = ok && _zm_iconv_open1(&cv, good.c_str()) == 0;
  const unsigned char in[] = {0xE9};
  const unsigned char* ip = in;
  unsigned char buf[4];
  unsigned char* op = buf;
  // é needs two bytes and one is offered, which produces the full-output line in the log.
  int32_t inleft = 1, outleft = 1, lossy = 0;
  ok = ok && _zm_miconv(cv, &ip, &inleft, &op, &outleft, &lossy) == -1;
  _zm_cv_unload(cv);
  std::ifstream log("zms.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  return ok && text.find("Invalid CVO file. Wrong Version.\n") != std::string::npos &&
         text.find("CVO file loaded successfully.\n") != std::string::npos &&
         text.find("Error in Translation (ZM_E2BIG)\n") != std::string::npos;
}

TEST_F(CvTest, LogLines) {
  temp_tree tree;
  std::string bad_version = latin1_to_utf8().text();
  // The first "=9" in the text is the version line, as the file type comes before it and contains
  // none.
  bad_version.replace(bad_version.find("=9"), 2, "=8");
  std::string bad = tree.write("v.cvo", bad_version);
  std::string good = tree.write("g.cvo", latin1_to_utf8().text());
  EXPECT_EXIT(_exit(log_lines_child(tree.root(), bad, good) ? 0 : 1), ::testing::ExitedWithCode(0),
              "");
}

TEST_F(CvTest, OpenCalls) {
  // Starts as a non-null value, so that the null below shows the call stored it.
  zm_cv* cv = reinterpret_cast<zm_cv*>(1);
  EXPECT_EQ(_zm_cv_open(&cv, "en_us.819", "de_de.819@euro"), 0);
  EXPECT_EQ(cv, nullptr);
  EXPECT_EQ(_zm_cv_open(&cv, "en_us", "de_de.819"), -1);
  EXPECT_EQ(cv->error, 8);
  EXPECT_EQ(_zm_cv_unload(cv), 0);  // a static record
  EXPECT_EQ(_zm_iconv_open(&cv, "0333", "0333"), -1);
  EXPECT_EQ(cv->error, 8);
  // 600 + 600 + 6 is 1206, above the limit of 1024, so no file name is built.
  EXPECT_EQ(_zm_iconv_open(&cv, std::string(600, 'a').c_str(), std::string(600, 'b').c_str()), -1);
  EXPECT_EQ(cv->error, 8);
  EXPECT_EQ(_zm_cv_unload(nullptr), -1);

  // 819 first and 437 second name 01b5 then 0333.
  temp_tree tree;
  tree.write("zms/cv9/01b50333.cvo", latin1_to_utf8().text());
  zmtest::env_guard dir("QUORVANEDIR", tree.root().c_str());
  zmtest::env_guard path("ZM_PATH", nullptr);
  zmtest::fopen_recorder::install();
  EXPECT_EQ(_zm_cv_load(&cv, "en_us.819", "en_us.437", ZM_SHIPPED_REGISTRY, nullptr), 1);
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cv->error, 0);
  ASSERT_FALSE(zmtest::fopen_recorder::paths.empty());
  EXPECT_NE(zmtest::fopen_recorder::paths.back().find("01b50333.cvo"), std::string::npos);
  _zm_cv_unload(cv);
  // Both specs mean code set 819, so there is nothing to convert and no record to unload.
  EXPECT_EQ(_zm_cv_load(&cv, "en_us.819", "en_us.8859-1", ZM_SHIPPED_REGISTRY, nullptr), 0);
  EXPECT_EQ(cv, nullptr);
  // An unknown code set is answered with a static record, which needs no unloading.
  EXPECT_EQ(_zm_cv_load(&cv, "en_us.819", "en_us.nosuchset", ZM_SHIPPED_REGISTRY, nullptr), -1);
  EXPECT_EQ(cv->error, 7);
  // Code set 850 is known, but no object for the pair is found. This record was allocated, so it
  // is unloaded.
  EXPECT_EQ(_zm_cv_load(&cv, "en_us.819", "en_us.850", ZM_SHIPPED_REGISTRY, nullptr), -1);
  EXPECT_EQ(cv->error, 8);
  _zm_cv_unload(cv);
  // A directory names the file's place; the search is not made.
  zmtest::env_guard nowhere("QUORVANEDIR", "/nonexistent");
  std::string dir_name = tree.root() + "/zms/cv9";
  EXPECT_EQ(_zm_cv_load(&cv, "en_us.819", "en_us.437", ZM_SHIPPED_REGISTRY, dir_name.c_str()), 1);
  _zm_cv_unload(cv);
  // The object lies two levels below this directory, and a given directory is not searched
  // downwards.
  EXPECT_EQ(_zm_cv_load(&cv, "en_us.819", "en_us.437", ZM_SHIPPED_REGISTRY, tree.root().c_str()),
            -1);
  EXPECT_EQ(cv->error, 8);
  _zm_cv_unload(cv);
  zmtest::env_guard back("QUORVANEDIR", tree.root().c_str());
  // _zm_iconv_open names the source first.
  tree.write("zms/cv9/src_dst.cvo", latin1_to_utf8().text());
  EXPECT_EQ(_zm_iconv_open(&cv, "dst", "src"), 0);
  _zm_cv_unload(cv);
  // The same file is found from locale names: the parts after the dots are dst and src, and 1
  // stands for an opened object.
  EXPECT_EQ(_zm_cv_open(&cv, "xx.dst", "yy.src"), 1);
  _zm_cv_unload(cv);
}

}  // namespace

namespace {
// The shipped pair, compiled into the installation tree.
class ShippedCvTest : public zmtest::locale_test {
 protected:
  void SetUp() override {
    zmtest::locale_test::SetUp();
    ASSERT_EQ(_zm_cv_load(&to_utf8_, "en_us.utf8", "en_us.819", ZM_SHIPPED_REGISTRY, nullptr), 1);
    ASSERT_EQ(_zm_cv_load(&to_latin1_, "en_us.819", "en_us.utf8", ZM_SHIPPED_REGISTRY, nullptr), 1);
  }
  void TearDown() override {
    _zm_cv_unload(to_utf8_);
    _zm_cv_unload(to_latin1_);
    zmtest::locale_test::TearDown();
  }
  static int32_t run(zm_cv* cv, const std::string& in, int32_t room, std::string& out,
                     int32_t* lossy) {
    // The extra byte gives the buffer an address even when room is 0; a null output pointer would
    // switch the call to counting.
    std::vector<unsigned char> buf(room + 1);
    const unsigned char* ip = reinterpret_cast<const unsigned char*>(in.data());
    unsigned char* op = buf.data();
    int32_t inleft = int32_t(in.size()), outleft = room;
    int32_t r = _zm_miconv(cv, &ip, &inleft, &op, &outleft, lossy);
    out.assign(reinterpret_cast<char*>(buf.data()), op - buf.data());
    return r;
  }
  zm_cv* to_utf8_ = nullptr;
  zm_cv* to_latin1_ = nullptr;
};

TEST_F(ShippedCvTest, AllBytesThereAndBack) {
  std::string all, mid, back, want;
  for (int b = 0; b < 256; ++b) {
    all += char(b);
    want += utf8(b);
  }
  int32_t lossy = -1;
  // The room is exactly what is needed, 128 + 2 × 128 = 384, so a converter asking for one byte
  // too many would fail here.
  ASSERT_EQ(run(to_utf8_, all, 384, mid, &lossy), 0);
  EXPECT_EQ(mid, want);
  EXPECT_EQ(lossy, 0);
  ASSERT_EQ(run(to_latin1_, mid, 256, back, &lossy), 0);
  EXPECT_EQ(back, all);
  EXPECT_EQ(_zm_cv_outbuflen(to_utf8_, 7), 14);
  EXPECT_EQ(_zm_cv_outbuflen(to_latin1_, 7), 7);
}

TEST_F(ShippedCvTest, OneByteShortAndEndCharacter) {
  std::string out;
  int32_t lossy = 0;
  // a uses one byte, and the two bytes of é do not fit in the one left; a room of 3 is enough.
  EXPECT_EQ(run(to_utf8_, "a\xe9", 2, out, &lossy), -1);
  EXPECT_EQ(to_utf8_->error, 14);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(run(to_utf8_, "a\xe9", 3, out, &lossy), 0);
  // Without a count the conversion ends with the terminator.
  const unsigned char in[] = {0xC3, 0xA9, 'z', 0, 'q'};
  const unsigned char* ip = in;
  unsigned char buf[8] = {};
  unsigned char* op = buf;
  int32_t outleft = 8;
  EXPECT_EQ(_zm_miconv(to_latin1_, &ip, nullptr, &op, &outleft, &lossy), 0);
  // The four bytes consumed are é, z and the terminator; they become three, and q is not touched.
  EXPECT_EQ(ip, in + 4);
  EXPECT_EQ(op, buf + 3);
  EXPECT_EQ(buf[0], 0xE9);
  // A character with no counterpart is not converted.
  EXPECT_EQ(run(to_latin1_, "a\xe2\x82\xac", 8, out, &lossy), -1);
  // Unlike the hand-made object, the shipped one has no substitute for the euro sign, so the call
  // fails instead of setting lossy.
  EXPECT_EQ(to_latin1_->error, 1);
  EXPECT_EQ(out, "a");
}
}  // namespace
