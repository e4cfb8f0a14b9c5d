// The fragment screens under their menus with scripted keys: the rows they
// leave, the one change of a session, and the statements built from them.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_fragments_testing.h"

namespace {

// Runs whole menu sessions from queued keys and checks the rows they leave, the chosen action and
// the SQL text built from both. Dbspaces, attached tables and expressions come from
// fragment_fakes, so those fields use up no keys; menu items, confirmations, positions and picks
// among the table's own fragments do. The queues must therefore match the order in which the
// screens ask.
pw_key_event key(char c) { return fake_char(c); }
pw_key_event enter() { return fake_vk(PW_VK_RETURN); }
pw_key_event right() { return fake_vk(PW_VK_RIGHT); }

struct fragment_flows : kord_fragment_test {
  // An existing table fragmented by expression over e1 and e2.
  void existing_expression_table() {
    // Alter mode with a table id stands for a table that exists already. The two rows are loaded
    // rather than added, so the session starts with its one change still unused.
    kord_alter_mode = 1;
    kord_create_mode = 0;
    kord_options.tabid = 101;
    kord_options.strategy = 2;
    kord_set_kind(KORD_EXPR_FRAGMENTS);
    ASSERT_EQ(kord_expr_load("e1", "a < 10"), 0);
    ASSERT_EQ(kord_expr_load("e2", "a >= 10"), 0);
    kord_switch_screen(KORD_EXPR_FRAGMENTS);
    kord_screens[KORD_EXPR_FRAGMENTS].current = kord_screens[KORD_EXPR_FRAGMENTS].first;
  }
  static std::vector<std::string> names(int32_t kind) {
    std::vector<std::string> out;
    // The cast relies on each payload beginning with its name as a character array: the dbspace
    // for fragments, the table for attached ones.
    for (const kord_list_node* n = kord_screens[kind].first; n; n = n->next)
      out.emplace_back(static_cast<const char*>(n->payload));
    return out;
  }
  static std::string fragment_sql() {
    std::string out;
    kord_fragment_sql(out);
    return out;
  }
};

TEST_F(fragment_flows, EachAddOfANewTableTakesOneDbspace) {
  fragment_fakes::dbspaces = {{0, "dbs1"}, {0, "DBS2"}};
  // Round robin, two Adds, Exit; Exit of the strategy menu.
  feed({key('r'), key('a'), key('a'), key('e'), key('e')});
  // Each Add returns to the menu after one row because edit_round_robin sets kord_one_row;
  // otherwise the second 'a' would not reach the menu.
  EXPECT_EQ(kord_fragment_strategy_menu(0), 0);
  EXPECT_EQ(names(KORD_RR_FRAGMENTS), (std::vector<std::string>{"dbs1", "dbs2"}));
  EXPECT_EQ(kord_options.strategy, 1);
  EXPECT_EQ(kord_options.fragment_action, 1);
  std::string out;
  kord_fragment_by_sql(out);
  EXPECT_EQ(out, " fragment by round robin in dbs1, dbs2");
}

TEST_F(fragment_flows, AnExpressionRowOfANewTable) {
  fragment_fakes::dbspaces = {{0, "dbs1"}};
  fragment_fakes::texts = {{1, "a < 10"}};
  feed({key('x'), key('a'), key('e'), key('e')});
  // One 'a' is enough for both fields, as the dbspace and then the expression are answered by the
  // fakes.
  EXPECT_EQ(kord_fragment_strategy_menu(0), 0);
  EXPECT_EQ(names(KORD_EXPR_FRAGMENTS), (std::vector<std::string>{"dbs1"}));
  EXPECT_EQ(kord_options.strategy, 2);
  std::string out;
  kord_fragment_by_sql(out);
  EXPECT_EQ(out, " fragment by expression a < 10 in dbs1");
}

TEST_F(fragment_flows, ARemovedFragmentIsTheSessionsOneChange) {
  existing_expression_table();
  // Remove e1 (yes), then INIT and a second removal are refused.
  feed({key('r'), key('y'), key('i'), key('r'), key('e')});
  // Only the first 'r' is followed by a 'y': the second is refused by own_fragments_closed before
  // any confirmation, so the next key, 'e', goes to the menu.
  EXPECT_EQ(kord_main_menu(KORD_EXPR_FRAGMENTS, 0), 0);
  EXPECT_EQ(names(KORD_EXPR_FRAGMENTS), (std::vector<std::string>{"e2"}));
  EXPECT_EQ(kord_fragments_changed, 1);
  EXPECT_TRUE(shown(-47107)) << row_text(LINES - 1);
  EXPECT_EQ(kord_options.fragment_action, 3);
  EXPECT_EQ(fragment_sql(), " alter fragment on table t1 drop e1");
}

TEST_F(fragment_flows, RemoveAnsweredNoKeepsTheRow) {
  existing_expression_table();
  feed({key('r'), key('n'), key('e')});
  EXPECT_EQ(kord_main_menu(KORD_EXPR_FRAGMENTS, 0), 0);
  EXPECT_EQ(names(KORD_EXPR_FRAGMENTS), (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(kord_fragments_changed, 0);
  // A refused confirmation returns 0 without deleting or setting the flag, and -1 is the action of
  // a session that changed nothing.
  EXPECT_EQ(kord_options.fragment_action, -1);
}

TEST_F(fragment_flows, AttachATableBeforeAFragment) {
  existing_expression_table();
  fragment_fakes::tables = {{0, "t3"}};
  fragment_fakes::texts = {{1, "a > 100"}};
  // attacH; Add: table, expression, Before, the first fragment; Exit twice.
  feed({key('h'), key('a'), key('b'), enter(), key('e'), key('e')});
  // In the Add only the last two fields read keys: 'b' sets the position Before, and Enter takes
  // e1, the first fragment offered.
  EXPECT_EQ(kord_main_menu(KORD_EXPR_FRAGMENTS, 0), 0);
  ASSERT_EQ(names(KORD_ATTACH_EXPR), (std::vector<std::string>{"t3"}));
  auto* a = static_cast<kord_attach_expr*>(kord_screens[KORD_ATTACH_EXPR].first->payload);
  EXPECT_EQ(a->position, KORD_POSITION_BEFORE);
  EXPECT_STREQ(a->dbspace, "e1");
  EXPECT_EQ(kord_attach_chosen, 1);
  EXPECT_EQ(kord_options.fragment_action, 5);
  EXPECT_EQ(fragment_sql(), " alter fragment on table t1 attach t3 as a > 100 before e1");
}

TEST_F(fragment_flows, ClearingThePositionWordClearsTheDbspace) {
  existing_expression_table();
  kord_options.strategy = 2;
  kord_switch_screen(KORD_ATTACH_EXPR);
  kord_screen& s = kord_screens[KORD_ATTACH_EXPR];
  s.current = nullptr;
  ASSERT_EQ(kord_node_insert(), 0);
  auto* a = static_cast<kord_attach_expr*>(s.current->payload);
  std::strcpy(a->table, "t3");
  a->expression = strdup("a > 100");
  a->position = KORD_POSITION_AFTER;
  std::strcpy(a->dbspace, "e2");
  // Starting on field 0, two steps right reach field 2, the position.
  s.current_field = &s.fields[0];
  // To the position field, Modify, None; Exit.
  feed({right(), right(), key('m'), key('n'), key('e')});
  EXPECT_EQ(kord_main_menu(KORD_ATTACH_EXPR, 0), 0);
  EXPECT_EQ(a->position, KORD_POSITION_NONE);
  // edit_position empties the dbspace together with the word, so the statement ends after the
  // expression with no "after e2".
  EXPECT_STREQ(a->dbspace, "");
  EXPECT_EQ(kord_options.fragment_action, 5);
  EXPECT_EQ(fragment_sql(), " alter fragment on table t1 attach t3 as a > 100");
}

TEST_F(fragment_flows, DetachAFragmentIntoATable) {
  existing_expression_table();
  // Detach: the second fragment, the table "old"; Exit.
  feed({key('d'), fake_vk(PW_VK_DOWN), enter(), key('o'), key('l'), key('d'), enter(), key('e')});
  // Here the dbspace comes from the picker, one step down to e2, while the new table's name is
  // typed letter by letter.
  EXPECT_EQ(kord_main_menu(KORD_EXPR_FRAGMENTS, 0), 0);
  EXPECT_EQ(kord_detach_chosen, 1);
  EXPECT_EQ(kord_options.fragment_action, 6);
  EXPECT_EQ(fragment_sql(), " alter fragment on table t1 detach e2 old");
}

TEST_F(fragment_flows, DetachAsksAgainAfterANameThatIsNoFragment) {
  existing_expression_table();
  // Detach: "zz" is none of the table's fragments (-47108); then the second
  // fragment, the table "old"; Exit.
  feed({key('d'), key('z'), key('z'), enter(), fake_vk(PW_VK_DOWN), enter(), key('o'), key('l'),
        key('d'), enter(), key('e')});
  // The refused "zz" uses up one round of the chooser. The next round starts on the first fragment
  // again, so one step down gives e2.
  EXPECT_EQ(kord_main_menu(KORD_EXPR_FRAGMENTS, 0), 0);
  EXPECT_EQ(kord_detach_chosen, 1);
  EXPECT_EQ(fragment_sql(), " alter fragment on table t1 detach e2 old");
}

TEST_F(fragment_flows, InitIntoNewRoundRobinFragments) {
  existing_expression_table();
  fragment_fakes::dbspaces = {{0, "r1"}, {0, "r2"}};
  // Init, Round robin, two Adds, Exit, Exit of the INIT menu; Exit.
  feed({key('i'), key('r'), key('a'), key('a'), key('e'), key('e'), key('e')});
  EXPECT_EQ(kord_main_menu(KORD_EXPR_FRAGMENTS, 0), 0);
  EXPECT_EQ(names(KORD_INIT_RR), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(kord_init_chosen, 1);
  EXPECT_EQ(kord_options.fragment_action, 4);
  // The two blanks after "init" are expected: the fragment clause brings a leading blank of its
  // own.
  EXPECT_EQ(fragment_sql(), " alter fragment on table t1 init  fragment by round robin in r1, r2");
}

}  // namespace
