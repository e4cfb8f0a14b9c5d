// Case conversion of texts through the client locale.
#include <cstdlib>
#include <cstring>

#include "oslib/os_upcalls_internal.h"
#include "oslib/oslib.h"

// Converts in place, so the result can never be longer than the original text. It goes through a
// scratch buffer, and text is left unchanged if the locale or the allocation fails.
void rt_case_convert(int direction, char* text) {
  if (text == nullptr || os_upcalls.locale_ensure_init() != 0) return;
  std::size_t len = std::strlen(text);
  int factor = os_upcalls.case_factor();
  if (factor < 1) factor = 1;
  // Room for every byte to grow by the factor, plus one.
  std::size_t cap = len * static_cast<std::size_t>(factor) + 1;
  char* buf = static_cast<char*>(std::malloc(cap));
  if (buf == nullptr) return;
  std::size_t in = 0;
  std::size_t out = 0;
  std::size_t fits = 0;  // converted bytes that end on a character and fit len
  while (in < len) {
    std::size_t outlen = 0;
    int used =
        os_upcalls.case_char(direction, text + in, len - in, buf + out, cap - 1 - out, &outlen);
    if (used == 0) break;
    if (used < 0) {  // not a character: kept as it is
      buf[out] = text[in];
      used = 1;
      outlen = 1;
    }
    in += static_cast<std::size_t>(used);
    out += outlen;
    // Stops advancing once the output outgrows the text, which cuts on a character boundary. If
    // "xab" becomes a two-byte character, 'A' and 'B', fits goes 2, 3 and stays 3.
    if (out <= len) fits = out;
  }
  std::memcpy(text, buf, fits);
  text[fits] = '\0';
  std::free(buf);
}

void rt_downshift(char* text) { rt_case_convert(RT_CASE_LOWER, text); }
void rt_upshift(char* text) { rt_case_convert(RT_CASE_UPPER, text); }

// Fills a fixed field of length bytes: the rest is zeroed, but a full field has no terminator.
// Unlike the in-place form, an invalid character ends it with -941.
int rt_case_convert_into(int direction, const char* source, char* target, std::size_t length) {
  if (source == nullptr || target == nullptr) return 0;
  std::size_t srclen = std::strlen(source);
  std::size_t in = 0;
  std::size_t out = 0;
  int result = 0;
  while (in < srclen && out < length) {
    std::size_t outlen = 0;
    int used = os_upcalls.case_char(direction, source + in, srclen - in, target + out, length - out,
                                    &outlen);
    // Nothing was consumed, for example because the next character does not fit; the result stays
    // 0.
    if (used == 0) break;
    if (used < 0) {
      result = -941;
      break;
    }
    in += static_cast<std::size_t>(used);
    out += outlen;
  }
  std::memset(target + out, 0, length - out);
  return result;
}
