// String pools: chains of blocks handed out from the front, never freed one
// by one. The chain is kept ordered by descending free bytes, the block placed
// last first among equals. Sizes are counted as in the pool's 32-bit layout:
// regular blocks of 1020 bytes with an 8-byte block header, and a 12-byte pool
// header in the first block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "values/lib_context.h"
#include "values/string_pool_internal.h"
#include "values/values.h"

struct strpool_block {
  strpool_block* next;
  int16_t free_bytes;
  int32_t capacity;     // data bytes of the block
  unsigned char* data;  // its first data byte
};

struct string_pool {
  strpool_block* head;
  int32_t word;
  int16_t word2;
};

namespace {

enum : int32_t {
  block_size = 1020,
  block_header = 8,
  pool_header = 12,
  own_block_from = 500,
};

thread_local string_pool* alloc_slot = nullptr;

// A zeroed block of capacity data bytes; extra bytes in front for the pool
// header of a first block.
strpool_block* new_block(int32_t capacity, size_t extra) {
  size_t head = (sizeof(strpool_block) + extra + 7) / 8 * 8;
  void* mem = std::calloc(1, head + static_cast<size_t>(capacity));
  if (!mem) return nullptr;
  strpool_block* b = static_cast<strpool_block*>(mem);
  b->capacity = capacity;
  b->free_bytes = static_cast<int16_t>(capacity);
  b->data = static_cast<unsigned char*>(mem) + head;
  return b;
}

// Inserts b into the chain whose link is *from, behind every block with more
// free bytes.
void insert_ordered(strpool_block** from, strpool_block* b) {
  while (*from && (*from)->free_bytes > b->free_bytes) from = &(*from)->next;
  b->next = *from;
  *from = b;
}

}  // namespace

string_pool* strpool_new() {
  strpool_block* b = new_block(block_size - block_header - pool_header, sizeof(string_pool));
  if (!b) return nullptr;
  string_pool* pool = reinterpret_cast<string_pool*>(b + 1);
  pool->head = b;
  return pool;
}

void* strpool_alloc(int32_t size) {
  string_pool* pool = alloc_slot;
  if (!pool || size < 0 || size > (1 << 30)) return nullptr;
  int32_t n = (size + 3) / 4 * 4;
  strpool_block** link = &pool->head;
  while ((*link)->next && (*link)->next->free_bytes >= n) link = &(*link)->next;
  strpool_block* b = *link;
  if (b->free_bytes >= n) {
    void* p = b->data + (b->capacity - b->free_bytes);
    b->free_bytes = static_cast<int16_t>(b->free_bytes - n);
    *link = b->next;
    insert_ordered(link, b);
    return p;
  }
  int32_t capacity = n < own_block_from ? block_size - block_header : n;
  b = new_block(capacity, 0);
  if (!b) return nullptr;
  b->free_bytes = static_cast<int16_t>(capacity - n);
  insert_ordered(&pool->head, b);
  return b->data;
}

void strpool_free(string_pool* pool) {
  if (!pool) return;
  strpool_block* first = reinterpret_cast<strpool_block*>(pool) - 1;
  strpool_block* b = pool->head;
  while (b) {
    strpool_block* next = b->next;
    if (b != first) std::free(b);
    b = next;
  }
  std::free(first);
}

string_pool* strpool_current() {
  lib_thread_context* c = lib_context();
  return c ? c->current_pool : nullptr;
}

int strpool_set_current(string_pool* pool) {
  lib_thread_context* c = lib_context();
  if (!c) return -1;
  c->current_pool = pool;
  return 0;
}

string_pool* strpool_alloc_slot() { return alloc_slot; }
void strpool_set_alloc_slot(string_pool* pool) { alloc_slot = pool; }

std::vector<int> strpool_chain_free(const string_pool* pool) {
  std::vector<int> out;
  for (const strpool_block* b = pool ? pool->head : nullptr; b; b = b->next)
    out.push_back(b->free_bytes);
  return out;
}
