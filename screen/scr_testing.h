// Test support of the screen library: the screen started on the in-memory
// console, and a client locale swapped in for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "locale/zm.h"
#include "platform/pw_testing.h"
#include "screen/help_tree_testing.h"
#include "screen/scr_internal.h"
#include "values/values.h"

// The client locale while a test runs: "xx_XX.sjis" (characters led by 0x81
// two columns wide, by 0x82 one) or "en_US.utf8".
struct client_locale_swap {
  zm_locale* loc = nullptr;
  zm_locale* saved = nullptr;

  void use(const char* spec) {
    ASSERT_EQ(locale_ensure_init(), 0);
    std::string dir = std::string(spec) == "xx_XX.sjis"
                          ? std::string(SCREEN_TEST_LOCALE_DIR)
                          : std::string(std::getenv("QUORVANEDIR")) + "/zms/lc11";
    ASSERT_EQ(_zm_lc_load(&loc, spec, nullptr, dir.c_str()), 0) << spec;
    saved = client_locale;
    client_locale = loc;
  }
  ~client_locale_swap() {
    if (loc == nullptr) return;
    client_locale = saved;
    _zm_lc_unload(loc);
  }
};

// stdscr and curscr on the fake console, its log emptied.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(locale_ensure_init(), 0);
    ASSERT_NE(scr_init(), nullptr);
    con.take_log();
  }
  void TearDown() override {
    win_free(stdscr);
    win_free(curscr);
    stdscr = curscr = nullptr;
    scr_mbbuf_reset();
    scr_pending_count = 0;
    scr_key_table_on = true;
  }
  // Draws text at (row, col) of stdscr; the result of win_addstr.
  int draw(int row, int col, const char* text) {
    win_move(stdscr, row, col);
    return win_addstr(stdscr, text);
  }
  // Refreshes stdscr and answers the console log of that refresh.
  std::string refresh() {
    con.take_log();
    win_refresh(stdscr);
    return con.take_log();
  }
  scr_cell cell(int row, int col) const { return stdscr->lines[row][col]; }
  // A row's text without its trailing blanks.
  std::string row_text(int row) const {
    std::string s = text(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Per cell of a row: 'S' in standout, '.' else; without the plain tail.
  std::string standout_mask(int row) const {
    std::string mask;
    for (int c = 0; c < COLS; ++c) mask += (cell(row, c) & SCR_STANDOUT) ? 'S' : '.';
    while (!mask.empty() && mask.back() == '.') mask.pop_back();
    return mask;
  }
  // The bells rung in a console log.
  static int bells(const std::string& log) {
    int n = 0;
    for (std::size_t at = log.find("BEL"); at != std::string::npos; at = log.find("BEL", at + 1))
      ++n;
    return n;
  }
  // The first bytes of a row's cells.
  std::string text(int row, int cols = COLS) const {
    std::string s;
    for (int c = 0; c < cols; ++c) s += static_cast<char>(stdscr->lines[row][c] & SCR_BYTE1);
    return s;
  }

  FakeConsole con;
  client_locale_swap locale;
};

// Help texts for one test (numbers 48000 to 48999) in an installation tree
// of their own; run() points QUORVANEDIR at it on a fresh thread (message
// state is per thread) and puts it back afterwards.
struct message_tree {
  help_tree tree;
  explicit message_tree(const std::string& help_source)
      : tree(std::getenv("QUORVANEDIR"), MSGC_PATH, help_source) {}
  void run(const std::function<void()>& body) const {
    ASSERT_TRUE(tree.made);
    EnvGuard dir("QUORVANEDIR", tree.dir.c_str());
    pwtest::on_fresh_thread(body);
  }
};
