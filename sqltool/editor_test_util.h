// Test support of the tool's screen work: stdscr and curscr on the in-memory
// console, and a client locale swapped in for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "locale/zm.h"
#include "platform/pw_testing.h"
#include "screen/screen.h"
#include "values/values.h"

// The client locale while a test runs: "xx_XX.sjis" (characters led by 0x81
// two columns wide) or "en_US.utf8".
struct swapped_locale {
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
  ~swapped_locale() {
    if (loc == nullptr) return;
    client_locale = saved;
    _zm_lc_unload(loc);
  }
};

// The screen started on the fake console; every test feeds all the keys it
// reads.
struct console_screen : ::testing::Test {
  FakeConsole con;
  swapped_locale locale;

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
  }
  void feed(const std::vector<pw_key_event>& keys) {
    for (const pw_key_event& k : keys) con.state().keys.push_back(k);
  }
  // A row's first bytes without its trailing blanks.
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < COLS; ++c) s += static_cast<char>(stdscr->lines[row][c] & SCR_BYTE1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The bells rung in a console log.
  static int bells(const std::string& log) {
    int n = 0;
    for (std::size_t at = log.find("BEL"); at != std::string::npos; at = log.find("BEL", at + 1))
      ++n;
    return n;
  }
};
