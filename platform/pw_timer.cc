// One-shot timers on a single timer thread, and per-thread message queues.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct timer_entry {
  clock_type::time_point due;
  uint64_t seq;
  pw_timer_callback callback;
  void* arg;
};

struct timer_later {
  bool operator()(const timer_entry& a, const timer_entry& b) const {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};

struct timer_state {
  std::mutex lock;
  std::condition_variable wake;
  std::priority_queue<timer_entry, std::vector<timer_entry>, timer_later> due;
  uint64_t next_seq = 0;
  bool started = false;
};

// Allocated once and never destroyed, so that process exit does not race the
// timer thread for its state.
timer_state& timers() {
  static timer_state* state = new timer_state;
  return *state;
}

void timer_thread_main(timer_state* st) {
  std::unique_lock<std::mutex> hold(st->lock);
  for (;;) {
    if (st->due.empty()) {
      st->wake.wait(hold);
      continue;
    }
    timer_entry first = st->due.top();
    if (clock_type::now() < first.due) {
      st->wake.wait_until(hold, first.due);
      continue;
    }
    st->due.pop();
    hold.unlock();
    first.callback(first.arg);
    hold.lock();
  }
}

struct message {
  uint32_t msg;
  uintptr_t wparam;
};

struct queue_state {
  std::mutex lock;
  std::condition_variable arrived;
  std::map<int32_t, std::deque<message>> queues;
};

queue_state& queues() {
  static queue_state* state = new queue_state;
  return *state;
}

// The kernel's flag of a thread that has begun to exit.
constexpr unsigned long kernel_flag_exiting = 0x4;

// A thread of this process that has not begun to exit. An ended thread stays
// listed in /proc/self/task while the kernel finishes it (a joined thread for
// a moment, a first thread that ended until the last thread ends), marked
// exiting in the flags word of its stat line.
bool thread_is_live(int32_t tid) {
  if (tid <= 0) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[512];
  ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  if (n <= 0) return false;
  line[n] = '\0';
  // After the name in parentheses (which may hold any bytes): state, ppid,
  // pgrp, session, tty_nr, tpgid, flags.
  const char* after_name = std::strrchr(line, ')');
  unsigned long flags = 0;
  if (after_name == nullptr ||
      std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) != 1)
    return false;
  return (flags & kernel_flag_exiting) == 0;
}

}  // namespace

bool pw_timer_once(uint32_t ms, pw_timer_callback callback, void* arg) {
  if (callback == nullptr) {
    pw_set_last_error(PW_ERROR_INVALID_PARAMETER);
    return false;
  }
  timer_state& st = timers();
  std::lock_guard<std::mutex> hold(st.lock);
  if (!st.started) {
    try {
      std::thread(timer_thread_main, &st).detach();
    } catch (...) {
      pw_set_last_error(PW_ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    st.started = true;
  }
  st.due.push({clock_type::now() + std::chrono::milliseconds(ms), st.next_seq++, callback, arg});
  st.wake.notify_one();
  return true;
}

uint32_t pw_post_thread_message(int32_t tid, uint32_t msg, uintptr_t wparam) {
  if (!thread_is_live(tid)) return PW_ERROR_INVALID_THREAD_ID;
  queue_state& qs = queues();
  std::lock_guard<std::mutex> hold(qs.lock);
  std::deque<message>& q = qs.queues[tid];
  if (q.size() >= PW_THREAD_QUEUE_LIMIT) return PW_ERROR_NOT_ENOUGH_QUOTA;
  q.push_back({msg, wparam});
  qs.arrived.notify_all();
  return PW_ERROR_SUCCESS;
}

bool pw_peek_message(uint32_t* msg, uintptr_t* wparam, bool remove, uint32_t timeout_ms) {
  const int32_t self = pw_thread_id();
  queue_state& qs = queues();
  std::unique_lock<std::mutex> hold(qs.lock);
  auto has_message = [&] {
    auto it = qs.queues.find(self);
    return it != qs.queues.end() && !it->second.empty();
  };
  if (!qs.arrived.wait_for(hold, std::chrono::milliseconds(timeout_ms), has_message)) {
    return false;
  }
  std::deque<message>& q = qs.queues[self];
  if (msg != nullptr) *msg = q.front().msg;
  if (wparam != nullptr) *wparam = q.front().wparam;
  if (remove) q.pop_front();
  return true;
}
