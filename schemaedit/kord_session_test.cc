// A session's steps in order for create and alter, and the table-option
// menus with their errors.
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_screen_testing.h"
#include "schemaedit/kord_testing.h"

namespace {

// Tests the session's steps with recorders and the option menus with typed keys. In session_test
// five static functions replace the session calls, note their names in steps and return results
// set by the test. In options_test keys are queued first, then a menu or prompt is called
// directly, and the test looks at kord_options, the change flags and session.last_code. Both
// fixtures set the editor's globals in SetUp and put them back in TearDown, because the tests
// share them.
struct session_test : kord_screen_test {
  // Static, because the recorders are plain function pointers and have no fixture object to reach.
  static std::vector<std::string> steps;
  static int32_t found_tabid, lock_result, load_result;
  static std::string suffix_seen;
  static int32_t find(const char* name, int32_t* tabid) {
    steps.push_back(std::string("find ") + name);
    *tabid = found_tabid;
    return 0;
  }
  static int32_t lock(const char*) {
    steps.push_back("lock");
    return lock_result;
  }
  static int32_t load(int32_t tabid) {
    steps.push_back("load " + std::to_string(tabid));
    kord_reset_screens();
    return load_result;
  }
  static int32_t unlock(const char*) {
    steps.push_back("unlock");
    return 0;
  }
  static int32_t screens(int32_t kind, int32_t create) {
    steps.push_back("screens " + std::to_string(kind) + " " + std::to_string(create));
    // Copied while the screens run, since the session empties the suffix before it returns.
    suffix_seen = menu_state.suffix ? menu_state.suffix : "";
    // Raised here so that the test can see the session clear them afterwards.
    kord_fragments_changed = kord_options_changed = 1;
    return 0;
  }
  void SetUp() override {
    kord_screen_test::SetUp();
    const kord_session_calls recorders = {find, lock, load, unlock, screens};
    kord_test_set_session(&recorders);
    steps.clear();
    found_tabid = -1;
    lock_result = load_result = 0;
  }
  void TearDown() override {
    kord_test_set_session(nullptr);
    kord_tabid_lookup = nullptr;
    kord_alter_mode = kord_create_mode = 0;
    kord_full_server = 1;
    kord_screen_test::TearDown();
  }
};
std::vector<std::string> session_test::steps;
int32_t session_test::found_tabid = -1;
int32_t session_test::lock_result = 0;
int32_t session_test::load_result = 0;
std::string session_test::suffix_seen;

TEST_F(session_test, CreateAndAlterRunTheirStepsInOrder) {
  // The tabid, lock and load columns are what the recorders hand back, and result is what the
  // session must return. A failed load still unlocks, whereas a failed lock is followed by neither
  // load nor unlock.
  struct row {
    const char* name;
    int letter;
    int32_t tabid, lock, load;
    int32_t result;
    std::vector<std::string> steps;
  } rows[] = {
      {"create", 'c', -1, 0, 0, 0, {"find t1", "load -1", "screens 0 1"}},
      {"alter", 'a', 105, 0, 0, 0, {"find t1", "lock", "load 105", "screens 0 0", "unlock"}},
      {"load fails", 'a', 105, 0, -1, -1, {"find t1", "lock", "load 105", "unlock"}},
      {"lock fails", 'a', 105, -289, 0, -289, {"find t1", "lock"}},
      {"create of an existing table", 'c', 105, 0, 0, 0,
       {"find t1", "lock", "load 105", "screens 0 1", "unlock"}},
      {"alter of a missing table", 'a', -1, 0, 0, -839, {"find t1"}},
  };
  for (const row& r : rows) {
    steps.clear();
    found_tabid = r.tabid;
    lock_result = r.lock;
    load_result = r.load;
    suffix_seen.clear();
    EXPECT_EQ(kord_edit_table("srv", "stores", "t1", r.letter, 1), r.result) << r.name;
    EXPECT_EQ(steps, r.steps) << r.name;
    EXPECT_EQ(kord_options.tabid, r.result == -839 ? -1 : r.tabid) << r.name;
    // The suffix is recorded by the screens step, so it is compared just for the rows that get
    // that far.
    if (r.load == 0 && r.lock == 0 && r.result == 0) {
      EXPECT_EQ(suffix_seen, " t1 ") << r.name;
    }
    // The change flags and the title suffix end with the session.
    EXPECT_EQ(kord_fragments_changed, 0) << r.name;
    EXPECT_EQ(kord_options_changed, 0) << r.name;
    EXPECT_STREQ(menu_state.suffix, "") << r.name;
    EXPECT_EQ(kord_sql.text, nullptr) << r.name;
  }
  // Left by the last row, the alter of a missing table.
  EXPECT_EQ(session.last_code, -839);
}

TEST_F(session_test, TheFifthValueIsTheServerKind) {
  EXPECT_EQ(kord_edit_table("srv", "stores", "t1", 'c', 0), 0);
  EXPECT_EQ(kord_full_server, 0);
  EXPECT_STREQ(kord_database_name, "stores");
  EXPECT_EQ(kord_edit_table("srv", "stores", "t1", 'c', 1), 0);
  EXPECT_EQ(kord_full_server, 1);
}

TEST_F(session_test, ANameThatIsNoIdentifierEndsTheSessionAtOnce) {
  // One bad part is enough: in db!:t1 the table is fine and the database is not. The empty name
  // fails for want of a table part.
  const char* names[] = {"bad name", "t1;drop", "\"own\"\"x\".t1", "db!:t1", ""};
  for (const char* name : names) {
    steps.clear();
    EXPECT_EQ(kord_edit_table("srv", "stores", name, 'a', 1), -1) << name;
    // The name is refused before the lookup, so no step has run.
    EXPECT_TRUE(steps.empty()) << name;
  }
  steps.clear();
  EXPECT_EQ(kord_edit_table("srv", "stores", "owner1.t_2", 'c', 1), 0);
  EXPECT_EQ(steps.front(), "find owner1.t_2");
}

TEST_F(session_test, TheTableMenuHandsTheTableToTheEditor) {
  tool_schema_editor.edit_table = kord_edit_table;
  struct row {
    int letter;
    const char* answer;
    std::vector<std::string> steps;
  } rows[] = {
      {'c', "t9", {"find t9", "load -1", "screens 0 1"}},
      {'a', "t9", {"find t9"}},  // not there: -839
  };
  for (const row& r : rows) {
    steps.clear();
    // The menu takes this answer as the table name, which then appears in the find step.
    session.first_answer = r.answer;
    alter_or_create_table(r.letter);
    EXPECT_EQ(steps, r.steps) << r.letter;
  }
  tool_schema_editor.edit_table = nullptr;
  session.first_answer = nullptr;
}

// Starts from an existing table on the full server. Tests for a new table or for the other engine
// change kord_alter_mode or kord_full_server themselves.
struct options_test : kord_screen_test {
  void SetUp() override {
    kord_screen_test::SetUp();
    kord_screen_setup();
    kord_reset_options();
    kord_alter_mode = 1;
    kord_full_server = 1;
    kord_options_changed = kord_fragments_changed = 0;
    kord_init_chosen = kord_attach_chosen = kord_detach_chosen = 0;
    session.last_code = 0;
  }
  void TearDown() override {
    kord_alter_mode = 0;
    kord_options_changed = kord_fragments_changed = 0;
    kord_init_chosen = kord_attach_chosen = kord_detach_chosen = 0;
    session.first_answer = nullptr;
    kord_screen_test::TearDown();
  }
  // Queues the text and a Return, so it has to be called before the prompt that reads them.
  void type(const char* text) {
    for (const char* p = text; *p; ++p) feed({fake_char(*p)});
    feed({fake_vk(PW_VK_RETURN)});
  }
};

TEST_F(options_test, ExtentSizes) {
  EXPECT_EQ(kord_prompt_size(1), -32401);  // an existing table keeps its first extent
  EXPECT_EQ(session.last_code, -32401);
  // The rows build on one another: 16 stays the next size through the refused and empty entries
  // until 8 replaces it. The change flag falls back to 0 on those entries. A result of -1 stands
  // for some non-zero status.
  struct row {
    const char* typed;
    int32_t result;
    int32_t next_size;
    int16_t changed;
  } rows[] = {
      {"16", 16, 16, 1}, {"0", -32406, 16, 0}, {"-3", -32406, 16, 0},
      {"", 0, 16, 0},    {"40000", -1, 16, 0},  {"8", 8, 8, 1},
  };
  for (const row& r : rows) {
    type(r.typed);
    int32_t rc = kord_prompt_size(0);
    if (r.result == -1) EXPECT_NE(rc, 0) << r.typed;  // the conversion's own status
    else EXPECT_EQ(rc, r.result) << r.typed;
    EXPECT_EQ(kord_options.next_size, r.next_size) << r.typed;
    EXPECT_EQ(kord_options_changed, r.changed) << r.typed;
  }
  EXPECT_EQ(row_text(0), "NEXT EXTENT >> 8");
  // For a new table the first extent may be set, so the call refused at the start now returns 24.
  kord_alter_mode = 0;
  type("24");
  EXPECT_EQ(kord_prompt_size(1), 24);
  EXPECT_EQ(kord_options.extent_size, 24);
}

TEST_F(options_test, OneOfLockModeAndNextSizeForAnExistingTable) {
  // Lock mode row, then next size (refused), then lock mode page, then leave.
  for (char c : {'l', 'r', 'n', 'l', 'p', 'e'}) feed({fake_char(c)});
  kord_table_options_menu();
  EXPECT_EQ(session.last_code, -32400);
  // Row sets 0 and page then sets 1, so the refused next size in between did not block a second
  // choice of lock mode.
  EXPECT_EQ(kord_options.lock_mode, 1);
  EXPECT_EQ(kord_options.next_size, -1);
  EXPECT_EQ(kord_kind, KORD_COLUMNS);
}

TEST_F(options_test, LockModeMenu) {
  // Page gives 1 and row gives 0, while leaving with e keeps the old value, including the unset
  // -1.
  struct row {
    char key;
    int32_t before, after;
    int16_t changed;
  } rows[] = {{'p', -1, 1, 1}, {'r', 1, 0, 1}, {'e', 0, 0, 0}, {'e', -1, -1, 0}};
  for (const row& r : rows) {
    kord_options.lock_mode = r.before;
    // Raised before each call, so the rows that leave with e show that the menu itself lowers it.
    kord_options_changed = 1;
    feed({fake_char(r.key)});
    kord_lock_mode_menu();
    EXPECT_EQ(kord_options.lock_mode, r.after) << r.key;
    EXPECT_EQ(kord_options_changed, r.changed) << r.key;
  }
}

TEST_F(options_test, StorageOfAnExistingTableKeepsItsDbspace) {
  // The first key is refused with an error and the menu stays open, so a second key is needed to
  // leave it.
  feed({fake_char('d'), fake_char('e')});
  kord_storage_menu();
  EXPECT_EQ(session.last_code, -32402);
}

TEST_F(options_test, FragmentChangesConflict) {
  // Each row raises one flag alone and lowers it afterwards, so a conflict has a single cause.
  // INIT into fragments is refused even when the flag raised is kord_init_chosen itself.
  struct row {
    int16_t* flag;
    int which;  // 0 strategy menu (INIT), 1 attach, 2 detach, 3 INIT into fragments
  } rows[] = {
      {&kord_fragments_changed, 0}, {&kord_detach_chosen, 0},  {&kord_fragments_changed, 1},
      {&kord_init_chosen, 1},       {&kord_detach_chosen, 1},  {&kord_fragments_changed, 2},
      {&kord_init_chosen, 2},       {&kord_attach_chosen, 2},  {&kord_fragments_changed, 3},
      {&kord_attach_chosen, 3},     {&kord_detach_chosen, 3},  {&kord_init_chosen, 3},
  };
  for (const row& r : rows) {
    *r.flag = 1;
    session.last_code = 0;
    switch (r.which) {
      // This call hands the code back as its result as well; the other cases are judged by
      // session.last_code.
      case 0: EXPECT_EQ(kord_fragment_strategy_menu(4), -47107); break;
      case 1: kord_attach_tables(); break;
      case 2: kord_detach_fragment(); break;
      default: kord_init_fragments(1); break;
    }
    EXPECT_EQ(session.last_code, -47107) << r.which;
    *r.flag = 0;
  }
  // INIT and attach exclude each other in the menu of a table without fragments.
  kord_init_chosen = 1;
  // Attach is refused because INIT is already chosen, and e then leaves the menu.
  feed({fake_char('a'), fake_char('e')});
  kord_unfragmented_menu();
  EXPECT_EQ(session.last_code, -47107);
}

TEST_F(options_test, NamesForStatementsAreIdentifiersOfTheirFieldSize) {
  // The limit counts characters without the terminating null: 27 letters pass and 28 fail, and
  // likewise 18 and 19. An accepted name is kept in lower case.
  struct row {
    const char* typed;
    size_t limit;
    int32_t result;
    const char* kept;
  } rows[] = {
      {"Detached_1", 27, 0, "detached_1"},
      {"abcdefghijklmnopqrstuvwxyz0", 27, 0, "abcdefghijklmnopqrstuvwxyz0"},
      {"abcdefghijklmnopqrstuvwxyz01", 27, -1, nullptr},  // 28 characters: -840
      {"a b", 27, -1, nullptr},
      {"x\";drop", 27, -1, nullptr},
      {"DBS_18_characters1", 18, 0, "dbs_18_characters1"},
      {"dbs_19_characters12", 18, -1, nullptr},
  };
  for (const row& r : rows) {
    char name[64];
    // The check rewrites the name in place, so it gets a copy and not the literal.
    std::strcpy(name, r.typed);
    session.last_code = 0;
    EXPECT_EQ(kord_check_object_name(name, sizeof name, r.limit), r.result) << r.typed;
    if (r.kept) {
      EXPECT_STREQ(name, r.kept);
    }
    // Singles out names whose fault is their length. Of these rows, the ones with 28 and 19
    // characters get here.
    if (r.result != 0 && std::strlen(r.typed) > r.limit && !std::strchr(r.typed, ' ') &&
        !std::strchr(r.typed, '"')) {
      EXPECT_EQ(session.last_code, -840) << r.typed;
    }
  }
}

TEST_F(options_test, TheTableDbspaceOfANewTable) {
  kord_alter_mode = 0;
  std::strcpy(kord_options.dbspace, "dbs1");
  // The tool's chooser takes the first answer.
  struct row {
    const char* answer;
    const char* dbspace;
  } rows[] = {{"Rootdbs", "rootdbs"}, {"", "rootdbs"}, {"bad name", "rootdbs"},
              {"dbs_19_characters12", "rootdbs"}, {"dbs2", "dbs2"}};
  // The field carries over from row to row. Rootdbs is stored in lower case, the three refused
  // answers leave it alone, and dbs2 finally replaces it.
  for (const row& r : rows) {
    session.first_answer = r.answer;
    kord_choose_table_dbspace();
    EXPECT_STREQ(kord_options.dbspace, r.dbspace) << r.answer;
  }
}

TEST_F(options_test, RowIdsAndTheOptionLetters) {
  feed({fake_char('a'), fake_char('y'), fake_char('e')});
  kord_rowids_menu();
  EXPECT_EQ(kord_options.add_rowids, 1);
  // Choosing drop withdraws the add chosen before, so the two requests do not stand together.
  feed({fake_char('d'), fake_char('y'), fake_char('e')});
  kord_rowids_menu();
  EXPECT_EQ(kord_options.add_rowids, 0);
  EXPECT_EQ(kord_options.drop_rowids, 1);
  // Takes back the drop request, leaving neither add nor drop.
  feed({fake_char('k'), fake_char('e')});
  kord_rowids_menu();
  EXPECT_EQ(kord_options.drop_rowids, 0);
  // Letters by menu position, counted from 1. Position 7 is past the end and gives -1. For a new
  // table e already stands at position 5, where an existing table has r.
  const char alter[] = {'s', 'x', 'n', 'l', 'r', 'e'};
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(kord_option_letter(i), alter[i - 1]);
  EXPECT_EQ(kord_option_letter(7), -1);
  kord_alter_mode = 0;
  EXPECT_EQ(kord_option_letter(5), 'e');
}

TEST_F(options_test, TheDbspacePromptOfTheStandardEngine) {
  kord_full_server = 0;
  type("/data/t1");
  kord_prompt_dbspace();
  EXPECT_STREQ(kord_options.dbspace, "/data/t1");
  EXPECT_EQ(row_text(0).rfind("DBSPACE >>", 0), 0u);
  feed({fake_vk(PW_VK_RETURN)});  // the default shown is kept
  kord_prompt_dbspace();
  EXPECT_STREQ(kord_options.dbspace, "/data/t1");
  EXPECT_NE(row_text(0).find("/data/t1"), std::string::npos);
  // The backspace alters the text on the screen first, so the check shows that an interrupted edit
  // is dropped.
  feed({fake_vk(PW_VK_BACK), fake_char(3)});  // interrupted: unchanged
  kord_prompt_dbspace();
  EXPECT_STREQ(kord_options.dbspace, "/data/t1");
}

TEST_F(options_test, StorageOfANewTable) {
  kord_alter_mode = 0;
  std::strcpy(kord_options.dbspace, "dbs1");
  kord_options.strategy = 2;
  session.first_answer = "dbs3";
  // Dbspace, then Fragment, Round-robin (its screen left at once), Exit, Exit.
  for (char c : {'d', 'f', 'r', 'e', 'e', 'e'}) feed({fake_char(c)});
  kord_storage_menu();
  EXPECT_EQ(kord_options.dbspace[0], '\0');  // fragmenting drops the dbspace
  EXPECT_EQ(kord_options.strategy, 3);      // no fragment was added
  EXPECT_EQ(kord_kind, KORD_COLUMNS);
  // An empty queue shows that the menus consumed the keys as planned; a key left over would mean
  // that one closed too early.
  EXPECT_TRUE(con.state().keys.empty());
}

TEST_F(options_test, FragmentsOfAnExistingTableWithoutThem) {
  // The same value that the previous test finds when no fragment was added.
  kord_options.strategy = 3;
  // Fragment: the menu for a table without fragments; Exit, Exit.
  for (char c : {'f', 'e', 'e'}) feed({fake_char(c)});
  kord_storage_menu();
  EXPECT_EQ(kord_unfragmented_menu_flag, 1);
  EXPECT_TRUE(con.state().keys.empty());
  // Lowered by hand, because this fixture's own SetUp and TearDown do not touch it.
  kord_unfragmented_menu_flag = 0;
}

TEST_F(options_test, TheConstraintMenuOpensEachKindsScreen) {
  // Unique (its screen left at once), then Exit.
  for (char c : {'u', 'e', 'p', 'e', 'e'}) feed({fake_char(c)});
  kord_constraint_menu();
  // Leaving the constraint screens must return to the column screen's kind.
  EXPECT_EQ(kord_kind, KORD_COLUMNS);
  EXPECT_TRUE(con.state().keys.empty());
}

}  // namespace
