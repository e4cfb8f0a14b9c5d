// The fragment screens' field editors, remover and drawing on the in-memory
// console, with the server's dbspaces, the table list and the expression
// editor faked.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_fragments_testing.h"

namespace {

// Calls the field editors, the remover and the drawing directly, without the menus around them.
// Each test makes rows with new_row, queues answers in fragment_fakes or keys with feed, and then
// checks the returned key code, the row's payload and the shared flags kord_one_row and
// kord_fragments_changed. The returned codes are 13 for a field that was kept, 2002 for a step
// back to the left and 2011 for an interrupt. The later fixture adds a table with two fragments of
// its own, for the choosers that pick among them.
pw_key_event enter() { return fake_vk(PW_VK_RETURN); }
pw_key_event down() { return fake_vk(PW_VK_DOWN); }
pw_key_event interrupt() { return fake_char(3); }

class KordFragmentScreens : public kord_fragment_test {
 protected:
  // A new edited row of kind, current, as Add makes it.
  static kord_list_node* new_row(int32_t kind) {
    kord_set_kind(kind);
    // Without a current row the insert goes to the end of the list, so rows stand in the order in
    // which a test makes them.
    kord_screens[kind].current = nullptr;
    EXPECT_EQ(kord_node_insert(), 0);
    return kord_screens[kind].current;
  }
  template <typename T>
  static T* payload(kord_list_node* n) {
    return static_cast<T*>(n->payload);
  }
  std::string screen_row(int row) const { return row_text(row); }
};

TEST_F(KordFragmentScreens, ARoundRobinRowTakesOneDbspaceAndEndsTheAdd) {
  kord_list_node* first = new_row(KORD_RR_FRAGMENTS);
  fragment_fakes::dbspaces = {{0, "DBS1"}};
  EXPECT_EQ(kord_edit_fragment(0), 13);
  EXPECT_STREQ(payload<kord_rr_fragment>(first)->dbspace, "dbs1");
  EXPECT_EQ(kord_one_row, 1);
  EXPECT_EQ(kord_fragments_changed, 0);  // a new table
  // The same name again, then no identifier, then a good one: asked three times.
  kord_one_row = 0;
  kord_list_node* second = new_row(KORD_RR_FRAGMENTS);
  // The repeated name and "9x" both give KORD_ASK_AGAIN, which choose_dbspace_into loops on, so
  // this one edit uses up three answers. With the single question of the first row that makes
  // four.
  fragment_fakes::dbspaces = {{0, "dbs1"}, {0, "9x"}, {0, "dbs2"}};
  EXPECT_EQ(kord_edit_fragment(0), 13);
  EXPECT_EQ(fragment_fakes::dbspace_asks, 4);
  EXPECT_STREQ(payload<kord_rr_fragment>(second)->dbspace, "dbs2");
  EXPECT_STREQ(payload<kord_rr_fragment>(first)->dbspace, "dbs1");
}

TEST_F(KordFragmentScreens, NothingChosenEndsTheFieldAndKeepsTheRow) {
  // Two failed picks, an empty name and a name with a leading blank. All four end the field with
  // 2011 instead of asking again, and the old name survives because the chooser copies only an
  // accepted answer.
  struct { int rc; const char* name; } cases[] = {{-2, ""}, {-1, ""}, {0, ""}, {0, " dbs9"}};
  for (const auto& c : cases) {
    kord_list_node* n = new_row(KORD_INIT_RR);
    std::strcpy(payload<kord_rr_fragment>(n)->dbspace, "old");
    fragment_fakes::dbspaces = {{c.rc, c.name}};
    EXPECT_EQ(kord_edit_fragment(0), 2011) << c.rc << c.name;
    EXPECT_STREQ(payload<kord_rr_fragment>(n)->dbspace, "old");
    EXPECT_EQ(kord_one_row, 0);
  }
}

TEST_F(KordFragmentScreens, ErrorsOfTheDbspaceChooserAreShown) {
  new_row(KORD_INIT_EXPR);
  kord_list_node* n = new_row(KORD_INIT_EXPR);
  std::strcpy(payload<kord_expr_fragment>(kord_screens[KORD_INIT_EXPR].first)->dbspace, "dbs1");
  fragment_fakes::dbspaces = {{0, "dbs1"}};
  // The chooser is called directly here, since kord_edit_fragment would loop on KORD_ASK_AGAIN and
  // ask for an answer that was not queued. The name is refused because the first row already has
  // "dbs1".
  EXPECT_EQ(kord_choose_fragment_dbspace(payload<kord_expr_fragment>(n)->dbspace), KORD_ASK_AGAIN);
  EXPECT_TRUE(shown(-47105)) << screen_row(LINES - 1);
  fragment_fakes::dbspaces = {{0, "a-b"}};
  EXPECT_EQ(kord_choose_fragment_dbspace(payload<kord_expr_fragment>(n)->dbspace), KORD_ASK_AGAIN);
  EXPECT_TRUE(shown(47018)) << screen_row(LINES - 1);
  EXPECT_STREQ(payload<kord_expr_fragment>(n)->dbspace, "");
}

TEST_F(KordFragmentScreens, OneFragmentChangeForAnExistingTable) {
  // In alter mode the first kept dbspace sets kord_fragments_changed, which closes both of the
  // table's own lists to later edits.
  kord_alter_mode = 1;
  kord_list_node* n = new_row(KORD_RR_FRAGMENTS);
  fragment_fakes::dbspaces = {{0, "dbs1"}};
  EXPECT_EQ(kord_edit_fragment(0), 13);
  EXPECT_EQ(kord_fragments_changed, 1);
  // Every later edit or removal on kinds 6 and 7 fails, and asks nothing.
  for (int32_t kind : {KORD_RR_FRAGMENTS, KORD_EXPR_FRAGMENTS}) {
    new_row(kind);
    EXPECT_EQ(kord_edit_fragment(0), 2011) << kind;
    EXPECT_TRUE(shown(-47107));
    EXPECT_EQ(kord_remove_fragment(), -47107);
  }
  // Still one question: own_fragments_closed refuses the later edits before the dbspace chooser is
  // reached.
  EXPECT_EQ(fragment_fakes::dbspace_asks, 1);
  EXPECT_STREQ(payload<kord_rr_fragment>(n)->dbspace, "dbs1");
  // INIT, ATTACH and DETACH lists are other changes' own.
  kord_fragments_changed = 0;
  kord_init_chosen = 1;
  new_row(KORD_INIT_RR);
  fragment_fakes::dbspaces = {{0, "dbs3"}};
  // own_fragments_closed looks at kinds 6 and 7 only, so a chosen INIT does not lock the list that
  // belongs to it.
  EXPECT_EQ(kord_edit_fragment(0), 13);
}

TEST_F(KordFragmentScreens, ExpressionFields) {
  kord_alter_mode = 1;
  // While a row is being added its dbspace alone is no change; edit_expression sets the flag when
  // the text is kept.
  kord_adding = 1;
  kord_list_node* n = new_row(KORD_EXPR_FRAGMENTS);
  fragment_fakes::dbspaces = {{0, "dbs1"}};
  EXPECT_EQ(kord_edit_fragment(0), 13);
  EXPECT_EQ(kord_fragments_changed, 0);  // counted once the expression is kept
  // An editor that fails, or leaves no text: back to the dbspace.
  fragment_fakes::texts = {{-1, ""}, {1, ""}, {1, "a < 10"}};
  EXPECT_EQ(kord_edit_fragment(1), 2002);
  EXPECT_EQ(fragment_fakes::text_title, "dbs1");
  // The second queued text reports success but is empty, and edit_expression treats that like a
  // failed editor: bell and back to the left.
  EXPECT_EQ(kord_edit_fragment(1), 2002);
  EXPECT_EQ(kord_one_row, 0);
  EXPECT_EQ(kord_edit_fragment(1), 13);
  EXPECT_STREQ(payload<kord_expr_fragment>(n)->expression, "a < 10");
  EXPECT_EQ(kord_one_row, 1);
  EXPECT_EQ(kord_fragments_changed, 1);
}

TEST_F(KordFragmentScreens, MovingAnExistingFragmentIsAChange) {
  kord_alter_mode = 1;
  kord_set_kind(KORD_EXPR_FRAGMENTS);
  ASSERT_EQ(kord_expr_load("dbs1", "a < 1"), 0);
  kord_screens[KORD_EXPR_FRAGMENTS].current = kord_screens[KORD_EXPR_FRAGMENTS].first;
  fragment_fakes::dbspaces = {{0, "dbs2"}};
  // kord_adding is not set for this loaded row, so moving it counts as a change at once, unlike
  // the dbspace of a row being added.
  EXPECT_EQ(kord_edit_fragment(0), 13);
  EXPECT_EQ(kord_fragments_changed, 1);
  EXPECT_EQ(kord_fragment_action(), 2);
  // An expression left unchanged is no change.
  kord_fragments_changed = 0;
  EXPECT_EQ(kord_edit_fragment(1), 13);  // the editor answers 2011
  EXPECT_EQ(kord_fragments_changed, 0);
}

TEST_F(KordFragmentScreens, AttachTables) {
  kord_list_node* first = new_row(KORD_ATTACH_RR);
  fragment_fakes::tables = {{0, "t1"}};
  EXPECT_EQ(kord_edit_fragment(0), 13);
  EXPECT_STREQ(payload<kord_attach_table>(first)->table, "t1");
  EXPECT_EQ(kord_one_row, 1);
  // A name already in the list, a character no name may have, a name of 27 characters, a cancelled
  // chooser and a leading blank. A shown value of 0 means that no message is looked for.
  struct { int rc; const char* name; int32_t shown; } refused[] = {
      {0, "t1", -47106}, {0, "t2;drop", 47018}, {0, "t23456789012345678901234567", -840},
      {-2, "", 0},       {0, " t3", 0},
  };
  kord_list_node* second = new_row(KORD_ATTACH_RR);
  for (const auto& c : refused) {
    // The message line is wiped before each case, so that an error left by the case before cannot
    // satisfy the check.
    scr_clear_line(LINES - 1, 0);
    fragment_fakes::tables = {{c.rc, c.name}};
    // Unlike the dbspace editors, edit_attach_table does not ask again: whatever the rule refuses
    // ends the field with 2011.
    EXPECT_EQ(kord_edit_fragment(0), 2011) << c.name;
    if (c.shown) {
      EXPECT_TRUE(shown(c.shown)) << c.name << ": " << screen_row(LINES - 1);
    }
    EXPECT_STREQ(payload<kord_attach_table>(second)->table, "");
  }
  // Kind 11: the table titles the expression; no one-row end before the last field.
  kord_one_row = 0;
  kord_adding = 1;
  kord_list_node* a = new_row(KORD_ATTACH_EXPR);
  fragment_fakes::tables = {{0, "joe.t2"}};
  EXPECT_EQ(kord_edit_fragment(0), 13);
  // Only KORD_ATTACH_RR ends the add at its table; here kord_one_row waits for the expression.
  EXPECT_EQ(kord_one_row, 0);
  fragment_fakes::texts = {{1, "b > 5"}};
  EXPECT_EQ(kord_edit_fragment(1), 13);
  EXPECT_EQ(fragment_fakes::text_title, "joe.t2");
  EXPECT_STREQ(payload<kord_attach_expr>(a)->expression, "b > 5");
  EXPECT_EQ(kord_one_row, 1);
}

// The table's own fragments are e1 and e2, and an attach row with the word "before" still lacks
// its dbspace. new_row leaves KORD_ATTACH_EXPR as the current kind, so field 3 is the dbspace that
// the tests edit.
class KordOwnFragments : public KordFragmentScreens {
 protected:
  void SetUp() override {
    KordFragmentScreens::SetUp();
    kord_alter_mode = 1;
    kord_options.strategy = 2;
    kord_set_kind(KORD_EXPR_FRAGMENTS);
    for (const char* d : {"e1", "e2"}) ASSERT_EQ(kord_expr_load(d, "x = 1"), 0);
    row = new_row(KORD_ATTACH_EXPR);
    attach = payload<kord_attach_expr>(row);
    attach->position = KORD_POSITION_BEFORE;
  }
  kord_list_node* row = nullptr;
  kord_attach_expr* attach = nullptr;
};

TEST_F(KordOwnFragments, WithoutAPositionNoDbspaceIsAsked) {
  attach->position = KORD_POSITION_NONE;
  // No key is fed: edit_attach_dbspace returns before it opens a picker when there is no position.
  EXPECT_EQ(kord_edit_fragment(3), 13);
  EXPECT_STREQ(attach->dbspace, "");
}

TEST_F(KordOwnFragments, APickedFragmentIsStored) {
  feed({down(), enter()});
  EXPECT_EQ(kord_edit_fragment(3), 13);
  EXPECT_STREQ(attach->dbspace, "e2");
}

TEST_F(KordOwnFragments, ANewFragmentIsNoneOfTheTables) {
  // e3 is offered (the edited list) but the catalog does not hold it.
  kord_set_kind(KORD_EXPR_FRAGMENTS);
  kord_screens[KORD_EXPR_FRAGMENTS].current = nullptr;
  ASSERT_EQ(kord_node_insert(), 0);
  std::strcpy(payload<kord_expr_fragment>(kord_screens[KORD_EXPR_FRAGMENTS].last)->dbspace, "e3");
  kord_set_kind(KORD_ATTACH_EXPR);
  std::strcpy(attach->dbspace, "e1");
  // From e1, the present name, two steps down reach e3. Its refusal empties attach->dbspace, so
  // the Enter of the next call takes the first name, e1.
  feed({down(), down(), enter()});
  EXPECT_EQ(kord_choose_fragment_space(attach->dbspace), KORD_ASK_AGAIN);
  EXPECT_TRUE(shown(-47108)) << screen_row(LINES - 1);
  EXPECT_STREQ(attach->dbspace, "");  // cleared
  feed({enter()});
  EXPECT_EQ(kord_choose_fragment_space(attach->dbspace), 0);
  EXPECT_STREQ(attach->dbspace, "e1");
}

TEST_F(KordOwnFragments, ABlankAnswerIsRefusedAndAskedAgain) {
  // With no fragment left to offer the name is typed: none, then the interrupt key.
  kord_set_kind(KORD_EXPR_FRAGMENTS);
  // Emptying the list makes kord_choose_fragment_space use the last-line prompt instead of the
  // picker.
  while (kord_screens[KORD_EXPR_FRAGMENTS].first) {
    kord_screens[KORD_EXPR_FRAGMENTS].current = kord_screens[KORD_EXPR_FRAGMENTS].first;
    ASSERT_EQ(kord_node_delete(), 0);
  }
  kord_set_kind(KORD_ATTACH_EXPR);
  feed({enter(), interrupt()});
  EXPECT_EQ(kord_edit_fragment(3), 2011);
  EXPECT_EQ(session.last_code, -47109);  // the prompt asked again, clearing it
}

TEST_F(KordOwnFragments, AnInterruptWithoutADbspaceDropsThePosition) {
  feed({interrupt()});
  EXPECT_EQ(kord_edit_fragment(3), 2011);
  EXPECT_EQ(attach->position, KORD_POSITION_NONE);
  // One already chosen stays, with its word.
  attach->position = KORD_POSITION_AFTER;
  std::strcpy(attach->dbspace, "e2");
  feed({interrupt()});
  EXPECT_EQ(kord_edit_fragment(3), 2011);
  EXPECT_EQ(attach->position, KORD_POSITION_AFTER);
  EXPECT_STREQ(attach->dbspace, "e2");
}

TEST_F(KordOwnFragments, DetachTakesOnlyTheTablesFragments) {
  kord_set_kind(KORD_EXPR_FRAGMENTS);
  char dbspace[KORD_DBSPACE_MAX + 1] = "";
  feed({enter()});
  EXPECT_EQ(kord_choose_fragment_space(dbspace), 0);
  EXPECT_STREQ(dbspace, "e1");
  feed({interrupt()});
  // An interrupted pick leaves the caller's name alone, so "e1" from the call before is still
  // there.
  EXPECT_EQ(kord_choose_fragment_space(dbspace), -2);
  EXPECT_STREQ(dbspace, "e1");
}

TEST_F(KordFragmentScreens, FieldValues) {
  kord_list_node* e = new_row(KORD_EXPR_FRAGMENTS);
  auto* f = payload<kord_expr_fragment>(e);
  std::strcpy(f->dbspace, "dbs1");
  // The text comes from strdup because the test frees it with std::free before it sets the next
  // one.
  f->expression = strdup("\ta < 1 and b > 2 and c in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)\nor d");
  kord_draw_fragment(0, 7, 0);
  kord_draw_fragment(1, 7, 21);
  std::string row = screen_row(7);
  // Values start one column right of their field: a blank, then "dbs1" padded to 19 characters,
  // then the untouched column 20, together 21.
  EXPECT_EQ(row.substr(0, 21), " dbs1                ");
  // The tab becomes four blanks after the gap column. The line is longer than 50 characters, so "
  // ..." covers the last four of them, and the text after the newline is not drawn.
  EXPECT_EQ(row.substr(21), "     a < 1 and b > 2 and c in (1, 2, 3, 4, 5, 6 ...");
  std::free(f->expression);
  f->expression = strdup("short\nsecond line");
  kord_draw_fragment(1, 7, 21);
  // The shorter value is padded to the full 50 characters, which wipes what the longer one left on
  // the row.
  EXPECT_EQ(screen_row(7).substr(21), " short");

  kord_list_node* a = new_row(KORD_ATTACH_EXPR);
  auto* t = payload<kord_attach_expr>(a);
  std::strcpy(t->table, "joe.t2");
  t->expression = strdup("b between 1 and 9");
  t->position = KORD_POSITION_AFTER;
  std::strcpy(t->dbspace, "e2");
  kord_draw_fragment(0, 8, 0);
  kord_draw_fragment(1, 8, 38);
  kord_draw_fragment(2, 8, 50);
  kord_draw_fragment(3, 8, 59);
  std::string word = kord_message(47241);
  while (!word.empty() && word.back() == '\n') word.pop_back();
  // The 17 characters of the expression do not fit its 11 columns, so 7 are left, "b betwe", and "
  // ..." fills the other 4. The 31 blanks after the table pad its 6 characters to 37.
  std::string want = std::string(" joe.t2") + std::string(31, ' ') + " b betwe ..." + " " +
                     (word + "        ").substr(0, 8) + " e2";
  EXPECT_EQ(screen_row(8), want);
}

}  // namespace
