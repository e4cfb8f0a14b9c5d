// String pools: the allocation cases, and a random sequence checked against
// a model of the chain after every step.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "values/lib_context.h"
#include "values/msg_testing.h"
#include "values/string_pool_internal.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

// Allocates from pool through the thread's allocation slot.
void* take(string_pool* pool, int32_t size) {
  // The previous slot is put back afterwards, so a test does not leave the slot pointing at a pool
  // it has freed.
  string_pool* saved = strpool_alloc_slot();
  strpool_set_alloc_slot(pool);
  void* p = strpool_alloc(size);
  strpool_set_alloc_slot(saved);
  return p;
}

using chain = std::vector<int>;

}  // namespace

TEST(StringPool, AllocationCases) {
  struct step {
    int32_t size;
    // Free bytes per block in chain order, most first. The first block starts with 1020 - 8 - 12 =
    // 1000, later regular blocks with 1012.
    chain after;
  };
  struct pool_case {
    const char* what;
    std::vector<step> steps;
  };
  // In the case of the fullest block, 980 leaves 20, and 412 opens a block with 1012 - 412 = 600.
  // The first 16 fits both and goes to the last that fits, 20 - 16 = 4; the next fits only the
  // 600. In the last case 300 - 288 = 12 falls below 20, so that block moves back. Sizes are
  // rounded before the limit of 500 is tested, which is why 499 gets its own block.
  const pool_case cases[] = {
      {"a new pool hands out 1000 bytes", {{1000, {0}}, {4, {1008, 0}}}},
      {"996 bytes fit the first block", {{996, {4}}}},
      {"1004 bytes get a block of their own", {{1004, {1000, 0}}}},
      {"500 bytes fit the first block", {{500, {500}}}},
      {"500 bytes that fit nowhere get a block of their own", {{996, {4}}, {500, {4, 0}}}},
      {"499 bytes round up to 500: a block of their own", {{996, {4}}, {499, {4, 0}}}},
      {"496 bytes that fit nowhere get a regular block", {{996, {4}}, {496, {516, 4}}}},
      {"sizes round up to 4", {{1, {996}}, {2, {992}}, {3, {988}}, {4, {984}}, {0, {984}}}},
      {"the fullest block that fits serves",
       {{980, {20}}, {412, {600, 20}}, {16, {600, 4}}, {16, {584, 4}}}},
      {"a block moves behind those with more free bytes",
       {{980, {20}}, {412, {600, 20}}, {300, {300, 20}}, {288, {20, 12}}}},
  };
  for (const pool_case& c : cases) {
    string_pool* pool = strpool_new();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(strpool_chain_free(pool), chain{1000}) << c.what;
    for (const step& s : c.steps) {
      EXPECT_NE(take(pool, s.size), nullptr) << c.what;
      EXPECT_EQ(strpool_chain_free(pool), s.after) << c.what << " after " << s.size;
    }
    strpool_free(pool);
  }
}

// Equal blocks are ordered by when they were placed, and that decides which one serves next. The
// pointers are compared with a and b because the free counts alone cannot tell the two blocks
// apart.
TEST(StringPool, AmongEqualBlocksTheOnePlacedLastGoesFirst) {
  string_pool* pool = strpool_new();
  auto* a = static_cast<unsigned char*>(take(pool, 996));  // first block: 4 left
  auto* b = static_cast<unsigned char*>(take(pool, 100));  // second block: 912 left
  ASSERT_NE(take(pool, 908), nullptr);                     // second block: 4, placed first
  EXPECT_EQ(strpool_chain_free(pool), (chain{4, 4}));
  // The leading run of blocks that fit ends at the first block.
  EXPECT_EQ(take(pool, 4), a + 996);
  // The first block now has 0 left, so the run of blocks that fit ends at the second one, where
  // 100 + 908 = 1008 bytes are already used.
  EXPECT_EQ(take(pool, 4), b + 1008);
  EXPECT_EQ(strpool_chain_free(pool), (chain{0, 0}));
  strpool_free(pool);
}

TEST(StringPool, EmptySlotOrBadSizeGivesNull) {
  strpool_set_alloc_slot(nullptr);
  EXPECT_EQ(strpool_alloc(4), nullptr);
  string_pool* pool = strpool_new();
  // A negative size is refused before the chain is touched, so the pool still shows its full 1000
  // bytes.
  EXPECT_EQ(take(pool, -1), nullptr);
  EXPECT_EQ(strpool_chain_free(pool), chain{1000});
  strpool_free(pool);
  strpool_free(nullptr);
}

// Keeps a list of free counts by the same placement rules and compares it with the real chain
// after every allocation, while also checking the memory handed out.
TEST(StringPool, RandomSequenceFollowsTheModel) {
  // A fixed seed repeats the same sequence on every run, so a failing step can be reproduced.
  std::mt19937 rng(20261221);
  for (int round = 0; round < 20; ++round) {
    string_pool* pool = strpool_new();
    chain model{1000};
    struct range {
      unsigned char* p;
      int n;
    };
    std::vector<range> given;
    for (int i = 0; i < 200; ++i) {
      // One size in four ranges up to 1199 and so can need a block of its own; the rest stay below
      // 120 and fill up regular blocks.
      int size = static_cast<int>(rng() % 4 == 0 ? rng() % 1200 : rng() % 120);
      int n = (size + 3) / 4 * 4;
      // Model: the last of the leading run of blocks that fit, else a new one.
      size_t k = 0;
      while (k + 1 < model.size() && model[k + 1] >= n) ++k;
      int placed;
      if (model[k] >= n) {
        // The block is taken out and put back from the same position. Its free count never grows,
        // so it can only stay or move towards the end.
        placed = model[k] - n;
        model.erase(model.begin() + static_cast<long>(k));
      } else {
        // A block made for one large request has nothing left; a regular one keeps the rest of
        // 1012. It is then placed by a search from the head.
        placed = n < 500 ? 1012 - n : 0;
        k = 0;
      }
      size_t at = k;
      while (at < model.size() && model[at] > placed) ++at;
      model.insert(model.begin() + static_cast<long>(at), placed);

      auto* p = static_cast<unsigned char*>(take(pool, size));
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(strpool_chain_free(pool), model) << "step " << i;
      ASSERT_TRUE(std::is_sorted(model.rbegin(), model.rend()));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
      // Fresh memory must be zero. As every earlier range was filled with 0xA5, this also catches
      // a range handed out twice.
      for (int j = 0; j < n; ++j) ASSERT_EQ(p[j], 0) << "step " << i;
      std::memset(p, 0xA5, static_cast<size_t>(n));
      for (const range& r : given) ASSERT_TRUE(p + n <= r.p || r.p + r.n <= p);
      given.push_back({p, n});
    }
    // Later allocations must not have written into earlier ranges, so each one still holds its
    // fill.
    for (const range& r : given)
      for (int j = 0; j < r.n; ++j) ASSERT_EQ(r.p[j], 0xA5);
    strpool_free(pool);
  }
}

TEST(StringPool, CurrentPoolIsPerThread) {
  string_pool* pool = strpool_new();
  msgtest::in_fresh_thread([&] {
    EXPECT_EQ(strpool_current(), nullptr);
    EXPECT_EQ(strpool_set_current(pool), 0);
    EXPECT_EQ(strpool_current(), pool);
  });
  // Setting the pool in the other thread must not reach this one. The setting is only a pointer,
  // so the pool is still freed here.
  EXPECT_NE(strpool_current(), pool);
  strpool_free(pool);
}

// Each part runs in a fresh thread because the context belongs to the thread, and status words set
// by earlier tests would hide the starting zeros.
TEST(LibContext, StatusWordsAndMissingContext) {
  msgtest::in_fresh_thread([] {
    EXPECT_EQ(lib_get_status(), 0);
    EXPECT_EQ(lib_get_locale_status(), 0);
    EXPECT_EQ(lib_context_word(), 0);
    lib_set_status(-1213);
    EXPECT_EQ(lib_get_status(), -1213);
    EXPECT_EQ(lib_set_locale_status(-23101), -23101);
    EXPECT_EQ(lib_get_locale_status(), -23101);
  });
  // Must be on before the thread starts, so that the thread's first use of the context already
  // fails. The status getters then report -406, and setting the locale status still returns the
  // value passed in.
  values_test_fail_context_allocation(true);
  msgtest::in_fresh_thread([] {
    EXPECT_EQ(lib_context(), nullptr);
    EXPECT_EQ(lib_get_status(), -406);
    EXPECT_EQ(lib_get_locale_status(), -406);
    EXPECT_EQ(lib_set_locale_status(-23101), -23101);
    EXPECT_EQ(lib_context_word(), 0);
    EXPECT_EQ(strpool_current(), nullptr);
    EXPECT_EQ(strpool_set_current(nullptr), -1);
    // The known text shows that a failed lookup leaves the caller's buffer as it was.
    char buf[16] = "keep";
    EXPECT_EQ(msg_lookup(1200, buf, sizeof buf, nullptr), -406);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(msg_text(1200), nullptr);
    EXPECT_EQ(msg_find_file("x"), nullptr);
    EXPECT_EQ(msg_text_alloc(1200), nullptr);
  });
  // Without this, threads started by later tests would get no context either.
  values_test_fail_context_allocation(false);
}
