// The form screens with scripted field editors: descriptors, paging, Add,
// Modify, Remove, cursor movement and each screen's menu.
#include <string>
#include <vector>

#include "schemaedit/kord_screen_testing.h"

namespace {

// Runs the real screen commands on the real field descriptors, with scripted field editors in
// place of the kinds' own. The script supplies the key each edit returns and records the call as
// "kind:field", so "2:1" is field 1 of kind 2. The server and table modes are globals that choose
// menus and fields, so each test starts from the same values.
struct framework : kord_screen_test {
  void SetUp() override {
    kord_screen_test::SetUp();
    kord_screen_setup();
    kord_full_server = 1;
    kord_alter_mode = 0;
  }
  // These flags are globals and would outlast a test that stopped halfway; a kord_one_row left
  // set, for example, would end the next Add on a fragment screen early.
  void TearDown() override {
    kord_adding = kord_name_field = kord_one_row = 0;
    kord_full_server = 1;
    kord_alter_mode = 0;
    kord_screen_test::TearDown();
  }
  int count() const {
    int n = 0;
    for (kord_list_node* p = kord_screens[kord_kind].first; p; p = p->next) ++n;
    return n;
  }
  kord_screen& s() { return kord_screens[kord_kind]; }
  // Reads the start of the payload as a C string, so it suits only payloads that begin with their
  // name, like the "n1", "n2" rows these tests add.
  std::string payload_name(const kord_list_node* n) {
    return n ? static_cast<const char*>(n->payload) : "(none)";
  }
};

TEST_F(framework, FieldDescriptorsComeFromTheMessageTriples) {
  struct row {
    int32_t kind;
    int32_t field;
    const char* heading;
    int16_t column, width;
  } rows[] = {
      {KORD_COLUMNS, 0, "Column Name", 0, 20},   {KORD_COLUMNS, 4, "Nulls", 69, 10},
      {KORD_UNIQUE, 1, "Column Name", 22, 20},   {KORD_PRIMARY, 0, "Constraint Name", 0, 22},
      {KORD_DEFAULTS, 2, "Value", 31, 30},       {KORD_REFERENCES, 4, "Cas", 77, 2},
      {KORD_INIT_RR, 0, "Dbspace", 0, 21},       {KORD_INIT_EXPR, 1, "Expression", 21, 52},
      {KORD_ATTACH_RR, 0, "Table", 0, 39},       {KORD_ATTACH_EXPR, 3, "Dbspace", 59, 20},
  };
  for (const row& r : rows) {
    const kord_field& f = kord_screens[r.kind].fields[r.field];
    EXPECT_EQ(f.number, r.field) << r.kind;
    EXPECT_STREQ(f.heading, r.heading) << r.kind;
    EXPECT_EQ(f.column, r.column) << r.kind;
    EXPECT_EQ(f.width, r.width) << r.kind;
  }
  // The number of the last field of each kind, indexed by kind. The entry after it must be the -1
  // that ends the list. The largest value is 4, which puts that end at index 5, the last one
  // field_forward looks at.
  const int32_t last[KORD_KIND_COUNT] = {4, 1, 1, 2, 1, 4, 0, 1, 0, 1, 0, 3};
  for (int32_t k = 0; k < KORD_KIND_COUNT; ++k) {
    EXPECT_EQ(kord_screens[k].fields[last[k] + 1].number, -1) << k;
    // Every field's highlight fits on the screen.
    for (int32_t i = 0; i <= last[k]; ++i)
      EXPECT_LT(kord_screens[k].fields[i].column + kord_screens[k].fields[i].width, COLS) << k;
  }
  kord_redraw();
  EXPECT_EQ(row_text(KORD_HEADINGS_ROW).substr(0, 16), "Column Name     ");
}

// A full page holds LINES - 8 nodes, 17 here. Going on from it gives an empty page where a row can
// be added after the last node, and the indicator must still say 1 of 1 there, not 2. The next
// call returns to n1.
TEST_F(framework, PagingWithExactlyOnePageOfNodes) {
  use(KORD_CHECKS);
  add_nodes(LINES - 8);
  use(KORD_CHECKS);
  kord_show_page();
  EXPECT_NE(row_text(KORD_HEADER_ROW).find("Page 1 of 1"), std::string::npos);
  kord_next_page();  // an empty page after the last node
  EXPECT_EQ(s().current, nullptr);
  EXPECT_EQ(s().cursor_row, KORD_FIRST_ROW);
  EXPECT_EQ(row_text(KORD_FIRST_ROW), "");
  kord_show_page();
  EXPECT_NE(row_text(KORD_HEADER_ROW).find("Page 1 of 1"), std::string::npos);
  kord_next_page();  // wraps to the first page
  EXPECT_EQ(s().current, s().first);
  EXPECT_EQ(row_text(KORD_FIRST_ROW), " n1");
  EXPECT_EQ(row_text(LINES - 2), " n17");
}

// One node more than a page puts n18 alone on page 2. The empty row after it has no node, yet it
// counts as part of that page, and a further Down changes nothing.
TEST_F(framework, PagingAndThePageIndicator) {
  use(KORD_CHECKS);
  add_nodes(LINES - 8 + 1);
  use(KORD_CHECKS);
  kord_show_page();
  EXPECT_NE(row_text(KORD_HEADER_ROW).find("Page 1 of 2"), std::string::npos);
  kord_next_page();
  EXPECT_EQ(payload_name(s().current), "n18");
  kord_show_page();
  EXPECT_NE(row_text(KORD_HEADER_ROW).find("Page 2 of 2"), std::string::npos);
  kord_move_cursor(SCR_KEY_DOWN);  // onto the empty row after the last node
  EXPECT_EQ(s().current, nullptr);
  kord_show_page();
  EXPECT_NE(row_text(KORD_HEADER_ROW).find("Page 2 of 2"), std::string::npos);
  kord_move_cursor(SCR_KEY_DOWN);  // nothing below the empty row
  EXPECT_EQ(s().cursor_row, KORD_FIRST_ROW + 1);
  kord_next_page();
  EXPECT_EQ(payload_name(s().current), "n1");
}

// The first four Enters complete two rows of two fields. The interrupt then meets the first field
// of a third row, which is discarded, so two rows remain and the cursor stands on the empty row
// below them.
TEST_F(framework, AddRepeatsUntilTheInterruptKey) {
  use(KORD_CHECKS);
  scripted_editors::answers = {13, 13, 13, 13, SCR_KEY_INTERRUPT};
  kord_add();
  EXPECT_EQ(scripted_editors::calls,
            (std::vector<std::string>{"2:0", "2:1", "2:0", "2:1", "2:0"}));
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(s().current, nullptr);
  EXPECT_EQ(s().cursor_row, KORD_FIRST_ROW + 2);
  EXPECT_EQ(kord_adding, 0);
  EXPECT_EQ(s().current_field, &s().fields[0]);
}

// The interrupt key discards a row only from its first field. From field 1 it goes back to field
// 0, and the second interrupt there removes the node, which leaves the list empty and the cursor
// on its starting row.
TEST_F(framework, InterruptInTheSecondFieldStepsBackThenDiscards) {
  use(KORD_CHECKS);
  scripted_editors::answers = {13, SCR_KEY_INTERRUPT, SCR_KEY_INTERRUPT};
  kord_add();
  EXPECT_EQ(scripted_editors::calls, (std::vector<std::string>{"2:0", "2:1", "2:0"}));
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(s().cursor_row, KORD_FIRST_ROW);
}

// The new row takes row 7 and pushes n1 down to row 8; the interrupt deletes it and both rows
// return to their places. The text on the bottom line shows that opening and closing the line did
// not move anything below the data rows.
TEST_F(framework, AddOnARowOpensALineAndAnInterruptClosesIt) {
  use(KORD_CHECKS);
  add_nodes(2);
  use(KORD_CHECKS);
  kord_draw_page_from(s().first);
  show_bottom_line("kept");
  scripted_editors::answers = {SCR_KEY_INTERRUPT};
  kord_add();
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(payload_name(s().current), "n1");
  EXPECT_EQ(row_text(7), " n1");
  EXPECT_EQ(row_text(8), " n2");
  EXPECT_EQ(row_text(LINES - 1), " kept");
  // A kept row stands before the node Add began on.
  scripted_editors::answers = {13, 13, SCR_KEY_INTERRUPT};
  kord_add();
  EXPECT_EQ(count(), 3);
  // The node now second in the list is n1: the kept row went in before it, and the discarded one
  // after that left no trace.
  EXPECT_EQ(kord_node_index(s().current), 2);
  EXPECT_EQ(s().cursor_row, 8);
}

// The kind has a single field, so the Enter completes the first row although the editor has just
// set the flag. Add then inserts a second row, finds the flag set before editing it, discards that
// row and clears the flag. One node is left.
TEST_F(framework, OneRowFlagEndsAddAfterOneFragmentRow) {
  use(KORD_INIT_RR);
  struct one_row {
    static int32_t edit(int32_t) {
      kord_one_row = 1;
      return 13;
    }
  };
  scripted.table[KORD_INIT_RR].edit_field = one_row::edit;
  kord_add();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(kord_one_row, 0);
}

TEST_F(framework, ModifyAndRemoveOnTheEmptyRow) {
  use(KORD_CHECKS);
  kord_modify();
  EXPECT_EQ(row_text(LINES - 1), " There is no row to modify.");
  EXPECT_TRUE(scripted_editors::calls.empty());
  // The log is emptied so that the bell counted below can only come from Remove, which must stop
  // before it reaches the kind's remover.
  con.take_log();
  EXPECT_EQ(kord_remove(), -1);
  win_refresh(stdscr);
  EXPECT_EQ(bells(con.take_log()), 1);
  EXPECT_EQ(row_text(LINES - 1), " There is no row to remove.");
  EXPECT_EQ(scripted_editors::removes, 0);
}

// Right goes to field 1, Down to n2 in the same field, and the second Down finds no node below and
// edits n2 again. Enter is not a movement key, so it ends Modify after four edits. The interrupt
// in the second run adds the fifth call.
TEST_F(framework, ModifyMovesWithTheArrowsAndEndsOnOtherKeys) {
  use(KORD_CHECKS);
  add_nodes(2);
  use(KORD_CHECKS);
  scripted_editors::answers = {SCR_KEY_RIGHT, SCR_KEY_DOWN, SCR_KEY_DOWN, 13};
  kord_modify();
  EXPECT_EQ(scripted_editors::calls, (std::vector<std::string>{"2:0", "2:1", "2:1", "2:1"}));
  // Down on the last node stays there.
  EXPECT_EQ(payload_name(s().current), "n2");
  scripted_editors::answers = {SCR_KEY_INTERRUPT};
  kord_modify();
  EXPECT_EQ(scripted_editors::calls.size(), 5u);
}

// An INTEGER column has no length, so Modify shows the notice instead of calling the editor. The
// Enter that closes the notice is then handled like a key from an editor, and ends Modify.
TEST_F(framework, ModifyOnAFieldThatDoesNotApplyShowsTheNotice) {
  use(KORD_COLUMNS);
  add_nodes(1, "c");
  use(KORD_COLUMNS);
  static_cast<kord_column*>(s().first->payload)->type = KORD_INTEGER;
  s().current_field = &s().fields[2];  // length
  feed({fake_vk(PW_VK_RETURN)});
  kord_modify();
  EXPECT_TRUE(scripted_editors::calls.empty());
  EXPECT_EQ(row_text(0), "NOTICE");
}

TEST_F(framework, RemoveHandsTheRowToTheKindsRemover) {
  use(KORD_CHECKS);
  add_nodes(1);
  use(KORD_CHECKS);
  EXPECT_EQ(kord_remove(), 0);
  EXPECT_EQ(scripted_editors::removes, 1);
}

// A row belongs to the constraint whose first node is its group_head, and a row that is its own
// head is the group's first. The name field applies only on such rows, here a1 and b1, on screen
// rows 7 and 9.
struct grouped_screen : framework {
  // Unique rows: a1 a2 (one constraint), b1.
  void SetUp() override {
    framework::SetUp();
    use(KORD_UNIQUE);
    add_nodes(3);
    kord_list_node* n = s().first;
    part(n)->group_head = n;
    part(n->next)->group_head = n;
    part(n->next->next)->group_head = n->next->next;
    use(KORD_UNIQUE);
  }
  static kord_key_part* part(kord_list_node* n) { return static_cast<kord_key_part*>(n->payload); }
};

// In the name field, Up from b1 on row 9 passes a2 on row 8 and stops on a1, and Down returns the
// same way. The empty row is not passed over, because each field applies where there is no node.
TEST_F(grouped_screen, UpAndDownSkipRowsWithoutTheField) {
  s().current = s().last;
  s().cursor_row = 9;
  kord_move_cursor(SCR_KEY_UP);  // the group's second row has no name field
  EXPECT_EQ(s().cursor_row, 7);
  EXPECT_EQ(s().current, s().first);
  kord_move_cursor(SCR_KEY_DOWN);
  EXPECT_EQ(s().cursor_row, 9);
  kord_move_cursor(SCR_KEY_DOWN);  // the empty row after the last node
  EXPECT_EQ(s().cursor_row, 10);
  EXPECT_EQ(s().current, nullptr);
}

// On a2 the column is the leftmost field that applies, so Left has nowhere to go and
// kord_first_field gives the column too. On a1 the same key reaches the name.
TEST_F(grouped_screen, LeftOnALaterRowOfAGroupStaysOnTheColumn) {
  s().current = s().first->next;
  s().cursor_row = 8;
  s().current_field = &s().fields[1];
  kord_move_cursor(SCR_KEY_LEFT);
  EXPECT_EQ(s().current_field, &s().fields[1]);
  kord_first_field();
  EXPECT_EQ(s().current_field, &s().fields[1]);
  s().current = s().first;
  kord_move_cursor(SCR_KEY_LEFT);
  EXPECT_EQ(s().current_field, &s().fields[0]);
}

// On the empty row, the cursor's field decides whether Add continues the group above or starts a
// new one. In the second case only the first new row asks for the name: after "1:0" and "1:1" the
// next row belongs to the new group and starts on its column, where the interrupt ends Add.
TEST_F(grouped_screen, AddStartsOnTheNameOnlyForANewGroup) {
  struct row {
    int32_t field;  // the cursor's field when Add begins
    std::vector<int32_t> answers;
    std::vector<std::string> calls;
  } rows[] = {
      // On the column field: rows that continue the group above.
      {1, {13, SCR_KEY_INTERRUPT}, {"1:1", "1:1"}},
      // On the name field: a new group, its name first.
      {0, {13, 13, SCR_KEY_INTERRUPT}, {"1:0", "1:1", "1:1"}},
  };
  for (const row& r : rows) {
    s().current = nullptr;  // the empty row after the last node
    // Each pass keeps one row, so the empty row is found from the count: three rows below the
    // first for the first pass, four for the second.
    s().cursor_row = KORD_FIRST_ROW + count();
    s().current_field = &s().fields[r.field];
    scripted_editors::answers = r.answers;
    scripted_editors::calls.clear();
    kord_add();
    EXPECT_EQ(scripted_editors::calls, r.calls) << r.field;
    EXPECT_EQ(kord_name_field, 0);
  }
}

// Which fields apply depends on the row's data as well as on its kind. The length and index fields
// follow the column's type, a default's value field needs kind 'L' and a column in the row, and
// field 4 of a reference needs kord_full_server.
TEST_F(framework, FieldApplicability) {
  use(KORD_COLUMNS);
  add_nodes(1, "c");
  use(KORD_COLUMNS);
  auto* c = static_cast<kord_column*>(s().first->payload);
  struct row {
    int16_t type;
    bool length, index;
  } rows[] = {
      {KORD_CHAR, true, true},      {KORD_INTEGER, false, true}, {KORD_SERIAL, true, false},
      {KORD_TEXT, false, false},    {KORD_DATETIME, true, true}, {KORD_MONEY, true, true},
      {KORD_BYTE, false, false},    {KORD_DATE, false, true},    {KORD_NVARCHAR, true, true},
  };
  for (const row& r : rows) {
    c->type = r.type;
    s().current_field = &s().fields[2];
    EXPECT_EQ(kord_field_applies(s().first), r.length) << r.type;
    s().current_field = &s().fields[3];
    EXPECT_EQ(kord_field_applies(s().first), r.index) << r.type;
    EXPECT_TRUE(kord_field_applies(nullptr));
  }
  use(KORD_DEFAULTS);
  kord_screen& d = kord_screens[KORD_DEFAULTS];
  ASSERT_EQ(kord_node_insert(), 0);
  // This row borrows the column that the column screen's list holds. Its payload is null again
  // before kord_node_delete, so deleting the row cannot touch that column.
  d.current->payload = c;
  d.current_field = &d.fields[2];
  c->default_kind = 'U';
  EXPECT_FALSE(kord_field_applies(d.current));
  c->default_kind = 'L';
  EXPECT_TRUE(kord_field_applies(d.current));
  d.current->payload = nullptr;
  EXPECT_FALSE(kord_field_applies(d.current));
  kord_node_delete();
  use(KORD_REFERENCES);
  add_nodes(1);
  use(KORD_REFERENCES);
  s().current_field = &s().fields[4];
  EXPECT_TRUE(kord_field_applies(s().first));
  kord_full_server = 0;
  EXPECT_FALSE(kord_field_applies(s().first));
}

// One kind can have different menus. A fragment screen offers Modify while the table is being
// created but Init once it exists. The 'e' leaves each menu with 0, and its text is still on row 0
// for the checks.
TEST_F(framework, EachScreenHasItsMenu) {
  struct row {
    int32_t kind;
    int32_t create, full, alter;
    const char* shown;
    const char* absent;
  } rows[] = {
      {KORD_UNIQUE, 1, 1, 0, "UNIQUE:", "Init"},
      {KORD_RR_FRAGMENTS, 0, 1, 1, "Init", "Modify"},
      {KORD_RR_FRAGMENTS, 1, 1, 0, "Modify", "Init"},
      {KORD_EXPR_FRAGMENTS, 0, 1, 1, "Init", "Constraints"},
      {KORD_ATTACH_EXPR, 0, 1, 1, "ATTACH", "Init"},
  };
  for (const row& r : rows) {
    use(r.kind);
    kord_full_server = r.full;
    kord_alter_mode = r.alter;
    feed({fake_char('e')});
    EXPECT_EQ(kord_main_menu(r.kind, r.create), 0);
    EXPECT_NE(row_text(0).find(r.shown), std::string::npos) << r.kind << " " << row_text(0);
    EXPECT_EQ(row_text(0).find(r.absent), std::string::npos) << r.kind << " " << row_text(0);
  }
}

// Nineteen nodes make two pages. Down reaches n2, Screen goes to n18 at the top of page 2, and the
// two commands after it act there. The scripted remover only counts its call, so n18 stays current
// and the header still shows two pages.
TEST_F(framework, TheMenuLettersRunTheirCommands) {
  use(KORD_CHECKS);
  add_nodes(LINES - 8 + 2);
  use(KORD_CHECKS);
  // Down, Screen, Modify (the scripted editor ends it), Remove, Exit.
  feed({fake_vk(PW_VK_DOWN), fake_char('s'), fake_char('m'), fake_char('r'), fake_char('e')});
  EXPECT_EQ(kord_main_menu(KORD_CHECKS, 1), 0);
  EXPECT_EQ(payload_name(s().current), "n18");
  EXPECT_EQ(scripted_editors::calls, (std::vector<std::string>{"2:0"}));
  EXPECT_EQ(scripted_editors::removes, 1);
  EXPECT_NE(row_text(KORD_HEADER_ROW).find("Page 2 of 2"), std::string::npos);
}

}  // namespace
