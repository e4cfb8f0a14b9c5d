// Directory search in the Windows style, over the platform layer's search.

#include "oslib/oslib.h"

// The handle is the search pointer itself cast to an integer, with -1 in place of null. A handle
// other than -1 has to be given to nt_findclose.
intptr_t nt_findfirst(const char* pattern, nt_find_data* entry) {
  pw_find_state* search = pw_find_first(pattern, entry);
  return search != nullptr ? reinterpret_cast<intptr_t>(search) : -1;
}

// Refuses -1, the result of a failed nt_findfirst, and 0 before the cast, so neither is used as a
// pointer. The result 0 covers both this refusal and a platform search that yields no entry.
int nt_findnext(intptr_t handle, nt_find_data* entry) {
  if (handle == -1 || handle == 0) {
    pw_set_last_error(PW_ERROR_INVALID_HANDLE);
    return 0;
  }
  return pw_find_next(reinterpret_cast<pw_find_state*>(handle), entry) ? 1 : 0;
}

int nt_findclose(intptr_t handle) {
  if (handle == -1 || handle == 0) {
    pw_set_last_error(PW_ERROR_INVALID_HANDLE);
    return 0;
  }
  pw_find_close(reinterpret_cast<pw_find_state*>(handle));
  return 1;
}

// Gives the length without the terminator, 4 for "/etc", but needs room for 5 bytes. With less
// room or a null buffer it gives 0 and writes nothing.
uint32_t os_windows_dir(char* buffer, uint32_t size) {
  static const char kDir[] = "/etc";
  if (buffer == nullptr || size < sizeof kDir) return 0;
  std::memcpy(buffer, kDir, sizeof kDir);
  return sizeof kDir - 1;
}
