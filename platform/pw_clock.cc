// The clock and the waits of the libraries: the system's, or a test's.
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// Puts wall-clock seconds, monotonic milliseconds, sleeping and polling behind one table that
// callers reach through pw_clock. A test can swap the whole table atomically, or build one that
// replaces some functions and keeps the system's for the rest.
int64_t system_now_s() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

int64_t system_now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void system_sleep_ms(int64_t ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns, which keeps the nanoseconds below a full second as
  // nanosleep requires.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  // An interrupted nanosleep writes the time left into ts, so the loop sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

constexpr pw_clock_ops system_clock = {system_now_s, system_now_ms, system_sleep_ms, pw_poll};
std::atomic<const pw_clock_ops*> current{&system_clock};

}  // namespace

const pw_clock_ops* pw_clock() { return current.load(std::memory_order_acquire); }

const pw_clock_ops* pw_test_clock_set(const pw_clock_ops* ops) {
  // Null puts the system clock back. Only the pointer is kept, so the table must outlive its use;
  // the previous one is returned for restoring.
  return current.exchange(ops ? ops : &system_clock, std::memory_order_acq_rel);
}

pw_clock_ops pw_test_clock_with(const pw_clock_ops& replaced) {
  return {replaced.now_s ? replaced.now_s : system_clock.now_s,
          replaced.now_ms ? replaced.now_ms : system_clock.now_ms,
          replaced.sleep_ms ? replaced.sleep_ms : system_clock.sleep_ms,
          replaced.poll ? replaced.poll : system_clock.poll};
}
