// The generation cases run on the server stand-in: every statement they
// produce is executed there, and the table's catalog rows are read back as
// the model meant them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "schemaedit/kord_generate_testing.h"
#include "schemaedit/schemaedit.h"
#include "server/client_testing.h"
#include "schemaedit/kord_testing.h"

namespace {

using namespace kord_cases;

// The look-up after CREATE TABLE as the program has it, before tests set it.
int32_t (*const program_lookup)(const char*, int32_t*) = kord_tabid_lookup;

// Statement texts in the order the generator handed them over. begin clears the list after its
// setup, so a case compares just its own statements.
std::vector<std::string> sent;
int32_t recording_executor(const char* text) {
  // The text is stored before it runs, so a statement the server refuses is counted too; the
  // refusal cases rely on that in their statement counts.
  sent.push_back(text);
  return kord_sql_execute(text);
}

// EXPECT rather than ASSERT, because the fatal form cannot be used in a function that returns a
// value. A failed look-up is reported with the name, and the caller goes on with whatever id
// holds, which starts as -1.
int32_t tabid_of(const char* name) {
  int32_t id = -1;
  EXPECT_EQ(kord_find_tabid(name, &id), 0) << name;
  return id;
}

// {T} is the table id of t1, {P} that of parent.
std::string with_ids(std::string text) {
  // An id is looked up just when its key occurs in the text, so a query without {P} needs no table
  // parent. With t1 at id 101, "tabid = {T}" becomes "tabid = 101".
  for (const char* key : {"{T}", "{P}"}) {
    // The search restarts from the beginning after each replacement and still ends, since the
    // digits put in hold no brace and cannot form a new key.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      int32_t id = tabid_of(key[1] == 'T' ? "t1" : "parent");
      // Both keys are three characters long, hence the 3; a longer key would need its own length
      // here.
      text.replace(at, 3, std::to_string(id));
    }
  }
  return text;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text. Without that, replacing "qv7_" by "qv7_", which
  // happens when the table's id is 7, would find the same place for ever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// One read-back of the catalog. The query has to yield exactly one number, so most conditions are
// folded into a count(*) that is 1 when the expected row is there.
struct check {
  const char* query;  // a singleton SELECT of one INTEGER, with {T} and {P}
  int32_t want;
};

// The catalog a case's model was loaded from, and what the catalog holds after.
struct on_server {
  // Run in order, with the ids filled in just before each statement. A later statement may
  // therefore use {T} once an earlier one has created t1.
  std::vector<const char*> setup;
  // Read after generation, when t1 exists in the cases that create it, so {T} can be resolved
  // there as well.
  std::vector<check> checks;
};

// Keyed by the what text of the generation cases, letter for letter. A case renamed or added
// without its entry here fails the look-up in the test that walks the tables.
const std::map<std::string, on_server>& server_sides() {
  // In sysindexes the parts are column numbers and 0 ends the list: "part1 = 1 and part2 = 0" is
  // an index over the first column alone. evalpos counts fragments from 0, so dbs2 as the second
  // fragment has 1. flags is 1 for a table with rowids and 0 without.
  static const std::map<std::string, on_server> sides = {
      // --- the CREATE cases
      {"the example table",
       {{},
        {{"select coltype from quorvane.syscolumns where tabid = {T} and colname = 'c2'",
          6 | 0x100},
         {"select collength from quorvane.syscolumns where tabid = {T} and colname = 'c1'", 10},
         {"select collength from quorvane.syscolumns where tabid = {T} and colname = 'c3'", 0x10FF},
         {"select count(*) from quorvane.sysdefaults where tabid = {T} and colno = 1 and type = "
          "'L' and default = 'abc'",
          1},
         {"select count(*) from quorvane.sysconstraints c, quorvane.sysindexes i where c.tabid = "
          "{T} and c.constrname = 'u1' and c.constrtype = 'U' and i.idxname = c.idxname and "
          "i.part1 = 1 and i.part2 = 0",
          1},
         {"select count(*) from quorvane.sysindexes where tabid = {T} and idxname = 'qv{T}_2' and "
          "idxtype = 'U' and part1 = 2",
          1}}}},
      {"a duplicates index with fill factor, quotes doubled, scale, start",
       {{},
        {{"select collength from quorvane.syscolumns where tabid = {T} and colname = 'q'", 0x0228},
         {"select coltype from quorvane.syscolumns where tabid = {T} and colname = 'm'", 8},
         {"select collength from quorvane.syscolumns where tabid = {T} and colname = 'm'", 0x0802},
         {"select count(*) from quorvane.sysdefaults where tabid = {T} and colno = 2 and default "
          "= 'a\"b'",
          1},
         {"select count(*) from quorvane.sysindexes where idxname = 'qv{T}_3' and idxtype = 'D' "
          "and part1 = 3",
          1}}}},
      {"keywords, a number literal, blobs",
       {{},
        {{"select count(*) from quorvane.sysdefaults where tabid = {T} and ((colno = 1 and type = "
          "'U') or (colno = 2 and type = 'T') or (colno = 3 and type = 'N') or (colno = 4 and "
          "type = 'S') or (colno = 5 and type = 'L'))",
          5},
         {"select count(*) from quorvane.sysblobs where tabid = {T}", 1},
         {"select count(*) from quorvane.sysblobs where tabid = {T} and colno = 7 and spacename = "
          "'blobs1'",
          1},
         {"select coltype from quorvane.syscolumns where tabid = {T} and colno = 6", 11}}}},
      {"checks, primary key and references, storage",
       {{"create table parent (id integer primary key)"},
        {{"select count(*) from quorvane.sysconstraints c, quorvane.syschecks k where c.tabid = "
          "{T} and c.constrname = 'ck1' and c.constrtype = 'C' and k.constrid = c.constrid and "
          "k.checktext like '%a > 0%'",
          1},
         {"select count(*) from quorvane.sysconstraints where tabid = {T} and constrtype = 'C'", 2},
         {"select count(*) from quorvane.sysconstraints c, quorvane.sysindexes i where c.tabid = "
          "{T} and c.constrtype = 'P' and i.idxname = c.idxname and i.part1 = 1 and i.part2 = 2",
          1},
         {"select count(*) from quorvane.sysconstraints c, quorvane.sysreferences r, "
          "quorvane.sysindexes i where c.tabid = {T} and c.constrname = 'fk1' and c.constrid = "
          "r.constrid and r.ptabid = {P} and r.delrule = 'C' and i.idxname = c.idxname and "
          "i.part1 = 2",
          1}}}},
      {"round robin with rowids",
       {{},
        {{"select count(*) from quorvane.sysfragments where tabid = {T} and strategy = 'R'", 2},
         {"select evalpos from quorvane.sysfragments where tabid = {T} and dbspace = 'dbs2'", 1},
         {"select flags from quorvane.systables where tabid = {T}", 1}}}},
      {"expression fragments on the standard path form",
       {{},
        {{"select count(*) from quorvane.sysfragments where tabid = {T} and strategy = 'E'", 2},
         {"select evalpos from quorvane.sysfragments where tabid = {T} and dbspace = 'dbs2'", 1},
         {"select flags from quorvane.systables where tabid = {T}", 0}}}},
      // --- the ALTER cases
      {"add before an existing column and modify the next",
       {{"create table t1 (a integer, b char(20))"},
        {{"select count(*) from quorvane.syscolumns where tabid = {T}", 3},
         {"select colno from quorvane.syscolumns where tabid = {T} and colname = 'x'", 2},
         {"select collength from quorvane.syscolumns where tabid = {T} and colno = 3 and colname "
          "= 'b'",
          30}}}},
      {"two drops, a rename with a type change",
       {{"create table t1 (a char(4), b char(4), c char(4), d char(4))"},
        {{"select count(*) from quorvane.syscolumns where tabid = {T}", 2},
         {"select collength from quorvane.syscolumns where tabid = {T} and colno = 2 and colname "
          "= 'e'",
          5}}}},
      {"a column added at the end, a catalog unique constraint dropped",
       {{"create table t1 (a integer, unique (a) constraint u1)"},
        {{"select count(*) from quorvane.sysconstraints where tabid = {T}", 0},
         {"select count(*) from quorvane.sysindexes where tabid = {T}", 0},
         {"select colno from quorvane.syscolumns where tabid = {T} and colname = 'x'", 2}}}},
      {"a constraint of a dropped column goes with it; adds",
       {{"create table t1 (a integer, b integer, unique (b) constraint u1)"},
        {{"select count(*) from quorvane.syscolumns where tabid = {T}", 1},
         {"select count(*) from quorvane.sysconstraints where constrname = 'u1'", 0},
         {"select count(*) from quorvane.sysconstraints c, quorvane.syschecks k where c.tabid = "
          "{T} and c.constrname = 'c9' and c.constrtype = 'C' and k.constrid = c.constrid and "
          "k.checktext like '%a > 1%'",
          1},
         {"select count(*) from quorvane.sysconstraints c, quorvane.sysindexes i where c.tabid = "
          "{T} and c.constrname = 'pk1' and c.constrtype = 'P' and i.idxname = c.idxname and "
          "i.part1 = 1",
          1}}}},
      {"lock mode only",
       {{"create table t1 (a integer)"},
        {{"select count(*) from quorvane.syscolumns where tabid = {T}", 1}}}},
      {"index kind only: drop and create under a generated name",
       {{"create table t1 (a integer)", "create index ix1 on t1 (a)"},
        {{"select count(*) from quorvane.sysindexes where idxname = 'ix1'", 0},
         {"select count(*) from quorvane.sysindexes where tabid = {T} and idxname = 'qv{T}_1' and "
          "idxtype = 'U' and part1 = 1",
          1}}}},
      {"init a round robin fragmentation with rowids",
       {{"create table t1 (a integer)"},
        {{"select count(*) from quorvane.sysfragments where tabid = {T} and strategy = 'R'", 2},
         {"select flags from quorvane.systables where tabid = {T}", 1}}}},
      {"round robin add and drop",
       {{"create table t1 (a integer) fragment by round robin in dbs1, dbs2"},
        {{"select count(*) from quorvane.sysfragments where tabid = {T}", 2},
         {"select count(*) from quorvane.sysfragments where tabid = {T} and dbspace in ('dbs1', "
          "'dbs3')",
          2}}}},
      {"expression add, drop and modify",
       {{"create table t1 (a integer) fragment by expression a < 5 in dbs1, a >= 5 in dbs2"},
        {{"select count(*) from quorvane.sysfragments where tabid = {T}", 2},
         {"select count(*) from quorvane.sysfragments where tabid = {T} and strategy = 'E' and "
          "dbspace in ('dbs1', 'dbs3')",
          2}}}},
  };
  return sides;
}

// Adds a foreign key of a single column to the edited model. The column is given by its number,
// counted from 1, and its node must already be loaded.
kord_list_node* add_reference(int column, const char* table, const char* ref_column,
                              const char* name) {
  kord_list_node* r = append_row(KORD_REFERENCES);
  auto* ref = static_cast<kord_reference_part*>(r->payload);
  // The row is its own group head, which makes it a reference of one column.
  ref->group_head = r;
  // The current kind is switched to columns before the column's node is fetched by number, because
  // the row just appended belongs to another kind.
  kord_set_kind(KORD_COLUMNS);
  ref->column = kord_node_nth(column);
  std::strcpy(ref->ref_column, ref_column);
  std::strcpy(ref->ref_table, table);
  // Gives " ON DELETE CASCADE" in the statement and delrule 'C' in sysreferences.
  ref->cascade = 1;
  std::strcpy(ref->name, name);
  ref->named = 1;
  return r;
}

// Loads the fragments the table already has in the catalog. For expression fragments the two lists
// run in parallel, so expressions must have an entry for each dbspace; for round robin it stays
// empty.
void load_fragments(int kind, std::initializer_list<const char*> dbspaces,
                    std::initializer_list<const char*> expressions = {}) {
  kord_set_kind(kind);
  const char* const* x = expressions.begin();
  for (const char* d : dbspaces) {
    // The expression pointer moves on in the other branch alone, so with round robin the empty
    // list is not read. A failed ASSERT leaves this helper but not the build function that called
    // it.
    if (kind == KORD_RR_FRAGMENTS)
      ASSERT_EQ(kord_rr_load(d), 0);
    else
      ASSERT_EQ(kord_expr_load(d, *x++), 0);
  }
}

// Statements the tables of cases leave out: ATTACH, DETACH, INIT in one
// dbspace, rowids, constraints and defaults added and dropped together.
struct extra_case {
  const char* what;
  // True when the setup creates t1 and the generator has to alter it, false when the generator
  // creates t1 itself.
  bool existing;
  // Fills the model. It is called after begin has reset the model, so it must not count on
  // anything left by an earlier case.
  std::function<void()> build;
  // Compared character for character, including the doubled and trailing blanks the generator
  // writes.
  std::vector<std::string> want;
  on_server server;
};

// Building the list touches no model state: the lambdas run one at a time from run_case. Each case
// has its server side with it, so it needs no entry in server_sides.
std::vector<extra_case> extra_cases() {
  return {
      {"attach a table as an expression fragment before another",
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         // Must describe the same fragments as the create table in the setup, since the model is
         // loaded by hand here and not read from the server.
         load_fragments(KORD_EXPR_FRAGMENTS, {"dbs1", "dbs2"}, {"a < 5", "a >= 5"});
         kord_options.strategy = 2;
         // Action 5 is written as attach. Strategy 2 gives the form with an expression and a
         // position, strategy 1 below the plain list of tables.
         kord_options.fragment_action = 5;
         auto* a = static_cast<kord_attach_expr*>(append_row(KORD_ATTACH_EXPR)->payload);
         std::strcpy(a->table, "t2");
         a->expression = strdup("a >= 50");
         // Placed before dbs2, the new fragment takes position 1 and dbs2 moves to 2. t2 was
         // created without a dbspace, so its fragment is found under rootdbs, and its row 60 is
         // counted in t1 afterwards.
         a->position = KORD_POSITION_BEFORE;
         std::strcpy(a->dbspace, "dbs2");
       },
       {" alter fragment on table t1 attach t2 as a >= 50 before dbs2"},
       {{"create table t1 (a integer) fragment by expression a < 5 in dbs1, a >= 5 in dbs2",
         "create table t2 (a integer)", "insert into t2 values (60)"},
        {{"select count(*) from quorvane.sysfragments where tabid = {T}", 3},
         {"select evalpos from quorvane.sysfragments where tabid = {T} and dbspace = 'rootdbs'", 1},
         {"select count(*) from quorvane.systables where tabname = 't2'", 0},
         {"select count(*) from t1 where a = 60", 1}}}},
      {"attach tables to a round-robin table",
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         // One fragment of its own, one from t2 and two from t3 make the four that are checked.
         // They are numbered 0 to 3 in the order of the attach list, so dbs8 is last with 3.
         load_fragments(KORD_RR_FRAGMENTS, {"dbs1"});
         kord_options.strategy = 1;
         kord_options.fragment_action = 5;
         // One row for each table; the generator joins them into a single statement in this order.
         for (const char* t : {"t2", "t3"})
           std::strcpy(static_cast<kord_attach_table*>(append_row(KORD_ATTACH_RR)->payload)->table,
                       t);
       },
       {" alter fragment on table t1 attach t2, t3"},
       {{"create table t1 (a integer) fragment by round robin in dbs1",
         "create table t2 (a integer)",
         "create table t3 (a integer) fragment by round robin in dbs7, dbs8"},
        {{"select count(*) from quorvane.sysfragments where tabid = {T} and strategy = 'R'", 4},
         {"select evalpos from quorvane.sysfragments where tabid = {T} and dbspace = 'dbs8'", 3},
         {"select count(*) from quorvane.systables where tabname in ('t2', 't3')", 0}}}},
      {"detach a fragment into a new table",
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load_fragments(KORD_EXPR_FRAGMENTS, {"dbs1", "dbs2"}, {"a < 5", "a >= 5"});
         kord_options.strategy = 2;
         // Action 6 is written as detach: dbspace names the fragment to take out and detach_table
         // the table it becomes. Of the rows 1 and 7, the first satisfies a < 5 and goes to t3,
         // the second stays, so each table counts one.
         kord_options.fragment_action = 6;
         std::strcpy(kord_options.dbspace, "dbs1");
         std::strcpy(kord_options.detach_table, "t3");
       },
       {" alter fragment on table t1 detach dbs1 t3"},
       {{"create table t1 (a integer) fragment by expression a < 5 in dbs1, a >= 5 in dbs2",
         "insert into t1 values (1)", "insert into t1 values (7)"},
        {{"select count(*) from quorvane.sysfragments where tabid = {T}", 1},
         {"select count(*) from quorvane.syscolumns c, quorvane.systables t where t.tabname = "
          "'t3' and c.tabid = t.tabid and c.colname = 'a' and c.coltype = 2",
          1},
         {"select count(*) from t3", 1},
         {"select count(*) from t1", 1}}}},
      {"init in one dbspace",
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load_fragments(KORD_RR_FRAGMENTS, {"dbs1", "dbs2"});
         // Strategy 3 with action 4 asks for the whole table in one dbspace. The catalog then has
         // no fragment rows for it, and the rowids flag the setup gave it is back to 0.
         kord_options.strategy = 3;
         kord_options.fragment_action = 4;
         std::strcpy(kord_options.dbspace, "dbs9");
       },
       {" alter fragment on table t1 init in dbs9"},
       {{"create table t1 (a integer) with rowids fragment by round robin in dbs1, dbs2"},
        {{"select count(*) from quorvane.sysfragments where tabid = {T}", 0},
         {"select flags from quorvane.systables where tabid = {T}", 0}}}},
      {"a unique key and a reference added, storage altered, rowids added",
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load("b", 2, KORD_INTEGER, 4);
         // The fragments are unchanged here and add nothing to the statement. They are loaded
         // because the setup's table has them, and rowids belong to a fragmented table.
         load_fragments(KORD_RR_FRAGMENTS, {"dbs1", "dbs2"});
         kord_options.strategy = 1;
         // Column numbers again: 2 is b, which the check finds as part1 = 2 in the index behind
         // u2.
         add_key(KORD_UNIQUE, "u2", {2});
         add_reference(1, "parent", "id", "fk2");
         kord_options.next_size = 8;
         kord_options.lock_mode = 1;
         // All changes of this case end up as clauses of one alter table, in the generator's
         // order: constraints, next size, lock mode, rowids.
         kord_options.add_rowids = 1;
       },
       {"alter table t1 add constraint unique (b) constraint u2, add constraint foreign key (a) "
        "references parent (id)  ON DELETE CASCADE constraint fk2, modify next size 8 , lock mode "
        "(page) , add rowids "},
       {{"create table parent (id integer primary key)",
         "create table t1 (a integer, b integer) fragment by round robin in dbs1, dbs2"},
        {{"select count(*) from quorvane.sysconstraints c, quorvane.sysindexes i where c.tabid = "
          "{T} and c.constrname = 'u2' and c.constrtype = 'U' and i.idxname = c.idxname and "
          "i.part1 = 2",
          1},
         {"select count(*) from quorvane.sysconstraints c, quorvane.sysreferences r where c.tabid "
          "= {T} and c.constrname = 'fk2' and c.constrtype = 'R' and r.constrid = c.constrid and "
          "r.ptabid = {P} and r.delrule = 'C'",
          1},
         {"select flags from quorvane.systables where tabid = {T}", 1}}}},
      {"a check dropped, a default modified, rowids dropped",
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load("b", 2, KORD_CHAR, 4);
         kord_set_kind(KORD_DEFAULTS);
         // Loading puts the default the catalog has into the model, so the edit further down is
         // seen as a change from "x" to "yy" and not as a new default.
         ASSERT_EQ(kord_default_load(2, 'L', "x"), 0);
         kord_set_kind(KORD_CHECKS);
         // The star in front of the name does not reach the drop clause, which says ck1.
         ASSERT_EQ(kord_check_load("*ck1", strdup("a > 0")), 0);
         // The row goes from the edited list alone. What the catalog list still has and the edited
         // one lacks becomes the drop constraint clause.
         remove_edited(KORD_CHECKS, kord_screens[KORD_CHECKS].first);
         load_fragments(KORD_RR_FRAGMENTS, {"dbs1", "dbs2"});
         kord_options.strategy = 1;
         kord_column* b = col(edited(2));
         // The column owns its default text as malloc memory, so the old text is freed and the new
         // one comes from strdup. A literal assigned here would break the next free.
         std::free(b->default_text);
         b->default_text = strdup("yy");
         kord_options.drop_rowids = 1;
       },
       {"alter table t1 modify(b char(4) default \"yy\"), drop constraint  ck1, drop rowids "},
       {{"create table t1 (a integer, b char(4) default \"x\", check (a > 0) constraint ck1) with "
         "rowids fragment by round robin in dbs1, dbs2"},
        {{"select count(*) from quorvane.sysconstraints where tabid = {T}", 0},
         {"select count(*) from quorvane.syschecks", 0},
         {"select count(*) from quorvane.sysdefaults where tabid = {T} and colno = 2 and type = "
          "'L' and default = 'yy'",
          1},
         {"select flags from quorvane.systables where tabid = {T}", 0}}}},
      {"a text column moved to another blobspace",
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         kord_set_kind(KORD_COLUMNS);
         // Called directly because the blobspace has to be given as well. The catalog side keeps
         // blobs1, and the edit of the next line makes the difference that yields the modify
         // clause.
         ASSERT_EQ(kord_column_load("x", 2, KORD_TEXT, 56, 1, "blobs1"), 0);
         std::strcpy(col(edited(2))->blob_space, "blobs2");
       },
       {"alter table t1 modify(x text IN blobs2)"},
       {{"create table t1 (a integer, x text in blobs1)"},
        {{"select count(*) from quorvane.sysblobs where tabid = {T} and colno = 2 and spacename = "
          "'blobs2'",
          1},
         {"select count(*) from quorvane.sysblobs where tabid = {T}", 1}}}},
      {"a new table with time defaults and national characters",
       false,
       [] {
         // 0x0E0A has to come out as year to second. The high byte counts the digits, 4 + 5 * 2 =
         // 14, and the low byte holds the first and last field, 0 for year and 10 for second.
         kord_column* w = add_column("w", KORD_DATETIME, 0x0E0A, 0);
         w->default_kind = 'C';
         // The same packing: 0x094A is day(3) to second, 3 + 3 * 2 = 9 digits from field 4, the
         // day, to field 10.
         set_literal(add_column("v", KORD_INTERVAL, 0x094A, 0), "10 01:02:03");
         set_literal(add_column("dt", KORD_DATETIME, 0x0804, 0), "2024-01-31");
         add_column("nc", KORD_NCHAR, 5, 0);
         // Size 10 and reserve 1 are stored as one number in collength: 1 * 256 + 10 = 0x010A.
         add_column("nv", KORD_NVARCHAR, 10, 1);
         // Not null shows up in coltype as the added bit 0x100, so the decimal's 5 is read back as
         // 0x105; the nullable columns have their bare type number.
         add_column("dc", KORD_DECIMAL, 12, 3)->nulls = 'n';
       },
       {"create table t1(w datetime year to second default CURRENT Year to Second,v interval "
        "day(3) to second default INTERVAL (10 01:02:03) Day(3) to Second,dt datetime year to day "
        "default DATETIME (2024-01-31) Year to Day,nc nchar(5),nv nvarchar(10,1),dc decimal(12,3) "
        "not null)"},
       {{},
        {{"select collength from quorvane.syscolumns where tabid = {T} and colname = 'w'", 0x0E0A},
         {"select collength from quorvane.syscolumns where tabid = {T} and colname = 'v'", 0x094A},
         {"select coltype from quorvane.syscolumns where tabid = {T} and colname = 'nc'", 15},
         {"select collength from quorvane.syscolumns where tabid = {T} and colname = 'nv'", 0x010A},
         {"select coltype from quorvane.syscolumns where tabid = {T} and colname = 'dc'",
          5 | 0x100},
         {"select count(*) from quorvane.sysdefaults where tabid = {T} and ((colno = 1 and type = "
          "'C') or (colno = 2 and type = 'L') or (colno = 3 and type = 'L'))",
          3}}}},
  };
}

// GoogleTest makes a new fixture object for each test, so each test has its own server and its own
// database count. Within a test the cases share the connection and are kept apart by begin and
// end.
class KordAlterServer : public ::testing::Test {
 protected:
  // An empty string means connected; otherwise the returned text appears in the failure.
  void SetUp() override { ASSERT_EQ(qvs_client_connect(server, "stores@qvlocal"), ""); }
  // Runs before the members are destroyed, so the connections are closed while the server still
  // exists.
  void TearDown() override { sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0); }

  // A fresh database, its setup run, the model reset.
  void begin(const std::vector<const char*>& setup) {
    // A new database for each case lets every one create its own t1 and reuse constraint and index
    // names without meeting those of the case before.
    ++databases_;
    ASSERT_EQ(qvs_client_run("create database case" + std::to_string(databases_)), 0);
    for (const char* s : setup) ASSERT_EQ(qvs_client_run(with_ids(s)), 0) << s;
    // Sets the recording executor and the real catalog look-up, so the ids in generated index
    // names are the server's own.
    reset_generation(recording_executor, kord_find_tabid);
    kord_test_set_show_progress([](const char*) {});
    sent.clear();
  }
  // Releases the model and the generated statements and takes the test hooks out. The catalog
  // checks come before it in each test.
  void end() {
    kord_free_lists();
    kord_sql_free();
    kord_test_set_executor(nullptr);
    kord_test_set_show_progress(nullptr);
    kord_tabid_lookup = kord_find_tabid;
  }
  // Generates, compares the statements sent with want (index names of the
  // table's own id) and reads back the checks.
  void run_case(const char* what, bool existing, const std::function<void()>& build,
                const std::vector<std::string>& want, const on_server& side) {
    SCOPED_TRACE(what);
    begin(side.setup);
    // Possible just after begin, when the setup has created t1. The id makes the generator alter
    // that table.
    if (existing) kord_options.tabid = tabid_of("t1");
    build();
    EXPECT_EQ(kord_generate(), 0) << kord_sql_status() << " " << sqli_ca.message;
    // Taken after generation, since in the create cases t1 does not exist before. The expected
    // texts carry the fixed prefixes qv105_ and qv7_; with id 101 "qv105_2" is compared as
    // "qv101_2".
    std::string own = "qv" + std::to_string(tabid_of("t1")) + "_";
    std::vector<std::string> expected;
    for (const std::string& w : want)
      expected.push_back(replace_all(replace_all(w, "qv105_", own), "qv7_", own));
    EXPECT_EQ(sent, expected);
    for (const check& c : side.checks)
      EXPECT_EQ(qvs_client_number(with_ids(c.query)), c.want) << c.query;
    end();
  }

  // Static because it serves the initializer of a member. The database it creates is the one SetUp
  // connects to.
  static qvs_test_options with_database() {
    qvs_test_options o;
    o.schema = {"create database stores"};
    return o;
  }
  QvServer server{with_database()};
  int databases_ = 0;
};

TEST_F(KordAlterServer, ANewTablesIdIsLookedUpForItsIndexNames) {
  EXPECT_EQ(program_lookup, &kord_find_tabid);
  // t0 takes an id first, so t1 gets 101, the number expected in qv101_1. An index name made
  // without looking up the new table's id would differ.
  begin({"create table t0 (z integer)"});
  // begin has set the look-up itself, so the pointer saved at program start is put back to run the
  // generator with the program's own setting.
  kord_tabid_lookup = program_lookup;
  kord_column* c = add_column("a", KORD_INTEGER, 4, 0);
  // The name "y" asks for an index and is not used as its name: the generator builds one from the
  // table id and the column number.
  std::strcpy(c->index_name, "y");
  ASSERT_EQ(kord_generate(), 0) << kord_sql_status() << " " << sqli_ca.message;
  EXPECT_EQ(sent, (std::vector<std::string>{"create table t1(a integer)",
                                            "create  index qv101_1 on t1(a)"}));
  end();
}

TEST_F(KordAlterServer, EveryCaseOfTheTablesRunsAndTheCatalogFollows) {
  const std::map<std::string, on_server>& sides = server_sides();
  // Each case found adds one, so equality with the size of the map at the end shows that no entry
  // is left without a case. Two cases of the same name would make the count too large.
  size_t seen = 0;
  for (const generate_case& c : create_cases()) {
    auto side = sides.find(c.what);
    ASSERT_NE(side, sides.end()) << c.what;
    run_case(c.what, false, c.build, c.want, side->second);
    ++seen;
  }
  for (const generate_case& c : alter_cases()) {
    auto side = sides.find(c.what);
    ASSERT_NE(side, sides.end()) << c.what;
    run_case(c.what, true, c.build, c.want, side->second);
    ++seen;
  }
  EXPECT_EQ(seen, sides.size());
}

TEST_F(KordAlterServer, TheOtherGeneratedFormsRunAndTheCatalogFollows) {
  for (const extra_case& c : extra_cases()) run_case(c.what, c.existing, c.build, c.want, c.server);
}

// The server judges what the user writes on purpose (literal defaults of
// number types, check conditions) and the names the editor makes: the
// sequence stops at the statement it refuses, with its status, and what ran
// before stays.
TEST_F(KordAlterServer, TheServersRefusalStopsTheSequence) {
  // Like the cases above, but the statements are counted instead of compared, and the checks show
  // what the server kept after the refusal.
  struct refusal {
    const char* what;
    std::vector<const char*> setup;
    bool existing;
    std::function<void()> build;
    int32_t status;  // what kord_generate returns
    int32_t shown;   // the error shown, 0: the status
    // Counts the refused statement as well, so 1 means that the very first one was turned down.
    size_t statements;
    std::vector<check> after;
  } cases[] = {
      {"a number default that is a word",
       {},
       false,
       [] { set_literal(add_column("n", KORD_INTEGER, 4, 0), "abc"); },
       -201,
       0,
       1,
       {{"select count(*) from quorvane.systables where tabname = 't1'", 0}}},
      {"a number default that is no number",
       {},
       false,
       [] { set_literal(add_column("n", KORD_SMALLINT, 2, 0), "'12x'"); },
       -1213,
       0,
       1,
       {{"select count(*) from quorvane.systables where tabname = 't1'", 0}}},
      {"a number default out of its type's range",
       {"create table t1 (a integer)"},
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         // 70000 is above 32767, the largest SMALLINT. The alter table is refused as a whole and
         // the table keeps its one column.
         set_literal(add_column("s", KORD_SMALLINT, 2, 0), "70000");
       },
       -1214,
       0,
       1,
       {{"select count(*) from quorvane.syscolumns where tabid = {T}", 1}}},
      {"a condition cut short",
       {},
       false,
       [] {
         add_column("a", KORD_INTEGER, 4, 0);
         static_cast<kord_check*>(append_row(KORD_CHECKS)->payload)->text = strdup("a >");
       },
       -201,
       0,
       1,
       {{"select count(*) from quorvane.systables where tabname = 't1'", 0}}},
      {"a condition that would end the statement",
       {"create table t0 (z integer)"},
       false,
       [] {
         add_column("a", KORD_INTEGER, 4, 0);
         // The text closes the check's parentheses and goes on with a statement of its own. The
         // server refuses the whole text, so t0 is still there and t1 was not created: the count
         // over both names is 1.
         static_cast<kord_check*>(append_row(KORD_CHECKS)->payload)->text =
             strdup("a > 0)); drop table t0; --");
       },
       -201,
       0,
       1,
       {{"select count(*) from quorvane.systables where tabname in ('t0', 't1')", 1}}},
      {"a constraint name the database has",
       {"create table t0 (z integer, unique (z) constraint u1)", "create table t1 (a integer)"},
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         // u1 belongs to t0, yet the name clashes for t1 too: constraint names are unique in the
         // database, not in the table.
         add_key(KORD_UNIQUE, "u1", {1});
       },
       -533,
       0,
       1,
       {{"select count(*) from quorvane.sysconstraints where tabid = {T}", 0}}},
      {"a generated index name another index has",
       {"create table t1 (a integer, b integer)", "create index qv{T}_2 on t1 (a)"},
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load("b", 2, KORD_INTEGER, 4);
         // The setup's index over column a already has the name the generator will make for column
         // 2. It is entered in the edited and the catalog row alike, so column a shows no
         // difference and causes no statement.
         for (kord_list_node* n : {kord_screens[0].first, kord_screens[0].catalog_first}) {
           std::snprintf(col(n)->index_name, sizeof col(n)->index_name, "qv%d_2", tabid_of("t1"));
           col(n)->index_kind = 'D';
         }
         // Asks for an index on column b, for which the generator builds qv{T}_2 and meets the
         // index of column a.
         std::strcpy(col(edited(2))->index_name, "y");
         col(edited(2))->index_kind = ' ';
       },
       -1,
       -47065,
       2,  // create refused, "drop index y" refused and ignored
       {{"select count(*) from quorvane.sysindexes where tabid = {T} and idxname = 'qv{T}_2' and "
         "part1 = 1",
         1}}},
      {"a dropped column, then a check over it",
       {"create table t1 (a integer, b integer)"},
       true,
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load("b", 2, KORD_INTEGER, 4);
         remove_edited(KORD_COLUMNS, edited(2));
         auto* k = static_cast<kord_check*>(append_row(KORD_CHECKS)->payload);
         // The check names the column removed just above. Dropping b is sent first and succeeds,
         // then the check is refused, so two statements are counted and one column is left.
         k->text = strdup("b > 0");
       },
       -217,
       0,
       2,
       {{"select count(*) from quorvane.syscolumns where tabid = {T}", 1}}},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    begin(c.setup);
    if (c.existing) kord_options.tabid = tabid_of("t1");
    c.build();
    // Cleared after the build so that an error code left by an earlier case cannot pass for this
    // one's.
    session.last_code = 0;
    EXPECT_EQ(kord_generate(), c.status);
    EXPECT_EQ(sent.size(), c.statements);
    if (c.shown) {
      EXPECT_EQ(session.last_code, c.shown);
    }
    // Where t1 was not created the queries go by table name, because resolving {T} would itself
    // fail there.
    for (const check& k : c.after)
      EXPECT_EQ(qvs_client_number(with_ids(k.query)), k.want) << k.query;
    end();
  }
}

}  // namespace
