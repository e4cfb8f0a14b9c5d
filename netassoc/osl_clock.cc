// The layer's clock, sleep and socket wait: the system's, or a test's.
#include <time.h>

#include <atomic>

#include "netassoc/asf_testing.h"
#include "netassoc/osl.h"

namespace {

int64_t real_now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void real_sleep_ms(int64_t ms) {
  if (ms <= 0) return;
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

const osl_clock_ops real_clock = {real_now_ms, real_sleep_ms, pw_poll};
std::atomic<const osl_clock_ops*> current{&real_clock};

}  // namespace

const osl_clock_ops* osl_clock_get() { return current.load(std::memory_order_acquire); }
const osl_clock_ops* asf_test_clock_set(const osl_clock_ops* ops) {
  return current.exchange(ops ? ops : &real_clock, std::memory_order_acq_rel);
}

void osl_sleep(int seconds) { osl_clock_get()->sleep_ms(static_cast<int64_t>(seconds) * 1000); }
