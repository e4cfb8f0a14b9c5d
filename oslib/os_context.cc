// The per-process OS context, made on first use and never freed.
#include <atomic>
#include <cstring>

#include "oslib/os_upcalls_internal.h"
#include "oslib/oslib.h"

namespace {

os_context g_context_storage;
std::atomic<os_context*> g_context{nullptr};
// Set once and not reset: whoever flips it makes the context, and everyone else waits for the
// pointer.
std::atomic<bool> g_claimed{false};

os_context* os_context_new() {
  os_context* ctx = &g_context_storage;
  std::memset(ctx->intr_jmpbuf, 0, sizeof ctx->intr_jmpbuf);
  ctx->in_protected_call = 0;
  ctx->intr_armed = 0;
  ctx->intr_state = OS_INTR_NONE;
  ctx->connected = 0;
  ctx->status = 0;
  os_ignore_sigpipe();
  // Visible before the trace start and the locale start-up, which read it.
  g_context.store(ctx, std::memory_order_release);
  os_upcalls.trace_start();
  return ctx;
}

}  // namespace

// Null goes only to the call that made the context, when the locale start fails. Other calls
// return the stored pointer, perhaps while that start is still running.
os_context* os_context_get() {
  if (os_context* ctx = g_context.load(std::memory_order_acquire)) return ctx;
  // The making thread may come back here from the trace or locale start; the pointer is stored by
  // then, so it doesn't wait for itself.
  if (g_claimed.exchange(true)) {
    // Another thread is making it; it becomes visible before any slow step.
    while (g_context.load(std::memory_order_acquire) == nullptr) {
    }
    return g_context.load(std::memory_order_acquire);
  }
  os_context* ctx = os_context_new();
  if (os_upcalls.locale_ensure_init() != 0) return nullptr;
  return ctx;
}

// Only looks: asking for the status doesn't create the context.
int32_t os_context_status() {
  os_context* ctx = g_context.load(std::memory_order_acquire);
  return ctx != nullptr ? ctx->status : 0;
}

jmp_buf* os_intr_jmpbuf() {
  os_context* ctx = os_context_get();
  return ctx != nullptr ? &ctx->intr_jmpbuf : nullptr;
}

void os_set_intr_jmpbuf(const jmp_buf buffer) {
  os_context* ctx = os_context_get();
  // The size is that of the type, because an array parameter is really a pointer.
  if (ctx != nullptr) std::memcpy(ctx->intr_jmpbuf, buffer, sizeof(jmp_buf));
}

int os_intr_state() {
  os_context* ctx = os_context_get();
  return ctx != nullptr ? ctx->intr_state : 0;
}

void os_set_intr_state(int state) {
  if (os_context* ctx = os_context_get()) ctx->intr_state = static_cast<int16_t>(state);
}

// Jumps only from the caught state, and the function that filled the buffer must still be running.
void os_intr_jump() {
  os_context* ctx = os_context_get();
  if (ctx == nullptr || ctx->intr_state != OS_INTR_CAUGHT) return;
  // Reset first, since nothing after longjmp runs; setjmp then returns -1.
  ctx->intr_state = OS_INTR_NONE;
  std::longjmp(ctx->intr_jmpbuf, -1);
}

int os_protected_call(FILE* stream) {
  os_context* ctx = os_context_get();
  if (ctx == nullptr) return 0;
  ctx->in_protected_call = 1;
  int c = os_upcalls.file_getc(stream);
  ctx->in_protected_call = 0;
  return c;
}

int os_set_protected(int flag) {
  os_context* ctx = os_context_get();
  if (ctx == nullptr) return -1;
  ctx->in_protected_call = flag;
  return 0;
}

// -1 means no context, so callers must not read every nonzero value as "inside a call".
int os_in_protected_call() {
  os_context* ctx = os_context_get();
  return ctx != nullptr ? ctx->in_protected_call : -1;
}
