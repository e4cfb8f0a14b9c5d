// The per-thread context of the value library: made and zeroed on the first
// request of a thread, released when the thread ends.
#include "values/lib_context.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "values/values_testing.h"

namespace {

std::atomic<bool> fail_allocation{false};

// The thread's context for the common look-up: a plain pointer needs no
// guard on each access, as the holder with its destructor does.
constinit thread_local lib_thread_context* current = nullptr;

struct context_holder {
  lib_thread_context* context = nullptr;
  bool tried = false;
  ~context_holder() {
    current = nullptr;
    if (!context) return;
    if (context->msg.cache.file) std::fclose(context->msg.cache.file);
    std::free(context->pooled_text);
    delete context;
    context = nullptr;
  }
};

thread_local context_holder holder;

}  // namespace

void values_test_fail_context_allocation(bool fail) { fail_allocation = fail; }

namespace {
inline lib_thread_context* thread_context() {
  if (current) return current;
  if (holder.context) return current = holder.context;
  if (fail_allocation) return nullptr;
  holder.context = new (std::nothrow) lib_thread_context{};
  return current = holder.context;
}
}  // namespace

lib_thread_context* lib_context() { return thread_context(); }

int32_t lib_get_status() {
  lib_thread_context* c = thread_context();
  return c ? c->status : VALUE_E_NOMEM;
}

void lib_set_status(int32_t code) {
  if (lib_thread_context* c = thread_context()) c->status = code;
}

int32_t lib_get_locale_status() {
  lib_thread_context* c = lib_context();
  return c ? c->locale_status : VALUE_E_NOMEM;
}

int32_t lib_set_locale_status(int32_t code) {
  if (lib_thread_context* c = lib_context()) c->locale_status = code;
  return code;
}

int32_t lib_context_word() {
  lib_thread_context* c = lib_context();
  return c ? c->start_status : 0;
}
