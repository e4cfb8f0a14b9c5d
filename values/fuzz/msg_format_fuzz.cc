// The checked message formatter on a text used as a format. The first byte
// chooses the output size, the second the kinds of four arguments; the rest
// is the text. A text whose directives take the arguments given must format
// into a terminated result.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "values/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2048) return 0;
  size_t out_size = data[0];
  static const std::string long_text(300, 'w');
  msg_arg args[4];
  for (int i = 0; i < 4; ++i) {
    switch ((data[1] >> (2 * i)) & 3) {
      case 0: args[i] = msg_arg_int(i % 2 ? INT32_MIN : 42); break;
      case 1: args[i] = msg_arg_long(i % 2 ? INT64_MIN : INT64_MAX); break;
      case 2: args[i] = msg_arg_real(i % 2 ? -1e308 : 3.25); break;
      default: args[i] = msg_arg_text(i % 2 ? long_text.c_str() : "name"); break;
    }
  }
  fuzz_text text = fuzz_first_text(data + 2, size - 2);
  std::vector<char> out(out_size + 1, '\x7f');
  int n = msg_format(out.data(), out_size, text.c_str(), args, 4);
  if (n >= 0 && out_size > 0 && std::memchr(out.data(), '\0', out_size) == nullptr) std::abort();
  msg_format_or_show(out.data(), out_size, 1234, text.c_str(), args, 4);
  char kinds[64];
  if (msg_format_kinds(text.c_str(), kinds, sizeof kinds)) {
    std::vector<msg_arg> matching;
    for (const char* k = kinds; *k && matching.size() < 8; ++k)
      matching.push_back(*k == 'd'   ? msg_arg_int(-7)
                         : *k == 'l' ? msg_arg_long(INT64_MIN)
                         : *k == 'f' ? msg_arg_real(1e-300)
                                     : msg_arg_text(long_text.c_str()));
    std::vector<char> big(4096);
    msg_format(big.data(), big.size(), text.c_str(), matching.data(),
               static_cast<int>(matching.size()));
  }
  return 0;
}
