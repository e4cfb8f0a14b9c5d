// Listing files by suffix along a ';'-separated directory list.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oslib/os_upcalls_internal.h"
#include "oslib/oslib.h"

namespace {

// Search patterns: the current directory first, then each listed directory
// once ("." elements skipped, an empty element meaning the root).
bool build_patterns(const char* suffix, const char* dirs, std::vector<std::string>* patterns) {
  // With no directory part this searches the current directory: ".sql" gives "*.sql".
  patterns->push_back(std::string("*") + suffix);
  if (dirs == nullptr) return true;
  const char* cursor = dirs;
  while (char* dir = env_next_token(&cursor)) {
    if (std::strcmp(dir, ".") != 0) patterns->push_back(std::string(dir) + "/*" + suffix);
    std::free(dir);
  }
  // A null token ends the loop at the end of the list and on an error alike; only the status tells
  // them apart.
  return env_status == ENV_LIST_END;
}

// Calls keep(name, base name length) for every kept entry of every pattern.
template <typename Keep>
void walk(const std::vector<std::string>& patterns, const char* suffix, Keep keep) {
  std::size_t slen = std::strlen(suffix);
  for (const std::string& pattern : patterns) {
    nt_find_data entry;
    intptr_t search = nt_findfirst(pattern.c_str(), &entry);
    // A directory that is missing or has no match adds nothing and does not fail the listing.
    if (search == -1) continue;
    do {
      std::size_t len = std::strlen(entry.name);
      // The strict comparison drops a name that is nothing but the suffix: ".sql" has length 4,
      // which is not above 4. "B.SQL" passes with a base length of 1.
      if (len > slen && strcasecmp(entry.name + len - slen, suffix) == 0) keep(entry.name, len - slen);
    } while (nt_findnext(search, &entry) != 0);
    nt_findclose(search);
  }
}

}  // namespace

// Walks the patterns twice, first to measure and then to copy. On success the caller frees *names
// and *block, and the names point into the block, so both must live equally long.
int os_list_files(int* count, const char* suffix, char*** names, char** block, const char* dirs) {
  if (count == nullptr || names == nullptr || block == nullptr || suffix == nullptr) {
    env_status = ENV_NULL_ARGUMENT;
    return -1;
  }
  *count = 0;
  *names = nullptr;
  *block = nullptr;
  if (*suffix == '\0') {
    env_status = ENV_LIST_END;
    return -1;
  }
  std::vector<std::string> patterns;
  if (!build_patterns(suffix, dirs, &patterns)) return -1;

  std::size_t found = 0;
  std::size_t bytes = 0;
  walk(patterns, suffix, [&](const char*, std::size_t base_len) {
    ++found;
    bytes += base_len + 1;
  });
  if (found == 0) {
    env_status = ENV_NONE_FOUND;
    return -1;
  }
  // Room for entries that appear between the two passes.
  std::size_t slots = found + 10;
  // Three names taking 12 bytes give 13 slots and 12 * 4 + 4 * 10 + 10 = 98 bytes. The division
  // relies on the return above when nothing was found.
  std::size_t room = bytes * 4 + (bytes / found) * 10 + 10;
  char** list = static_cast<char**>(std::malloc(slots * sizeof(char*)));
  char* text = static_cast<char*>(std::malloc(room));
  if (list == nullptr || text == nullptr) {
    std::free(list);
    std::free(text);
    env_status = ENV_NO_MEMORY;
    return -1;
  }
  std::size_t n = 0;
  std::size_t used = 0;
  walk(patterns, suffix, [&](const char* name, std::size_t base_len) {
    // Files may have appeared since the first pass; what no longer fits is left out.
    if (n >= slots || used + base_len + 1 > room) return;
    list[n++] = text + used;
    std::memcpy(text + used, name, base_len);
    text[used + base_len] = '\0';
    used += base_len + 1;
  });
  // Breaking collation ties by bytes leaves only identical names equal, and puts them side by side
  // as std::unique needs.
  std::sort(list, list + n, [](const char* a, const char* b) {
    int order = os_upcalls.collate(a, b);
    return order != 0 ? order < 0 : std::strcmp(a, b) < 0;
  });
  // Drops repeated names from the list only; their text stays in the block.
  char** last = std::unique(list, list + n,
                            [](const char* a, const char* b) { return std::strcmp(a, b) == 0; });
  *count = static_cast<int>(last - list);
  *names = list;
  *block = text;
  env_status = ENV_OK;
  return 0;
}
