// Directory enumeration, the one reader of directories, and the search by
// file-name mask over it; entries sorted by name.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

// A search works on a list of names taken once by pw_find_first, so files created later do not
// appear in it. The caller owns the state and gives it back through pw_find_close.
struct pw_find_state {
  std::string dir;  // prefix for stat, with its trailing '/' ("" for ".")
  std::vector<std::string> names;
  std::size_t next = 0;
};

namespace {

bool fill_entry(pw_find_state* search, pw_find_data* out) {
  if (search->next >= search->names.size()) {
    pw_set_last_error(PW_ERROR_NO_MORE_FILES);
    return false;
  }
  const std::string& name = search->names[search->next++];
  std::string full = search->dir + name;
  struct stat st;
  out->attributes = PW_FILE_ATTRIBUTE_NORMAL;
  // stat follows links, so a link to a directory counts as a directory. An entry that cannot be
  // examined, for instance one removed since the listing, is still reported, as a normal file.
  if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    out->attributes = PW_FILE_ATTRIBUTE_DIRECTORY;
  }
  // A name too long for the field is cut to leave room for the ending NUL.
  std::size_t n = std::min(name.size(), sizeof out->name - 1);
  std::memcpy(out->name, name.data(), n);
  out->name[n] = '\0';
  return true;
}

// The parameter is unsigned char because tolower is undefined for negative values other than EOF.
int fold(unsigned char c) { return std::tolower(c); }

}  // namespace

// The whole name must match, without regard to case. Matching goes byte by byte, so a '?' covers
// one byte of a multi-byte character.
bool pw_mask_match(const char* mask, const char* name) {
  // Iterative wildcard match with one backtrack point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*mask == '*') {
      star = mask++;
      resume = name;
    } else if (*mask != '\0' && (*mask == '?' || fold(static_cast<unsigned char>(*mask)) ==
                                                     fold(static_cast<unsigned char>(*name)))) {
      ++mask;
      ++name;
    } else if (star != nullptr) {
      // The last '*' takes one more character and the rest of the mask is tried again. With "*ab"
      // and "aab", b fails against the second a, the star takes the first a, and "ab" then
      // matches.
      mask = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*mask == '*') ++mask;
  return *mask == '\0';
}

bool pw_list_directory(const char* dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(dir);
  if (d == nullptr) {
    pw_set_last_error(errno == ENOENT ? PW_ERROR_PATH_NOT_FOUND : pw_w32_from_errno(errno));
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* e = readdir(d);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  // Kept before closedir, which may change errno.
  int error = errno;
  closedir(d);
  if (error != 0) {
    names->clear();
    pw_set_last_error(pw_w32_from_errno(error));
    return false;
  }
  // Plain byte order, so "B" comes before "a" although masks ignore case.
  std::sort(names->begin(), names->end());
  return true;
}

pw_find_state* pw_find_first(const char* pattern, pw_find_data* out) {
  if (pattern == nullptr || *pattern == '\0' || out == nullptr) {
    pw_set_last_error(PW_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const char* slash = std::strrchr(pattern, '/');
  std::string dir = slash != nullptr ? std::string(pattern, slash + 1 - pattern) : std::string();
  const char* mask = slash != nullptr ? slash + 1 : pattern;
  std::vector<std::string> names;
  if (!pw_list_directory(dir.empty() ? "." : dir.c_str(), &names)) return nullptr;
  auto* search = new pw_find_state;
  search->dir = dir;
  for (std::string& name : names)
    if (pw_mask_match(mask, name.c_str())) search->names.push_back(std::move(name));
  if (search->names.empty()) {
    delete search;
    pw_set_last_error(PW_ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Cannot fail here, since the list holds at least one name.
  fill_entry(search, out);
  pw_set_last_error(PW_ERROR_SUCCESS);
  return search;
}

bool pw_find_next(pw_find_state* search, pw_find_data* out) {
  if (search == nullptr || out == nullptr) {
    pw_set_last_error(PW_ERROR_INVALID_HANDLE);
    return false;
  }
  // At the end of the list this gives false with PW_ERROR_NO_MORE_FILES; the search still has to
  // be closed.
  return fill_entry(search, out);
}

void pw_find_close(pw_find_state* search) { delete search; }
