// Test support: an in-memory console in place of the terminal.
//
//   FakeConsole con;                      // pw_console points at it
//   con.keys({fake_vk(PW_VK_UP), fake_char('a')});
//   ... draw, refresh, read keys ...
//   EXPECT_EQ(con.log(), "@0,0 SO 'SELECT' SE @5,0 flush");
//
// The log names each operation: open, raw, cooked, title(T), SO, SE, CL,
// @row,column for a cursor placement, a quoted run of the bytes written
// (other than printable ASCII as \xNN), BEL, flush and key (a key event read).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/pw_console.h"

struct fake_console_state {
  // open fails when this is not empty ("-" for "not a terminal").
  std::string open_failure;
  bool raw = false;
  std::string title;
  uint16_t attribute = PW_ATTR_NORMAL;
  int x = 0;
  int y = 0;
  bool scrolled = false;  // a byte was written past the bottom-right cell
  unsigned char text[PW_CONSOLE_ROWS][PW_CONSOLE_COLUMNS];
  uint16_t attributes[PW_CONSOLE_ROWS][PW_CONSOLE_COLUMNS];
  std::string log;
  long bytes_written = 0;
  std::deque<pw_key_event> keys;  // read_event answers -1 when it is empty
};

class FakeConsole {
 public:
  FakeConsole();
  ~FakeConsole();
  FakeConsole(const FakeConsole&) = delete;
  FakeConsole& operator=(const FakeConsole&) = delete;

  fake_console_state& state();
  void keys(std::initializer_list<pw_key_event> events);
  // The log so far, and a fresh log from here on.
  std::string log() const;
  std::string take_log();
  // One screen row as bytes, and whether a cell shows in standout.
  std::string row(int y) const;
  bool standout(int y, int x) const;

 private:
  const pw_console_ops* saved_;
};

pw_key_event fake_char(char c);
pw_key_event fake_vk(uint16_t virtual_key);
// A key-up event, which the reader skips.
pw_key_event fake_key_up(char c);
