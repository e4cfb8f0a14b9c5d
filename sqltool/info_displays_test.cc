// The information displays over a scripted catalog: the rows each cursor
// returns are given per cursor, the output goes to a file at the screen's
// 80 columns, and the statements sent are recorded.
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sqltool/info_internal.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_unit_testing.h"

namespace {
using rows = std::vector<std::vector<std::string>>;

// Stands in for the database under the information displays, so that tests script the rows and
// check the SQL sent. A test fills results or per_open by cursor name, calls a display, then
// compares the output, the status, catalog.texts and catalog.opened. Control runs from the display
// through the call table into the fakes: prepare records the text, open rewinds the cursor and may
// install a queued row set, and fetch converts one row of strings into the caller's descriptor.
// The fakes share the one global catalog, which SetUp must replace before a test scripts its own
// rows.
struct scripted_catalog {
  // These rows stay in place after being read: a cursor opened again without a queued set delivers
  // them from the start. A cursor with no entry is simply empty.
  std::map<std::string, rows> results;       // by cursor name
  // Rows of the next opens of a cursor, one set per open, before results.
  std::map<std::string, std::vector<rows>> per_open;
  // Preparing a statement again overwrites its text, so only the last text under a name can be
  // checked.
  std::map<std::string, std::string> texts;  // by statement name
  std::map<std::string, std::string> cursor_statement;
  std::map<std::string, std::size_t> next_row;
  std::vector<std::string> opened;  // "cursor: v1, v2"
  std::string failing_prepare;      // a text holding it fails with -217
  int begin_status = -256;          // BEGIN WORK: a database without a log
} catalog;

// Sets both the global status area and the return value, so a caller reading either sees the same
// status. The zeroing must come first, as it would wipe the blanks in warn and the code.
int set_code(int code) {
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.code = code;
  return code;
}
int prepare(const char* name, const char* text) {
  // The empty() test is needed because strstr finds an empty pattern in any text, which would make
  // each prepare fail. A failing text is not recorded in catalog.texts.
  if (!catalog.failing_prepare.empty() && std::strstr(text, catalog.failing_prepare.c_str()))
    return set_code(-217);
  catalog.texts[name] = text;
  return set_code(0);
}
// There is never a description to hand out, which is why free_description has nothing to release.
int describe(const char*, sqli_descriptor** out) {
  *out = nullptr;
  return set_code(0);
}
void free_description(sqli_descriptor*) {}
int execute(const char*) { return set_code(0); }
int declare(const char* cursor, const char* statement) {
  catalog.cursor_statement[cursor] = statement;
  return set_code(0);
}
// Logs the cursor and its values in the form the tests compare, such as "chkcur: 101, tester".
// Without values the line is just the name and a colon.
int open(const char* cursor, const char* const* values, int count) {
  std::string line = std::string(cursor) + ":";
  for (int i = 0; i < count; ++i) line += std::string(i ? ", " : " ") + values[i];
  catalog.opened.push_back(line);
  // Without this rewind a second open would go on where the last fetch stopped, usually at the end
  // of the rows.
  catalog.next_row[cursor] = 0;
  auto queued = catalog.per_open.find(cursor);
  if (queued != catalog.per_open.end() && !queued->second.empty()) {
    // The queued set replaces results for good, so once the queue is empty further opens repeat
    // the last set: with A and B queued, the third open gives B again.
    catalog.results[cursor] = queued->second.front();
    queued->second.erase(queued->second.begin());
  }
  return set_code(0);
}
int fetch(const char* cursor, sqli_descriptor* into) {
  const rows& r = catalog.results[cursor];
  std::size_t& n = catalog.next_row[cursor];
  // At the end the descriptor's buffers are left as they were, so a caller must look at the status
  // before using the row.
  if (n >= r.size()) return set_code(SQLI_NOTFOUND);
  const std::vector<std::string>& row = r[n++];
  for (int i = 0; i < into->count; ++i) {
    sqli_value& v = into->values[i];
    // A scripted row may be shorter than the descriptor. The columns left out read as "", which
    // atoi turns into 0 for an integer, so {"u_name", "3"} is enough for a row with many index
    // parts.
    std::string value = static_cast<std::size_t>(i) < row.size() ? row[i] : "";
    if (v.type == SQLI_H_LONG) {
      *static_cast<int32_t*>(v.data) = std::atoi(value.c_str());
    } else if (v.type == SQLI_H_LOCATOR) {
      auto* loc = static_cast<blob_locator*>(v.data);
      // Each fetch allocates a new buffer that nothing here frees; it belongs to the receiver,
      // which has to release it before the next fetch overwrites the pointer.
      loc->buffer = static_cast<char*>(std::malloc(value.size() + 1));
      std::memcpy(loc->buffer, value.c_str(), value.size() + 1);
      loc->allocated = BLOB_ALLOCATED;
      // The size leaves out the terminator, although the buffer has room for it.
      loc->size = static_cast<int32_t>(value.size());
    } else {
      // The length counts the terminator, so a column of 19 bytes receives at most 18 characters
      // and longer script values are cut silently.
      std::snprintf(static_cast<char*>(v.data), static_cast<std::size_t>(v.length), "%s",
                    value.c_str());
    }
    // No scripted column is ever null; a test can only supply an empty string.
    if (v.indicator) *v.indicator = 0;
  }
  return set_code(0);
}
int ok(const char*) { return set_code(0); }
int execute_into(const char*, char*, std::size_t) { return set_code(0); }
int begin_work() { return set_code(catalog.begin_status); }
int no_args() { return set_code(0); }
// The tests of owners rest on this name: objects of "tester" are listed bare, those of others as
// "joe.t2".
int login_name(char* out) {
  std::strcpy(out, "tester");
  return 0;
}
int connect(const char*, const char*, const char*) { return set_code(0); }
int server_names(const char**, char*) { return -1; }

// Returns 0 without going through set_code, so the status of the preceding call stays in sqli_ca.
int read_ahead(const char*) { return 0; }

// The entries are positional and must follow the member order of statement_call_table. Several of
// these functions have the same signature, so two swapped entries would still compile. The table
// has static storage, so its address stays valid while it is installed.
constexpr statement_call_table scripted_calls = {
    prepare,    describe, free_description, execute,      declare,    open,    fetch,
    read_ahead, ok,       ok,               ok,           execute_into, begin_work, no_args,
    no_args,    login_name, connect,        ok,           ok,         server_names,
};

struct info_test : tool_fixture {
  void SetUp() override {
    tool_fixture::SetUp();
    // The catalog is global and outlives a test, so rows, queues and recorded statements of the
    // previous one have to go before new rows are scripted.
    catalog = scripted_catalog{};
    tool_test_set_statement_calls(&scripted_calls);
    session.full_server = 1;
    tool_output.side_by_side = 1;
    // The table "shop" of "tester", id 101, for every look-up by name.
    catalog.results["syn_decl"] = {{"101", "T", "shop", "tester"}};
  }
  // Undoes SetUp in reverse: the scripted table is withdrawn before the base fixture is torn down.
  void TearDown() override {
    tool_test_set_statement_calls(nullptr);
    tool_fixture::TearDown();
  }
};

TEST_F(info_test, CheckTextOfSeveralRowsJoinedAndWrapped) {
  catalog.results["chkcur"] = {
      {"c_rating", "rating between 1 and 5 and", "7"},
      {"c_rating", "label != 'closed shop for all", "7"},
      {"c_rating", "time, never to open again'", "7"},
      {"c_area", "area >= 0", "8"},
  };
  EXPECT_EQ(info_checks("shop"), 0);
  // Rows of one constraint are joined with nothing between them, hence "andlabel" and "alltime".
  // The first line is exactly full: 19 columns of name and 61 of text make 80, and the rest
  // continues under the text column.
  EXPECT_EQ(output(),
            "\n\nConstraint name    Check text\n\n"
            "c_rating           rating between 1 and 5 andlabel != 'closed shop for alltime, \n"
            "                   never to open again'\n"
            "c_area             area >= 0\n");
  // The fake returns rows in script order, so only the statement text can show that the pieces of
  // a constraint are requested together and in sequence.
  EXPECT_NE(catalog.texts["pchkcur"].find("order by quorvane.syschecks.constrid, "
                                          "quorvane.syschecks.seqno"),
            std::string::npos);
  EXPECT_EQ(catalog.opened.back(), "chkcur: 101, tester");
}

TEST_F(info_test, DefaultsOfEachKind) {
  catalog.results["defcur"] = {
      {"label", "new shop", "L", "0"},  {"rating", "3 3", "L", "2"},
      {"owner_name", "", "U", "0"},     {"opened", "", "T", "7"},
      {"stamp", "", "C", "10"},         {"area", "", "N", "5"},
      {"site", "", "S", "0"},
  };
  EXPECT_EQ(info_defaults("shop"), 0);
  // Of the type 2 literal "3 3" a single 3 is shown, while the type 0 literal "new shop" appears
  // whole. The other kinds show a fixed word in place of a value.
  EXPECT_EQ(output(),
            "\n\nColumn name        Kind    Default value\n\n"
            "label              literal new shop\n"
            "rating             literal 3\n"
            "owner_name         user\n"
            "opened             today\n"
            "stamp              current\n"
            "area               null\n"
            "site               server name\n");
  EXPECT_STREQ(default_type_text('D', 1), "server");
  // An unknown kind gives an empty string, not a null pointer, so the result can be printed
  // unchecked.
  EXPECT_STREQ(default_type_text('x', 0), "");
}

TEST_F(info_test, PrimaryKeyOverTwoColumns) {
  catalog.results["colcur"] = {{"1", "country", "256", "2"}, {"2", "code", "1", "2"},
                               {"3", "name", "269", "1054"}};
  // A negative part still names its column: -2 is shown as column 2, "code". The parts missing
  // from the rows read as 0 and add no lines.
  catalog.results["pkeycursor"] = {{"u_region", "1", "-2"}, {"u_name", "3"}};
  EXPECT_EQ(info_keys("region", 'U'), 0);
  EXPECT_EQ(output(),
            "\n\nPrimary key and unique constraints\n\n"
            "u_region           country\n"
            "                   code\n"
            "u_name             name\n");
  // The id is 101 although the table is "region", because the row set up for syn_decl answers any
  // name.
  EXPECT_EQ(catalog.opened.back(), "pkeycursor: 101, U");
  EXPECT_NE(catalog.texts["pkeystmt"].find("i.part16 from quorvane.sysconstraints c"),
            std::string::npos);
}

TEST_F(info_test, CascadingReference) {
  // shop (country, code) references region's key, on delete cascade.
  catalog.results["r1c"] = {{" 101_3", "r_region", "5", "100", "C"}};
  catalog.results["idxcursor"] = {{" 100_1"}};
  catalog.results["r3c"] = {{"region"}};
  catalog.per_open["r2c"] = {{{"2", "3"}}, {{"1", "2"}}};
  // One open per key part, both columns of one side before those of the other. If the look-ups
  // alternated between the sides, the first line would pair country with code.
  catalog.per_open["fccursor"] = {{{"country"}}, {{"code"}}, {{"country"}}, {{"code"}}};
  EXPECT_EQ(info_references("shop"), 0);
  EXPECT_EQ(output(),
            "\n\nReferences\n\n"
            "r_region           country            region             country             y\n"
            "                   code               region             code                y\n");
  EXPECT_EQ(catalog.texts["idxstmt"],
            "select idxname from quorvane.sysconstraints c     where c.constrid = ?");
}

TEST_F(info_test, ReferencedBy) {
  catalog.results["refed1c"] = {{"7", "5", "N"}};
  // The two opens deliver the two sides of the constraint, the referencing index on table 101 and
  // the referenced one on table 100, each with its own column numbers.
  catalog.per_open["refed2c"] = {{{"r_region", "101", "2", "3"}}, {{"u_region", "100", "1", "2"}}};
  catalog.per_open["fccursor"] = {{{"country"}}, {{"code"}}, {{"country"}}, {{"code"}}};
  catalog.results["refed3c"] = {{"shop"}};
  EXPECT_EQ(info_referenced_by("region"), 0);
  EXPECT_EQ(output(),
            "\n\nReferenced by\n\n"
            "r_region           country            shop               country             n\n"
            "                   code               shop               code                n\n");
  // Index and constraint must agree in table id as well as in name, so that an equal index name on
  // another table does not match.
  EXPECT_NE(catalog.texts["refed2"].find("c.idxname = i.idxname and i.tabid = c.tabid"),
            std::string::npos);
}

TEST_F(info_test, ProcedureTextOfSeveralRows) {
  // The first row is padded to 256 bytes and breaks off inside the word "integer", so the test
  // fails if anything is put between rows or if the text is rearranged.
  std::string first(256, ' '), second(256, ' ');
  first.replace(0, 53, "create procedure shop_count(who integer) returning in");
  second.replace(0, 35, "teger;\nlet n = who + 1;\nreturn n;\n");
  catalog.results["pd_cursor"] = {{first, "1"}, {second, "2"}, {"end procedure;", "3"}};
  EXPECT_EQ(info_procedure("infodb@qvlocal:tester.shop_count"), 0);
  std::string out = output();
  // The padding of a row is printed too: 53 characters of text and the first 18 blanks after it
  // make up the 71 compared.
  EXPECT_EQ(out.substr(0, 71),
            "create procedure shop_count(who integer) returning in" + std::string(18, ' '));
  EXPECT_NE(out.find("\nlet n = who + 1;\nreturn n;\n"), std::string::npos);
  // The last row has no line end of its own; the display adds it.
  EXPECT_EQ(out.substr(out.size() - 15), "end procedure;\n");
  EXPECT_EQ(catalog.opened.back(), "pd_cursor: shop_count, tester");
  // Owner and procedure travel as cursor values, but database and server are part of the table
  // names and have to be spliced into the text.
  EXPECT_NE(catalog.texts["pd_stmtid"].find("from infodb@qvlocal:quorvane.sysprocedures p, "
                                            "infodb@qvlocal:quorvane.sysprocbody b where"),
            std::string::npos);
}

TEST_F(info_test, UnknownProcedureOnTheBottomLine) {
  stderr_capture err;
  EXPECT_EQ(info_procedure("nosuch"), -1);
  EXPECT_NE(err.text().find("nosuch"), std::string::npos);
  // Nothing is scripted for this cursor, so its first fetch finds no row. A name without an owner
  // is looked up with the pattern "%", which matches any owner.
  EXPECT_EQ(catalog.opened.back(), "pd_cursor: nosuch, %");
}

TEST_F(info_test, ProcedureNameParts) {
  struct {
    const char* name;
    int result;
    const char* database;
    const char* server;
    const char* owner;
    const char* procedure;
  } cases[] = {
      {"joe.p", 0, "", "", "joe", "p"},
      {"db:p", 0, "db", "", "%", "p"},
      {"db@srv:joe.p", 0, "db", "srv", "joe", "p"},
      {"d;b@srv:joe.p", -1, "", "", "", ""},
      {"db@s-v:p", -1, "", "", "", ""},
  };
  for (const auto& c : cases) {
    resolved_table t;
    EXPECT_EQ(parse_procedure_name(c.name, &t), c.result) << c.name;
    // After a refusal the parts are not compared, so the empty strings in the failing cases are
    // only fillers.
    if (c.result != 0) continue;
    EXPECT_EQ(t.database, c.database) << c.name;
    EXPECT_EQ(t.server, c.server) << c.name;
    EXPECT_EQ(t.owner, c.owner) << c.name;
    EXPECT_EQ(t.table, c.procedure) << c.name;
  }
}

TEST_F(info_test, TriggerTextDeclarationBeforeAction) {
  catalog.begin_status = 0;
  catalog.results["findcursor"] = {{"101"}};
  catalog.results["tcursor"] = {{"D", "1", "create trigger shop_upd update of rating on shop "},
                                {"A", "1", "(update shop set area = 0)"}};
  EXPECT_EQ(info_trigger_text("shop", "shop_upd"), 0);
  // The blank that ends the declaration row is dropped before the action is joined on, giving
  // "shop(update".
  EXPECT_EQ(output(), "create trigger shop_upd update of rating on shop(update shop set area = 0)\n");
  // Calling back() on an empty vector is undefined, so the test has to stop here rather than carry
  // on.
  ASSERT_FALSE(catalog.opened.empty());
  EXPECT_EQ(catalog.opened.back(), "tcursor: shop_upd, 101, %");
  // The table is still found through findcursor; only the trigger is missing now, which singles
  // out the 32407 error.
  catalog.results["tcursor"] = {};
  stderr_capture err;
  EXPECT_EQ(info_trigger_text("shop", "none"), -1);
  EXPECT_NE(err.text().find("32407"), std::string::npos);
}

TEST_F(info_test, SynonymChainFollowedToItsTable) {
  // shop_s2 -> shop_s1 -> shop in this database.
  catalog.per_open["syn_decl"] = {{{"104", "P", "shop_s2", "tester"}},
                                  {{"103", "S", "shop_s1", "tester"}},
                                  {{"101", "T", "shop", "tester"}}};
  // A row with nothing but an id means a table of the same database. The id is turned into owner
  // and name through tab_decl, and that pair is looked up again: 104 leads to 103, shop_s1, then
  // to 101, shop, whose type T ends the chain.
  catalog.per_open["sget_decl"] = {{{"", "", "", "", "103"}}, {{"", "", "", "", "101"}}};
  catalog.per_open["tab_decl"] = {{{"tester", "shop_s1"}}, {{"tester", "shop"}}};
  resolved_table t;
  EXPECT_EQ(resolve_table("shop_s2", &t), 0);
  EXPECT_EQ(t.tabid, 101);
  EXPECT_EQ(t.table, "shop");
  EXPECT_EQ(t.owner, "tester");
  EXPECT_EQ(catalog.opened[0], "syn_decl: shop_s2, %");
  EXPECT_EQ(catalog.opened[1], "sget_decl: 104");
  EXPECT_EQ(catalog.opened[2], "tab_decl: 103");
  // The first look-up takes any owner, the following ones the exact owner found for the id.
  EXPECT_EQ(catalog.opened[3], "syn_decl: shop_s1, tester");
}

TEST_F(info_test, SynonymLoopEndsWithAnError) {
  // Every look-up answers the synonym again.
  catalog.results["syn_decl"] = {{"104", "P", "shop_s2", "tester"}};
  // Placed in results and not in per_open, these answers repeat on each open, so only the step
  // limit can end the look-up.
  catalog.results["sget_decl"] = {{"", "", "", "", "104"}};
  catalog.results["tab_decl"] = {{"tester", "shop_s2"}};
  resolved_table t;
  stderr_capture err;
  EXPECT_EQ(resolve_table("shop_s2", &t), -1);
  EXPECT_NE(err.text().find("839"), std::string::npos);
  std::size_t lookups = 0;
  // rfind from position 0 matches only at the start of the line, and the comparison adds 1 or 0 to
  // the count.
  for (const std::string& o : catalog.opened) lookups += o.rfind("syn_decl:", 0) == 0;
  EXPECT_EQ(lookups, static_cast<std::size_t>(SYNONYM_STEPS_MAX));
}

TEST_F(info_test, SynonymIntoAnotherDatabase) {
  catalog.per_open["syn_decl"] = {{{"106", "S", "far_t", "tester"}},
                                  {{"100", "T", "remote_t", "tester"}}};
  // This row carries server, database, owner and table name, so the next look-up can go straight
  // to the other database; tab_decl has no rows here.
  catalog.results["sget_decl"] = {{"qvlocal", "otherdb", "tester", "remote_t", "100"}};
  resolved_table t;
  EXPECT_EQ(resolve_table("far_t", &t), 0);
  EXPECT_EQ(t.tabid, 100);
  EXPECT_EQ(t.database, "otherdb");
  EXPECT_EQ(t.server, "qvlocal");
  EXPECT_EQ(t.table, "remote_t");
  // The name syn_curs is prepared once per look-up, so this is the text of the second one, aimed
  // at the other database.
  EXPECT_EQ(catalog.texts["syn_curs"],
            "select tabid, tabtype, tabname, owner from otherdb@qvlocal:quorvane.systables "
            "where (tabname = ? and owner like ?)");
}

TEST_F(info_test, SplicedNamesAreChecked) {
  // A database or server part from a synonym row that is no name.
  catalog.results["syn_decl"] = {{"106", "S", "far_t", "tester"}};
  catalog.results["sget_decl"] = {{"", "x;drop database y", "tester", "t", "0"}};
  resolved_table t;
  stderr_capture err;
  EXPECT_EQ(resolve_table("far_t", &t), -1);
  EXPECT_NE(err.text().find("809"), std::string::npos);
  // Checking the messages alone would not do: the bad part must be refused before any text
  // containing it reaches prepare.
  for (const auto& [name, text] : catalog.texts) EXPECT_EQ(text.find("drop"), std::string::npos);
  EXPECT_TRUE(catalog_parts_valid("otherdb", "qvlocal"));
  EXPECT_TRUE(catalog_parts_valid("", ""));
  EXPECT_FALSE(catalog_parts_valid("", "srv"));
  EXPECT_FALSE(catalog_parts_valid("a b", ""));
  // Nineteen bytes, one more than a database name may have.
  EXPECT_FALSE(catalog_parts_valid(std::string(19, 'd'), ""));
  EXPECT_FALSE(plain_identifier("a\"b"));
}

TEST_F(info_test, AnsiOwnerLookUp) {
  session.ansi_database = 1;
  catalog.results["syn_decl"] = {};
  resolved_table t;
  stderr_capture err;
  EXPECT_EQ(resolve_table("elsewhere", &t), -1);
  // In an ANSI database a name without an owner means the login user's own table, so "tester" is
  // sent and not "%". A table not found is then an error, not a success with id 0.
  EXPECT_EQ(catalog.opened.back(), "syn_decl: elsewhere, tester");
  std::string text = err.text();
  EXPECT_NE(text.find("206"), std::string::npos);
  EXPECT_NE(text.find("tester.elsewhere"), std::string::npos);
  EXPECT_NE(text.find("111"), std::string::npos);
  session.ansi_database = 0;
}

TEST_F(info_test, LongNamesCutAtACharacterBoundary) {
  EXPECT_EQ(cut_to_bytes("abcdefghijklmnopqrstuvwxyz", 18), "abcdefghijklmnopqr");
  put_field("a_name_that_is_longer_than_its_field", 18);
  // The bar directly after the 18th character shows that the cut field gets no padding or
  // separator.
  put_text("|");
  EXPECT_EQ(output(), "a_name_that_is_lon|");
}

// Takes the full year and a month from 1 to 12. Noon keeps the date clear of an hour's daylight
// saving shift, and tm_isdst of -1 leaves it to mktime to find out whether that shift applies.
int64_t local_noon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

TEST_F(info_test, StampTextForEveryYear) {
  EXPECT_EQ(stamp_text(local_noon(1999, 3, 1)), "03/01/99");
  EXPECT_EQ(stamp_text(local_noon(2001, 3, 1)), "03/01/01");
  // Only the last two digits of the year are shown, so 2100 becomes 00. Counting from 1900 without
  // reducing it would give 200 and break the column.
  EXPECT_EQ(stamp_text(local_noon(2100, 12, 31)), "12/31/00");
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  EXPECT_EQ(stamp_text(now), expected);
}

TEST_F(info_test, DbspacesAndBlobspaces) {
  catalog.results["dbscursor"] = {{"blobs1", "16"}, {"data1", "0"}, {"rootdbs", "2"}};
  std::vector<std::string> names;
  EXPECT_EQ(list_dbspaces(&names, 1), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"data1", "rootdbs"}));
  // The second call replaces the content of names rather than adding to it. With 0 only the space
  // with flags 16 is listed; the one with flags 2 counts as a dbspace.
  EXPECT_EQ(list_dbspaces(&names, 0), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"blobs1"}));
  EXPECT_EQ(catalog.texts["dbsstmt"],
            " select name , flags from dadevuvuz : quorvane . sysdbstab order by name");
}

TEST_F(info_test, DbspaceDisplay) {
  std::strcpy(session.current_database, "infodb");
  // The dbspace number sits above the low 20 bits of the partition number: 3 * 1048576 + 66
  // divided by 1048576 is 3, the value dbsnamecur is opened with.
  catalog.results["dbpartcur"] = {{std::to_string(3 * 1048576 + 66)}};
  catalog.results["dbsnamecur"] = {{"data3"}};
  catalog.results["dbsinfocur"] = {
      {"data3", "3", "2", "4", std::to_string(local_noon(1999, 3, 1)), "quorvane"}};
  EXPECT_EQ(info_dbspace(), 0);
  EXPECT_EQ(catalog.opened[0], "dbpartcur: infodb");
  EXPECT_EQ(catalog.opened[1], "dbsnamecur: 3");
  EXPECT_EQ(catalog.opened[2], "dbsinfocur: data3");
  EXPECT_EQ(output(),
            "Dbspace information\n"
            " Number  Name                     Chunks    Created    Mirror\n\n"
            "    3    data3                        4    03/01/99    Y\n\n");
}

TEST_F(info_test, CatalogRowsDisplay) {
  // One open per output line. The labels go by the order of the opens, so the collation row has to
  // be queued first.
  catalog.per_open["ctextcur"] = {{{"en_us.8859-1", "qvsort"}}, {{"en_us.8859-1", "qvctype"}}};
  EXPECT_EQ(info_catalog_rows(), 0);
  EXPECT_EQ(output(),
            "Locale:\n"
            "   en_us.8859-1      qvsort (collation)\n"
            "   en_us.8859-1      qvctype (character classes)\n\n\n\n");
}

TEST_F(info_test, FragmentsInBatchForm) {
  // A row without an index name belongs to the table itself and is listed under the table's name.
  // The last column of the rows is not displayed.
  catalog.results["fragcur"] = {{"", "dbs1", "T", "part_key < 10", "E"},
                                {"", "dbs2", "T", "part_key >= 10", "E"},
                                {"parted_ix", "dbs3", "I", "", "R"}};
  EXPECT_EQ(info_fragments("shop"), 0);
  EXPECT_EQ(output(),
            "\n\nIndex name         Dbspace            Type Expression\n\n"
            "shop               dbs1               T    part_key < 10\n"
            "shop               dbs2               T    part_key >= 10\n"
            "parted_ix          dbs3               I   \n");
}

TEST_F(info_test, TableListsApartAndOwners) {
  // The count is read before the names and limits them: five of the six rows below are taken.
  // Region, with id 100, is the lowest id that counts as a user table.
  catalog.results["tupds"] = {{"5"}};
  catalog.results["tabcur"] = {{"region", "100", "tester"}, {"syscolumns", "2", "quorvane"},
                               {"t2", "104", "joe"}, {"systables", "1", "quorvane"},
                               {"added_later", "105", "tester"}, {"too_many", "106", "tester"}};
  std::vector<std::string> catalog_tables, user_tables;
  EXPECT_EQ(list_tables(&catalog_tables, &user_tables), 0);
  EXPECT_EQ(catalog_tables,
            (std::vector<std::string>{"quorvane.syscolumns", "quorvane.systables"}));
  // Rows beyond the count are left out.
  EXPECT_EQ(user_tables, (std::vector<std::string>{"region", "joe.t2", "added_later"}));
  catalog.results["pcntcursor"] = {{"1"}};
  catalog.results["pcursor"] = {{"tester", "shop_count"}};
  std::vector<std::string> procedures;
  EXPECT_EQ(list_procedures(&procedures), 0);
  EXPECT_EQ(procedures, (std::vector<std::string>{"shop_count"}));
}

TEST_F(info_test, TriggersOfATable) {
  catalog.begin_status = 0;
  catalog.results["findcursor"] = {{"101"}};
  catalog.results["tcntcursor"] = {{"2"}};
  catalog.results["tncursor"] = {{"shop_upd", "tester"}, {"shop_del", "joe"}};
  std::vector<std::string> names;
  EXPECT_EQ(list_triggers("otherdb@qvlocal:shop", &names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"shop_upd", "joe.shop_del"}));
  // The database and server given with the table name also qualify the trigger query; the table id
  // found by findcursor is its only value.
  EXPECT_EQ(catalog.texts["gtnstmtid"],
            "select trigname, owner from otherdb@qvlocal:quorvane.systriggers  \twhere tabid = ?");
  EXPECT_EQ(catalog.opened.back(), "tncursor: 101");
}

TEST_F(info_test, TableReferences) {
  // A given owner is put in quotes, a table name only when it is not plain. Quotes inside a name
  // are doubled, so jo"e becomes "jo""e". A part already quoted is not quoted again, but an
  // opening quote without its partner counts as a character of the name.
  struct {
    const char* name;
    int ansi;
    int result;
    const char* reference;
  } cases[] = {
      {"shop", 0, 0, "shop"},
      {"shop", 1, 0, "\"tester\".shop"},
      {"joe.shop", 0, 0, "\"joe\".shop"},
      {"otherdb@qvlocal:joe.shop", 0, 0, "otherdb@qvlocal:\"joe\".shop"},
      {"jo\"e.x;drop", 0, 0, "\"jo\"\"e\".\"x;drop\""},
      {"d;b:shop", 0, -809, ""},
      {"q'x", 0, 0, "\"q'x\""},
      {"\"q'x\"", 0, 0, "\"q'x\""},
      {"joe.\"a\"\"b\"", 0, 0, "\"joe\".\"a\"\"b\""},
      {"a\"b", 0, 0, "\"a\"\"b\""},
      {"\"open", 0, 0, "\"\"\"open\""},
  };
  for (const auto& c : cases) {
    // Set for each case, because the same name "shop" gains the login owner in an ANSI database
    // and stays bare otherwise.
    session.ansi_database = c.ansi;
    std::string out;
    EXPECT_EQ(make_table_reference(c.name, &out), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(out, c.reference) << c.name;
    }
  }
  session.ansi_database = 0;
}

TEST_F(info_test, ServerKindProbe) {
  EXPECT_EQ(probe_audpath(), 0);
  // The probe learns the server kind from whether a statement naming this column can be prepared:
  // -217 is turned into the answer 1 and not reported as a failure.
  catalog.failing_prepare = "audpath";
  EXPECT_EQ(probe_audpath(), 1);
}
}  // namespace
