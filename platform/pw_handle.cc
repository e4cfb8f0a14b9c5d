// Handle table for objects that are not file descriptors.
#include <map>
#include <mutex>

#include "platform/platform.h"

namespace {

struct handle_entry {
  int32_t kind;
  void* object;
  void (*destroy)(void*);
};

// The lock guards both the map and next, and each function below takes it before touching either.
struct handle_table {
  std::mutex lock;
  std::map<intptr_t, handle_entry> entries;
  intptr_t next = PW_HANDLE_BASE;
};

// Never destroyed, so handles closed during process exit stay valid.
handle_table& table() {
  static handle_table* t = new handle_table;
  return *t;
}

}  // namespace

intptr_t pw_handle_add(int32_t kind, void* object, void (*destroy)(void*)) {
  handle_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  intptr_t h = t.next;
  // Handles grow by 4 and no number is given out again after a close, so a stale handle is
  // reported as invalid instead of reaching a newer object.
  t.next += 4;
  t.entries[h] = handle_entry{kind, object, destroy};
  return h;
}

// The lock is released on return, so the caller must keep the handle open while it uses the
// object.
void* pw_handle_object(intptr_t handle, int32_t kind) {
  handle_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.entries.find(handle);
  if (it == t.entries.end() || it->second.kind != kind) {
    pw_set_last_error(PW_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.object;
}

int32_t pw_handle_kind_of(intptr_t handle) {
  handle_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.entries.find(handle);
  return it == t.entries.end() ? 0 : it->second.kind;
}

bool pw_close_handle(intptr_t handle) {
  // The entry is copied out and erased under the lock, so of two closers just one runs destroy.
  // The call itself comes after the unlock, because a destroy function that used the table would
  // otherwise deadlock.
  handle_entry entry{};
  {
    handle_table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) {
      pw_set_last_error(PW_ERROR_INVALID_HANDLE);
      return false;
    }
    entry = it->second;
    t.entries.erase(it);
  }
  if (entry.destroy != nullptr) entry.destroy(entry.object);
  return true;
}
