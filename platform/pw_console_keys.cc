// Terminal bytes to console key events.
#include <cstring>

#include "platform/pw_console.h"

namespace {

// Turns the bytes a terminal sends into key events. pw_key_decode collects a sequence byte by
// byte, comparing it with the terminal's own strings and with the ANSI grammar until it is whole
// or can no longer become a key. Bytes read too far go into the decoder's pushback, which is
// drained before the source is asked again, so one decoder must serve all reads of an input.
enum : unsigned char { ESC = 0x1b };

// "incomplete" means that more bytes could still make the sequence whole; "invalid" means that
// none can.
enum class shape { incomplete, complete, invalid };

// The ANSI grammar of a key sequence: ESC '[' parameters intermediates final,
// or ESC 'O' final.
shape ansi_shape(const std::string& seq) {
  if (seq.empty() || static_cast<unsigned char>(seq[0]) != ESC) return shape::invalid;
  if (seq.size() == 1) return shape::incomplete;
  if (seq[1] == 'O') {
    if (seq.size() == 2) return shape::incomplete;
    unsigned char f = static_cast<unsigned char>(seq[2]);
    // Exactly one final byte may follow ESC 'O', so anything longer is invalid.
    return seq.size() == 3 && f >= 0x40 && f <= 0x7e ? shape::complete : shape::invalid;
  }
  if (seq[1] != '[') return shape::invalid;
  std::size_t i = 2;
  while (i < seq.size() && seq[i] >= 0x30 && seq[i] <= 0x3f) ++i;
  while (i < seq.size() && seq[i] >= 0x20 && seq[i] <= 0x2f) ++i;
  // Parameters such as "1;5" may still be growing, so running out of bytes here is not an error.
  if (i == seq.size()) return shape::incomplete;
  unsigned char f = static_cast<unsigned char>(seq[i]);
  return i + 1 == seq.size() && f >= 0x40 && f <= 0x7e ? shape::complete : shape::invalid;
}

// Looks at the final byte alone, so ESC [ 1 ; 5 C, an arrow with a modifier, is still the right
// arrow.
uint16_t arrow_of_final(char final) {
  switch (final) {
    case 'A': return PW_VK_UP;
    case 'B': return PW_VK_DOWN;
    case 'C': return PW_VK_RIGHT;
    case 'D': return PW_VK_LEFT;
    default: return PW_VK_NONE;
  }
}

const pw_key_string* exact_string(const pw_key_decoder* d, const std::string& seq) {
  for (const pw_key_string& s : d->strings)
    if (s.bytes == seq) return &s;
  return nullptr;
}

// Counts only strings longer than seq, so an exact match alone does not make the decoder wait for
// more.
bool prefix_of_string(const pw_key_decoder* d, const std::string& seq) {
  for (const pw_key_string& s : d->strings)
    if (s.bytes.size() > seq.size() && s.bytes.compare(0, seq.size(), seq) == 0) return true;
  return false;
}

// The next byte: pushed-back bytes first, else from the source.
int pull(pw_key_decoder* d, pw_byte_source source, void* context, int timeout_ms) {
  if (!d->pushback.empty()) {
    int b = static_cast<unsigned char>(d->pushback[0]);
    d->pushback.erase(0, 1);
    return b;
  }
  return source(context, timeout_ms);
}

pw_key_event key_event(uint16_t virtual_key, char character) {
  return pw_key_event{1, virtual_key, character};
}

pw_key_event event_of_byte(unsigned char b) {
  switch (b) {
    case ESC: return key_event(PW_VK_ESCAPE, static_cast<char>(ESC));
    case 0x7f:
    case 0x08: return key_event(PW_VK_BACK, 8);
    case 0x0d: return key_event(PW_VK_RETURN, 13);
    default: return key_event(PW_VK_NONE, static_cast<char>(b));
  }
}

// A whole key sequence: an arrow, or a key that gives nothing.
pw_key_event event_of_sequence(const pw_key_string* known, const std::string& seq) {
  if (known != nullptr) {
    uint16_t vk = known->virtual_key;
    // Backspace keeps its character 8 even when it arrives as a terminal string; other known
    // strings give no character.
    return vk == PW_VK_BACK ? key_event(PW_VK_BACK, 8) : key_event(vk, 0);
  }
  return key_event(arrow_of_final(seq.back()), 0);
}

// One-byte strings do not count, because such a key is already whole and must not start a
// sequence.
bool starts_a_string(const pw_key_decoder* d, unsigned char b) {
  for (const pw_key_string& s : d->strings)
    if (s.bytes.size() > 1 && static_cast<unsigned char>(s.bytes[0]) == b) return true;
  return false;
}

}  // namespace

void pw_key_decoder_add(pw_key_decoder* decoder, const char* bytes, uint16_t virtual_key) {
  if (bytes == nullptr || *bytes == '\0') return;
  decoder->strings.push_back(pw_key_string{bytes, virtual_key});
}

int pw_key_decode(pw_key_decoder* d, pw_byte_source source, void* context, pw_key_event* out) {
  int first = pull(d, source, context, -1);
  // Nothing has been read at this point, so returning -1 loses no bytes.
  if (first < 0) return -1;
  unsigned char b = static_cast<unsigned char>(first);
  if (b != ESC && !starts_a_string(d, b)) {
    // A one-byte terminal string wins over the byte's usual meaning, unless it was registered
    // without a virtual key.
    const pw_key_string* known = exact_string(d, std::string(1, static_cast<char>(b)));
    *out = known != nullptr && known->virtual_key != PW_VK_NONE ? event_of_sequence(known, "")
                                                                : event_of_byte(b);
    return 1;
  }
  std::string seq(1, static_cast<char>(b));
  for (;;) {
    const pw_key_string* known = exact_string(d, seq);
    shape ansi = ansi_shape(seq);
    // Tested before a match is accepted: a string that also begins a longer one has to wait for
    // the longer one.
    if (prefix_of_string(d, seq) || ansi == shape::incomplete) {
      // The short wait tells a lone Escape key from the start of a sequence, whose bytes arrive
      // close together.
      int next = pull(d, source, context, PW_KEY_ESC_WAIT_MS);
      if (next >= 0) {
        seq.push_back(static_cast<char>(next));
        continue;
      }
      // No further byte came, so the shorter string that already matched is the key.
      if (known != nullptr) {
        *out = event_of_sequence(known, seq);
        return 1;
      }
      break;
    }
    if (known != nullptr || ansi == shape::complete) {
      *out = event_of_sequence(known, seq);
      return 1;
    }
    // ESC followed by 'x' ends here: this call gives Escape, and 'x' is put back for the next call
    // to return as a character.
    break;
  }
  // Not a key sequence: its first byte is a key, the rest is read afresh.
  d->pushback.insert(0, seq, 1, std::string::npos);
  *out = event_of_byte(b);
  return 1;
}
