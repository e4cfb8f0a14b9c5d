// Capability strings: delays and pad characters, parameters, the attribute
// capability and the bell, and the two byte writers.
#include <cstdio>

#include "oslib/oslib.h"
#include "platform/pw_console.h"
#include "screen/scr_internal.h"

// Codes 1 to 14 make scr_tputs send pads; -1 turns padding off.
int16_t scr_line_speed = -1;

namespace {

// Tenths of a millisecond per character, by line-speed code.
const int16_t pad_table[15] = {2000, 1333, 909, 743, 666, 333, 166, 83,
                               55,   45,   41,  30,  20,  15,  10};
const char pad_character = '\0';

// The console has no attribute capability.
const char* const attribute_capability = nullptr;

}  // namespace

// A capability may open with a delay in milliseconds, then a star that multiplies it by
// affected_lines. The delay is counted in tenths: "10.5*" with 3 lines is 105 * 3 = 315. The rest
// of the text goes to put, followed by the pads.
int scr_tputs(const char* capability, int32_t affected_lines, scr_put_function put) {
  if (capability == nullptr) return 0;
  const char* p = capability;
  int32_t delay = 0;
  while (*p >= '0' && *p <= '9') delay = delay * 10 + (*p++ - '0');
  delay *= 10;
  if (*p == '.') {
    ++p;
    // One decimal counts; the loop after it skips further digits so that they are not sent as
    // text.
    if (*p >= '0' && *p <= '9') delay += *p++ - '0';
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == '*') {
    ++p;
    delay *= affected_lines;
  }
  for (; *p != '\0'; ++p) put(static_cast<unsigned char>(*p));
  if (delay != 0 && scr_line_speed >= 1 && scr_line_speed <= 14) {
    int32_t t = pad_table[scr_line_speed];
    // Adding half of t rounds to the nearest count: (315 + 7) / 15 is 21.
    for (int32_t n = (delay + t / 2) / t; n > 0; --n) put(pad_character);
  }
  return 0;
}

const char* scr_tparm(const char* capability, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                      int32_t p5, int32_t p6, int32_t p7, int32_t p8, int32_t p9) {
  // One buffer serves all calls, so a result holds until the next call. Longer expansions are cut
  // to 255 bytes.
  static char expanded[256];
  expanded[0] = '\0';
  const long params[9] = {p1, p2, p3, p4, p5, p6, p7, p8, p9};
  const char* text = pw_term_tparm(capability, params);
  if (text != nullptr) std::snprintf(expanded, sizeof expanded, "%s", text);
  return expanded;
}

void scr_set_attributes(scr_cell attributes) {
  const char* text =
      scr_tparm(attribute_capability, static_cast<int32_t>((attributes >> 16) & 7),
                (attributes & SCR_STANDOUT) != 0, (attributes & 0x100000u) != 0,
                (attributes & 0x200000u) != 0);
  con_put_capability(text, SCR_OUTPUT_HANDLE);
}

// Does not pass through stdio, unlike scr_putc_file, so bytes from the two may come out in another
// order than written.
int scr_putc_stdout(int byte) {
  unsigned char b = static_cast<unsigned char>(byte);
  nt_write(1, &b, 1);
  return byte;
}

int scr_putc_file(int byte) { return std::putc(byte, stdout); }

void scr_bell() {
  con_put_capability("BL", SCR_OUTPUT_HANDLE);
  scr_flush_output();
}
