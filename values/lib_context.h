// The value library's per-thread context and the message lookup's state in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "values/values.h"

// The thread's open message file and the index chunk its last search read.
struct msg_file_cache {
  FILE* file;
  char name[128];  // empty when no file is held
  int16_t count;
  bool long_entries;
  int entry_size;  // 8 or 10
  int per_chunk;   // the entry count, at most 8
  unsigned char chunk[80];
  int chunk_entries;  // real entries held in chunk
};

struct msg_state {
  bool dir_read;
  std::string install_dir;
  bool lang_read;
  bool lang_set;
  std::string lang;
  msg_file_cache cache;
  char path[128];
  int32_t text_number;
  char text[160];
};

struct lib_thread_context {
  // Today and DBTODAY state, date conversion bytes and the number text buffer
  // belong to the value conversions.
  string_pool* current_pool;
  int32_t status;
  uint32_t flags;
  int32_t start_status;
  int32_t locale_status;
  msg_state msg;
  char* pooled_text;
  int32_t pooled_text_size;
  // Converted bytes of the last character cs_file_getc read, not yet handed out.
  unsigned char cs_read[5];
  int32_t cs_read_pos;
  int32_t cs_read_count;
};
