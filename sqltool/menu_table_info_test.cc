// The table-information menus on the in-memory console, typed at with keys,
// against the server stand-in serving the demo database: what each item
// shows, paging past one screen, the letter mapping and the title suffix.
// The screen is read back from dumps (DBSCREENOUT) made by a CTRL-P key at
// each point of interest.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/client_testing.h"
#include "sqltool/editor_testing.h"
#include "sqltool/info_internal.h"

namespace {
using screen_rows = std::vector<std::string>;

// More of the demo database: a table whose columns and defaults take more
// than one screen, a trigger and a fragmented table.
const char* const more_schema = R"(
create table wide (
  w01 integer default 1, w02 integer default 2, w03 integer default 3, w04 integer default 4,
  w05 integer default 5, w06 integer default 6, w07 integer default 7, w08 integer default 8,
  w09 integer default 9, w10 integer default 10, w11 integer default 11, w12 integer default 12,
  w13 integer default 13, w14 integer default 14, w15 integer default 15, w16 integer default 16,
  w17 integer default 17, w18 integer default 18, w19 integer default 19, w20 integer default 20,
  w21 integer default 21, w22 integer default 22);
create trigger member_fine update of status on member
  referencing old as o for each row (update loan set fine = 0 where member_id = o.member_id);
create table parted (id integer, part_key integer)
  fragment by expression part_key < 10 in dbs1, part_key >= 10 in dbs2;
)";

pw_key_event snap() { return fake_char(16); }  // CTRL-P: a dump of the screen
pw_key_event enter() { return fake_vk(PW_VK_RETURN); }

std::vector<pw_key_event> typed(const std::string& keys) {
  std::vector<pw_key_event> v;
  for (char c : keys) v.push_back(c == '^' ? snap() : fake_char(c));
  return v;
}

// The work area of a dumped screen: rows 5 up to the message lines, without
// the empty rows at its end.
screen_rows work_area(const screen_rows& screen) {
  screen_rows rows(screen.begin() + 5, screen.end() - 2);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

class TableInfoMenus : public tool_screen {
 protected:
  static QvServer* server;
  static TempDir* files;
  static int procedure_made;  // the status of its CREATE PROCEDURE

  static void SetUpTestSuite() {
    files = new TempDir;
    std::ifstream demo(DEMO_SCHEMA_PATH, std::ios::binary);
    std::stringstream text;
    text << demo.rdbuf() << more_schema;
    qvs_test_options o;
    o.schema_file = files->write("schema.sql", text.str());
    server = new QvServer(o);
    // A procedure whose text takes more than one screen.
    std::string procedure =
        "create procedure long_text() returning integer;\n  define n integer;\n";
    for (int i = 1; i <= 24; ++i) procedure += "  let n = " + std::to_string(i) + ";\n";
    procedure += "  return n;\nend procedure";
    if (qvs_client_connect(*server, "qvdemo@qvlocal").empty()) {
      procedure_made = qvs_client_run(procedure);
      sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    }
  }
  static void TearDownTestSuite() {
    delete server;
    delete files;
  }

  void SetUp() override {
    tool_screen::SetUp();
    ASSERT_EQ(load_tool_menus(), 0);
    scr_tool.clear_message_lines = clear_message_lines;
    ASSERT_EQ(qvs_client_connect(*server, "qvdemo@qvlocal"), "");
    session.menu_mode = 1;
    std::strcpy(session.current_database, "qvdemo");
    session.connection_state = 2;
    ASSERT_EQ(refresh_server_info(), 0);
    dump_path = files->path("screens.txt");
    std::remove(dump_path.c_str());
    dump = std::make_unique<EnvGuard>("DBSCREENOUT", dump_path.c_str());
  }
  void TearDown() override {
    dump.reset();
    std::remove(dump_path.c_str());
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    clear_menu_title_suffix();
    session.keystroke_script = nullptr;
    session.first_answer = nullptr;
    tool_output.paging_state = 0;
    tool_output.side_by_side = 0;
    session.menu_mode = 0;
    scr_tool.clear_message_lines = nullptr;
    tool_screen::TearDown();
  }

  // The screens dumped so far, each its 25 rows without trailing blanks.
  std::vector<screen_rows> screens() const {
    std::ifstream in(dump_path, std::ios::binary);
    std::vector<screen_rows> out;
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (out.empty() || out.back().size() == static_cast<std::size_t>(LINES)) out.emplace_back();
      out.back().push_back(line);
    }
    return out;
  }

  std::string dump_path;
  std::unique_ptr<EnvGuard> dump;
};
QvServer* TableInfoMenus::server = nullptr;
TempDir* TableInfoMenus::files = nullptr;
int TableInfoMenus::procedure_made = -1;

TEST(TableInfoLetter, ItemsOfBothServerKinds) {
  struct row {
    int full;
    const char* letters;  // of the items 0 to 11
  } rows[] = {
      {1, "-ciprsogtfe-"},
      {0, "-ciprsogte--"},
  };
  for (const row& r : rows) {
    session.full_server = r.full;
    for (int item = 0; item <= 11; ++item) {
      int expected = r.letters[item] == '-' ? 0 : r.letters[item];
      EXPECT_EQ(table_info_letter(item), expected) << "full " << r.full << " item " << item;
    }
  }
  EXPECT_EQ(table_info_letter(-1), 0);
  session.full_server = 0;
}

// A line of a display: the fields padded to their widths, the last as it is.
std::string fields(std::initializer_list<std::pair<std::string, int>> parts) {
  std::string line;
  for (const auto& [text, width] : parts) {
    line += text;
    if (static_cast<int>(text.size()) < width) line += std::string(width - text.size(), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}
std::string column_line(const std::string& name, const std::string& type) {
  return fields({{name, 21}, {type, 40}, {"yes", 0}});
}

const char* const columns_heading =
    "Column name          Type                                    Nulls";

TEST_F(TableInfoMenus, TableMenuInfoPagesTheColumnsWithTheTableInTheTitle) {
  // Table, Info for sampler: Columns, Restart at the page break, Next, Exit.
  session.keystroke_script = "i";
  session.first_answer = "sampler";
  feed(typed("c^r^n^e"));
  table_menu();
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 3u);
  screen_rows first_page = {
      columns_heading,
      "",
      column_line("c", "char(10)"),
      column_line("vc", "varchar(20,0)"),
      column_line("nc", "nchar(6)"),
      column_line("nvc", "nvarchar(12,0)"),
      column_line("si", "smallint"),
      column_line("i", "integer"),
      column_line("s", "serial"),
      column_line("f", "float"),
      column_line("sf", "smallfloat"),
      column_line("d", "decimal(12,4)"),
      column_line("m", "money(10,2)"),
      column_line("dt", "date"),
      column_line("ts", "datetime year to second"),
      column_line("iv", "interval day(3) to minute"),
      column_line("b", "byte"),
  };
  EXPECT_EQ(s[0][0], "OUTPUT - sampler:   Next  Restart  Exit");
  EXPECT_EQ(work_area(s[0]), first_page);
  EXPECT_EQ(s[0][LINES - 1], "");  // no working notice while the page waits for a key
  // Restart shows the first page again.
  EXPECT_EQ(s[1], s[0]);
  EXPECT_EQ(s[2][0], "INFO - sampler:   Columns  Indexes  Privileges  References  Status  ...");
  EXPECT_EQ(work_area(s[2]), (screen_rows{columns_heading, "", column_line("t", "text")}));
  EXPECT_EQ(s[2][LINES - 1], "");  // the working notice went with the first key
  EXPECT_STREQ(menu_title_suffix(), "");
}

TEST_F(TableInfoMenus, EachDisplayOfTheInfoMenu) {
  std::string login = login_owner();
  session.first_answer = "loan";
  feed(typed("i^p^r^s^f^tparted"));
  feed({enter()});
  feed(typed("f^e"));
  EXPECT_EQ(table_info_menu(), 0);
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 6u);
  struct row {
    const char* help;  // the help line of the item
    screen_rows shown;
  } rows[] = {
      {"Show the indexes of the table.",
       {"Index name          Owner     Type    Cluster  Columns", "",
        fields({{" 103_6", 20}, {login, 10}, {"dupls", 8}, {"No", 9}, {"copy_id", 0}}), "",
        fields({{" 103_7", 20}, {login, 10}, {"dupls", 8}, {"No", 9}, {"member_id", 0}}), "",
        fields({{" 103_8", 20}, {login, 10}, {"unique", 8}, {"No", 9}, {"loan_id", 0}}), "",
        fields({{"loan_due", 20}, {login, 10}, {"dupls", 8}, {"No", 9}, {"due", 0}})}},
      // The heading takes the whole width: the row after it stays empty.
      {"Show who may use the table.",
       {"User          Select             Update             Insert  Delete  Index  Alter", "", "",
        "public        Yes                Yes                Yes     Yes     Yes    No"}},
      {"Show who may refer to the table.", {"User          References", "", "public        No"}},
      {"Show the status of the table.",
       {"", "", fields({{"Table name", 20}, {"loan", 0}}), fields({{"Owner", 20}, {login, 0}}),
        fields({{"Row size", 20}, {"31", 0}}), fields({{"Number of rows", 20}, {"3", 0}}),
        fields({{"Number of columns", 20}, {"7", 0}}), "Date created"}},
      {"Show how the table is fragmented.",
       {"Index name         Dbspace            Type Expression"}},
      {"Show how the table is fragmented.",
       {"Index name         Dbspace            Type Expression", "",
        "parted             dbs1               T    part_key < 10",
        "parted             dbs2               T    part_key >= 10"}},
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i][1], rows[i].help) << i;
    screen_rows shown = work_area(s[i]);
    if (i == 3) shown.back().resize(12);  // the date of today
    EXPECT_EQ(shown, rows[i].shown) << i;
  }
  EXPECT_EQ(s[4][0].substr(0, 13), "INFO - loan: ");
  EXPECT_EQ(s[5][0].substr(0, 15), "INFO - parted: ");
}

TEST_F(TableInfoMenus, TriggersArePickedFromTheTablesTriggers) {
  session.first_answer = "member";
  feed(typed("g^"));
  feed({enter()});
  feed(typed("^twide"));
  feed({enter()});
  feed(typed("g^e"));
  table_info_menu();
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0][0], "TRIGGER NAME >>");
  EXPECT_EQ(s[0][1], "Choose a trigger from the list or type its name.");
  EXPECT_EQ(work_area(s[0]), screen_rows{" member_fine"});
  EXPECT_EQ(work_area(s[1]),
            (screen_rows{"create trigger member_fine update of status on member",
                         "  referencing old as o for each row (update loan set fine = 0 where "
                         "member_id =",
                         "o.member_id)"}));
  // A table without triggers: nothing to pick, and the message says so.
  EXPECT_EQ(s[2][0].substr(0, 14), "INFO - wide:  ");
  EXPECT_EQ(work_area(s[2]), screen_rows{});
  EXPECT_EQ(s[2][LINES - 1], " No trigger was chosen.");
}

TEST_F(TableInfoMenus, ConstraintsAndReferencesMenusKeepTheTitleSuffix) {
  session.first_answer = "member";
  feed(typed("o^p^c^u^d^r^b^e^e^tloan"));
  feed({enter()});
  feed(typed("or^r^e^e^e"));
  EXPECT_EQ(table_info_menu(), 0);
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 13u);
  const char* const constraints = "CONSTRAINTS - member:   Reference  Primary";
  struct row {
    const char* title;  // the start of the menu line
    screen_rows shown;  // the work area, when it is checked
  } rows[] = {
      {constraints, {}},
      {constraints, {"Primary key and unique constraints", "", "u100_2             member_id"}},
      {constraints,
       {"Constraint name    Check text", "", "c100_1             status in ('A', 'S', 'X')"}},
      {constraints, {"Primary key and unique constraints"}},
      {constraints,
       {"Column name        Kind    Default value", "", "joined             today",
        "status             literal A"}},
      {"REFERENCES - member:   References  referenced-By  Exit", {}},
      {"REFERENCES - member:",
       {"Referenced by", "",
        "r103_7             member_id          loan               member_id           n"}},
      {constraints, {}},
      {"INFO - member:", {}},
      {"REFERENCES - loan:", {}},
      {"REFERENCES - loan:",
       {"References", "",
        "r103_6             copy_id            copy               copy_id             n",
        "r103_7             member_id          member             member_id           n"}},
      {"CONSTRAINTS - loan:", {}},
      {"INFO - loan:", {}},
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i][0].substr(0, std::strlen(rows[i].title)), rows[i].title) << i;
    if (!rows[i].shown.empty()) {
      EXPECT_EQ(work_area(s[i]), rows[i].shown) << i;
    }
  }
  // Entering a menu clears the work area.
  for (int i : {0, 5, 9}) EXPECT_EQ(work_area(s[i]), screen_rows{}) << i;
  EXPECT_STREQ(menu_title_suffix(), "");
}

TEST_F(TableInfoMenus, ConstraintDisplayRestartsWithoutANewChoice) {
  // Defaults of 22 columns: Restart at the page break runs the display again,
  // Next shows the rest; then Exit at a page break stops it.
  session.first_answer = "wide";
  feed(typed("od^r^n^d^e^e^e"));
  table_info_menu();
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 6u);
  screen_rows first_page = {"Column name        Kind    Default value", ""};
  for (int n = 1; n <= 15; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "w%02d                literal %d", n, n);
    first_page.push_back(line);
  }
  screen_rows rest = {"Column name        Kind    Default value", ""};
  for (int n = 16; n <= 22; ++n)
    rest.push_back("w" + std::to_string(n) + "                literal " + std::to_string(n));
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(s[i][0], "OUTPUT - wide:   Next  Restart  Exit") << i;
    EXPECT_EQ(work_area(s[i]), first_page) << i;
  }
  EXPECT_EQ(s[2][0].substr(0, 21), "CONSTRAINTS - wide:  ");
  EXPECT_EQ(work_area(s[2]), rest);
  // Exit at the page break: back at the menu with the first page shown.
  EXPECT_EQ(s[4][0].substr(0, 21), "CONSTRAINTS - wide:  ");
  EXPECT_EQ(work_area(s[4]), first_page);
  EXPECT_EQ(s[5][0].substr(0, 14), "INFO - wide:  ");
}

TEST_F(TableInfoMenus, FileBasedKindHasNoFragmentsItem) {
  session.full_server = 0;
  session.first_answer = "loan";
  feed(typed("f^e"));  // no item has the key F
  EXPECT_EQ(table_info_menu(), 0);
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0][0], "INFO - loan:   Columns  Indexes  Privileges  References  Status  ...");
  EXPECT_EQ(tool_menu(MENU_TABLE_INFO_FILE)->items[8].number, 9);
  EXPECT_STREQ(tool_menu(MENU_TABLE_INFO_FILE)->items[8].label, "Exit");
}

TEST_F(TableInfoMenus, QueryLanguageInfoShowsTheBufferAfterwards) {
  ASSERT_EQ(query_buffer_ensure(), 0);
  std::strcpy(query.buffer, "select * from book;\n");
  session.keystroke_script = "i";
  session.first_answer = "book";
  feed(typed("s^e"));
  query_language_menu();
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0][0].substr(0, 13), "INFO - book: ");
  EXPECT_EQ(work_area(s[0])[2], "Table name          book");
  // Back in the query-language menu: the buffer is shown, the suffix gone.
  EXPECT_EQ(row_text(5), "select * from book;");
  EXPECT_STREQ(menu_title_suffix(), "");
  query.buffer[0] = '\0';
}

TEST_F(TableInfoMenus, RunStartsAPageOfItsOwn) {
  // The session report leaves a page half used; Run's rows start afresh.
  ASSERT_EQ(query_buffer_ensure(), 0);
  std::strcpy(query.buffer, "select author from book order by author;\n");
  show_session_info();
  feed(typed("^r^ee"));  // the last key only for a paging menu that would come wrongly
  query_language_menu();
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1][0].substr(0, 9), "SQL:   Ne");
  EXPECT_EQ(work_area(s[1]),
            (screen_rows{"author", "", "A. Moreau", "M. Lindqvist", "P. Okafor", "R. Castell"}));
  query.buffer[0] = '\0';
}

TEST_F(TableInfoMenus, DatabaseInfoMenuPagesAProcedureAndRestartsWithoutAsking) {
  ASSERT_EQ(procedure_made, 0);
  // Procedure picked from the list; Restart at the page break shows the same
  // text again without the chooser; Next; then the dbspaces and the catalog.
  feed(typed("p^"));
  feed({enter()});
  feed(typed("^r^n^s^c^e"));
  database_info_menu();
  std::vector<screen_rows> s = screens();
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0][0], "PROCEDURE NAME >>");
  EXPECT_EQ(work_area(s[0]), screen_rows{" long_text"});
  screen_rows first_page = {"create procedure long_text() returning integer;",
                            "  define n integer;"};
  for (int i = 1; i <= 15; ++i) first_page.push_back("  let n = " + std::to_string(i) + ";");
  EXPECT_EQ(s[1][0], "OUTPUT:   Next  Restart  Exit");
  EXPECT_EQ(work_area(s[1]), first_page);
  EXPECT_EQ(s[2], s[1]);
  screen_rows rest;
  for (int i = 16; i <= 24; ++i) rest.push_back("  let n = " + std::to_string(i) + ";");
  rest.insert(rest.end(), {"  return n;", "end procedure"});
  EXPECT_EQ(s[3][0], "INFO:   dbSpaces  Catalog  Procedure  Database  Exit");
  EXPECT_EQ(work_area(s[3]), rest);
  screen_rows dbspaces = work_area(s[4]);
  ASSERT_EQ(dbspaces.size(), 4u);
  EXPECT_EQ(dbspaces[0], "Dbspace information");
  EXPECT_EQ(dbspaces[1], " Number  Name                     Chunks    Created    Mirror");
  EXPECT_EQ(dbspaces[2], "");
  // Then the time of today and the mirror letter.
  EXPECT_EQ(dbspaces[3].substr(0, 39), "    1    rootdbs                      1");
  EXPECT_EQ(work_area(s[5]), (screen_rows{"Locale:", "   en_US.819 (collation)",
                                          "   en_US.819 (character classes)"}));
}

}  // namespace
