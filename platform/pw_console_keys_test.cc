/*
 * Feeds scripted bytes to pw_key_decode and compares the resulting events, written as one line of
 * words, with the expected line. decode wraps the bytes in a script and asks the decoder for
 * events until it returns something other than 1; next_byte plays the terminal, and describe turns
 * each event into a word. The first tests use a decoder as constructed, the later ones extend it
 * through pw_key_decoder_add before decoding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pw_console.h"

namespace {

// Bytes as a terminal sends them; a byte 0x01 stands for a pause longer
// than the wait for the rest of a sequence.
struct script {
  std::string bytes;
  std::size_t at = 0;
};

int next_byte(void* context, int timeout_ms) {
  auto* s = static_cast<script*>(context);
  for (;;) {
    if (s->at >= s->bytes.size()) return PW_KEY_GONE;
    char b = s->bytes[s->at++];
    // The cast keeps a byte such as 0xc3 at 195 where char is signed, instead of a negative
    // number.
    if (b != '\x01') return static_cast<unsigned char>(b);
    // The pause byte is consumed either way. A call with a limit reports a timeout, while a call
    // with a negative timeout_ms waits through the pause and takes the byte after it.
    if (timeout_ms >= 0) return PW_KEY_TIMEOUT;
  }
}

std::string describe(const pw_key_event& e) {
  switch (e.virtual_key) {
    case PW_VK_UP: return "UP";
    case PW_VK_DOWN: return "DOWN";
    case PW_VK_LEFT: return "LEFT";
    case PW_VK_RIGHT: return "RIGHT";
    // The question mark makes the comparison fail when the key code is right but its character is
    // not. Backspace must carry 8 even when the terminal sent 0x7f.
    case PW_VK_BACK: return e.character == 8 ? "BACK" : "BACK?";
    case PW_VK_ESCAPE: return e.character == 27 ? "ESC" : "ESC?";
    case PW_VK_RETURN: return e.character == 13 ? "RETURN" : "RETURN?";
    default: break;
  }
  if (e.character == 0) return "none";
  unsigned char c = static_cast<unsigned char>(e.character);
  // The range starts at 0x21 so that a space shows as x20 and is not confused with the separator
  // between events.
  if (c >= 0x21 && c < 0x7f) return std::string(1, static_cast<char>(c));
  char hex[8];
  snprintf(hex, sizeof hex, "x%02x", c);
  return hex;
}

// Every event of the bytes, then "end" when the source is gone.
std::string decode(pw_key_decoder* d, const std::string& bytes) {
  script s{bytes};
  std::string out;
  pw_key_event e{};
  while (pw_key_decode(d, next_byte, &s, &e) == 1) {
    EXPECT_EQ(e.key_down, 1);
    out += describe(e) + " ";
  }
  return out + "end";
}

TEST(KeyDecoder, AnsiFormsAndSingleBytes) {
  // A sequence cut short by a pause comes out as ESC and then its bytes one by one. The literal is
  // split before "5A" because the hex escape would otherwise take in those digits.
  struct {
    const char* bytes;
    const char* events;
  } cases[] = {
      {"\x1b[A", "UP end"},
      {"\x1bOA", "UP end"},
      {"\x1b[B\x1bOB\x1b[C\x1bOC\x1b[D\x1bOD", "DOWN DOWN RIGHT RIGHT LEFT LEFT end"},
      {"\x1b[1;5A", "UP end"},
      {"\x1b[H\x1b[F\x1b[3~\x1b[15~\x1bOP\x1b[Z", "none none none none none none end"},
      {"\x1b\x01", "ESC end"},
      {"\x1b\x01[A", "ESC [ A end"},
      {"\x1bx", "ESC x end"},
      {"\x1b\x1b[A", "ESC UP end"},
      {"\x1b[\x01", "ESC [ end"},
      {"\x1b[1;\x01" "5A", "ESC [ 1 ; 5 A end"},
      {"\x7f\x08", "BACK BACK end"},
      {"\r\n\t", "RETURN x0a x09 end"},
      {"\x03\x1a\x1c", "x03 x1a x1c end"},
      {"a \xc3\xa9", "a x20 xc3 xa9 end"},
      {"", "end"},
  };
  for (const auto& c : cases) {
    // Each case gets a new decoder, so nothing held back in one can reach the next.
    pw_key_decoder d;
    EXPECT_EQ(decode(&d, c.bytes), c.events) << "bytes: " << c.bytes;
  }
}

TEST(KeyDecoder, NulByteGivesAnEventWithoutCharacter) {
  pw_key_decoder d;
  // The length is given because a plain C string would end at the NUL.
  EXPECT_EQ(decode(&d, std::string("\0a", 2)), "none a end");
}

TEST(KeyDecoder, TheTerminalsOwnKeyStrings) {
  pw_key_decoder d;
  pw_key_decoder_add(&d, "\x1b" "A", PW_VK_UP);     // a terminal without CSI
  pw_key_decoder_add(&d, "\x1b[[A", PW_VK_NONE);   // its F1
  pw_key_decoder_add(&d, "\x08", PW_VK_BACK);
  pw_key_decoder_add(&d, "", PW_VK_DOWN);
  pw_key_decoder_add(&d, nullptr, PW_VK_DOWN);
  // Of the five adds only the first three leave a string; the null one must be dropped without
  // harm.
  EXPECT_EQ(d.strings.size(), 3u);
  // The added strings do not replace the built-in ones: ESC [ A still gives UP.
  EXPECT_EQ(decode(&d, "\x1b" "A\x1b[[Ab\x1b[A\x1b\x01"), "UP none b UP ESC end");
}

TEST(KeyDecoder, AKnownStringIsTakenWhenTheInputPausesAfterIt) {
  pw_key_decoder d;
  pw_key_decoder_add(&d, "\x1b[2", PW_VK_NONE);
  pw_key_decoder_add(&d, "\x1b[24~", PW_VK_NONE);
  // ESC [ 2 is also the start of the longer string, so only the pause settles it as a key of its
  // own; x is then read afresh.
  EXPECT_EQ(decode(&d, "\x1b[2\x01x"), "none x end");
}

}  // namespace
