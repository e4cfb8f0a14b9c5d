// The columns and defaults screens with scripted keys on the in-memory
// console: adding columns through the type and qualifier menus, lengths and
// their confirmation, removal, defaults and the exit menu.
#include <cstring>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_screen_testing.h"
#include "sqlclient/sqlclient.h"
#include "values/dates.h"
#include "schemaedit/kord_testing.h"

namespace {

pw_key_event enter() { return fake_vk(PW_VK_RETURN); }
// Character 3 is Ctrl-C, which the screens take as the interrupt key.
pw_key_event interrupt() { return fake_char(3); }

std::vector<pw_key_event> typed(const std::string& text) {
  std::vector<pw_key_event> keys;
  for (char c : text) keys.push_back(fake_char(c));
  return keys;
}

pw_key_event backspace() { return fake_vk(PW_VK_BACK); }

// The fake copies this list at each call, so a test can change it between two edits.
std::vector<std::string> blob_space_list;
int32_t fake_blob_spaces(std::vector<std::string>* names) {
  *names = blob_space_list;
  return 0;
}

std::vector<std::string> sent;
// Records each statement and reports success through both the return value and the SQL code, so a
// build runs to its end without a server.
int32_t recording_executor(const char* text) {
  sent.push_back(text);
  *sqli_thread_sqlcode() = 0;
  return 0;
}
int32_t fixed_tabid(const char*, int32_t* tabid) {
  *tabid = 105;
  return 0;
}
int64_t fixed_clock() { return 100; }
void no_sleep(int64_t) {}
// Time stands still at 100 and a sleep returns at once, so a build that waits costs no test time.
const pw_clock_ops kFixedClock = pw_test_clock_with({.now_s = fixed_clock, .sleep_ms = no_sleep});
void no_progress(const char*) {}

// The screens, modes and hooks are globals shared by all tests, so the fixture sets them before
// each test and puts them back afterwards. A test normally calls use, queues its keys and then
// runs the screen function, which reads them.
struct columns_flow : kord_screen_test {
  void SetUp() override {
    kord_screen_test::SetUp();
    kord_test_set_editors(nullptr);
    kord_screen_setup();
    kord_full_server = 1;
    kord_alter_mode = 0;
    kord_serial_start = -1;
    use(KORD_COLUMNS);
  }
  void TearDown() override {
    kord_adding = kord_name_field = kord_one_row = 0;
    kord_full_server = 1;
    kord_alter_mode = 0;
    kord_serial_start = -1;
    kord_kind_reset();
    kord_screen_test::TearDown();
  }
  // Takes back every hook a test may have replaced, whether or not this one did, so that tests
  // need no cleanup of their own even when an assertion ends them early.
  void kord_kind_reset() {
    kord_test_set_blob_spaces(nullptr);
    kord_test_set_executor(nullptr);
    kord_tabid_lookup = nullptr;
    pw_test_clock_set(saved_clock);
    kord_test_set_show_progress(nullptr);
    kord_sql_free();
    kord_options = kord_table_options{};
    sent.clear();
  }
  // Selects the first row and the given field; current becomes null when the list is empty. Call
  // it before choosing another row, because it overwrites that choice.
  void use(int32_t kind, int32_t field = 0) {
    kord_set_kind(kind);
    kord_screen& s = kord_screens[kind];
    s.cursor_row = KORD_FIRST_ROW;
    s.current = s.first;
    s.current_field = &s.fields[field];
  }
  void keys(const std::vector<std::vector<pw_key_event>>& groups) {
    for (const auto& g : groups) feed(g);
  }
  // Counts from 1 and returns null when the list is shorter than n.
  kord_column* column(int n) {
    kord_list_node* node = kord_screens[KORD_COLUMNS].first;
    for (; node && n > 1; --n) node = node->next;
    return node ? static_cast<kord_column*>(node->payload) : nullptr;
  }
  int count(int32_t kind) {
    int n = 0;
    for (kord_list_node* p = kord_screens[kind].first; p; p = p->next) ++n;
    return n;
  }
  // A column as the catalog loader makes it.
  void load(const char* name, int32_t number, int32_t type, int32_t length) {
    kord_set_kind(KORD_COLUMNS);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(kord_column_load(name, number, type, length, 0, ""), 0);
  }
  // Builds a column directly in the list without the field editors, so it can hold values that the
  // editors would refuse, such as an indexed column that is too long.
  kord_column* add_new(const char* name, int16_t type, int32_t length) {
    kord_set_kind(KORD_COLUMNS);
    // With no current row the new node goes to the end of the list, so columns keep the order of
    // the calls and the latest one is last.
    kord_screens[KORD_COLUMNS].current = nullptr;
    // EXPECT is used because the ASSERT macros cannot stand in a function that returns a value.
    EXPECT_EQ(kord_node_insert(), 0);
    auto* c = static_cast<kord_column*>(kord_screens[KORD_COLUMNS].current->payload);
    std::strcpy(c->name, name);
    c->type = type;
    c->length = length;
    c->scale = -1;
    c->nulls = 'y';
    return c;
  }
  // Initialized when the fixture is constructed, before a test body can install another clock.
  const pw_clock_ops* saved_clock = pw_clock();
};

TEST_F(columns_flow, AddADecimalWithAScale) {
  // The whole script is queued before kord_add starts, since the function keeps reading keys until
  // the interrupt on the next row ends it.
  keys({typed("Price"), {enter()},
        {fake_vk(PW_VK_LEFT)}, {enter()},   // back to the name, kept as it is
        {fake_char('n'), fake_char('d')},  // Number, Decimal: on to the length
        {enter()},                          // the precision stays 16
        typed("2"), {enter()},              // the scale
        {fake_char('n'), fake_char('y')},   // no index, nulls allowed
        {interrupt()}});                    // the next row is discarded
  kord_add();
  // The interrupted second row must not remain in the list.
  ASSERT_EQ(count(KORD_COLUMNS), 1);
  kord_column* c = column(1);
  EXPECT_STREQ(c->name, "price");
  EXPECT_EQ(c->type, KORD_DECIMAL);
  EXPECT_EQ(c->length, 16);
  EXPECT_EQ(c->scale, 2);
  EXPECT_STREQ(c->index_name, "");
  EXPECT_EQ(c->nulls, 'y');
  std::string row = row_text(KORD_FIRST_ROW);
  // A field's text starts one cell to the right of its column, hence the leading blank in each
  // expected piece.
  EXPECT_EQ(row.substr(0, 7), " price ");
  EXPECT_EQ(row.substr(20, 8), " decimal");
  EXPECT_EQ(row.substr(32, 5), " 16,2");
  EXPECT_EQ(row.substr(69, 4), " yes");
}

TEST_F(columns_flow, QualifiersThroughTheMenus) {
  struct row {
    const char* label;
    char type_key;
    std::vector<pw_key_event> units;
    int16_t type;
    // The first argument of dt_qualifier is the total number of digits: day(3) to second has 3 + 2
    // + 2 + 2 = 9, hour to fraction(3) has 2 + 2 + 2 + 3 = 9, and year(4) to month has 4 + 2 = 6.
    int32_t qualifier;
  } rows[] = {
      {"year to day", 't', {fake_char('y'), fake_char('d')}, KORD_DATETIME, DTQ_YEAR_TO_DAY},
      // An earlier unit than the start cannot be chosen as the end.
      {"hour to fraction(3)", 't', {fake_char('h'), fake_char('y'), fake_char('f'), fake_char('3')},
       KORD_DATETIME, dt_qualifier(9, DT_HOUR, 13)},
      {"restart", 't', {fake_char('m'), fake_char('r'), fake_char('s'), fake_char('s')},
       KORD_DATETIME, dt_qualifier(2, DT_SECOND, DT_SECOND)},
      {"interval day(3) to second", 'i', {fake_char('d'), fake_char('3'), fake_char('s')},
       KORD_INTERVAL, dt_qualifier(9, DT_DAY, DT_SECOND)},
      {"interval year(4) to month", 'i', {fake_char('y'), enter(), fake_char('m')}, KORD_INTERVAL,
       dt_qualifier(6, DT_YEAR, DT_MONTH)},
      {"interval fraction(2)", 'i', {fake_char('f'), fake_char('f'), fake_char('2')},
       KORD_INTERVAL, dt_qualifier(2, DT_FRACTION, 12)},
  };
  for (const row& r : rows) {
    // Each case starts from empty lists; otherwise the second "stamp" would be refused as a
    // duplicate name.
    kord_free_lists();
    kord_reset_screens();
    kord_screen_setup();
    use(KORD_COLUMNS);
    // After the unit keys come no index, no nulls, and the interrupt that discards the next row.
    keys({typed("stamp"), {enter(), fake_char(r.type_key)}, r.units,
          {fake_char('n'), fake_char('n'), interrupt()}});
    kord_add();
    ASSERT_EQ(count(KORD_COLUMNS), 1) << r.label;
    EXPECT_EQ(column(1)->type, r.type) << r.label;
    // DATETIME and INTERVAL columns keep their qualifier in the length field.
    EXPECT_EQ(column(1)->length, r.qualifier) << r.label;
    EXPECT_EQ(column(1)->nulls, 'n') << r.label;
    // The title must carry no trace of the qualifier menus once they are done.
    EXPECT_EQ(menu_title_suffix(), std::string()) << r.label;
  }
  // The screen still shows the last case of the table, whose text with its leading blank is
  // exactly 24 characters long.
  EXPECT_EQ(row_text(KORD_FIRST_ROW).substr(32, 24), " Fraction to Fraction(2)");
}

TEST_F(columns_flow, ShrinkingAnExistingColumnAsksFirst) {
  load("name", 1, KORD_CHAR, 40);
  // The refusal comes first because it leaves the length at 40, so the second round still has
  // something to shrink.
  for (char answer : {'n', 'y'}) {
    use(KORD_COLUMNS, KORD_FIELD_LENGTH);
    keys({typed("20"), {enter(), fake_char(answer)}});
    kord_modify();
    EXPECT_EQ(column(1)->length, answer == 'y' ? 20 : 40) << answer;
    EXPECT_EQ(session.last_code, 47073);
  }
  // A longer length needs no confirmation; above the limit it is refused.
  use(KORD_COLUMNS, KORD_FIELD_LENGTH);
  // The column stands at 20 now. 40000 is refused and the field asks again, and 50 is above the
  // loaded 40, so the script holds no answer to a confirmation.
  keys({typed("40000"), {enter()}, typed("50"), {enter()}});
  kord_modify();
  EXPECT_EQ(column(1)->length, 50);
  // Accepting 50 shows no message, so the code of the refusal is still there.
  EXPECT_EQ(session.last_code, -47057);
}

TEST_F(columns_flow, IndexedCharCannotPassTheIndexLimit) {
  kord_column* c = add_new("code", KORD_CHAR, 200);
  std::strcpy(c->index_name, "y");
  c->index_kind = ' ';
  // 300 is over the index limit on either server and 120 is within it, so one script serves both
  // rounds.
  for (int32_t full : {1, 0}) {
    kord_full_server = full;
    // The first round leaves 120 behind, so the starting length is set again.
    c->length = 100;
    use(KORD_COLUMNS, KORD_FIELD_LENGTH);
    keys({typed("300"), {enter()}, typed("120"), {enter()}});
    kord_modify();
    EXPECT_EQ(session.last_code, -47054) << full;
    EXPECT_EQ(c->length, 120) << full;
  }
}

TEST_F(columns_flow, OneSerialColumnOnly) {
  add_new("id", KORD_SERIAL, 4);
  kord_column* other = add_new("other", KORD_INTEGER, 4);
  use(KORD_COLUMNS, KORD_FIELD_TYPE);
  // The first row, already SERIAL, was selected by use; the second is the one to be changed.
  kord_screens[KORD_COLUMNS].current = kord_screens[KORD_COLUMNS].last;
  keys({{fake_char('s'), interrupt()}});
  kord_modify();
  // The second SERIAL is refused and the field keeps asking, so the queued interrupt is what ends
  // it with the type unchanged.
  EXPECT_EQ(session.last_code, -362);
  EXPECT_EQ(other->type, KORD_INTEGER);
}

TEST_F(columns_flow, NamesAreIdentifiersAndUnique) {
  add_new("first", KORD_INTEGER, 4);
  use(KORD_COLUMNS);
  // With no current row and the cursor on the second line, adding continues below the existing
  // column.
  kord_screens[KORD_COLUMNS].current = nullptr;
  kord_screens[KORD_COLUMNS].cursor_row = KORD_FIRST_ROW + 1;
  // "1st" is no identifier, "FIRST" becomes "first" and is taken, and "Second" passes. DATE has no
  // length field, so the keys after the type answer index and nulls.
  keys({typed("1st"), {enter()}, typed("FIRST"), {enter()}, typed("Second"), {enter()},
        {fake_char('d'), fake_char('n'), fake_char('y'), interrupt()}});
  kord_add();
  EXPECT_EQ(session.last_code, 47084);  // after 47018 for "1st"
  ASSERT_EQ(count(KORD_COLUMNS), 2);
  EXPECT_STREQ(column(2)->name, "second");
  EXPECT_EQ(column(2)->type, KORD_DATE);
}

TEST_F(columns_flow, ModifyCharToVarcharGoesOnToTheLength) {
  add_new("note", KORD_CHAR, 30);
  use(KORD_COLUMNS, KORD_FIELD_TYPE);
  // Variable-length, Varchar: the maximum stays 30, the minimum becomes 1;
  // the length field follows, where 40 and a minimum of 4 are typed.
  keys({{fake_char('v'), fake_char('v')}, typed("40"), {enter()}, typed("41"), {enter()},
        typed("4"), {enter()}});
  // One call covers both fields, since a type with a length leads on to the length field.
  kord_modify();
  kord_column* c = column(1);
  EXPECT_EQ(c->type, KORD_VARCHAR);
  EXPECT_EQ(c->length, 40);
  // For VARCHAR the scale holds the minimum length.
  EXPECT_EQ(c->scale, 4);
  EXPECT_EQ(session.last_code, -47058);  // 41 is above the maximum
  EXPECT_EQ(row_text(KORD_FIRST_ROW).substr(32, 5), " 40,4");
  // In Modify an arrow over the unchanged type moves on without a change.
  use(KORD_COLUMNS, KORD_FIELD_TYPE);
  keys({{fake_vk(PW_VK_LEFT), interrupt()}});
  kord_modify();
  EXPECT_EQ(c->type, KORD_VARCHAR);
}

TEST_F(columns_flow, SerialStartAndItsUniqueIndex) {
  // A start of 0 is refused and asked again before 100 is taken. The script has no answers for
  // index and nulls, because choosing SERIAL fills in both.
  keys({typed("id"), {enter(), fake_char('s')}, typed("0"), {enter()}, typed("100"), {enter()},
        {interrupt()}});
  kord_add();
  ASSERT_EQ(count(KORD_COLUMNS), 1);
  kord_column* c = column(1);
  EXPECT_EQ(c->type, KORD_SERIAL);
  EXPECT_EQ(session.last_code, -32403);
  EXPECT_EQ(kord_serial_start, 100);
  // "y" marks an index that has no name of its own yet.
  EXPECT_STREQ(c->index_name, "y");
  EXPECT_EQ(c->index_kind, 'U');
  EXPECT_EQ(c->nulls, 'n');
  std::string row = row_text(KORD_FIRST_ROW);
  EXPECT_EQ(row.substr(32, 4), " 100");
  EXPECT_EQ(row.substr(59, 7), " Unique");
  EXPECT_EQ(row.substr(69, 3), " no");
}

TEST_F(columns_flow, IndexWithFillFactor) {
  kord_column* c = add_new("code", KORD_CHAR, 300);
  use(KORD_COLUMNS, KORD_FIELD_INDEX);
  // CHAR(300) is too long for an index (47069, asked again); No then.
  keys({{fake_char('y'), fake_char('n')}});
  kord_modify();
  EXPECT_EQ(session.last_code, 47069);
  EXPECT_STREQ(c->index_name, "");
  // The length is set directly, which brings the column within the index limit for the steps
  // below.
  c->length = 10;
  use(KORD_COLUMNS, KORD_FIELD_INDEX);
  // 101 lies just outside the range of 1 to 100, so it is refused and the prompt comes back empty
  // for 80.
  keys({{fake_char('y'), fake_char('u')}, typed("101"), {enter()}, typed("80"), {enter()}});
  kord_modify();
  EXPECT_EQ(session.last_code, -47104);
  EXPECT_STREQ(c->index_name, "y");
  EXPECT_EQ(c->index_kind, 'U');
  EXPECT_EQ(c->fill_factor, 80);
  EXPECT_EQ(row_text(KORD_FIRST_ROW).substr(59, 7), " U  80%");
  // The value is offered: Enter keeps it, erased it becomes 0.
  use(KORD_COLUMNS, KORD_FIELD_INDEX);
  keys({{fake_char('y'), fake_char('d'), enter()}});
  kord_modify();
  EXPECT_EQ(c->index_kind, ' ');
  EXPECT_EQ(c->fill_factor, 80);
  use(KORD_COLUMNS, KORD_FIELD_INDEX);
  // One backspace must erase the whole offered 80; if it removed only the last digit, 8 would be
  // stored instead of 0.
  keys({{fake_char('y'), fake_char('d'), backspace(), enter()}});
  kord_modify();
  EXPECT_EQ(c->fill_factor, 0);
  // Without a fill factor the full kind text is shown again instead of its first letter.
  EXPECT_EQ(row_text(KORD_FIRST_ROW).substr(59, 5), " Dups");
  // The standard engine asks for no fill factor.
  kord_full_server = 0;
  use(KORD_COLUMNS, KORD_FIELD_INDEX);
  // The script ends with the kind, so a fill factor prompt here would find no key.
  keys({{fake_char('y'), fake_char('u')}});
  kord_modify();
  EXPECT_EQ(c->index_kind, 'U');
  EXPECT_EQ(c->fill_factor, 0);
}

TEST_F(columns_flow, TextStoredInABlobSpace) {
  kord_test_set_blob_spaces(fake_blob_spaces);
  blob_space_list = {"blobs1", "blobs2"};
  // The last Enter takes the first name of the list. The next key already answers nulls, since a
  // TEXT column is not asked for an index.
  keys({typed("doc"), {enter(), fake_char('v'), fake_char('t'), fake_char('b'), enter()},
        {fake_char('y')}, {interrupt()}});
  kord_add();
  ASSERT_EQ(count(KORD_COLUMNS), 1);
  kord_column* c = column(1);
  EXPECT_EQ(c->type, KORD_TEXT);
  // Location 0 goes with a named blob space; location -1 goes with the name "TABLE".
  EXPECT_EQ(c->blob_location, 0);
  EXPECT_STREQ(c->blob_space, "blobs1");
  EXPECT_STREQ(c->index_name, "");
  // A typed name must be an identifier; without a blob space the nulls field
  // asks for the storage again.
  blob_space_list.clear();
  use(KORD_COLUMNS, KORD_FIELD_TYPE);
  // With an empty list the name is typed. The comma makes it invalid, so the type changes to BYTE
  // but the blob space stays empty.
  keys({{fake_char('v'), fake_char('b'), fake_char('b')}, typed("x,y"), {enter()}});
  kord_modify();
  EXPECT_EQ(c->type, KORD_BYTE);
  EXPECT_STREQ(c->blob_space, "");
  use(KORD_COLUMNS, KORD_FIELD_NULLS);
  // The first key answers nulls; the second answers the storage menu, which opens because no blob
  // space is set.
  keys({{fake_char('n'), fake_char('t')}});
  kord_modify();
  EXPECT_EQ(c->nulls, 'n');
  EXPECT_EQ(c->blob_location, -1);
  EXPECT_STREQ(c->blob_space, "TABLE");
}

TEST_F(columns_flow, ChooserRefusals) {
  load("old", 1, KORD_INTEGER, 4);
  add_new("pic", KORD_BYTE, 56);
  kord_set_kind(KORD_DEFAULTS);
  // The 1 is the number under which "old" was loaded, so the default belongs to that column.
  ASSERT_EQ(kord_default_load(1, 'N', ""), 0);
  // A catalog row cannot be changed.
  use(KORD_DEFAULTS);
  kord_list_node* chosen = nullptr;
  // No key is queued, so the refusal has to come before any prompt.
  EXPECT_EQ(kord_choose_column(&chosen), SCR_KEY_INTERRUPT);
  EXPECT_EQ(session.last_code, -47099);
  struct row {
    const char* typed;
    int32_t rc, error;
  } rows[] = {{"nothing", KORD_ASK_AGAIN, -47100}, {"pic", KORD_ASK_AGAIN, -47093},
              {"OLD", 0, 0}};
  kord_adding = 1;
  for (const row& r : rows) {
    // Cleared for each case, so that the 0 expected for "OLD" cannot be a leftover.
    session.last_code = 0;
    keys({typed(r.typed), {enter()}});
    // Reset as well, so that a pointer from an earlier case cannot pass for a result.
    chosen = nullptr;
    EXPECT_EQ(kord_choose_column(&chosen), r.rc) << r.typed;
    EXPECT_EQ(session.last_code, r.error) << r.typed;
    EXPECT_EQ(chosen != nullptr, r.rc == 0) << r.typed;
  }
  // "OLD" finds the column "old", so the chooser ignores the case of what is typed.
  EXPECT_EQ(chosen, kord_screens[KORD_COLUMNS].first);
  feed({enter()});
  EXPECT_EQ(kord_choose_column(&chosen), SCR_KEY_INTERRUPT);  // empty while adding
  kord_adding = 0;
}

TEST_F(columns_flow, RemovingColumns) {
  load("kept", 1, KORD_INTEGER, 4);
  load("gone", 2, KORD_INTEGER, 4);
  add_new("fresh", KORD_CHAR, 10);
  // A unique row names the first column: it stays, and nothing is asked.
  kord_set_kind(KORD_UNIQUE);
  kord_screens[KORD_UNIQUE].current = nullptr;
  ASSERT_EQ(kord_node_insert(), 0);
  auto* key = static_cast<kord_key_part*>(kord_screens[KORD_UNIQUE].first->payload);
  key->column = kord_screens[KORD_COLUMNS].first;
  // The row is its own group head, which makes it a key of a single column.
  key->group_head = kord_screens[KORD_UNIQUE].first;
  use(KORD_COLUMNS);
  // The referenced column is refused before the confirmation, so no key is queued.
  kord_remove();
  EXPECT_EQ(session.last_code, -47103);
  EXPECT_EQ(count(KORD_COLUMNS), 3);
  // A catalog column is removed after message 47072 and the confirmation;
  // its default row goes with it.
  kord_set_kind(KORD_DEFAULTS);
  kord_screens[KORD_DEFAULTS].current = nullptr;
  ASSERT_EQ(kord_node_insert(), 0);
  // A default row has no data of its own: its payload is the column itself, and its default is
  // kept there.
  kord_screens[KORD_DEFAULTS].first->payload = column(2);
  use(KORD_COLUMNS);
  // The current row and the cursor line must move together, because drawing uses the cursor line
  // for the current row.
  kord_screens[KORD_COLUMNS].current = kord_screens[KORD_COLUMNS].first->next;
  kord_screens[KORD_COLUMNS].cursor_row = KORD_FIRST_ROW + 1;
  kord_redraw();
  feed({fake_char('n')});
  kord_remove();
  EXPECT_EQ(session.last_code, 47072);
  EXPECT_EQ(count(KORD_COLUMNS), 3);
  feed({fake_char('y')});
  kord_remove();
  EXPECT_EQ(count(KORD_COLUMNS), 2);
  EXPECT_EQ(count(KORD_DEFAULTS), 0);
  // The catalog list keeps its copy of the removed column; the null counterpart records that the
  // edited list no longer has it.
  EXPECT_EQ(kord_screens[KORD_COLUMNS].catalog_first->next->counterpart, nullptr);
  EXPECT_EQ(row_text(KORD_FIRST_ROW + 1).substr(0, 7), " fresh ");
  // A new column goes without message 47072.
  session.last_code = 0;
  // The fresh column has moved up and become current, so the next call removes it.
  feed({fake_char('y')});
  kord_remove();
  EXPECT_EQ(session.last_code, 0);
  EXPECT_EQ(count(KORD_COLUMNS), 1);
}

TEST_F(columns_flow, DefaultRows) {
  // One character short of what USER needs, so the kind is refused.
  kord_column* name = add_new("who", KORD_CHAR, 7);
  add_new("pic", KORD_BYTE, 56);
  kord_column* day = add_new("day", KORD_DATETIME, DTQ_YEAR_TO_DAY);
  use(KORD_DEFAULTS);
  // USER needs 8 characters; a BYTE column cannot be chosen; the interrupt
  // key ends the kind field.
  keys({typed("pic"), {enter()}, typed("who"), {enter(), fake_char('u'), interrupt()},
        {interrupt()}});
  kord_add();
  EXPECT_EQ(count(KORD_DEFAULTS), 0);
  EXPECT_EQ(name->default_kind, ' ');
  EXPECT_EQ(session.last_code, -47092);
  // A literal DATETIME default through the expression editor's check.
  use(KORD_DEFAULTS);
  // The interrupt ends the row after "day", while the finished row stays.
  keys({typed("day"), {enter(), fake_char('c'), interrupt()}});
  kord_add();
  ASSERT_EQ(count(KORD_DEFAULTS), 1);
  EXPECT_EQ(day->default_kind, 'C');
  // The literal is checked against the column of the current default row, so that row is selected
  // first.
  kord_screens[KORD_DEFAULTS].current = kord_screens[KORD_DEFAULTS].first;
  // There is no month 13, so the text does not parse as year to day.
  EXPECT_NE(kord_check_default_literal("2024-13-01"), 0);
  EXPECT_EQ(kord_check_default_literal("2024-12-01"), 0);
  EXPECT_EQ(row_text(KORD_FIRST_ROW).substr(0, 4), " day");
  // Removing the row leaves the column without a default.
  use(KORD_DEFAULTS);
  feed({fake_char('y')});
  kord_remove();
  EXPECT_EQ(count(KORD_DEFAULTS), 0);
  EXPECT_EQ(count(KORD_COLUMNS), 3);
  // The column outlives its default row, so the kind on it must be back to blank.
  EXPECT_EQ(day->default_kind, ' ');
}

TEST_F(columns_flow, ExitMenuBuildsOrLeaves) {
  kord_test_set_executor(recording_executor);
  kord_tabid_lookup = fixed_tabid;
  pw_test_clock_set(&kFixedClock);
  kord_test_set_show_progress(no_progress);
  std::strcpy(kord_options.name, "t1");
  // No column: message 47085 and the user stays.
  feed({fake_char('b')});
  // -1 keeps the user on the screen and 0 leaves it.
  EXPECT_EQ(kord_exit_menu(), -1);
  std::string none = kord_message(47085);
  // Only the first line of the message is searched for, since the last screen line can hold no
  // more.
  EXPECT_NE(row_text(LINES - 1).find(none.substr(0, none.find('\n'))), std::string::npos);
  EXPECT_TRUE(sent.empty());
  add_new("id", KORD_INTEGER, 4);
  feed({interrupt()});
  EXPECT_EQ(kord_exit_menu(), -1);
  feed({fake_char('d')});
  EXPECT_EQ(kord_exit_menu(), 0);
  // Leaving without building must send nothing to the server.
  EXPECT_TRUE(sent.empty());
  feed({fake_char('b')});
  EXPECT_EQ(kord_exit_menu(), 0);
  // The whole vector is compared, so a second statement would fail the test too.
  EXPECT_EQ(sent, std::vector<std::string>{"create table t1(id integer)"});
  // A row above the size limit is refused before anything runs.
  sent.clear();
  // CHAR(32767) and the INTEGER already in the list together exceed the row size limit.
  add_new("big", KORD_CHAR, 32767);
  feed({fake_char('b')});
  EXPECT_EQ(kord_exit_menu(), -1);
  EXPECT_EQ(session.last_code, 47090);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
