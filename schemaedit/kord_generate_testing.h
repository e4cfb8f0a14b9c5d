// Model fixtures of statement generation: builders of edited and catalog
// lists, and the tables of cases with the exact statements they produce,
// shared by the generation tests and the tests that run them on the stand-in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "schemaedit/schemaedit.h"
#include "schemaedit/kord_testing.h"

namespace kord_cases {

// An empty model of table t1 on the full server, without DELIMIDENT, whose
// statements go to executor and whose new table id comes from lookup.
inline void reset_generation(int32_t (*executor)(const char*),
                             int32_t (*lookup)(const char*, int32_t*)) {
  // Clears the lists before the options are rebuilt, so nothing of an earlier case reaches the
  // next statement.
  kord_reset_screens();
  kord_options = kord_table_options{};
  std::strcpy(kord_options.name, "t1");
  kord_full_server = 1;
  // Stands for no start value given; a serial column is then written as serial(1). A case that
  // wants another start sets it after this reset.
  kord_serial_start = -1;
  kord_test_set_executor(executor);
  kord_tabid_lookup = lookup;
  // The variable decides whether names are quoted, so one inherited from the shell would change
  // the expected statements.
  unsetenv("DELIMIDENT");
}

// An unchecked cast: the node must come from a column list, edited or catalog.
inline kord_column* col(kord_list_node* n) { return static_cast<kord_column*>(n->payload); }

// A new column appended to the edited list.
inline kord_column* add_column(const char* name, int16_t type, int32_t length, int32_t scale = -1) {
  kord_set_kind(KORD_COLUMNS);
  // Without a current row the insert goes to the end of the list, which is why the new column is
  // then found as last. With a current row it would go in front of that row.
  kord_screens[KORD_COLUMNS].current = nullptr;
  EXPECT_EQ(kord_node_insert(), 0);
  kord_column* c = col(kord_screens[KORD_COLUMNS].last);
  std::strcpy(c->name, name);
  c->type = type;
  c->length = length;
  // A scale of -1 leaves the scale out: a decimal of length 16 becomes decimal(16), while a money
  // of 8 with scale 2 becomes money(8,2).
  c->scale = scale;
  // Columns allow nulls unless a case says otherwise; 'n' adds "not null" to the statement.
  c->nulls = 'y';
  return c;
}

inline kord_list_node* append_row(int32_t kind) {
  // The kind stays current after the call. A caller that next looks up a column by number has to
  // switch back to the column list first.
  kord_set_kind(kind);
  kord_screens[kind].current = nullptr;
  EXPECT_EQ(kord_node_insert(), 0);
  return kord_screens[kind].last;
}

inline void add_key(int32_t kind, const char* name, std::initializer_list<int> columns) {
  // A key of several columns is one row per column, tied together by group_head. For {1, 2} both
  // rows point to the first, which points to itself, and the statement reads (a,b).
  kord_list_node* head = nullptr;
  for (int number : columns) {
    kord_list_node* n = append_row(kind);
    auto* row = static_cast<kord_key_part*>(n->payload);
    if (!head) head = n;
    row->group_head = head;
    // kord_node_nth counts in the list of the current kind, and append_row has just made the key
    // list current. Without this switch the number would pick a key row instead of a column.
    kord_set_kind(KORD_COLUMNS);
    row->column = kord_node_nth(number);
    // The constraint name belongs to the head row alone. A null name leaves the key unnamed, and
    // the statement then has no constraint clause.
    if (n == head && name) {
      std::strcpy(row->name, name);
      row->named = 1;
    }
  }
}

inline void set_literal(kord_column* c, const char* text) {
  // The text is given raw. Quoting is left to the generator, which writes "abc" in quotes for a
  // char column but -7 bare for a smallint.
  c->default_kind = 'L';
  c->default_text = strdup(text);
}

inline void load(const char* name, int number, int type, int length) {
  kord_set_kind(KORD_COLUMNS);
  // Fills both the catalog and the edited list with equal rows, so a loaded column by itself
  // causes no statement; the later edits do. A failed ASSERT leaves this helper but not the case
  // that called it.
  ASSERT_EQ(kord_column_load(name, number, type, length, 0, ""), 0);
}

inline kord_list_node* edited(int n) {
  // Rows are counted from 1 in the edited list as it stands now, so numbers shift after an insert
  // or a removal. The call also leaves the column list current.
  kord_set_kind(KORD_COLUMNS);
  return kord_node_nth(n);
}

inline void remove_edited(int kind, kord_list_node* node) {
  // The delete acts on the current row of the current kind, so both are set first. The catalog
  // copy stays behind, and from that the generator knows there is something to drop.
  kord_set_kind(kind);
  kord_screens[kind].current = node;
  ASSERT_EQ(kord_node_delete(), 0);
}

// One case: build edits a freshly reset model, and want holds the exact statements in order,
// blanks included.
struct generate_case {
  const char* what;
  std::function<void()> build;
  std::vector<std::string> want;
};

// New tables; index names are those of table id 105.
inline std::vector<generate_case> create_cases() {
  // The builders are stored here and run later by the test, after its reset, so making the table
  // does not touch the model.
  return {
      {"the example table",
       [] {
         set_literal(add_column("c1", KORD_CHAR, 10, 0), "abc");
         kord_column* c2 = add_column("c2", KORD_SERIAL, 4, 0);
         c2->nulls = 'n';
         // Any index wish on a new column is written as "y". The real name is made from the table
         // id and the column number, here qv105_2.
         std::strcpy(c2->index_name, "y");
         c2->index_kind = 'U';
         add_column("c3", KORD_DECIMAL, 16);
         add_key(KORD_UNIQUE, "u1", {1});
       },
       {"create table t1(c1 char(10) default \"abc\",c2 serial(1) not null,c3 decimal(16), "
        "unique (c1) constraint u1)",
        "create unique index qv105_2 on t1(c2)"}},
      {"a duplicates index with fill factor, quotes doubled, scale, start",
       [] {
         kord_serial_start = 1000;
         add_column("s", KORD_SERIAL, 4, 0);
         set_literal(add_column("q", KORD_VARCHAR, 40, 2), "a\"b");
         kord_column* c3 = add_column("m", KORD_MONEY, 8, 2);
         std::strcpy(c3->index_name, "y");
         // A blank kind gives an index that is not unique. The word is simply left out, which
         // explains the two blanks in "create  index".
         c3->index_kind = ' ';
         c3->fill_factor = 80;
       },
       {"create table t1(s serial(1000),q varchar(40,2) default \"a\"\"b\",m money(8,2))",
        "create  index qv105_3 on t1(m) fillfactor 80"}},
      {"keywords, a number literal, blobs",
       [] {
         add_column("u", KORD_CHAR, 8, 0)->default_kind = 'U';
         add_column("d", KORD_DATE, 4, 0)->default_kind = 'T';
         add_column("n", KORD_INTEGER, 4, 0)->default_kind = 'N';
         add_column("h", KORD_CHAR, 18, 0)->default_kind = 'S';
         set_literal(add_column("i", KORD_SMALLINT, 2, 0), "-7");
         // TABLE is written like a blobspace name and comes out as IN TABLE, next to IN blobs1 for
         // the column below.
         std::strcpy(add_column("b", KORD_BYTE, 56, 0)->blob_space, "TABLE");
         std::strcpy(add_column("x", KORD_TEXT, 56, 0)->blob_space, "blobs1");
         add_column("f", KORD_FLOAT, 8, 0);
       },
       {"create table t1(u char(8) default USER,d date default TODAY,n integer default NULL,"
        "h char(18) default DBSERVERNAME,i smallint default -7,b byte IN TABLE,"
        "x text IN blobs1,f float)"}},
      {"checks, primary key and references, storage",
       [] {
         add_column("a", KORD_INTEGER, 4, 0);
         add_column("b", KORD_INTEGER, 4, 0);
         kord_check* k1 = static_cast<kord_check*>(append_row(KORD_CHECKS)->payload);
         k1->text = strdup("a > 0");
         std::strcpy(k1->name, "ck1");
         k1->named = 1;
         // Neither name nor named is set, so this check is written without a constraint clause,
         // unlike ck1.
         static_cast<kord_check*>(append_row(KORD_CHECKS)->payload)->text = strdup("b < a");
         add_key(KORD_PRIMARY, nullptr, {1, 2});
         kord_list_node* r = append_row(KORD_REFERENCES);
         auto* ref = static_cast<kord_reference_part*>(r->payload);
         // A reference of one column is a group of its own, so the row is its own head.
         ref->group_head = r;
         kord_set_kind(KORD_COLUMNS);
         ref->column = kord_node_nth(2);
         std::strcpy(ref->ref_column, "id");
         std::strcpy(ref->ref_table, "parent");
         ref->cascade = 1;
         std::strcpy(ref->name, "fk1");
         ref->named = 1;
         std::strcpy(kord_options.dbspace, "dbs1");
         kord_options.extent_size = 16;
         kord_options.next_size = 8;
         // Zero is written as lock mode row.
         kord_options.lock_mode = 0;
       },
       {"create table t1(a integer,b integer, check ( a > 0) constraint ck1,  check ( b < a), "
        "primary key (a,b), foreign key (b) references parent (id) ON DELETE CASCADE "
        "constraint fk1) in dbs1  extent size 16  next size 8  lock mode row "}},
      {"round robin with rowids",
       [] {
         add_column("a", KORD_INTEGER, 4, 0);
         // Strategy 1 takes the dbspaces from list 6; strategy 2, in the next case, takes them
         // with their expressions from list 7.
         kord_options.strategy = 1;
         kord_options.add_rowids = 1;
         std::strcpy(static_cast<kord_rr_fragment*>(append_row(6)->payload)->dbspace, "dbs1");
         std::strcpy(static_cast<kord_rr_fragment*>(append_row(6)->payload)->dbspace, "dbs2");
       },
       {"create table t1(a integer) with rowids  fragment by round robin in dbs1, dbs2"}},
      {"expression fragments on the standard path form",
       [] {
         add_column("a", KORD_INTEGER, 4, 0);
         kord_options.strategy = 2;
         for (const char* e : {"a < 10", "a >= 10"}) {
           auto* f = static_cast<kord_expr_fragment*>(append_row(7)->payload);
           f->expression = strdup(e);
           // e[2] is the first character of the operator: '<' in "a < 10" gives dbs1, '>' in "a >=
           // 10" gives dbs2.
           std::strcpy(f->dbspace, e[2] == '<' ? "dbs1" : "dbs2");
         }
       },
       {"create table t1(a integer) fragment by expression a < 10 in dbs1, a >= 10 in dbs2"}},
  };
}

// Existing tables of id 7: what the catalog holds is loaded, then edited.
inline std::vector<generate_case> alter_cases() {
  return {
      {"add before an existing column and modify the next",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load("b", 2, KORD_CHAR, 20);
         // Making b current puts the new row in front of it, which becomes "before b" in the
         // statement.
         kord_screens[0].current = edited(2);
         ASSERT_EQ(kord_node_insert(), 0);
         kord_column* x = col(kord_screens[0].current);
         std::strcpy(x->name, "x");
         x->type = KORD_INTEGER;
         x->nulls = 'y';
         // x now holds row 2, so b has moved to row 3.
         col(edited(3))->length = 30;
       },
       {"alter table t1 add(x integer before b),modify(b char(30))"}},
      {"two drops, a rename with a type change",
       [] {
         for (const char* n : {"a", "b", "c", "d"}) load(n, n[0] - 'a' + 1, KORD_CHAR, 4);
         // Removing row 2 twice takes b and then c, because c moves up after the first removal.
         // Row 2 is d afterwards.
         remove_edited(0, edited(2));
         remove_edited(0, edited(2));
         kord_column* d = col(edited(2));
         // A rename needs a statement of its own and runs before the modify, which therefore
         // already uses the name e.
         std::strcpy(d->name, "e");
         d->length = 5;
       },
       {"alter table t1 drop (b,c)", "rename column t1.d to e",
        "alter table t1 modify(e char(5))"}},
      {"a column added at the end, a catalog unique constraint dropped",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         kord_set_kind(KORD_UNIQUE);
         // The parts are column numbers and the unused places are zero: this constraint covers
         // column 1.
         const int16_t parts[16] = {1};
         ASSERT_EQ(kord_key_load("*u1", parts), 0);
         remove_edited(KORD_UNIQUE, kord_screens[KORD_UNIQUE].first);
         kord_column* x = add_column("x", KORD_INTEGER, 4, 0);
         (void)x;
       },
       {"alter table t1 add(x integer), drop constraint  u1"}},
      {"a constraint of a dropped column goes with it; adds",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         load("b", 2, KORD_INTEGER, 4);
         kord_set_kind(KORD_UNIQUE);
         // The constraint lies on column 2, which is dropped below. Dropping b is then enough, and
         // no drop constraint clause is expected.
         const int16_t parts[16] = {2};
         ASSERT_EQ(kord_key_load("*u1", parts), 0);
         remove_edited(KORD_UNIQUE, kord_screens[KORD_UNIQUE].first);
         remove_edited(0, edited(2));
         add_key(KORD_PRIMARY, "pk1", {1});
         auto* k = static_cast<kord_check*>(append_row(KORD_CHECKS)->payload);
         k->text = strdup("a > 1");
         std::strcpy(k->name, "c9");
         k->named = 1;
       },
       {"alter table t1 drop (b)",
        "alter table t1 add constraint check (a > 1)constraint c9, add constraint primary key (a) "
        "constraint pk1"}},
      {"lock mode only",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         kord_options.lock_mode = 0;
       },
       {"alter table t1 lock mode (row) "}},
      {"index kind only: drop and create under a generated name",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         // Both copies get the same index, so that changing the edited kind below is the one
         // difference found.
         for (kord_list_node* n : {kord_screens[0].first, kord_screens[0].catalog_first}) {
           std::strcpy(col(n)->index_name, "ix1");
           col(n)->index_kind = 'D';
         }
         col(edited(1))->index_kind = 'U';
       },
       {"drop index ix1", "create unique index qv7_1 on t1(a)"}},
      {"init a round robin fragmentation with rowids",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         // The action is set by hand here, as kord_fragment_action is not what these cases test.
         // Action 4 reads the rows of list 8.
         kord_options.fragment_action = 4;
         kord_options.strategy = 1;
         kord_options.add_rowids = 1;
         for (const char* d : {"dbs1", "dbs2"})
           std::strcpy(static_cast<kord_rr_fragment*>(append_row(8)->payload)->dbspace, d);
       },
       {" alter fragment on table t1 init with rowids fragment by round robin in dbs1, dbs2"}},
      {"round robin add and drop",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         kord_options.strategy = 1;
         kord_options.fragment_action = 1;
         kord_set_kind(6);
         ASSERT_EQ(kord_rr_load("dbs1"), 0);
         ASSERT_EQ(kord_rr_load("dbs2"), 0);
         // The last row is dbs2 at this point. It must go before dbs3 is appended, or last would
         // be the new row.
         remove_edited(6, kord_screens[6].last);
         std::strcpy(static_cast<kord_rr_fragment*>(append_row(6)->payload)->dbspace, "dbs3");
       },
       {" alter fragment on table t1 add dbs3, drop dbs2"}},
      {"expression add, drop and modify",
       [] {
         load("a", 1, KORD_INTEGER, 4);
         kord_options.strategy = 2;
         kord_options.fragment_action = 2;
         kord_set_kind(7);
         ASSERT_EQ(kord_expr_load("dbs1", "a < 5"), 0);
         ASSERT_EQ(kord_expr_load("dbs2", "a >= 5"), 0);
         auto* f = static_cast<kord_expr_fragment*>(kord_screens[7].first->payload);
         // The node owns its expression on the heap, so the loaded text is freed before the new
         // copy replaces it.
         free(f->expression);
         f->expression = strdup("a < 9");
         // Takes away dbs2 while it is still last. The three edits then give one add, one drop and
         // one modify in a single statement, the modify naming dbs1 twice because its dbspace is
         // unchanged.
         remove_edited(7, kord_screens[7].last);
         auto* n = static_cast<kord_expr_fragment*>(append_row(7)->payload);
         n->expression = strdup("a >= 9");
         std::strcpy(n->dbspace, "dbs3");
       },
       {" alter fragment on table t1 add a >= 9 in dbs3, drop dbs2, MODIFY dbs1 to a < 9 in dbs1"}},
  };
}

}  // namespace kord_cases
