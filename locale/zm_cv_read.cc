// Reading conversion object files (.cvo). Nothing of the file is trusted:
// lengths, shift sequences and element byte counts are checked.
#include <cstring>

#include "locale/zm_cv_internal.h"

namespace {
// Element byte counts above the table's room, met by the element reader.
int32_t oversized_elements = 0;

// An element: the flag byte, then (flag & 7) target bytes, as hex digits.
void read_cv_element(FILE* f, void* dst, int32_t size) {
  auto* e = static_cast<unsigned char*>(dst);
  memset(e, 0, static_cast<size_t>(size));
  int flag = zm_read_hexbyte(f);
  e[0] = static_cast<unsigned char>(flag);
  int32_t n = flag & ZM_CV_COUNT_MASK;
  if (n > size - 1) ++oversized_elements;
  // All n bytes are read even when the element has no room for them, so the file position stays in
  // step. The surplus is dropped and counted, and read_table rejects the file afterwards.
  for (int32_t i = 0; i < n; ++i) {
    int b = zm_read_hexbyte(f);
    if (i + 1 < size) e[i + 1] = static_cast<unsigned char>(b);
  }
}

bool line_is(char* line, const char* expected) {
  size_t n = strlen(line);
  // Cuts the last character, normally the newline, in the caller's buffer before comparing.
  if (n > 0) line[n - 1] = '\0';
  return strcmp(line, expected) == 0;
}

bool read_header(FILE* f) {
  char line[128];
  if (!zm_read_line(f, line, sizeof line) ||
      !line_is(line, "FILE_TYPE=codeset_conversion_object")) {
    zm_log_msg("Invalid CVO file. Wrong FILE_TYPE.");
    return false;
  }
  if (!zm_read_line(f, line, sizeof line) || !line_is(line, "COMPILER_VERSION=9")) {
    zm_log_msg("Invalid CVO file. Wrong Version.");
    return false;
  }
  const char* eq = zm_read_line(f, line, sizeof line) ? strchr(line, '=') : nullptr;
  if (eq == nullptr) return false;
  // The number is the count of all header lines, the three read so far included: 5 skips two more.
  // The text before the equals sign is not checked.
  long n = strtol(eq + 1, nullptr, 10);
  if (n < 3) return false;
  for (long i = 3; i < n; ++i) {
    // A line longer than the buffer arrives in pieces; it counts as one line once a piece holds
    // the newline.
    do {
      if (!zm_read_line(f, line, sizeof line)) return false;
    } while (strchr(line, '\n') == nullptr);
  }
  return true;
}

// Each of the four sequences is one digit for the length and then that many hex bytes: 10e10f00
// gives 0e, 0f and two empty ones. A length above 4 is refused before anything is stored.
bool read_shift_sequences(FILE* f, zm_cv* cv) {
  zm_skip_white(f);
  for (int i = 0; i < 4; ++i) {
    int32_t len = static_cast<int32_t>(zm_read_hexdigits(f, 1));
    if (len > 4) return false;
    cv->shift_len[i] = len;
    for (int32_t k = 0; k < len; ++k)
      cv->shift_bytes[i][k] = static_cast<unsigned char>(zm_read_hexbyte(f));
  }
  return true;
}

bool in_range(long v, long lo, long hi) { return v >= lo && v <= hi; }

// Reads one table; false with cv->error set.
bool read_table(FILE* f, zm_cv* cv, zm_table** out) {
  if (cv->target_max_len < 1 || cv->target_max_len > 4) {
    zm_log_msg("cv->target_max_len should be in range 1..4");
    cv->error = ZM_E_NOFILE;
    return false;
  }
  // One byte more than the longest target, for the flag in front.
  zm_table* t = zm_table_create(cv->target_max_len + 1, 0, nullptr);
  if (t == nullptr) {
    cv->error = ZM_E_NOMEM;
    return false;
  }
  *out = t;
  // The record already owns the table here, so _zm_cv_unload can free it when reading fails. The
  // counter is shared between reads and must start at 0 for each table.
  oversized_elements = 0;
  zm_skip_white(f);
  if (zm_table_read(f, t, 4, &read_cv_element) != 0) {
    cv->error = zm_table_error(t);
    return false;
  }
  if (oversized_elements > 0) {
    cv->error = ZM_E_NOFILE;
    return false;
  }
  return true;
}
}  // namespace

int32_t zm_cv_read(FILE* f, zm_cv* cv) {
  if (!read_header(f)) {
    cv->error = ZM_E_NOFILE;
    return -1;
  }
  zm_skip_white(f);
  cv->source_stateful = static_cast<int32_t>(zm_read_int(f));
  cv->target_stateful = static_cast<int32_t>(zm_read_int(f));
  if (!read_shift_sequences(f, cv)) {
    cv->error = ZM_E_NOFILE;
    return -1;
  }
  long v[7];
  for (long& x : v) x = zm_read_int(f);
  cv->target_min_len = static_cast<int32_t>(v[0]);
  cv->target_max_len = static_cast<int32_t>(v[1]);
  cv->unused_x = static_cast<int32_t>(v[2]);
  cv->unused_y = static_cast<int32_t>(v[3]);
  cv->source_min_len = static_cast<int32_t>(v[4]);
  cv->source_max_len = static_cast<int32_t>(v[5]);
  cv->no_direct_map = static_cast<int32_t>(v[6]);
  cv->expansion = static_cast<float>(zm_read_real(f));
  // The ranges are tested on the long values, because narrowing to int32_t could turn a huge
  // number into a valid one. Reaching the end of the file this early means the tables are absent.
  if (__zm_ext_feof(f) || !in_range(v[0], 1, 4) || !in_range(v[4], 1, 4) || !in_range(v[5], 1, 4)) {
    cv->error = ZM_E_NOFILE;  // target_max_len has its own check with the tables
    return -1;
  }
  if (!read_table(f, cv, &cv->forward_table)) return -1;
  // The second table is in the file only when the source is stateful.
  if (cv->source_stateful != 0 && !read_table(f, cv, &cv->shifted_table)) return -1;
  return 0;
}
