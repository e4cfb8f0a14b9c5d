// Constraint rows without the screen: generated names, group limits, the
// group remover's effect on the model and the check text's first line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_sql.h"
#include "values/values.h"

namespace {

// Runs the constraint model without a screen and compares the SQL clauses it yields. SetUp gives a
// test four integer columns, a to d; add_row then appends key or reference rows that point at
// those columns, and clauses turns a list into text. The state lives in globals (kord_screens, the
// current kind, the name counter), so SetUp resets it and TearDown frees the lists and the
// statement text. Code that works on the current kind needs kord_set_kind first.
class KordConstraints : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(locale_ensure_init(), 0);
    kord_load_texts();
    kord_reset_screens();
    kord_full_server = 1;
    kord_constraint_counter = 0;
    kord_adding = 0;
    for (const char* name : {"a", "b", "c", "d"}) {
      kord_set_kind(KORD_COLUMNS);
      // With no current row the insert goes to the end of the list, so the new column is found at
      // last.
      kord_screens[KORD_COLUMNS].current = nullptr;
      ASSERT_EQ(kord_node_insert(), 0);
      auto* c = static_cast<kord_column*>(kord_screens[KORD_COLUMNS].last->payload);
      std::strcpy(c->name, name);
      c->type = KORD_INTEGER;
    }
  }
  void TearDown() override {
    kord_free_lists();
    kord_sql_free();
  }
  // A new row appended to kind's list, continuing the last group unless it
  // is given a name.
  static kord_list_node* add_row(int32_t kind, const char* name, int column) {
    kord_set_kind(kind);
    kord_screen& s = kord_screens[kind];
    s.current = nullptr;
    EXPECT_EQ(kord_node_insert(), 0);
    kord_list_node* n = s.last;
    kord_group_row row = kord_group_fields(n);
    // kord_node_nth takes no kind, so the columns list is made current for the lookup, and the
    // constraint kind is put back before the join.
    kord_set_kind(KORD_COLUMNS);
    *row.column = kord_node_nth(column);
    kord_set_kind(kind);
    if (name) {
      std::strcpy(row.name, name);
      *row.named = 1;
      *row.group_head = n;
    } else {
      EXPECT_EQ(kord_group_join(n), 0);
    }
    return n;
  }
  static std::string clauses(int32_t kind) {
    std::string out;
    if (kind == KORD_REFERENCES) kord_reference_clauses(out);
    else kord_key_clauses(out, kind);
    return out;
  }
};

// Both names begin with c_, so their rows get named = 0 and the clauses carry no constraint part.
// The two blanks before the second unique come from the ", " separator followed by " unique (".
TEST_F(KordConstraints, GeneratedNamesCountAcrossKindsAndAreNotWritten) {
  char first[20], second[20];
  kord_generated_name(first);
  kord_generated_name(second);
  EXPECT_STREQ(first, "c_0");
  EXPECT_STREQ(second, "c_1");
  EXPECT_EQ(kord_constraint_counter, 2);
  struct { const char* typed; int32_t named; } cases[] = {
      {"u_name", 1}, {"c_", 0}, {"c_7", 0}, {"c_own", 0}, {"cx", 1}, {"_c_", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(kord_name_is_named(c.typed), c.named) << c.typed;
  for (const char* name : {first, second}) {
    kord_list_node* n = add_row(KORD_UNIQUE, name, 1);
    static_cast<kord_key_part*>(n->payload)->named = kord_name_is_named(name);
  }
  EXPECT_EQ(clauses(KORD_UNIQUE), ", unique (a),  unique (a)");
}

TEST_F(KordConstraints, AKeyHoldsSixteenColumnsOnTheFullServerAndEightOnTheStandardEngine) {
  struct { int32_t full_server, limit; } cases[] = {{1, 16}, {0, 8}};
  for (const auto& c : cases) {
    kord_free_lists();
    // SetUp sets kord_full_server back to 1, so the value of the case has to be assigned after
    // this call.
    SetUp();
    kord_full_server = c.full_server;
    EXPECT_EQ(kord_key_column_limit(), c.limit);
    kord_list_node* head = add_row(KORD_UNIQUE, "u", 1);
    // Keeps the column number within the four columns of the fixture: i = 2, 3, 4, 5 gives 3, 4,
    // 1, 2. With the head, the loop leaves exactly c.limit rows in the group.
    for (int i = 2; i <= c.limit; ++i) add_row(KORD_UNIQUE, nullptr, 1 + i % 4);
    EXPECT_EQ(kord_group_size(head), c.limit);
    // One more row joins and is refused; the list keeps it for the chooser.
    kord_screens[KORD_UNIQUE].current = nullptr;
    ASSERT_EQ(kord_node_insert(), 0);
    kord_list_node* extra = kord_screens[KORD_UNIQUE].last;
    // The new row already counts as part of the group before it joins; the join is what tests the
    // limit.
    EXPECT_EQ(kord_group_head(extra), head);
    EXPECT_EQ(kord_group_join(extra), -47098) << c.limit;
    // A new group after it starts counting again.
    kord_list_node* other = add_row(KORD_UNIQUE, "v", 2);
    EXPECT_EQ(kord_group_size(other), 1);
  }
}

// A group's name is written from its first row, so deleting that row must hand u3 on to the second
// row, which becomes the head that the third row points to.
TEST_F(KordConstraints, RemovingTheFirstColumnKeepsTheConstraintUnderItsName) {
  kord_list_node* head = add_row(KORD_UNIQUE, "u3", 1);
  kord_list_node* second = add_row(KORD_UNIQUE, nullptr, 2);
  kord_list_node* third = add_row(KORD_UNIQUE, nullptr, 3);
  add_row(KORD_UNIQUE, "u1", 4);
  kord_screens[KORD_UNIQUE].current = head;
  kord_group_row_delete();
  EXPECT_EQ(kord_screens[KORD_UNIQUE].current, second);
  EXPECT_EQ(kord_screens[KORD_UNIQUE].first, second);
  EXPECT_TRUE(kord_group_is_first(second));
  EXPECT_EQ(kord_group_head(third), second);
  EXPECT_EQ(kord_group_size(second), 2);
  EXPECT_EQ(clauses(KORD_UNIQUE), ", unique (b,c) constraint u3,  unique (d) constraint u1");
  // A later column goes alone.
  kord_screens[KORD_UNIQUE].current = third;
  kord_group_row_delete();
  EXPECT_EQ(clauses(KORD_UNIQUE), ", unique (b) constraint u3,  unique (d) constraint u1");
}

// Table, cascade and name are written from the head row alone, while the column pairs come from
// the rows themselves. After the delete the heir must therefore hold table 101 and the cascade,
// yet keep its own pair b and p2.
TEST_F(KordConstraints, TheNextReferenceRowTakesOverTableAndCascade) {
  kord_list_node* head = add_row(KORD_REFERENCES, "fk", 1);
  auto* first = static_cast<kord_reference_part*>(head->payload);
  first->cascade = 1;
  std::strcpy(first->ref_table, "parent");
  first->ref_tabid = 101;
  std::strcpy(first->ref_column, "p1");
  kord_list_node* second = add_row(KORD_REFERENCES, nullptr, 2);
  std::strcpy(static_cast<kord_reference_part*>(second->payload)->ref_column, "p2");
  EXPECT_EQ(clauses(KORD_REFERENCES),
            ", foreign key (a,b) references parent (p1,p2) ON DELETE CASCADE constraint fk");
  kord_screens[KORD_REFERENCES].current = head;
  kord_group_row_delete();
  auto* heir = static_cast<kord_reference_part*>(second->payload);
  EXPECT_EQ(heir->ref_tabid, 101);
  EXPECT_EQ(heir->group_head, second);
  EXPECT_EQ(clauses(KORD_REFERENCES),
            ", foreign key (b) references parent (p2) ON DELETE CASCADE constraint fk");
}

TEST_F(KordConstraints, AWholeGroupGoesAndItsCatalogRowsStayUnlinked) {
  // The fixture's columns are dropped and loaded again through kord_column_load, so that the keys
  // loaded below refer to columns 1 to 3 of a loaded table.
  kord_set_kind(KORD_COLUMNS);
  kord_free_lists();
  kord_reset_screens();
  for (int i = 1; i <= 3; ++i)
    ASSERT_EQ(kord_column_load(i == 1 ? "a" : i == 2 ? "b" : "c", i, KORD_INTEGER, 4, 0, ""), 0);
  kord_set_kind(KORD_UNIQUE);
  // Column numbers of a key, ended by 0: the first key covers columns 1 and 2, the second column
  // 3.
  const int16_t two[] = {1, 2, 0};
  const int16_t one[] = {3, 0};
  ASSERT_EQ(kord_key_load("*u12", two), 0);
  ASSERT_EQ(kord_key_load("*u3", one), 0);
  kord_screen& s = kord_screens[KORD_UNIQUE];
  s.current = s.first;
  kord_group_delete();
  ASSERT_NE(s.first, nullptr);
  EXPECT_EQ(s.first, s.last);
  EXPECT_EQ(s.current, s.first);
  EXPECT_STREQ(static_cast<kord_key_part*>(s.first->payload)->name, "*u3");
  // The deleted key had two columns, so two catalog rows lose their counterpart, and the row of
  // *u3 keeps its own.
  int unlinked = 0;
  for (kord_list_node* n = s.catalog_first; n; n = n->next) unlinked += n->counterpart == nullptr;
  EXPECT_EQ(unlinked, 2);
}

TEST_F(KordConstraints, TheCheckFieldShowsTheFirstLineCutTo36Characters) {
  // A tab counts as four blanks, so 35 characters and a tab are cut after the tab's first blank.
  // Exactly 36 characters already count as filled; a line end stops the text without setting the
  // flag.
  struct { const char* text; const char* shown; bool filled; } cases[] = {
      {"a > 0", "a > 0", false},
      {"a > 0\nand b > 0", "a > 0", false},
      {"\ta", "    a", false},
      {"123456789012345678901234567890123456", "123456789012345678901234567890123456", true},
      {"1234567890123456789012345678901234567", "123456789012345678901234567890123456", true},
      {"12345678901234567890123456789012345\tx", "12345678901234567890123456789012345 ", true},
      {nullptr, "", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a function that never sets the flag fails.
    bool filled = !c.filled;
    std::string want = c.shown;
    // The result is padded with blanks to the full 36 characters, also for a null text.
    want.resize(36, ' ');
    EXPECT_EQ(kord_first_line_shown(c.text, &filled), want) << (c.text ? c.text : "(none)");
    EXPECT_EQ(filled, c.filled) << (c.text ? c.text : "(none)");
  }
}

}  // namespace
