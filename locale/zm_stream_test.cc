/*
 * Tests character stream input and output over a single-byte, a two-byte and a UTF-8 locale. Input
 * comes from memory streams over given bytes and output goes to a memory stream whose contents are
 * compared, so byte layout, terminators and error numbers can be checked exactly. Callback readers
 * and writers, streams opened in the wrong direction and a replaced fgetc hook produce the
 * failures that plain data cannot.
 */
#include "locale/zm_charsets_testing.h"

namespace {
using zmfix::A2;
using zmfix::DB;
using zmfix::kNames;
using zmfix::L1;
using zmfix::U8;
using zmfix::which;
using StreamTest = zmfix::three_locale_test;

// A read stream over bytes; closed at the end of the scope.
struct in_stream {
  // An empty buffer goes through /dev/null, since fmemopen may refuse a size of 0. The stream
  // reads directly from data, which therefore has to live until the stream is closed.
  explicit in_stream(const std::string& bytes) : data(bytes) {
    f = data.empty() ? fopen("/dev/null", "r") : fmemopen(data.data(), data.size(), "r");
  }
  ~in_stream() { fclose(f); }
  std::string data;
  FILE* f;
};

struct out_stream {
  out_stream() { f = open_memstream(&buf, &size); }
  ~out_stream() {
    // Closing updates buf a last time, so it has to come before the free.
    fclose(f);
    free(buf);
  }
  std::string text() {
    // buf and size are valid only after a flush or a close, and the stream may have moved the
    // buffer since the last call.
    fflush(f);
    return std::string(buf, size);
  }
  char* buf = nullptr;
  size_t size = 0;
  FILE* f;
};

// The explicit length 2 is needed because the string starts with a zero byte, where a plain
// literal would end.
std::string nl(which w) { return w == DB ? std::string("\0\n", 2) : "\n"; }
std::string text(which w, const std::string& ascii) { return w == DB ? A2(ascii) : ascii; }

TEST_F(StreamTest, LinesOverThreeLocales) {
  for (which w : {L1, DB, U8}) {
    SCOPED_TRACE(kNames[w]);
    // The expected terminator: two zero bytes in the two-byte locale, one elsewhere. It is part of
    // the comparisons below, so its length is tested too.
    std::string t = w == DB ? std::string(2, '\0') : std::string(1, '\0');
    std::string one = text(w, "ab") + nl(w), two = text(w, "c");
    if (w == U8) two = "\xc3\xa9";
    if (w == L1) two = "\xff";  // a real 0xFF does not end the line
    in_stream in(one + two);
    unsigned char buf[32];
    ASSERT_EQ(_zm_fgetmbs(L(w), buf, 32, in.f), buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), one.size() + t.size()), one + t);
    // The last line has no newline and is returned.
    ASSERT_EQ(_zm_fgetmbs(L(w), buf, 32, in.f), buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), two.size() + t.size()), two + t);
    // Nothing is left, so this read fails with the end-of-file error instead of returning an empty
    // line.
    EXPECT_EQ(_zm_fgetmbs(L(w), buf, 32, in.f), nullptr);
    EXPECT_EQ(R(w)->error, 16);
  }
}

TEST_F(StreamTest, WideLinesOverThreeLocales) {
  for (which w : {L1, DB, U8}) {
    SCOPED_TRACE(kNames[w]);
    in_stream in(text(w, "ab") + nl(w) + (w == U8 ? "\xe4\xb8\x80" : text(w, "z")));
    zm_wchar buf[8];
    ASSERT_EQ(_zm_fgetwcs(L(w), buf, 8, in.f), buf);
    EXPECT_EQ(buf[0], zm_wchar('a'));
    // The newline is the value 10 in each locale, even where it was read as 00 0A.
    EXPECT_EQ(buf[2], 10u);
    EXPECT_EQ(buf[3], 0u);
    ASSERT_EQ(_zm_fgetwcs(L(w), buf, 8, in.f), buf);
    // The wide value holds the three UTF-8 bytes themselves, not the code point.
    EXPECT_EQ(buf[0], w == U8 ? 0xE4B880u : zm_wchar('z'));
    EXPECT_EQ(buf[1], 0u);
    EXPECT_EQ(_zm_fgetwcs(L(w), buf, 8, in.f), nullptr);
    EXPECT_EQ(R(w)->error, 16);
  }
}

TEST_F(StreamTest, TwoByteNewlineNeedsItsZeroByte) {
  // 00 0A ends the line; the byte 0A inside the character 81 0A does not.
  std::string line = A2("x") + std::string("\x81\x0a", 2) + A2("\n");
  in_stream in(line + A2("b"));
  unsigned char buf[32];
  ASSERT_EQ(_zm_fgetmbs(L(DB), buf, 32, in.f), buf);
  // Three characters of two bytes and a two-byte terminator make 8. The "b" after the newline must
  // not be part of the line.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), line + std::string(2, '\0'));
}

TEST_F(StreamTest, LineBufferTooSmall) {
  in_stream in("abc\n");
  unsigned char buf[8];
  EXPECT_EQ(_zm_fgetmbs(L(U8), buf, 4, in.f), nullptr);  // the terminator does not fit
  EXPECT_EQ(R(U8)->error, 14);
  in_stream in2("abc\n");
  zm_wchar w[8];
  // The same limit in wide characters: four for the line and one for the closing 0 do not fit in
  // 4.
  EXPECT_EQ(_zm_fgetwcs(L(U8), w, 4, in2.f), nullptr);
  EXPECT_EQ(R(U8)->error, 14);
  in_stream in3("abc\n");
  EXPECT_EQ(_zm_fgetmbs(L(U8), buf, 5, in3.f), buf);
}

TEST_F(StreamTest, ReadFailures) {
  struct read_case {
    which w;
    std::string bytes;
    int32_t error;
  };
  // 16 is the end of the file before a character, 7 an end inside one, and 1 a sequence the locale
  // does not know.
  const read_case cases[] = {
      {U8, "", 16},    {U8, "\xc3", 7},     {U8, "\xe4\xb8", 7}, {U8, "\x80", 1},
      {DB, "\x82", 7}, {DB, "\x83\x40", 1}, {L1, "", 16},
  };
  for (const read_case& c : cases) {
    // The bytes may not be printable, so a case is identified by its index in the array.
    SCOPED_TRACE(std::string(kNames[c.w]) + " case " + std::to_string(&c - cases));
    {
      in_stream in(c.bytes);
      EXPECT_EQ(_zm_full_fgetwc(L(c.w), in.f), zm_wchar(-1));
      EXPECT_EQ(R(c.w)->error, c.error);
    }
    {
      // A new stream, because the call before has used up the bytes.
      in_stream in(c.bytes);
      unsigned char mb[4];
      EXPECT_EQ(_zm_full_fgetmb(L(c.w), mb, in.f), -1);
      EXPECT_EQ(R(c.w)->error, c.error);
    }
    if (c.error != 16) {
      in_stream in(c.bytes);
      unsigned char buf[16];
      // A cut or illegal character must fail the whole line with its own error, not pass as a last
      // line without a newline.
      EXPECT_EQ(_zm_fgetmbs(L(c.w), buf, 16, in.f), nullptr);
      EXPECT_EQ(R(c.w)->error, c.error);
    }
  }
  // A stream error and a failing hook without end of file or error.
  FILE* wo = fopen("/dev/null", "w");
  // Reading a stream opened for writing sets its error flag, which is tested before the
  // end-of-file flag and gives 13.
  EXPECT_EQ(_zm_full_fgetwc(L(U8), wo), zm_wchar(-1));
  EXPECT_EQ(R(U8)->error, 13);
  fclose(wo);
  _zm_setextfunc(nullptr, ZM_EXT_FGETC,
                 reinterpret_cast<zm_extfunc>(+[](FILE*) -> int { return EOF; }));
  in_stream in("abc");
  EXPECT_EQ(_zm_full_fgetwc(L(U8), in.f), zm_wchar(-1));
  // The hook returns EOF although neither flag is set, which is the separate read error.
  EXPECT_EQ(R(U8)->error, 17);
}

TEST_F(StreamTest, ReaderAndWriterCallbacks) {
  struct source {
    std::string bytes;
    size_t at = 0;
    static int next(void* arg) {
      auto* s = static_cast<source*>(arg);
      // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1
      // that marks the end.
      return s->at < s->bytes.size() ? static_cast<unsigned char>(s->bytes[s->at++]) : -1;
    }
  };
  // One whole character of three bytes and the first byte of another. The three reads below
  // therefore take 3, 1 and 0 bytes and end in success, error 7 and error 16.
  source src{"\xe4\xb8\x80\xc3"};
  unsigned char buf[4];
  int32_t len = 0;
  EXPECT_EQ(_zm_getmb(L(U8), buf, &source::next, &src, &len), 0);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(_zm_getmb(L(U8), buf, &source::next, &src, &len), -1);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(_zm_getmb(L(U8), buf, &source::next, &src, &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(R(U8)->error, 16);

  struct sink {
    std::string bytes;
    int fail_after = 100;
    static int put(int byte, void* arg) {
      auto* s = static_cast<sink*>(arg);
      // Refuses a byte once fail_after bytes are stored, which makes a write fail in the middle of
      // a character.
      if (int(s->bytes.size()) >= s->fail_after) return -1;
      s->bytes += char(byte);
      return 0;
    }
  };
  sink ok;
  int32_t count = -1;
  EXPECT_EQ(_zm_putmb(L(U8), B("\xe4\xb8\x80"), -1, &sink::put, &ok, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ok.bytes, "\xe4\xb8\x80");
  sink failing{"", 1};
  // C3 is stored and A9 refused, so count is 1 and the error is that of a failed write.
  EXPECT_EQ(_zm_putmb(L(U8), B("\xc3\xa9"), -1, &sink::put, &failing, &count), -1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(R(U8)->error, 13);
  // Only 2 of the 3 bytes may be used. The character is found to be cut before the writer is
  // called, so count is 0.
  EXPECT_EQ(_zm_putmb(L(U8), B("\xe4\xb8\x80"), 2, &sink::put, &ok, &count), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(R(U8)->error, 7);
  EXPECT_EQ(_zm_putmb(L(L1), B("a"), 0, &sink::put, &ok, &count), -1);
  EXPECT_EQ(R(L1)->error, 7);
  // The plain call writes nothing for a NUL and still succeeds; the second form below writes it,
  // as one byte here and as two in the two-byte locale.
  EXPECT_EQ(_zm_putmb(L(L1), B(""), 1, &sink::put, &ok, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(__qvn_zm_putmb(L(L1), B(""), 1, &sink::put, &ok, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(__qvn_zm_putmb(L(DB), B(std::string(2, '\0')), 2, &sink::put, &ok, &count), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(StreamTest, Output) {
  for (which w : {L1, DB, U8}) {
    SCOPED_TRACE(kNames[w]);
    out_stream out;
    std::string s = text(w, "hi") + nl(w);
    EXPECT_EQ(_zm_fputmbs(L(w), B(s), out.f), 0);
    const zm_wchar ws[] = {'o', 'k', 0};
    EXPECT_EQ(_zm_fputwcs(L(w), ws, out.f), 0);
    EXPECT_EQ(_zm_fputwc(L(w), 'x', out.f), zm_wchar('x'));
    const unsigned char* y = B(text(w, "y"));
    EXPECT_EQ(_zm_fputmb(L(w), y, out.f), y);
    EXPECT_EQ(out.text(), s + text(w, "okxy"));
  }
  out_stream out;
  EXPECT_EQ(_zm_fputwc(L(U8), 0x80, out.f), zm_wchar(-1));
  EXPECT_EQ(R(U8)->error, 1);
  const zm_wchar ws[] = {'a', 0xE4B880, 0x80, 'b', 0};
  // Stops at 0x80, which is no character in UTF-8. The two characters before it are already
  // written and 'b' never is.
  EXPECT_EQ(_zm_fputwcs(L(U8), ws, out.f), -1);
  EXPECT_EQ(out.text(), "a\xe4\xb8\x80");
  EXPECT_EQ(_zm_fputmbs(L(U8), B("a\x80"), out.f), -1);
  EXPECT_EQ(R(U8)->error, 1);
  FILE* ro = fopen("/dev/null", "r");
  // A stream opened for reading takes no bytes, so the short write becomes error 13.
  EXPECT_EQ(_zm_fputmbs(L(U8), B("abc"), ro), -1);
  EXPECT_EQ(R(U8)->error, 13);
  fclose(ro);
}

TEST_F(StreamTest, CharacterOffset) {
  const unsigned char* s = B("a\xc3\xa9\xe4\xb8\x80");
  int32_t len = 0;
  // s + 2 is the second byte of the character C3 A9 that starts at s + 1, so the result is 1 and
  // the length 2.
  EXPECT_EQ(_zm_full_charoffset(L(U8), s, s + 2, &len), 1);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(_zm_full_charoffset(L(U8), s, s + 5, &len), 2);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(_zm_full_charoffset(L(U8), s, s, &len), 0);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(_zm_full_charoffset(L(U8), s + 1, s, &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(R(U8)->error, 7);
  // The string has 6 bytes and its terminator is at s + 6, so the walk stops there and reports
  // that the position lies beyond it.
  EXPECT_EQ(_zm_full_charoffset(L(U8), s, s + 9, &len), -1);
  EXPECT_EQ(R(U8)->error, 7);
  const unsigned char* bad = B("\x80zz");
  // The first character is already illegal, so the walk fails before it reaches the position asked
  // for.
  EXPECT_EQ(_zm_full_charoffset(L(U8), bad, bad + 2, &len), -1);
  EXPECT_EQ(R(U8)->error, 1);
  const unsigned char* d = B("\x81\x40\x82\x41");
  // The characters are 81 40 and 82 41, and d + 3 is the second byte of the second one.
  EXPECT_EQ(_zm_full_charoffset(L(DB), d, d + 3, &len), 1);
  EXPECT_EQ(len, 2);
}

}  // namespace
