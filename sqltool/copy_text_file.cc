// Copies of the query buffer's text files.
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqltool/sqltool.h"

// Returns 0, or -1 once an error has been shown. The directory is a plain prefix: nothing is put
// between it and the name, and null counts as empty. A null source_name leaves an empty target.
int copy_text_file(const char* source_dir, const char* source_name, const char* target_dir,
                   const char* target_name, int skip_comments) {
  std::string target = std::string(target_dir ? target_dir : "") + target_name;
  FILE* out = std::fopen(target.c_str(), "w");
  if (!out) {
    show_error(MSG_TARGET_FILE_OPEN);
    return -1;
  }
  if (!source_name) return std::fclose(out) == 0 ? 0 : (show_error(MSG_TARGET_FILE_OPEN), -1);
  std::string source = std::string(source_dir ? source_dir : "") + source_name;
  FILE* in = std::fopen(source.c_str(), "r");
  if (!in) {
    std::fclose(out);
    os_unlink_in(target_dir ? target_dir : "", target_name);
    show_error(MSG_SOURCE_FILE_OPEN);
    return -1;
  }
  char block[1024];
  // Both flags outlive a block, because a line may straddle two reads: a '#' line begun in one
  // block is still skipped in the next.
  bool at_line_start = true, skipping = false;
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
    if (!skip_comments) {
      std::fwrite(block, 1, n, out);
      continue;
    }
    // Lines beginning with '#' are left out.
    for (std::size_t i = 0; i < n; ++i) {
      // Decided only on a line's first byte, so "a#b" is kept. The newline of a skipped line is
      // dropped with it.
      if (at_line_start) skipping = block[i] == '#';
      if (!skipping) std::fputc(block[i], out);
      at_line_start = block[i] == '\n';
    }
  }
  // Taken before the close, after which the stream can no longer be asked.
  bool read_failed = std::ferror(in);
  std::fclose(in);
  // Buffered output may be written only at the close, so a failed write can first show here.
  if (std::fclose(out) != 0 || read_failed) {
    show_error(MSG_TARGET_FILE_OPEN);
    return -1;
  }
  return 0;
}
