// The client's part of the per-thread block.
#pragma once

#include <cstdint>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"

struct sqli_thread_block {
  int32_t sqlcode = 0;
  char sqlstate[6] = {'0', '0', '0', '0', '0', 0};
  // SQLSTATE map of this thread.
  bool map_loaded = false;
  bool map_problem_reported = false;
  std::vector<sqli_sqlstate_entry> map;
  // Reserved words counted by this thread; -1 until counted.
  int32_t reserved_words = -1;
  // ANSI warnings forced on by sqli_reset_ansiwarn.
  int32_t ansiwarn_forced = 0;
};

extern thread_local sqli_thread_block sqli_thread;
