// The table model: list invariants, groups, the decoding of catalog values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "schemaedit/kord_model.h"
#include "sqltool/sqltool.h"
#include "schemaedit/kord_testing.h"

namespace {

// Exercises the table model through its loaders, insert, delete and lookup calls, and checks the
// linked lists held in kord_screens. A test picks a list with kord_set_kind, fills it with a load
// call or kord_node_insert, then compares the edited list with the catalog list beside it. Columns
// have to be loaded before the defaults, keys and references that name them by number. The lists,
// the server flag and the allocator hook are global, so the fixture sets them up before each test
// and clears them afterwards.
class KordModel : public ::testing::Test {
 protected:
  // A test may set kord_full_server to 0, so the flag is set again here for the next one.
  void SetUp() override {
    kord_reset_screens();
    kord_full_server = 1;
    kord_set_kind(KORD_COLUMNS);
  }
  void TearDown() override {
    kord_free_lists();
    // A null hook restores normal allocation even when a failed ASSERT left a test with
    // failing_calloc installed.
    kord_test_set_calloc(nullptr);
  }
  static kord_column* col(kord_list_node* n) { return static_cast<kord_column*>(n->payload); }
  static void load_columns(int count) {
    kord_set_kind(KORD_COLUMNS);
    // Numbers start at 1, so in a fresh list column n is named "cn" and is also the node at
    // position n.
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "c%d", i);
      // A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_EQ(kord_column_load(name, i, KORD_INTEGER, 4, 0, ""), 0);
    }
  }
  // The edited list of the current kind read forward and backward must agree.
  static int checked_length() {
    const kord_screen& s = kord_screens[kord_kind];
    int n = 0;
    const kord_list_node* prev = nullptr;
    // Each back link must name the node just left, and the first node's must be null. For an empty
    // list the loop does not run and last has to be null.
    for (const kord_list_node* p = s.first; p; prev = p, p = p->next, ++n)
      EXPECT_EQ(p->prev, prev);
    EXPECT_EQ(s.last, prev);
    return n;
  }
};

// Builds the list b, a, c. Each insert makes the new node current, which is why the second one
// lands before a without any further setup.
TEST_F(KordModel, InsertPlacesTheNodeBeforeTheCurrentOne) {
  ASSERT_EQ(kord_node_insert(), 0);  // empty list: first and last
  kord_list_node* a = kord_screens[0].current;
  EXPECT_EQ(kord_screens[0].first, a);
  EXPECT_EQ(kord_screens[0].last, a);
  EXPECT_EQ(col(a)->type, static_cast<int16_t>(KORD_NO_TYPE));
  EXPECT_EQ(col(a)->default_kind, ' ');
  ASSERT_EQ(kord_node_insert(), 0);  // before the first
  kord_list_node* b = kord_screens[0].current;
  EXPECT_EQ(kord_screens[0].first, b);
  kord_screens[0].current = nullptr;  // the empty row after the last
  ASSERT_EQ(kord_node_insert(), 0);
  kord_list_node* c = kord_screens[0].current;
  EXPECT_EQ(kord_screens[0].last, c);
  EXPECT_EQ(checked_length(), 3);
  EXPECT_EQ(kord_node_index(b), 1);
  EXPECT_EQ(kord_node_index(a), 2);
  EXPECT_EQ(kord_node_nth(3), c);
  // Positions count from 1, so both 0 and 4 are outside a list of three.
  EXPECT_EQ(kord_node_nth(4), nullptr);
  EXPECT_EQ(kord_node_nth(0), nullptr);
  // From b two steps forward pass a and reach c; a step beyond either end gives null and a step of
  // 0 the node itself.
  EXPECT_EQ(kord_node_step(b, 2), c);
  EXPECT_EQ(kord_node_step(c, -2), b);
  EXPECT_EQ(kord_node_step(b, -1), nullptr);
  EXPECT_EQ(kord_node_step(c, 1), nullptr);
  EXPECT_EQ(kord_node_step(a, 0), a);
}

TEST_F(KordModel, DeleteMovesEndsAndClearsOnlyTheCounterpartLink) {
  load_columns(3);
  kord_screen& s = kord_screens[0];
  kord_list_node* first_catalog = s.catalog_first;
  s.current = s.first;
  ASSERT_EQ(kord_node_delete(), 0);  // the first
  // The catalog node stays in its list, so its link must be cleared or it would still name a node
  // that is gone.
  EXPECT_EQ(first_catalog->counterpart, nullptr);
  EXPECT_EQ(s.catalog_first, first_catalog);  // the catalog keeps the removed column
  // After a delete the following node becomes current, here c2.
  EXPECT_EQ(s.current, s.first);
  EXPECT_STREQ(col(s.first)->name, "c2");
  s.current = s.last;
  ASSERT_EQ(kord_node_delete(), 0);  // the last: no current node afterwards
  EXPECT_EQ(s.current, nullptr);
  EXPECT_STREQ(col(s.last)->name, "c2");
  s.current = s.first;
  ASSERT_EQ(kord_node_delete(), 0);  // the only
  EXPECT_EQ(s.first, nullptr);
  EXPECT_EQ(s.last, nullptr);
  EXPECT_EQ(checked_length(), 0);
  EXPECT_TRUE(kord_has_entries(KORD_COLUMNS));  // the catalog list still holds them
  EXPECT_FALSE(kord_has_entries(KORD_UNIQUE));
}

TEST_F(KordModel, LoadedPairsAreCounterpartsWithSeparateEqualPayloads) {
  load_columns(2);
  for (kord_list_node *e = kord_screens[0].first, *c = kord_screens[0].catalog_first; e;
       e = e->next, c = c->next) {
    ASSERT_EQ(e->counterpart, c);
    ASSERT_EQ(c->counterpart, e);
    EXPECT_NE(e->payload, c->payload);
    // The byte comparison also covers pointers, so it holds only while neither copy has a default
    // text of its own.
    EXPECT_EQ(std::memcmp(e->payload, c->payload, sizeof(kord_column)), 0);
  }
}

// type and length are the raw catalog numbers; base is the type without the not-null flag, which
// ends up in nulls instead.
struct column_case {
  int32_t type, length;
  int16_t base;
  int32_t want_length, want_scale;
  char nulls;
};

TEST_F(KordModel, ColumnLoadDecodesTypeAndLength) {
  // Decimal and money keep the length in the high byte and the scale in the low one: 0x1002 gives
  // 16 and 2, and a low byte of 0xFF gives -1. The varying character types are the other way
  // round: 0x0A40 gives length 0x40 = 64 and scale 0x0A = 10. For the other types here the number
  // stays whole with scale 0.
  const column_case cases[] = {
      {KORD_DECIMAL, 0x1002, KORD_DECIMAL, 16, 2, 'y'},
      {KORD_DECIMAL, 0x10FF, KORD_DECIMAL, 16, -1, 'y'},
      {KORD_MONEY | KORD_NOT_NULL, 0x0802, KORD_MONEY, 8, 2, 'n'},
      {KORD_VARCHAR, 0x0A40, KORD_VARCHAR, 64, 10, 'y'},
      {KORD_NVARCHAR, 0xFF20, KORD_NVARCHAR, 32, -1, 'y'},
      {KORD_CHAR | KORD_NOT_NULL, 10, KORD_CHAR, 10, 0, 'n'},
      {KORD_DATETIME | KORD_NOT_NULL, 0x11A0 + 0xE, KORD_DATETIME, 0x11AE, 0, 'n'},
      {KORD_INTERVAL, 0x0346, KORD_INTERVAL, 0x0346, 0, 'y'},
  };
  for (const column_case& c : cases) {
    ASSERT_EQ(kord_column_load("x", 1, c.type, c.length, -1, "blobs1"), 0);
    // One load appends to both lists, so both new nodes must show the decoded values.
    for (kord_list_node* n : {kord_screens[0].last, kord_screens[0].catalog_last}) {
      kord_column* k = col(n);
      EXPECT_EQ(k->type, c.base) << c.type;
      EXPECT_EQ(k->length, c.want_length) << c.type;
      EXPECT_EQ(k->scale, c.want_scale) << c.type;
      EXPECT_EQ(k->nulls, c.nulls) << c.type;
      EXPECT_EQ(k->blob_location, -1);
      EXPECT_STREQ(k->blob_space, "blobs1");
    }
  }
}

struct default_case {
  int16_t type;
  char kind;
  const char* catalog_text;
  const char* want;  // null: no text
};

TEST_F(KordModel, DefaultLoadTrimsAndSkipsTheInternalWord) {
  // Character literals lose only their trailing blanks. For the other types the text up to the
  // first blank is dropped too: "4 42   " becomes "42", while the later blank inside the datetime
  // value stays.
  const default_case cases[] = {
      {KORD_CHAR, 'L', "abc   ", "abc"},
      {KORD_CHAR, 'L', "a b  ", "a b"},
      {KORD_CHAR, 'L', "    ", " "},  // an empty literal keeps one blank
      {KORD_INTEGER, 'L', "4 42   ", "42"},
      {KORD_DECIMAL, 'L', "0x12 3.25 ", "3.25"},
      {KORD_DATETIME, 'L', "x 2001-02-03 04:05 ", "2001-02-03 04:05"},
      {KORD_CHAR, 'U', "   ", nullptr},
      {KORD_DATE, 'T', "", nullptr},
  };
  int16_t number = 0;
  for (const default_case& c : cases) {
    kord_set_kind(KORD_COLUMNS);
    // A fresh number per case makes the default attach to the column loaded just before it.
    ++number;
    ASSERT_EQ(kord_column_load("x", number, c.type, 4, 0, ""), 0);
    kord_set_kind(KORD_DEFAULTS);
    char text[257];
    // Pads the text with blanks to 256 characters, so even an empty one reaches the loader as a
    // full blank field.
    std::snprintf(text, sizeof text, "%-256s", c.catalog_text);
    ASSERT_EQ(kord_default_load(number, c.kind, text), 0);
    kord_list_node* e = kord_screens[KORD_DEFAULTS].last;
    kord_list_node* k = kord_screens[KORD_DEFAULTS].catalog_last;
    // A default row has no payload of its own: it points at its column's payload, edited to edited
    // and catalog to catalog.
    EXPECT_EQ(e->payload, kord_screens[0].last->payload);
    EXPECT_EQ(k->payload, kord_screens[0].catalog_last->payload);
    for (kord_list_node* n : {e, k}) {
      EXPECT_EQ(col(n)->default_kind, c.kind);
      if (c.want) {
        EXPECT_STREQ(col(n)->default_text, c.want) << c.catalog_text;
      } else {
        EXPECT_EQ(col(n)->default_text, nullptr) << c.catalog_text;
      }
    }
    if (c.want) {
      // Each copy owns its text, so changing or freeing one leaves the other intact.
      EXPECT_NE(col(e)->default_text, col(k)->default_text);
    }
  }
  EXPECT_EQ(kord_default_load(99, 'L', "1"), -1);  // no such column
}

TEST_F(KordModel, KeyLoadStopsAtZeroAndAtTheServerLimit) {
  load_columns(16);
  kord_set_kind(KORD_UNIQUE);
  // The 0 ends the list, so 5 is not read, and the sign of -3 is dropped: the rows name columns 2,
  // 3 and 1.
  const int16_t three[16] = {2, -3, 1, 0, 5};
  ASSERT_EQ(kord_key_load("*u1", three), 0);
  EXPECT_EQ(checked_length(), 3);
  kord_list_node* head = kord_screens[KORD_UNIQUE].first;
  kord_list_node* cat_head = kord_screens[KORD_UNIQUE].catalog_first;
  int16_t want[] = {2, 3, 1};
  int i = 0;
  for (kord_list_node *e = head, *c = cat_head; e; e = e->next, c = c->next, ++i) {
    auto* row = static_cast<kord_key_part*>(e->payload);
    auto* crow = static_cast<kord_key_part*>(c->payload);
    EXPECT_STREQ(row->name, "*u1");
    EXPECT_EQ(row->named, 1);
    // Heads are kept per list: edited rows point at the edited head, catalog rows at the catalog
    // head, and their columns are split the same way.
    EXPECT_EQ(row->group_head, head);
    EXPECT_EQ(crow->group_head, cat_head);
    EXPECT_EQ(row->column, kord_column_by_number(want[i]));
    EXPECT_EQ(crow->column, row->column->counterpart);
  }
  int16_t all[16];
  for (int k = 0; k < 16; ++k) all[k] = static_cast<int16_t>(k + 1);
  kord_set_kind(KORD_PRIMARY);
  // Without the full server only the first 8 of the 16 numbers are read.
  kord_full_server = 0;
  ASSERT_EQ(kord_key_load("*p", all), 0);
  EXPECT_EQ(checked_length(), 8);
  kord_free_lists();
  kord_reset_screens();
  load_columns(16);
  kord_set_kind(KORD_PRIMARY);
  kord_full_server = 1;
  ASSERT_EQ(kord_key_load("*p", all), 0);
  EXPECT_EQ(checked_length(), 16);
  // Column 1 exists but 40 does not, so the row already made for column 1 has to go as well and
  // the length stays 16.
  const int16_t missing[16] = {1, 40};
  EXPECT_EQ(kord_key_load("*q", missing), -1);  // the whole group is dropped
  EXPECT_EQ(checked_length(), 16);
}

TEST_F(KordModel, GroupsAnswerHeadSizeAndFirst) {
  load_columns(4);
  kord_set_kind(KORD_UNIQUE);
  const int16_t two[16] = {1, 2};
  const int16_t one[16] = {3};
  ASSERT_EQ(kord_key_load("*a", two), 0);
  ASSERT_EQ(kord_key_load("*b", one), 0);
  kord_list_node* a1 = kord_node_nth(1);
  kord_list_node* a2 = kord_node_nth(2);
  kord_list_node* b1 = kord_node_nth(3);
  EXPECT_EQ(kord_group_size(a1), 2);
  // Only the head reports the size of its group; a later row answers 0.
  EXPECT_EQ(kord_group_size(a2), 0);
  EXPECT_EQ(kord_group_size(b1), 1);
  EXPECT_TRUE(kord_group_is_first(a1));
  EXPECT_FALSE(kord_group_is_first(a2));
  EXPECT_TRUE(kord_group_is_first(b1));
  EXPECT_TRUE(kord_group_is_first(nullptr));
  EXPECT_EQ(kord_group_head(a2), a1);
  EXPECT_EQ(kord_group_head(b1), b1);
  kord_screens[KORD_UNIQUE].current = nullptr;  // a row being added after b1
  ASSERT_EQ(kord_node_insert(), 0);
  // The new row is appended behind b1 and counts as part of that group.
  EXPECT_EQ(kord_group_head(kord_screens[KORD_UNIQUE].current), b1);
  // Names: kinds 2, 4 and 5 never match.
  EXPECT_EQ(kord_find_by_name("*b", kord_screens[KORD_UNIQUE].first, KORD_UNIQUE), b1);
  kord_set_kind(KORD_COLUMNS);
  EXPECT_EQ(kord_find_by_name("c3", kord_screens[0].first, KORD_COLUMNS), kord_node_nth(3));
  // The search runs forward from the given node, so c3 is not found when it starts at the fourth.
  EXPECT_EQ(kord_find_by_name("c3", kord_node_nth(4), KORD_COLUMNS), nullptr);
  EXPECT_EQ(kord_find_by_name("c3", kord_screens[0].first, KORD_PRIMARY), nullptr);
}

TEST_F(KordModel, ARemovedColumnTakesItsDefaultAndIsKeptWhileKeysNameIt) {
  load_columns(2);
  kord_set_kind(KORD_DEFAULTS);
  ASSERT_EQ(kord_default_load(1, 'L', "7 7"), 0);
  ASSERT_EQ(kord_default_load(2, 'N', ""), 0);
  kord_set_kind(KORD_PRIMARY);
  const int16_t second[16] = {2};
  ASSERT_EQ(kord_key_load("*p", second), 0);
  kord_set_kind(KORD_COLUMNS);
  kord_screens[0].current = kord_node_nth(2);
  // The primary key still names column 2, so the delete is refused and the list keeps both
  // columns.
  EXPECT_EQ(kord_node_delete(), -1);
  EXPECT_EQ(checked_length(), 2);
  kord_screens[0].current = kord_node_nth(1);
  ASSERT_EQ(kord_node_delete(), 0);
  kord_set_kind(KORD_DEFAULTS);
  // Deleting column 1 also took its row out of the defaults list, leaving the one for column 2.
  EXPECT_EQ(checked_length(), 1);
  EXPECT_EQ(kord_screens[KORD_DEFAULTS].catalog_first->counterpart, nullptr);
  // A default row removed on its own keeps the column and clears its default.
  kord_screens[KORD_DEFAULTS].current = kord_screens[KORD_DEFAULTS].first;
  // Taken before the delete, since the row disappears; the payload belongs to the column and stays
  // readable.
  kord_column* c2 = col(kord_screens[KORD_DEFAULTS].first);
  ASSERT_EQ(kord_node_delete(), 0);
  EXPECT_EQ(c2->default_kind, ' ');
  EXPECT_EQ(c2->default_text, nullptr);
}

TEST_F(KordModel, ReferenceChecksAndFragmentsLoadTheirTexts) {
  load_columns(3);
  kord_set_kind(KORD_REFERENCES);
  const int16_t cols[16] = {3, 1};
  // The referenced names sit in slots of 19 bytes, so the second starts at refs + 19. They pair
  // with cols by position: column 3 with "id", column 1 with "part".
  char refs[19 * 16] = {};
  std::strcpy(refs, "id");
  std::strcpy(refs + 19, "part");
  ASSERT_EQ(kord_reference_load("*r1", cols, "orders", refs, 'C'), 0);
  auto* r1 = static_cast<kord_reference_part*>(kord_screens[5].first->payload);
  auto* r2 = static_cast<kord_reference_part*>(kord_screens[5].last->payload);
  EXPECT_STREQ(r1->ref_column, "id");
  EXPECT_STREQ(r2->ref_column, "part");
  EXPECT_STREQ(r1->ref_table, "orders");
  EXPECT_EQ(r1->cascade, 1);
  EXPECT_STREQ(static_cast<kord_reference_part*>(kord_screens[5].catalog_last->payload)
                   ->ref_column, "part");
  ASSERT_EQ(kord_reference_load("*r2", cols, "t", refs, 'R'), 0);
  // The first reference made two rows, so the third is the head of "*r2"; 'R' gives no cascade
  // where 'C' gave 1.
  EXPECT_EQ(static_cast<kord_reference_part*>(kord_node_nth(3)->payload)->cascade, 0);

  kord_set_kind(KORD_CHECKS);
  // The heap copy is handed over to the loader; nothing in the test frees it.
  ASSERT_EQ(kord_check_load("*ck", strdup("c1 > 0")), 0);
  auto* e = static_cast<kord_check*>(kord_screens[2].first->payload);
  auto* c = static_cast<kord_check*>(kord_screens[2].catalog_first->payload);
  EXPECT_STREQ(e->text, "c1 > 0");
  EXPECT_NE(e->text, c->text);
  EXPECT_EQ(kord_find_by_name("*ck", kord_screens[2].first, KORD_CHECKS), nullptr);

  kord_set_kind(KORD_RR_FRAGMENTS);
  ASSERT_EQ(kord_rr_load("dbs1"), 0);
  kord_set_kind(KORD_EXPR_FRAGMENTS);
  ASSERT_EQ(kord_expr_load("dbs2", "c1 < 10"), 0);
  EXPECT_STREQ(static_cast<kord_expr_fragment*>(kord_screens[7].catalog_first->payload)
                   ->expression, "c1 < 10");
  // Every kind gets a payload of its own; freeing all is checked by the sanitizers.
  for (int32_t kind : {8, 9, 10, 11}) {
    kord_set_kind(kind);
    ASSERT_EQ(kord_node_insert(), 0);
    ASSERT_NE(kord_screens[kind].first->payload, nullptr);
  }
  // Gives the payload a heap text, so that TearDown has to release it together with the node.
  static_cast<kord_attach_expr*>(kord_screens[11].first->payload)->expression = strdup("x");
}

int fail_after = 0;
void* failing_calloc(size_t n, size_t size) {
  // With fail_after at 1 the first call succeeds and the next returns null; the count then goes on
  // below zero and keeps failing.
  return fail_after-- > 0 ? std::calloc(n, size) : nullptr;
}

TEST_F(KordModel, ExhaustionLeavesTheListsAsTheyWere) {
  load_columns(1);
  int allowed = 0;
  // Allows one more allocation per round, so the load fails once at each of its allocations before
  // it succeeds.
  for (; allowed < 8; ++allowed) {
    fail_after = allowed;
    kord_test_set_calloc(failing_calloc);
    int32_t rc = kord_column_load("y", 2, KORD_CHAR, 1, 0, "");
    kord_test_set_calloc(nullptr);
    if (rc == 0) break;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(checked_length(), 1) << allowed;
    // The catalog list must still hold its single node, so no half of a failed pair may stay
    // linked.
    EXPECT_EQ(kord_screens[0].catalog_first, kord_screens[0].catalog_last);
  }
  EXPECT_EQ(allowed, 4);  // two nodes and two payloads
  fail_after = 1;  // the node but not its payload
  kord_test_set_calloc(failing_calloc);
  EXPECT_EQ(kord_node_insert(), KORD_NO_MEMORY);
  kord_test_set_calloc(nullptr);
  EXPECT_EQ(session.last_code, KORD_NO_MEMORY);
  // Two is the column from the start plus the load that finally succeeded; the failed insert adds
  // nothing.
  EXPECT_EQ(checked_length(), 2);
}

}  // namespace
