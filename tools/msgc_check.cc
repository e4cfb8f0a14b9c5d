// Checks of a message source before it is compiled.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "tools/msgc.h"
#include "values/values.h"

namespace {

// The text and entry limits are the largest signed 16-bit value, since the compiled file holds
// both counts in 16 bits and msgc_dump reads them as signed.
enum { max_text = 32767, max_entries = 32767, max_prompt_line = 76 };

bool check_entry(const msgc_entry& e, const std::string& file_name, std::string* why) {
  // INT32_MIN has no positive counterpart, so it is refused before the negation below could
  // overflow.
  if (e.number == INT32_MIN) {
    *why = "number out of range";
    return false;
  }
  const char* file = nullptr;
  msg_file_for_number(e.number < 0 ? -e.number : e.number, &file);
  if (file_name != file) {
    *why = "number " + std::to_string(e.number) + " belongs in " + file;
    return false;
  }
  if (e.text.size() > max_text) {
    *why = "text longer than 32767 bytes";
    return false;
  }
  char kinds[64];
  if (!msg_format_kinds(e.text.c_str(), kinds, sizeof kinds)) {
    *why = "a directive that is refused (%n, %p, '*', '$' or unknown)";
    return false;
  }
  // The strings must match in order as well as in content: "sd" does not match "ds".
  if (e.kinds != kinds) {
    *why = "directives take \"" + std::string(kinds) + "\", args= says \"" + e.kinds + "\"";
    return false;
  }
  size_t newlines = std::count(e.text.begin(), e.text.end(), '\n');
  if (e.kind == msgc_kind::prompt) {
    size_t nl = e.text.find('\n');
    // The newline count is tested first, so nl is a real position in the length tests. The 2 takes
    // off both newlines: "Ready\nGo on\n" has 12 bytes and nl 5, which leaves 5 for the second
    // line.
    if (newlines != 2 || nl > max_prompt_line || e.text.size() - nl - 2 > max_prompt_line) {
      *why = "a prompt is two lines of at most 76 characters";
      return false;
    }
  }
  if (e.kind == msgc_kind::word && (newlines != 1 || !e.kinds.empty())) {
    *why = "a word is one line without directives";
    return false;
  }
  return true;
}

}  // namespace

bool msgc_check(const std::string& source, const std::string& file_name,
                const std::vector<msgc_entry>& entries, std::string* error) {
  if (entries.size() > max_entries) {
    *error = source + ": more than 32767 entries";
    return false;
  }
  std::set<int32_t> seen;
  for (const msgc_entry& e : entries) {
    std::string why;
    if (!seen.insert(e.number).second) why = "number " + std::to_string(e.number) + " twice";
    // The result can be ignored because check_entry fills why whenever it returns false.
    if (why.empty()) check_entry(e, file_name, &why);
    if (!why.empty()) {
      *error = source + ":" + std::to_string(e.line) + ": " + why;
      return false;
    }
  }
  return true;
}
