// What the fragment fields accept, without the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"

namespace {

// The rules read global state: the screen lists, kord_kind, the options and four change flags.
// Every test here therefore starts from empty screens on the full server. The table-driven tests
// also call SetUp and TearDown by hand around each case, so both must stand being run again on a
// model that is already empty.
class KordFragmentRules : public ::testing::Test {
 protected:
  void SetUp() override {
    kord_reset_screens();
    kord_full_server = 1;
    kord_options = kord_table_options{};
  }
  void TearDown() override {
    kord_free_lists();
    kord_fragments_changed = kord_init_chosen = kord_attach_chosen = kord_detach_chosen = 0;
  }
  // An edited row of kind with the given name in its first field.
  static kord_list_node* row(int32_t kind, const char* name) {
    // kord_node_insert takes no kind and works on the current one. The kind stays set on return,
    // and the rules search the list of kord_kind, so the last row() call before a rule decides
    // which list is searched.
    kord_set_kind(kind);
    kord_screens[kind].current = nullptr;
    EXPECT_EQ(kord_node_insert(), 0);
    kord_list_node* n = kord_screens[kind].current;
    // Writes through the start of the payload, so a kind used here must keep its name as the first
    // member, and the name must fit that field.
    std::strcpy(static_cast<char*>(n->payload), name);
    return n;
  }
};

TEST_F(KordFragmentRules, DbspaceNames) {
  // A refused name is compared by result alone; stored counts where want is 0. The blank test
  // comes before the identifier test, so " dbs1" gives 2011 and not 47018. The two long names have
  // 19 and 18 characters, the first length refused and the last one accepted.
  struct { int32_t kind; const char* typed; int32_t want; const char* stored; } cases[] = {
      {6, "", 2011, ""},
      {6, " dbs1", 2011, ""},
      {6, "DBS2", 0, "dbs2"},
      {6, "dbs1", -47105, ""},
      {6, "DBS1", -47105, ""},  // compared once lowered
      {8, "dbs1", 0, "dbs1"},   // another list
      {7, "2dbs", 47018, ""},
      {7, "dbs;x", 47018, ""},
      {9, "d234567890123456789", -840, ""},
      {9, "d23456789012345678", 0, "d23456789012345678"},
      {0, "name", 0, "name"},  // outside the fragment lists no list is searched
  };
  for (const auto& c : cases) {
    SetUp();
    row(6, "dbs1");
    // Must follow the row on list 6, because it leaves c.kind current. With kind 8 the search
    // walks list 8, finds no dbs1 and accepts the name.
    kord_list_node* edited = row(c.kind, "");
    char name[64];
    // The rule lowers the name in place, so it needs a writable copy and not the literal.
    std::strcpy(name, c.typed);
    EXPECT_EQ(kord_fragment_dbspace_rule(name, edited), c.want) << c.typed << " kind " << c.kind;
    if (c.want == 0) {
      EXPECT_STREQ(name, c.stored) << c.typed;
    }
    TearDown();
  }
}

TEST_F(KordFragmentRules, TheRowItselfIsNoDuplicate) {
  kord_list_node* a = row(6, "dbs1");
  row(6, "dbs2");
  char name[] = "dbs1";
  EXPECT_EQ(kord_fragment_dbspace_rule(name, a), 0);
  // With no row to skip, the same name that was accepted for its own row now counts as held by
  // another.
  EXPECT_EQ(kord_fragment_dbspace_rule(name, nullptr), -47105);
}

TEST_F(KordFragmentRules, AttachTables) {
  struct { int32_t kind; const char* typed; int32_t want; } cases[] = {
      {10, "", 2011},
      {10, " t", 2011},
      {10, "t1", -47106},
      {10, "t2", 0},
      {10, "joe.t2", 0},
      {10, "\"Joe\".t2", 0},
      {10, "db@srv:joe.t2", 0},
      {10, "t2 drop", 47018},
      {10, "joe.t2;", 47018},
      {10, "d;b:t2", 47018},
      {10, "\"a\"\"b\".t2", 47018},
      {10, "a.b.c", 47018},
      {10, "t2345678901234567890123456", 0},    // 26 bytes fill the field
      {10, "t23456789012345678901234567", -840},
      {11, "t23456789012345678901234567", 0},   // kind 11 holds 27
      {11, "t1", 0},  // another list
  };
  for (const auto& c : cases) {
    SetUp();
    row(10, "t1");
    kord_list_node* edited = row(c.kind, "");
    // The size includes the terminator and the rule refuses a length of size or more, so 26
    // characters pass in a field of 27 bytes and 27 do not.
    size_t size = c.kind == 10 ? sizeof(kord_attach_table::table) : sizeof(kord_attach_expr::table);
    EXPECT_EQ(kord_attach_table_rule(c.typed, edited, size), c.want) << c.typed;
    TearDown();
  }
}

TEST_F(KordFragmentRules, OwnFragments) {
  struct { int32_t strategy; int32_t kind; const char* name; bool offered; int32_t want; } cases[] = {
      {2, 11, "", true, -47109},
      {2, 11, " ", true, -47109},
      {2, 7, "", true, -2},  // DETACH
      {2, 11, "e1", true, 0},
      {2, 11, "r1", true, -47108},  // a round-robin fragment of an expression table
      {1, 11, "r1", true, 0},
      {2, 11, "new", true, -47108},
      {2, 11, "new", false, 0},  // nothing offered: a typed name stands
      {2, 11, "new;", false, 47018},
      {2, 11, "n23456789012345678", false, 0},
      {2, 11, "n234567890123456789", false, -840},
  };
  for (const auto& c : cases) {
    SetUp();
    // Both catalog lists are filled in every case, so the strategy alone decides which is
    // searched: under strategy 2 the name r1 is refused although list 6 holds it.
    kord_set_kind(KORD_RR_FRAGMENTS);
    ASSERT_EQ(kord_rr_load("r1"), 0);
    kord_set_kind(KORD_EXPR_FRAGMENTS);
    ASSERT_EQ(kord_expr_load("e1", "a < 1"), 0);
    kord_options.strategy = c.strategy;
    EXPECT_EQ(kord_own_fragment_rule(c.name, c.kind, c.offered), c.want) << c.name;
    TearDown();
  }
}

TEST_F(KordFragmentRules, TheOwnFragmentsOfferedAreTheEditedOnes) {
  kord_set_kind(KORD_RR_FRAGMENTS);
  ASSERT_EQ(kord_rr_load("r1"), 0);
  // This row exists in the edited list but not in the catalog. The offered names come from the
  // edited list, while kord_own_fragment_rule checks a name against the catalog list.
  row(6, "r2");
  EXPECT_EQ(kord_own_fragment_names(), (std::vector<std::string>{"r1", "r2"}));
  row(7, "e1");  // an expression list that holds rows wins
  EXPECT_EQ(kord_own_fragment_names(), (std::vector<std::string>{"e1"}));
}

TEST_F(KordFragmentRules, PositionItemsAndTheOneChangeOfASession) {
  EXPECT_EQ(kord_position_of_item(1), KORD_POSITION_BEFORE);
  EXPECT_EQ(kord_position_of_item(2), KORD_POSITION_AFTER);
  EXPECT_EQ(kord_position_of_item(3), KORD_POSITION_NONE);
  EXPECT_EQ(kord_position_of_item(2011), -1);
  EXPECT_EQ(kord_position_of_item(2003), -1);
  EXPECT_FALSE(kord_fragment_change_made());
  // One flag is raised at a time and cleared again, which shows that any single one of the four is
  // enough.
  for (int16_t* flag : {&kord_fragments_changed, &kord_init_chosen, &kord_attach_chosen,
                        &kord_detach_chosen}) {
    *flag = 1;
    EXPECT_TRUE(kord_fragment_change_made());
    *flag = 0;
  }
}

}  // namespace
