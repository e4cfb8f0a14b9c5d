// The timer thread and the thread message queues.
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"

namespace {

// Collects the ids in the order the callbacks run. They run on the timer thread, so order is read
// and written under lock, and changed announces each addition.
struct fired_log {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> order;
};
fired_log g_log;
// The timers keep pointers to these ids, so they have static storage and stay valid even if the
// test ends before a timer fires.
int g_ids[3] = {0, 1, 2};

void record(void* arg) {
  std::lock_guard<std::mutex> hold(g_log.lock);
  g_log.order.push_back(*static_cast<int*>(arg));
  g_log.changed.notify_all();
}

TEST(Timer, FiresEachOnceByDeadline) {
  // The timers are set with the longest delay first, so the order 0, 1, 2 can only come from the
  // deadlines. Each later call also has to wake the timer thread out of a longer wait.
  ASSERT_TRUE(pw_timer_once(400, record, &g_ids[2]));
  ASSERT_TRUE(pw_timer_once(200, record, &g_ids[1]));
  ASSERT_TRUE(pw_timer_once(0, record, &g_ids[0]));
  std::unique_lock<std::mutex> hold(g_log.lock);
  ASSERT_TRUE(g_log.changed.wait_for(hold, std::chrono::seconds(20),
                                     [] { return g_log.order.size() >= 3; }));
  EXPECT_EQ(g_log.order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(pw_timer_once(0, nullptr, nullptr));
}

TEST(ThreadQueue, PeekKeepsOrRemoves) {
  uint32_t msg = 0;
  uintptr_t param = 0;
  // Takes away whatever is already queued for this thread, so that the counts below start from
  // nothing.
  while (pw_peek_message(&msg, &param, true, 0)) {
  }
  EXPECT_FALSE(pw_peek_message(&msg, &param, true, 0));
  ASSERT_EQ(pw_post_thread_message(pw_thread_id(), PW_WM_USER, 7), 0u);
  ASSERT_EQ(pw_post_thread_message(pw_thread_id(), PW_WM_USER + 1, 8), 0u);
  // With remove false the message stays at the front, and the next call reads 7 again.
  ASSERT_TRUE(pw_peek_message(&msg, &param, false, 0));
  EXPECT_EQ(param, 7u);
  ASSERT_TRUE(pw_peek_message(&msg, &param, true, 0));
  EXPECT_EQ(param, 7u);
  ASSERT_TRUE(pw_peek_message(&msg, &param, true, 0));
  EXPECT_EQ(msg, PW_WM_USER + 1);
  EXPECT_EQ(param, 8u);
}

TEST(ThreadQueue, WakesAWaitingThread) {
  // Zero means that the waiter has not yet published its id; m guards the variable.
  int32_t waiter_tid = 0;
  std::mutex m;
  std::condition_variable ready;
  uintptr_t got = 0;
  std::thread waiter([&] {
    {
      std::lock_guard<std::mutex> hold(m);
      waiter_tid = pw_thread_id();
    }
    ready.notify_all();
    uint32_t msg;
    if (pw_peek_message(&msg, &got, true, 20000)) return;
    got = 0;
  });
  {
    std::unique_lock<std::mutex> hold(m);
    ready.wait(hold, [&] { return waiter_tid != 0; });
  }
  // The waiter may or may not be waiting already. Either way the message is found, since it stays
  // in the queue of that id.
  EXPECT_EQ(pw_post_thread_message(waiter_tid, PW_WM_USER, 42), 0u);
  // got is read only after the join, which orders the waiter's write before it.
  waiter.join();
  EXPECT_EQ(got, 42u);
}

TEST(ThreadQueue, RejectsDeadThreadsAndFullQueues) {
  int32_t gone = 0;
  std::thread([&] { gone = pw_thread_id(); }).join();
  // Joined, the thread may still be listed by the kernel for a moment.
  EXPECT_EQ(pw_post_thread_message(gone, PW_WM_USER, 1), PW_ERROR_INVALID_THREAD_ID);
  EXPECT_EQ(pw_post_thread_message(0, PW_WM_USER, 1), PW_ERROR_INVALID_THREAD_ID);
  // The queue is filled on a thread of its own, so the main thread's queue stays as it was.
  std::thread([] {
    const int32_t self = pw_thread_id();
    for (std::size_t i = 0; i < PW_THREAD_QUEUE_LIMIT; ++i) {
      ASSERT_EQ(pw_post_thread_message(self, PW_WM_USER, i), 0u) << i;
    }
    EXPECT_EQ(pw_post_thread_message(self, PW_WM_USER, 0), PW_ERROR_NOT_ENOUGH_QUOTA);
    uint32_t msg;
    uintptr_t param;
    std::size_t drained = 0;
    while (pw_peek_message(&msg, &param, true, 0)) ++drained;
    EXPECT_EQ(drained, PW_THREAD_QUEUE_LIMIT);
    // Draining makes room, so posting works again. The message is then removed, because queues are
    // kept by thread id and a later thread could be given the same one.
    EXPECT_EQ(pw_post_thread_message(self, PW_WM_USER, 0), 0u);
    pw_peek_message(&msg, &param, true, 0);
  }).join();
}

// The first thread of a process that has ended while another runs stays
// listed by the kernel until the last one ends; it takes no messages.
TEST(ThreadQueue, RejectsAnEndedThreadTheKernelStillLists) {
  // The first thread has to end alone, which would end the test run itself, so this happens in a
  // child. Its exit status carries the result: 0 for refused, 1 for any other answer, 2 when the
  // first thread was not seen to end.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int32_t first = pw_thread_id();
    std::thread([first] {
      char path[64];
      std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(first));
      bool ended = false;
      // At most 20000 rounds with a pause of 1 ms each, so at least about 20 seconds before giving
      // up.
      for (int i = 0; i < 20000 && !ended; ++i) {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        std::size_t name_end = line.rfind(')');
        // The thread name may itself contain ')', so the last one is taken; the state letter
        // follows it, and Z marks a thread that has ended.
        ended = name_end != std::string::npos && line.compare(name_end, 3, ") Z") == 0;
        if (!ended) usleep(1000);
      }
      if (!ended) _exit(2);
      _exit(pw_post_thread_message(first, PW_WM_USER, 1) == PW_ERROR_INVALID_THREAD_ID ? 0 : 1);
    }).detach();
    // The raw system call ends the calling thread only; exit or a return from main would end the
    // whole process.
    syscall(SYS_exit, 0);  // this thread alone
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 2) << "the first thread did not end";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
