// The key, check and reference screens with scripted keys on the in-memory
// console: a primary key, a check written in the expression editor, a
// reference with cascade to a table of the stand-in, and their errors.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_catalog_testing.h"
#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_screen_testing.h"
#include "server/client_testing.h"
#include "schemaedit/kord_testing.h"

namespace {

// Drives the constraint screens through queued key events and compares the rows drawn, the message
// line, the lists and the generated SQL. The fixture gives each test three integer columns, a, b
// and c; a test picks a constraint kind, feeds its keys, and then runs kord_main_menu, which reads
// them. Keys must therefore be queued before the call, with the ones that leave the menu at the
// end.
pw_key_event enter() { return fake_vk(PW_VK_RETURN); }
// Character 3 is Ctrl-C.
pw_key_event interrupt() { return fake_char(3); }
pw_key_event escape() { return fake_vk(PW_VK_ESCAPE); }

struct screens : kord_screen_test {
  void SetUp() override {
    kord_screen_test::SetUp();
    kord_test_set_editors(nullptr);
    kord_screen_setup();
    kord_full_server = 1;
    kord_alter_mode = 0;
    // The first generated name is then c_0, whatever ran before.
    kord_constraint_counter = 0;
    kord_set_kind(KORD_COLUMNS);
    for (const char* name : {"a", "b", "c"}) {
      // With no current row the new one goes to the end of the list, where the next line finds it
      // through last.
      kord_screens[KORD_COLUMNS].current = nullptr;
      ASSERT_EQ(kord_node_insert(), 0);
      auto* c = static_cast<kord_column*>(kord_screens[KORD_COLUMNS].last->payload);
      std::strcpy(c->name, name);
      c->type = KORD_INTEGER;
      c->length = 4;
      c->nulls = 'y';
    }
  }
  void TearDown() override {
    // The tests share these globals, so a menu left halfway must not carry its add state over.
    kord_adding = kord_name_field = 0;
    kord_sql_free();
    kord_screen_test::TearDown();
  }
  // Queues the text one character at a time; pass false where Enter would become part of the text
  // or answer something else.
  void type(const std::string& text, bool then_enter = true) {
    std::vector<pw_key_event> keys;
    for (char c : text) keys.push_back(fake_char(c));
    if (then_enter) keys.push_back(enter());
    feed(keys);
  }
  std::string message_line() { return row_text(LINES - 1); }
  // Follows kord_kind, so the kind must be set before this is used.
  kord_screen& s() { return kord_screens[kord_kind]; }
  // The statement's constraint clauses of a kind.
  static std::string clauses(int32_t kind) {
    std::string out;
    if (kind == KORD_CHECKS) kord_check_clauses(out);
    else if (kind == KORD_REFERENCES) kord_reference_clauses(out);
    else kord_key_clauses(out, kind);
    return out;
  }
};

// Covers adding a key over two rows, then the refusal of another one. Only the first row of the
// group shows the name.
TEST_F(screens, APrimaryKeyOverTwoColumnsAndNoSecondOne) {
  use(KORD_PRIMARY);
  feed({fake_char('a')});
  type("PK_ab");
  type("a");
  type("b");
  // After b the screen offers a third row; the interrupt gives that row up and 'e' leaves the
  // menu.
  feed({interrupt(), fake_char('e')});
  EXPECT_EQ(kord_main_menu(KORD_PRIMARY, 1), 0);
  ASSERT_NE(s().first, nullptr);
  ASSERT_NE(s().first->next, nullptr);
  EXPECT_EQ(s().first->next, s().last);
  EXPECT_EQ(kord_group_size(s().first), 2);
  // The name was typed as PK_ab and is stored in lower case.
  EXPECT_EQ(clauses(KORD_PRIMARY), ", primary key (a,b) constraint pk_ab");
  EXPECT_EQ(row_text(KORD_FIRST_ROW), " pk_ab                 a");
  EXPECT_EQ(row_text(KORD_FIRST_ROW + 1), "                       b");
  // A second key is refused on its name field, and the new row goes.
  use(KORD_PRIMARY);
  // Puts the cursor below the two existing rows, so that Add starts a separate group.
  s().current = nullptr;
  s().cursor_row = KORD_FIRST_ROW + 2;
  feed({fake_char('a'), fake_char('e')});
  EXPECT_EQ(kord_main_menu(KORD_PRIMARY, 1), 0);
  EXPECT_EQ(message_line(), "   704: A primary key already exists on the table.");
  // Still two rows, so the refused one was taken out again.
  EXPECT_EQ(kord_group_size(s().first), 2);
  EXPECT_EQ(s().first->next, s().last);
}

TEST_F(screens, ANinthKeyColumnIsRefusedOnTheStandardEngine) {
  kord_full_server = 0;
  use(KORD_UNIQUE);
  feed({fake_char('a')});
  type("u8");
  // Even passes type a and odd ones b, which makes exactly eight rows.
  for (int i = 0; i < 8; ++i) type(i % 2 ? "b" : "a");
  // The ninth: refused, asked again, then given up with the interrupt key.
  type("c");
  feed({interrupt(), fake_char('e')});
  // Empties the log, so the search below sees output of this menu run alone.
  con.take_log();
  EXPECT_EQ(kord_main_menu(KORD_UNIQUE, 1), 0);
  // The message reached the console before the interrupt key cleared it.
  EXPECT_NE(con.take_log().find("47098: A key can have at most 16 columns"), std::string::npos);
  EXPECT_EQ(kord_group_size(s().first), 8);
  int rows = 0;
  for (kord_list_node* n = s().first; n; n = n->next) ++rows;
  // Group size and list length agree, so no stray ninth row is left outside the group.
  EXPECT_EQ(rows, 8);
}

TEST_F(screens, ACheckWrittenInTheBuiltInEditorGetsAGeneratedName) {
  use(KORD_CHECKS);
  feed({fake_char('a'), enter()});  // Add; an empty name
  feed({fake_char('m')});           // Modify in the expression editor
  type("a > 0", false);
  // Escape ends the typing, 'e' leaves the editor and 'y' keeps the text.
  feed({escape(), fake_char('e'), fake_char('y')});
  // Add goes on to another check; the interrupt at its name prompt drops that row.
  feed({interrupt(), fake_char('e')});
  EXPECT_EQ(kord_main_menu(KORD_CHECKS, 1), 0);
  ASSERT_NE(s().first, nullptr);
  EXPECT_EQ(s().first, s().last);
  auto* check = static_cast<kord_check*>(s().first->payload);
  EXPECT_STREQ(check->name, "c_0");
  // Zero marks the name as generated, which is why the clause below is written without it.
  EXPECT_EQ(check->named, 0);
  ASSERT_NE(check->text, nullptr);
  EXPECT_STREQ(check->text, "a > 0");
  EXPECT_EQ(clauses(KORD_CHECKS), ", check ( a > 0)");
  EXPECT_EQ(row_text(KORD_FIRST_ROW), " c_0                   a > 0");
  // Leaving the editor without a change keeps the text: 2011 ends Modify.
  use(KORD_CHECKS);
  // Field 1 holds the condition, so Modify opens the editor and not the name prompt.
  s().current_field = &s().fields[1];
  feed({fake_char('m'), fake_char('e'), fake_char('e')});
  EXPECT_EQ(kord_main_menu(KORD_CHECKS, 1), 0);
  EXPECT_STREQ(check->text, "a > 0");
}

TEST_F(screens, ACheckWithoutTextIsNotAdded) {
  use(KORD_CHECKS);
  // No text: the bell and back to the name, which the row keeps; Enter
  // there leaves it unchanged, as interrupt does, and the row goes.
  feed({fake_char('a'), enter(), fake_char('e'), enter(), fake_char('e')});
  // The bell is looked for in the log, so earlier output has to go first.
  con.take_log();
  EXPECT_EQ(kord_main_menu(KORD_CHECKS, 1), 0);
  EXPECT_EQ(s().first, nullptr);
  EXPECT_NE(con.take_log().find("BEL"), std::string::npos);
}

// The tab becomes four blanks: 28 characters before it, 4 blanks and "qty " make 36, which fills
// the field. The line break ends the part shown.
TEST_F(screens, ALongConditionShowsItsFirstLineCut) {
  use(KORD_CHECKS);
  s().current = nullptr;
  ASSERT_EQ(kord_node_insert(), 0);
  auto* check = static_cast<kord_check*>(s().current->payload);
  std::strcpy(check->name, "ck_long");
  check->text = strdup("price between 1 and 1000 and\tqty > 0\nor x");
  kord_draw_row();
  std::string want(60, ' ');
  want.replace(1, 7, "ck_long");
  want.replace(23, 36, "price between 1 and 1000 and    qty ");
  // The cut mark overwrites the last three columns of the field and one beyond it, so of "qty "
  // the q alone stays visible.
  want.replace(56, 4, " ...");
  EXPECT_EQ(row_text(KORD_FIRST_ROW), want);
  // Remove asks under the constraint's name; No keeps the row, Yes removes it.
  feed({fake_char('r'), fake_char('n'), fake_char('r'), fake_char('y'), fake_char('e')});
  use(KORD_CHECKS);
  con.take_log();
  EXPECT_EQ(kord_main_menu(KORD_CHECKS, 1), 0);
  std::string log = con.take_log();
  // The removal menu carries the constraint's name as its title suffix; the last check of this
  // test makes sure the suffix is gone afterwards.
  EXPECT_NE(log.find("'REMOVE' @0,7 'ck_long:"), std::string::npos) << log;
  EXPECT_EQ(s().first, nullptr);
  EXPECT_EQ(row_text(KORD_FIRST_ROW), "");
  EXPECT_STREQ(menu_title_suffix(), "");
}

// Runs kord_edit_text directly through a table of cases. The expected answers are 1 for a text
// that was kept, 2 for a change thrown away, 2011 for no change, and -1 when there is no text or
// it is too long to open.
TEST_F(screens, TheExpressionEditorsAnswers) {
  TempDir dir;
  std::string work = dir.path("work.sql");
  std::snprintf(session.work_temp_file, sizeof session.work_temp_file, "%s", work.c_str());
  // The empty loop leaves f at the last argument, the file to edit, which the script then
  // overwrites. The trailing newline it writes is absent from the stored text, "b < 10".
  std::string script = dir.write("edit.sh", "for f; do :; done\nprintf 'b < 10\\n' > \"$f\"\n");
  std::string command = "sh " + script;
  // Makes the script the external editor, so the 'u' key in the cases runs it without a person at
  // the keyboard.
  EnvGuard dbedit("DBEDIT", command.c_str());
  editor_set_command("");
  kord_set_kind(KORD_CHECKS);
  // 1024 characters are expected to be refused before a key is read, so that case has an empty key
  // list.
  std::string long_text(1024, 'x');
  struct {
    const char* what;
    const char* old;
    int in_file;  // the buffer stands in a command file
    std::vector<pw_key_event> keys;
    int32_t answer;
    const char* stored;
    const char* message;
  } cases[] = {
      {"unchanged", "a > 0", 0, {fake_char('e')}, 2011, "a > 0", ""},
      {"no text and none given", nullptr, 0, {fake_char('e')}, -1, nullptr, ""},
      {"an emptied text kept", "a > 0", 0,
       {fake_char('n'), escape(), fake_char('e'), fake_char('y')}, 1, "", ""},
      {"not kept", "a > 0", 0, {fake_char('u'), fake_char('e'), fake_char('n')}, 2, "a > 0", ""},
      {"the external editor's text kept", "a > 0", 0,
       {fake_char('u'), fake_char('e'), fake_char('y')}, 1, "b < 10", ""},
      {"no built-in editor on a command file", "a > 0", 1, {fake_char('m'), fake_char('e')}, 2011,
       "a > 0", "   803: The text is too large for the statement buffer."},
      {"a text too long to open", long_text.c_str(), 0, {}, -1, long_text.c_str(),
       " 47102: The text is too long for the expression editor."},
  };
  for (const auto& c : cases) {
    // Each case owns a heap copy, because kord_edit_text gets the pointer's address and may put
    // another text there; it is freed at the end of the pass.
    char* text = c.old ? strdup(c.old) : nullptr;
    query.run_from_file = c.in_file;
    // Clears the bottom row, or a message from the case before would satisfy or spoil the
    // comparison.
    win_move(stdscr, LINES - 1, 0);
    win_clrtoeol(stdscr);
    feed(c.keys);
    EXPECT_EQ(kord_edit_text("ck1", &text, "_mchkvalcomms"), c.answer) << c.what;
    EXPECT_EQ(message_line(), c.message) << c.what;
    // Reset before the assertions below, since a failed ASSERT leaves the test at once and would
    // keep the flag set.
    query.run_from_file = 0;
    if (c.stored) {
      ASSERT_NE(text, nullptr) << c.what;
      EXPECT_STREQ(text, c.stored) << c.what;
    } else {
      EXPECT_EQ(text, nullptr) << c.what;
    }
    // No key may be left over, which shows that the editor asked for as many as the case supplies.
    EXPECT_TRUE(con.state().keys.empty()) << c.what;
    EXPECT_STREQ(menu_title_suffix(), "") << c.what;
    std::free(text);
  }
  editor_set_command("");
  std::remove(work.c_str());
}

// Rows loaded from the catalog have counterparts; those refuse changes to a name or a column and
// can go only as a whole group.
TEST_F(screens, CatalogConstraintsAreChangedOnlyByRemovingThemWhole) {
  // Drops the columns the fixture added as new and loads the same three as catalog columns
  // instead.
  kord_free_lists();
  kord_reset_screens();
  kord_screen_setup();
  kord_set_kind(KORD_COLUMNS);
  for (int i = 1; i <= 3; ++i)
    ASSERT_EQ(kord_column_load(i == 1 ? "a" : i == 2 ? "b" : "c", i, KORD_INTEGER, 4, 0, ""), 0);
  kord_set_kind(KORD_UNIQUE);
  // Column numbers ended by 0: the key covers columns 1 and 2, a and b.
  const int16_t numbers[] = {1, 2, 0};
  ASSERT_EQ(kord_key_load("*u12", numbers), 0);
  struct {
    const char* what;
    int32_t field;
    char letter;
    std::vector<pw_key_event> keys;
    const char* message;
    int rows;
  } cases[] = {
      {"a new name", 0, 'm', {}, " 47099: An existing entry cannot be changed; remove it and add a new one.",
       2},
      {"another column", 1, 'm', {}, " 47099: An existing entry cannot be changed; remove it and add a new one.",
       2},
      {"one column removed", 1, 'r', {}, " 47101: A column of an existing constraint cannot be removed alone.",
       2},
      {"the whole kept", 0, 'r', {fake_char('n')}, "", 2},
      {"the whole removed", 0, 'r', {fake_char('y')}, "", 0},
  };
  // The cases share one key and run in order: the refusals and the 'n' must leave both rows for
  // the last case, which removes them.
  for (const auto& c : cases) {
    use(KORD_UNIQUE);
    s().current_field = &s().fields[c.field];
    win_move(stdscr, LINES - 1, 0);
    win_clrtoeol(stdscr);
    feed({fake_char(c.letter)});
    feed(c.keys);
    feed({fake_char('e')});
    EXPECT_EQ(kord_main_menu(KORD_UNIQUE, 0), 0) << c.what;
    EXPECT_EQ(message_line(), c.message) << c.what;
    int rows = 0;
    for (kord_list_node* n = s().first; n; n = n->next) ++rows;
    EXPECT_EQ(rows, c.rows) << c.what;
  }
  int unlinked = 0;
  // The catalog list still holds both rows after the removal; what marks them as removed is the
  // cleared counterpart.
  for (kord_list_node* n = s().catalog_first; n; n = n->next) unlinked += !n->counterpart;
  EXPECT_EQ(unlinked, 2);
}

// The name sits on the first row of a group, so deleting that row has to hand it to the next one.
TEST_F(screens, RemovingTheFirstColumnOfANewKeyLeavesTheRestUnderItsName) {
  use(KORD_UNIQUE);
  kord_list_node* head = nullptr;
  for (int column = 1; column <= 3; ++column) {
    s().current = nullptr;
    ASSERT_EQ(kord_node_insert(), 0);
    auto* row = static_cast<kord_key_part*>(s().last->payload);
    if (!head) head = s().last;
    // The first row points at itself as the head, and the two later rows point at it.
    row->group_head = head;
    // kord_node_nth works on the current kind, so the kind is switched to fetch column 1, 2 or 3
    // and then switched back.
    kord_set_kind(KORD_COLUMNS);
    row->column = kord_node_nth(column);
    kord_set_kind(KORD_UNIQUE);
  }
  std::strcpy(static_cast<kord_key_part*>(head->payload)->name, "u3");
  static_cast<kord_key_part*>(head->payload)->named = 1;
  use(KORD_UNIQUE);
  // Remove on the column field takes out one row; on field 0 it would take the whole key.
  s().current_field = &s().fields[1];
  feed({fake_char('r'), fake_char('y'), fake_char('e')});
  EXPECT_EQ(kord_main_menu(KORD_UNIQUE, 1), 0);
  EXPECT_EQ(clauses(KORD_UNIQUE), ", unique (b,c) constraint u3");
  EXPECT_EQ(row_text(KORD_FIRST_ROW), " u3                    b");
  EXPECT_EQ(row_text(KORD_FIRST_ROW + 1), "                       c");
}

// Schema for the test server: the database and a parent table whose primary key is p1, which gives
// the reference something valid to point at.
qvs_test_options with_parent() {
  qvs_test_options o;
  o.schema = {"create database stores", "database stores",
              "create table parent (p1 integer, primary key (p1))"};
  return o;
}

TEST_F(screens, AReferenceWithCascadeToATableOfTheStandIn) {
  QvServer server{with_parent()};
  // An empty string means that the connection succeeded.
  ASSERT_EQ(qvs_client_connect(server, "stores@qvlocal"), "");
  use(KORD_REFERENCES);
  feed({fake_char('a')});
  type("fk_a");
  type("a");
  // The table does not exist, so the same prompt comes back and takes the next answer; the unknown
  // column p9 below works likewise.
  type("nosuch");  // -839, asked again
  type("parent");
  type("p9");  // -47095, asked again
  type("p1");
  feed({fake_char('c')});  // Cascade
  feed({interrupt(), fake_char('e')});
  EXPECT_EQ(kord_main_menu(KORD_REFERENCES, 1), 0);
  ASSERT_NE(s().first, nullptr);
  EXPECT_EQ(s().first, s().last);
  auto* row = static_cast<kord_reference_part*>(s().first->payload);
  EXPECT_STREQ(row->ref_table, "parent");
  EXPECT_GT(row->ref_tabid, 99);
  EXPECT_EQ(row->cascade, 1);
  // Neither refused answer leaves a trace in the clause.
  EXPECT_EQ(clauses(KORD_REFERENCES),
            ", foreign key (a) references parent (p1) ON DELETE CASCADE constraint fk_a");
  EXPECT_EQ(row_text(KORD_FIRST_ROW).substr(0, 79),
            std::string(" fk_a                a                  parent             p1") +
                "                 y");
  // The statement the screens lead to runs on the stand-in.
  std::strcpy(kord_options.name, "child");
  // The clause text starts with its own comma and can follow the column definition directly.
  std::string create = "create table child(a integer" + clauses(KORD_REFERENCES) + ")";
  EXPECT_EQ(kord_sql_execute(create.c_str()), 0) << kord_sql_status();
  // Looks up the stored rule in the server's catalog, so the cascade is proved by the server and
  // not by the text sent.
  EXPECT_EQ(catalog_number("select count(*) from sysreferences where delrule = 'C' and ptabid = " +
                           std::to_string(row->ref_tabid)),
            1);
  // Closes the connection before the local server object goes out of scope.
  sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
}

TEST_F(screens, TheCascadeFieldIsSkippedOnTheStandardEngine) {
  kord_full_server = 0;
  use(KORD_REFERENCES);
  s().current = nullptr;
  ASSERT_EQ(kord_node_insert(), 0);
  // Field 4 is the cascade field, the last of five.
  s().current_field = &s().fields[4];
  // Without a row the field still applies; with a row it is skipped when kord_full_server is 0.
  EXPECT_TRUE(kord_field_applies(nullptr));
  EXPECT_FALSE(kord_field_applies(s().current));
}

}  // namespace
