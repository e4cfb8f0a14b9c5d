// The message compiler's source reader on a file of any bytes, then its
// checks (against the file of the first entry's number), the compiler and
// the dump, which must read back every file the compiler writes.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz_input.h"
#include "tools/msgc.h"
#include "values/values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const fuzz_file source("msgc_source_fuzz");
  source.write(data, size);
  const std::string& source_file = source.path;
  std::vector<msgc_entry> entries;
  std::string error;
  if (!msgc_read_source(source_file, &entries, &error)) {
    if (error.rfind(source_file + ":", 0) != 0) std::abort();
    return 0;
  }
  std::string header;
  msgc_names_header({msgc_source_file{source_file, entries}}, &header, &error);
  if (entries.empty()) return 0;
  const char* file = nullptr;
  int32_t first = entries[0].number;
  if (first == INT32_MIN) return 0;
  msg_file_for_number(first < 0 ? -first : first, &file);
  if (file == nullptr || !msgc_check(source_file, file, entries, &error)) return 0;
  std::string dump;
  if (!msgc_dump(msgc_compile(entries), &dump, &error)) std::abort();
  return 0;
}
