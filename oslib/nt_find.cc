// Directory search in the Windows style, over the platform layer's search.
#include <cstring>

#include "oslib/oslib.h"

namespace {

void copy_entry(const pw_find_data& from, nt_find_data* to) {
  to->attributes = from.attributes;
  std::memcpy(to->name, from.name, sizeof to->name);
}

}  // namespace

intptr_t nt_findfirst(const char* pattern, nt_find_data* entry) {
  pw_find_data data;
  pw_find_state* search = pw_find_first(pattern, &data);
  if (search == nullptr) return -1;
  copy_entry(data, entry);
  return reinterpret_cast<intptr_t>(search);
}

int nt_findnext(intptr_t handle, nt_find_data* entry) {
  if (handle == -1 || handle == 0) {
    pw_set_last_error(PW_ERROR_INVALID_HANDLE);
    return 0;
  }
  pw_find_data data;
  if (!pw_find_next(reinterpret_cast<pw_find_state*>(handle), &data)) return 0;
  copy_entry(data, entry);
  return 1;
}

int nt_findclose(intptr_t handle) {
  if (handle == -1 || handle == 0) {
    pw_set_last_error(PW_ERROR_INVALID_HANDLE);
    return 0;
  }
  pw_find_close(reinterpret_cast<pw_find_state*>(handle));
  return 1;
}

uint32_t os_windows_dir(char* buffer, uint32_t size) {
  static const char kDir[] = "/etc";
  if (buffer == nullptr || size < sizeof kDir) return 0;
  std::memcpy(buffer, kDir, sizeof kDir);
  return sizeof kDir - 1;
}
