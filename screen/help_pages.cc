// Help screens: one page of help text at a time, read character by character
// through the message file's code-set conversion, with a pushback ring for
// the character that starts the next line.
#include <cstring>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "screen/scr_internal.h"
#include "values/values.h"

namespace {

// RING_EMPTY is one past the last slot index, so it can't be mistaken for a real slot.
enum : int32_t { RING_SLOTS = 5, RING_EMPTY = 5, HELP_MESSAGE_SIZE = 80 };

// The ring is first in, first out: read is the next slot to take and write is the slot filled
// last. Both are RING_EMPTY when nothing is waiting.
struct pushback_ring {
  help_char slots[RING_SLOTS];
  int32_t read = RING_EMPTY;
  int32_t write = RING_EMPTY;
};
pushback_ring ring;

bool take_pushed(help_char* c) {
  if (ring.read == RING_EMPTY) return false;
  *c = ring.slots[ring.read];
  // The slot just taken was also the last one filled, so the ring is empty again.
  if (ring.read == ring.write)
    ring.read = ring.write = RING_EMPTY;
  else
    ring.read = ring.read == RING_SLOTS - 1 ? 0 : ring.read + 1;
  return true;
}

// Bytes of the character at s in loc: 0 for NUL, -1 for no whole character.
int32_t char_length_in(zm_locale* loc, const unsigned char* s, int32_t n) {
  if (loc == nullptr || loc->single_byte != 0) return s[0] != 0 ? 1 : 0;
  return _zm_full_mblen(loc, s, n);
}

int read_file_byte(void* file) { return cs_file_getc(static_cast<FILE*>(file)); }

void add_char(const help_char& c) {
  char text[5] = {};
  std::memcpy(text, c.bytes, static_cast<std::size_t>(c.length));
  win_addch(stdscr, text);
}

void show_end_message() {
  char text[HELP_MESSAGE_SIZE];
  msg_lookup(MSG_HELP_END, text, sizeof text, nullptr);
  scr_show_message(LINES - 1, 0, text, 1);
}

}  // namespace

void help_unread_reset() { ring.read = ring.write = RING_EMPTY; }

int help_unread(const unsigned char* bytes, int32_t length) {
  // An empty ring has write at 5, so its first character goes to slot 0; after slot 4 the index
  // wraps to 0.
  int32_t next = ring.write >= RING_SLOTS - 1 ? 0 : ring.write + 1;
  // Full: with read at 0 and write at 4, next is 0 again. The sixth character is refused with 1
  // and the ring stays as it was.
  if (ring.read != RING_EMPTY && next == ring.read) return 1;
  help_char& slot = ring.slots[next];
  slot.length = length;
  std::memcpy(slot.bytes, bytes, static_cast<std::size_t>(length));
  ring.write = next;
  if (ring.read == RING_EMPTY) ring.read = next;
  return 0;
}

// Takes a pushed-back character first, else adds bytes until they make a character or the end.
// Returns 1 for a bad character, with the bytes read so far in destination.
int help_read_char(zm_locale* loc, help_char* destination, help_reader reader, void* argument) {
  if (take_pushed(destination)) return 0;
  std::memset(destination, 0, sizeof *destination);
  for (int32_t n = 0; n < 4; ++n) {
    int byte = reader(argument);
    if (byte < 0) byte = 0;  // a file that ends early ends the text
    if (byte == 0 && n > 0) {
      // The end inside a character: the character is bad, the end stays.
      const unsigned char nul = 0;
      help_unread(&nul, 1);
      return 1;
    }
    destination->bytes[n] = static_cast<unsigned char>(byte);
    destination->length = n + 1;
    // A negative length asks for another byte: E4 and E4 B8 go round again, E4 B8 AD returns. A
    // NUL has length 0 and returns at once.
    if (char_length_in(loc, destination->bytes, n + 1) >= 0) return 0;
  }
  return 1;
}

int help_next_page() { return help_show_page(1, 4, LINES - 4); }

int help_show_page(int show_end, int32_t first_row, int32_t count) {
  // The last page reached the end, so this one starts the text over.
  if (help_text.at_end) {
    help_text.at_end = false;
    if (int rc = help_open(help_text.number); rc != 0) return rc;
  }
  FILE* file = nullptr;
  // The file is reopened for each page, but the ring is not reset: a character pushed back by a
  // wrap on the last row is already behind the saved position and must open this page.
  if (int rc = help_text_resume(&file); rc != 0) return rc;
  win_move(stdscr, first_row, 0);
  win_clrtobot(stdscr);
  win_move(stdscr, first_row, 0);
  zm_locale* loc = client_locale;
  const help_char newline = {1, {'\n', 0, 0, 0}};
  for (int32_t line = 0; line < count; ++line) {
    int32_t col = 0;
    for (;;) {
      help_char c{};
      int bad = help_read_char(loc, &c, read_file_byte, file);
      // A bad character gets length -1 and width 0, so it is neither drawn nor counted.
      int32_t length = bad ? -1 : char_length_in(loc, c.bytes, c.length);
      int32_t width = length > 0 ? scr_char_width(c.bytes, length) : 0;
      if (width < 0) width = 0;
      bool line_ends = false;
      if (length > 1) {
        if (col + width > COLS - 1) {
          help_unread(c.bytes, c.length);
          add_char(newline);
          line_ends = true;
        } else {
          add_char(c);
        }
      } else {
        // The last column stays blank. With 80 columns, the 80th digit of a long line is pushed
        // back and a newline takes its place; a real newline there is used as it is, so no empty
        // row follows.
        if (col == COLS - 1 && !(length == 1 && c.bytes[0] == '\n')) {
          help_unread(c.bytes, c.length);
          c = newline;
          length = 1;
        }
        if (length == 0) {
          help_text.at_end = true;
          help_text.position = std::ftell(file);
          if (show_end) show_end_message();
          return 0;
        }
        // The position is saved behind the form feed, so the next page starts with the text after
        // it.
        if (length == 1 && c.bytes[0] == '\f') {
          help_text.position = std::ftell(file);
          return 0;
        }
        if (length == 1) add_char(c);
        line_ends = length == 1 && c.bytes[0] == '\n';
      }
      if (line_ends) {
        win_addstr(stdscr, "\r");
        break;
      }
      col += width;
    }
  }
  help_text.position = std::ftell(file);
  return 0;
}
