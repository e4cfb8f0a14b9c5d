// The alarm and posted signals over the platform timer and thread queues.
#include <cstdint>

#include "oslib/oslib.h"

namespace {

enum : uintptr_t { ALARM_MESSAGE_PARAM = 4 };
enum : uint32_t { ALARM_UNIT_MS = 1500 };

// Runs on the timer thread: posts the alarm message to the arming thread.
void os_alarm_timer_cb(void* arg) {
  pw_post_thread_message(static_cast<int32_t>(reinterpret_cast<intptr_t>(arg)), PW_WM_USER,
                         ALARM_MESSAGE_PARAM);
}

}  // namespace

int os_alarm(int n) {
  if (n < 0) n = 0;
  uint64_t wanted = static_cast<uint64_t>(n) * ALARM_UNIT_MS;
  uint32_t ms = wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted);
  void* arg = reinterpret_cast<void*>(static_cast<intptr_t>(pw_thread_id()));
  return pw_timer_once(ms, os_alarm_timer_cb, arg) ? 1 : 0;
}

int os_post_signal(int32_t tid, int sig) {
  if (pw_post_thread_message(tid, PW_WM_USER, static_cast<uintptr_t>(sig)) != PW_ERROR_SUCCESS) {
    os_errno = OS_ESRCH;
    return -1;
  }
  return 0;
}
