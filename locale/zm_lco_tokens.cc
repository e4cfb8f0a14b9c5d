// Tokens of the locale object files: counted strings, grouping lists, lines.
#include <cstring>
#include <string>

#include "locale/zm_internal.h"
#include "platform/platform.h"

bool zm_read_line(FILE* f, char* buf, int size) { return __zm_ext_fgets(buf, size, f) != nullptr; }

bool zm_stream_can_hold(FILE* f, long n) {
  long at = __zm_ext_ftell(f);
  if (at < 0 || __zm_ext_fseek(f, 0, SEEK_END) != 0) return true;  // size unknown
  long end = __zm_ext_ftell(f);
  // A stream that cannot be put back where it was holds nothing more.
  if (__zm_ext_fseek(f, at, SEEK_SET) != 0) return false;
  return end < 0 || end - at >= n;
}

bool zm_token_follows(FILE* f) {
  zm_skip_white(f);
  const zm_char_hooks h = zm_char_hooks_now();
  int c = zm_hook_getc(h, f);
  if (c == EOF) return false;
  zm_hook_ungetc(h, c, f);
  return true;
}

unsigned char* zm_read_hexstring(FILE* f, int32_t* reason) {
  // At the end of the file there is no string, not even an empty one.
  if (!zm_token_follows(f)) {
    *reason = ZM_E_NOFILE;
    return nullptr;
  }
  long length = zm_read_int(f);
  std::string bytes;
  if (length < 0) {
    *reason = ZM_E_NOFILE;
    return nullptr;
  }
  if (length > 0) {
    if (__zm_ext_getc(f) != ' ') {
      *reason = ZM_E_NOFILE;
      return nullptr;
    }
    // The count is not trusted: the bytes are gathered before the copy is sized.
    for (long i = 0; i < length; ++i) {
      int high = pw_hex_digit(__zm_ext_getc(f));
      int low = high < 0 ? -1 : pw_hex_digit(__zm_ext_getc(f));
      if (low < 0) {
        *reason = ZM_E_NOFILE;
        return nullptr;
      }
      bytes.push_back(static_cast<char>((high << 4) | low));
    }
  }
  auto* s = static_cast<unsigned char*>(zm_malloc(bytes.size() + 4));
  if (s == nullptr) {
    *reason = 3;
    return nullptr;
  }
  memcpy(s, bytes.data(), bytes.size());
  memset(s + bytes.size(), 0, 4);
  zm_skip_white(f);
  return s;
}

bool zm_read_string(FILE* f, unsigned char** s, int32_t* reason) {
  *s = zm_read_hexstring(f, reason);
  return *s != nullptr;
}

bool zm_stream_ended(FILE* f) { return __zm_ext_feof(f) != 0 || __zm_ext_ferror(f) != 0; }

bool zm_read_grouping(FILE* f, int32_t grouping[ZM_GROUPING_SIZE], int32_t* reason) {
  long count = zm_read_int(f);
  if (count < 0 || count > ZM_GROUPING_SIZE - 1) {
    *reason = 4;
    return false;
  }
  memset(grouping, 0, sizeof(int32_t) * ZM_GROUPING_SIZE);
  grouping[0] = static_cast<int32_t>(count);
  for (long i = 1; i <= count; ++i) {
    grouping[i] = static_cast<int32_t>(zm_read_int(f));
    zm_skip_white(f);
  }
  zm_skip_white(f);
  return true;
}
