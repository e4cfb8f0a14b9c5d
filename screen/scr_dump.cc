// Screen dumps: curscr appended to the files named by DBSCREENOUT (the
// text), DBSCREENDUMP (an attribute byte before every character) and
// DBSCREENDUMPMB (every cell's bits).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "oslib/oslib.h"
#include "platform/platform.h"
#include "screen/scr_internal.h"

namespace {

// Indexes shared by the variable names and the open files; the two arrays must keep this order.
enum { OUT_FILE, DUMP_FILE, BITS_FILE, FILE_COUNT };

const char* const variables[FILE_COUNT] = {"DBSCREENOUT", "DBSCREENDUMP", "DBSCREENDUMPMB"};

// An empty variable counts as unset.
const char* setting(const char* name) {
  const char* value = qvn_getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Opens a dump file for appending, readable by its owner only.
FILE* open_dump_file(const char* path) {
  int fd = pw_open_private_output(path, true);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "a");
  // Without a stream nothing else owns the descriptor, so it is closed here.
  if (f == nullptr) close(fd);
  return f;
}

void close_all(FILE* files[FILE_COUNT]) {
  for (int i = 0; i < FILE_COUNT; ++i)
    if (files[i] != nullptr) std::fclose(files[i]);
}

// Writes one row to whichever files are open. A wide character goes once into the text and
// attribute files but takes two lines in the bit listing, one per cell.
void dump_row(FILE* files[FILE_COUNT], int32_t r) {
  for (int32_t c = 0; c < curscr->cols;) {
    scr_cell cell = curscr->lines[r][c];
    bool wide = scr_cell_width(cell) >= 2;
    if (files[BITS_FILE] != nullptr) {
      std::fprintf(files[BITS_FILE], "%s\n", scr_dump_cell_text(curscr, r, c));
      if (wide && c + 1 < curscr->cols)
        std::fprintf(files[BITS_FILE], "%s\n", scr_dump_cell_text(curscr, r, c + 1));
    }
    unsigned char b[4];
    int32_t count = scr_character_bytes(curscr, r, c, b);
    if (files[DUMP_FILE] != nullptr) {
      // Bits 16 to 22 of the cell are the attributes: 0x24080053, an "S" in standout, gives byte
      // 0x08, and a plain blank gives 0.
      std::fputc(static_cast<int>((cell >> 16) & 0x7f), files[DUMP_FILE]);
      std::fwrite(b, 1, static_cast<std::size_t>(count), files[DUMP_FILE]);
    }
    if (files[OUT_FILE] != nullptr)
      std::fwrite(b, 1, static_cast<std::size_t>(count), files[OUT_FILE]);
    c += wide ? 2 : 1;
  }
  // The bit listing is left out because its entries already end in a newline.
  for (int i : {OUT_FILE, DUMP_FILE})
    if (files[i] != nullptr) std::fputc('\n', files[i]);
}

}  // namespace

void scr_dump() {
  if (curscr == nullptr) return;
  const char* names[FILE_COUNT];
  for (int i = 0; i < FILE_COUNT; ++i) names[i] = setting(variables[i]);
  // The bit listing is written only along with one of the other two; set alone it does nothing.
  if (names[OUT_FILE] == nullptr && names[DUMP_FILE] == nullptr) return;
  FILE* files[FILE_COUNT] = {nullptr, nullptr, nullptr};
  // Every file is opened before the first row is written, so one failure cancels the whole dump.
  // Files opened before it may already have been created.
  for (int i = 0; i < FILE_COUNT; ++i) {
    if (names[i] == nullptr) continue;
    files[i] = open_dump_file(names[i]);
    if (files[i] == nullptr) {
      close_all(files);
      return;
    }
  }
  for (int32_t r = 0; r < curscr->rows; ++r) dump_row(files, r);
  close_all(files);
}

const char* scr_dump_cell_text(const scr_window* w, int32_t row, int32_t col) {
  // Overwritten by the next call, so the text must be used before another cell is formatted.
  static char text[64];
  std::snprintf(text, sizeof text, "(%03d, %03d) = [%s]", row, col,
                scr_cell_bits(w->lines[row][col]));
  return text;
}

const char* scr_cell_bits(scr_cell cell) {
  // Exactly full: 32 digits, 7 blanks between the groups and the NUL make 40.
  static char bits[40];
  int n = 0;
  for (int i = 31; i >= 0; --i) {
    bits[n++] = (cell >> i) & 1 ? '1' : '0';
    if (i % 4 == 0 && i != 0) bits[n++] = ' ';
  }
  bits[n] = '\0';
  return bits;
}
