// The short look of a wait before it sleeps, and when to leave it out.
#include <sched.h>

#include <chrono>

#include "netassoc/netassoc.h"

namespace {

int64_t now_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool asf_spin_start(asf_spin* s) {
  if (s->skip > 0) {
    --s->skip;
    return false;
  }
  s->end_ns = now_ns() + int64_t{ASF_SPIN_US} * 1000;
  return true;
}

bool asf_spin_more(const asf_spin* s) {
  sched_yield();
  return now_ns() < s->end_ns;
}

void asf_spin_done(asf_spin* s, bool found) {
  if (found) {
    s->misses = 0;
    s->skip = 0;
    return;
  }
  s->skip = int32_t{1} << s->misses;  // 1, 2, 4, ... up to ASF_SPIN_SKIP_MOST
  if (s->skip < ASF_SPIN_SKIP_MOST) ++s->misses;
}
