// Token readers of the data files, reading through the stream hooks.
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "locale/zm_internal.h"
#include "platform/platform.h"

namespace {

// A digit's value; 0 for any other character.
int hex_value(int c) {
  int d = pw_hex_digit(c);
  return d < 0 ? 0 : d;
}

// Takes the character it returns off the stream, whereas zm_skip_white_via puts it back.
int first_non_white(const zm_char_hooks& h, FILE* f) {
  int c;
  do {
    c = zm_hook_getc(h, f);
  } while (pw_is_white(c));
  return c;
}
}  // namespace

void zm_skip_white_via(const zm_char_hooks& h, FILE* f) {
  int c;
  do {
    c = zm_hook_fgetc(h, f);
  } while (pw_is_white(c));
  if (c != EOF) zm_hook_ungetc(h, c, f);
}

void zm_skip_white(FILE* f) { zm_skip_white_via(zm_char_hooks_now(), f); }

// A sign or digit, then digits, of which the first 40 characters count; the
// value is clamped to 32 bits. A first character that is neither gives 0.
long zm_read_int_via(const zm_char_hooks& h, FILE* f) {
  int c = first_non_white(h, f);
  if (c == EOF) return 0;
  bool negative = c == '-';
  bool number = negative || c == '+' || (c >= '0' && c <= '9');
  int64_t v = c >= '0' && c <= '9' ? c - '0' : 0;
  // INT32_MIN is widened before the sign change because 2147483648 does not fit in 32 bits.
  const int64_t limit = negative ? -int64_t{INT32_MIN} : INT32_MAX;
  for (int kept = 1; (c = zm_hook_getc(h, f)) >= '0' && c <= '9'; ++kept) {
    // Adding stops once v passes the limit, so 64 bits cannot overflow: of 99999999999 ten digits
    // are kept, the last is read and dropped, and the result is 2147483647.
    if (kept < 40 && v <= limit) v = v * 10 + (c - '0');
  }
  if (c != EOF) zm_hook_ungetc(h, c, f);
  // The odd character is used up together with digits right after it, so x12 gives 0 and is gone
  // from the stream.
  if (!number) return 0;
  if (v > limit) v = limit;
  return static_cast<long>(negative ? -v : v);
}

long zm_read_int(FILE* f) { return zm_read_int_via(zm_char_hooks_now(), f); }

double zm_read_real(FILE* f) {
  const zm_char_hooks h = zm_char_hooks_now();
  char text[81];
  size_t n = 0;
  int c = first_non_white(h, f);
  if (c == EOF) return 0.0;
  text[n++] = static_cast<char>(c);
  while (n < 80) {
    c = zm_hook_getc(h, f);
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')) {
      if (c != EOF) zm_hook_ungetc(h, c, f);
      break;
    }
    text[n++] = static_cast<char>(c);
  }
  text[n] = '\0';
  // from_chars does not accept a leading plus, and it leaves v at 0.0 when it finds no number.
  const char* p = text[0] == '+' ? text + 1 : text;
  double v = 0.0;
  std::from_chars(p, text + n, v);
  return v;
}

uint32_t zm_read_hexdigits_via(const zm_char_hooks& h, FILE* f, int n) {
  if (n > 8) n = 8;
  uint32_t v = 0;
  // Takes n characters whatever they are; one that is no hex digit counts as 0, so 1G gives 0x10.
  for (int i = 0; i < n; ++i) v = (v << 4) | static_cast<uint32_t>(hex_value(zm_hook_getc(h, f)));
  return v;
}

uint32_t zm_read_hexdigits(FILE* f, int n) { return zm_read_hexdigits_via(zm_char_hooks_now(), f, n); }

uint32_t zm_read_hex32(FILE* f) {
  zm_skip_white(f);
  return zm_read_hexdigits(f, 8);
}

void zm_read_hex16(FILE* f, void* dst, int32_t size) {
  uint16_t v = static_cast<uint16_t>(zm_read_hexdigits(f, 4));
  if (size >= 2) memcpy(dst, &v, sizeof v);
}

int zm_read_hexbyte(FILE* f) {
  // The high digit is read in its own statement because the operands of | may be evaluated in
  // either order.
  int high = hex_value(__zm_ext_getc(f));
  return (high << 4) | hex_value(__zm_ext_getc(f));
}

void zm_read_token(char* buf, size_t size, FILE* f) {
  const zm_char_hooks h = zm_char_hooks_now();
  size_t n = 0;
  // One byte is kept for the terminator, and the rest of a longer token stays on the stream.
  // Leading white space is not skipped, so it gives an empty token.
  while (n + 1 < size) {
    int c = zm_hook_getc(h, f);
    if (c == EOF) break;
    if (pw_is_white(c)) {
      zm_hook_ungetc(h, c, f);
      break;
    }
    buf[n++] = static_cast<char>(c);
  }
  if (size > 0) buf[n] = '\0';
}
