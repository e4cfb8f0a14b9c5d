// Message files: the input after its first four bytes is a message file
// (os.xmf; none when nothing follows) in a private message tree, looked up by
// the number in those four bytes. A failed lookup must leave a failure text
// in the caller's buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/byteorder.h"
#include "values/fuzz/fuzz_support.h"

namespace {

// A message tree of its own beside the installation's locale files.
const std::string& file_path() {
  static const std::string path = fuzz_message_tree("msg_file_fuzz", "en_us/0333") + "/os.xmf";
  return path;
}

void lookup(int32_t number) {
  char buf[256];
  std::memset(buf, '\x7f', sizeof buf);
  int16_t length = 0;
  if (msg_lookup(number, buf, sizeof buf, &length) != 0 &&
      std::memchr(buf, '\0', sizeof buf) == nullptr)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 0x10000) return 0;
  const std::string& path = file_path();
  fuzz_locale_ready();
  // Four bytes alone: no message file at all.
  if (size == 4) {
    unlink(path.c_str());
  } else {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 4, 1, size - 4, f);
    std::fclose(f);
  }
  // A number of another (missing) file first: the thread lets go of the
  // previous input's file.
  lookup(-1280);
  lookup(static_cast<int32_t>(bo::get_be32(data)));
  msg_text(static_cast<int32_t>(bo::get_be32(data)) ^ 1);
  return 0;
}
