// The console: the user's terminal behind a table of operations, so that the
// screen library draws and reads keys the same way on the terminal and on the
// in-memory device of the tests. Keys arrive as console key events: a virtual
// key for the keys that have no character of their own, else a character byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pw_key_event {
  int32_t key_down;      // 1 for a key press
  uint16_t virtual_key;  // one of PW_VK_*, 0 for a key told by its character
  char character;        // the key's byte; 0 for a key that gives no character
};

enum : uint16_t {
  PW_VK_NONE = 0,
  PW_VK_BACK = 8,
  PW_VK_RETURN = 13,
  PW_VK_ESCAPE = 27,
  PW_VK_LEFT = 37,
  PW_VK_UP = 38,
  PW_VK_RIGHT = 39,
  PW_VK_DOWN = 40,
  // Not a key: the terminal was resized to a size that holds the screen.
  PW_VK_RESIZED = 0x100,
};

// Console text attributes.
enum : uint16_t { PW_ATTR_NORMAL = 7, PW_ATTR_STANDOUT = 0x80 };

// The least terminal size the screen needs.
enum : int { PW_CONSOLE_ROWS = 25, PW_CONSOLE_COLUMNS = 80 };

struct pw_console_ops {
  // Takes the terminal and saves its modes: 1, or 0 with why filled (empty
  // when standard input or output is not a terminal).
  int (*open)(char* why, std::size_t why_size);
  // Screen mode: keys one by one, not echoed, the signal and flow-control keys
  // as plain bytes, Enter as 13.
  void (*raw)();
  // The terminal's modes as open found them, in the normal attribute.
  void (*cooked)();
  void (*set_title)(const char* title);
  // PW_ATTR_STANDOUT or PW_ATTR_NORMAL for the bytes that follow.
  void (*set_attribute)(uint16_t attribute);
  // The whole screen blank in the normal attribute.
  void (*clear)();
  // Column x, row y, both from 0.
  void (*goto_xy)(int x, int y);
  void (*put_byte)(unsigned char byte);
  void (*bell)();
  // Sends what is buffered (standard output's stream first).
  void (*flush)();
  // Waits for the next key event: 1, or -1 when the terminal is gone. A
  // resize to a size that holds the screen comes as an event of its own.
  int (*read_event)(pw_key_event* event);
  // While on (1), screen mode watches the terminal between key reads: the
  // interrupt key (CTRL-C) raises SIGINT in the thread that turned it on, and
  // other keys typed wait for the next read; off (0) ends the watch.
  void (*watch_interrupt_key)(int on);
};

// The console in use: the terminal unless a test put its device in place.
extern const pw_console_ops* pw_console;
// The terminal of standard input and output, driven through terminfo.
extern const pw_console_ops pw_console_terminal;

// A parameterized terminfo string with up to nine parameters, expanded by the
// terminfo rules into a static buffer; null when cap is null or bad.
const char* pw_term_tparm(const char* cap, const long params[9]);

// ---------------------------------------------------------------------------
// Terminal bytes to key events. A byte source answers the next byte (0-255),
// PW_KEY_TIMEOUT when none came within the wait (-1: without limit), or
// PW_KEY_GONE when the input has ended or failed.
enum : int { PW_KEY_TIMEOUT = -1, PW_KEY_GONE = -2 };
// How long a lone ESC waits for the rest of a key sequence.
enum : int { PW_KEY_ESC_WAIT_MS = 30 };

using pw_byte_source = int (*)(void* context, int timeout_ms);

struct pw_key_string {
  std::string bytes;
  uint16_t virtual_key;  // PW_VK_NONE: a key that gives no key event of use
};

struct pw_key_decoder {
  std::vector<pw_key_string> strings;  // the terminal's own key strings
  std::string pushback;                // bytes to be decoded afresh
};

// Adds one of the terminal's key strings (empty or null strings are skipped).
void pw_key_decoder_add(pw_key_decoder* decoder, const char* bytes, uint16_t virtual_key);
// The next key event: 1, or -1 when the source is gone. Arrow keys come as
// the terminal's own strings and as the ANSI forms (CSI or SS3, parameters
// allowed); other key sequences (function keys, Home, Delete) are read whole
// and give an event without key; 0x7f and 0x08 are the backspace key.
int pw_key_decode(pw_key_decoder* decoder, pw_byte_source source, void* context,
                  pw_key_event* out);
