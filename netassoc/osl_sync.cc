// Pool memory, mutexes and conditions of the layer.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

#include "netassoc/osl.h"

struct osl_mutex {
  std::recursive_mutex m;
  const char* label;
  int depth;  // how often the owner holds it
};

struct osl_cond {
  std::condition_variable_any cv;
  const char* label;
};

void* osl_alloc(int /*pool*/, std::size_t size) { return std::calloc(1, size ? size : 1); }

int osl_free(int /*pool*/, void* p) {
  if (p == nullptr) return -1;
  std::free(p);
  return 0;
}

int osl_mutex_create(osl_mutex** cell, const char* label, uint32_t /*flags*/) {
  if (cell == nullptr) return ASF_E_NOMEM;
  *cell = new (std::nothrow) osl_mutex;
  if (*cell == nullptr) return ASF_E_NOMEM;
  (*cell)->label = label;
  (*cell)->depth = 0;
  return 0;
}

int osl_mutex_destroy(osl_mutex* cell) {
  delete cell;
  return 0;
}

int osl_mutex_lock(osl_mutex* cell) {
  if (cell == nullptr) return -1;
  cell->m.lock();
  ++cell->depth;
  return 0;
}

int osl_mutex_unlock(osl_mutex* cell) {
  if (cell == nullptr) return -1;
  --cell->depth;
  cell->m.unlock();
  return 0;
}

int osl_cond_init(osl_cond** cond, const char* label) {
  if (cond == nullptr) return ASF_E_NOMEM;
  *cond = new (std::nothrow) osl_cond;
  if (*cond == nullptr) return ASF_E_NOMEM;
  (*cond)->label = label;
  return 0;
}

// The waiter holds the mutex once; the wait releases it and takes it again.
// A waiter that holds it more than once would keep it while waiting, so the
// wait is refused.
int osl_cond_wait(osl_cond* cond, osl_mutex* mutex) {
  if (cond == nullptr || mutex == nullptr || mutex->depth != 1) return -1;
  mutex->depth = 0;
  cond->cv.wait(mutex->m);
  mutex->depth = 1;
  return 0;
}

int osl_cond_wait_ms(osl_cond* cond, osl_mutex* mutex, int32_t ms) {
  if (ms < 0) return osl_cond_wait(cond, mutex);
  if (cond == nullptr || mutex == nullptr || mutex->depth != 1) return -1;
  mutex->depth = 0;
  std::cv_status st = cond->cv.wait_for(mutex->m, std::chrono::milliseconds(ms));
  mutex->depth = 1;
  return st == std::cv_status::timeout ? 1 : 0;
}

int osl_cond_signal(osl_cond* cond) {
  if (cond == nullptr) return -1;
  cond->cv.notify_all();
  return 0;
}

int osl_cond_destroy(osl_cond* cond) {
  delete cond;
  return 0;
}
