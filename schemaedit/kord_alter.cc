// ALTER statements: the comparison of the edited with the catalog lists and
// the statements that turn the differences into SQL.
#include <cstring>

#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_sql.h"
#include "sqltool/sqltool.h"

namespace {

const kord_column* col(const kord_list_node* n) {
  return static_cast<const kord_column*>(n->payload);
}
kord_column* col(kord_list_node* n) { return static_cast<kord_column*>(n->payload); }

bool is_blob(const kord_column* c) { return c->type == KORD_BYTE || c->type == KORD_TEXT; }

// Two null texts are equal, but a null text differs from an empty one.
bool texts_differ(const char* a, const char* b) {
  if (!a || !b) return a != b;
  return std::strcmp(a, b) != 0;
}

// Key and reference rows share their first fields.
struct group_row {
  char name[20];
  int32_t named;
  // The list node of the column this row names; its counterpart tells whether the column exists on
  // both sides.
  kord_list_node* column;
  // The first row of the group. The rows of a group stand next to each other and all point to it,
  // so a walk ends at the first row with another head.
  kord_list_node* group_head;
};
const group_row* row(const kord_list_node* n) { return static_cast<const group_row*>(n->payload); }
bool first_of_group(const kord_list_node* n) { return !n->prev || row(n)->group_head == n; }

// Whether a catalog group names a column that this session drops: the
// server drops such a constraint together with the column.
bool names_dropped_column(const kord_list_node* head) {
  // Starts at the group's first row. A catalog column without a counterpart is gone from the
  // edited list, and one such column is enough.
  for (const kord_list_node* n = head; n; n = n->next) {
    if (n != head && row(n)->group_head != head) break;
    if (row(n)->column && !row(n)->column->counterpart) return true;
  }
  return false;
}

void drop_constraints(std::string& out, bool* appended) {
  for (int32_t kind : {KORD_UNIQUE, KORD_CHECKS, KORD_PRIMARY, KORD_REFERENCES}) {
    for (const kord_list_node* n = kord_screens[kind].catalog_first; n; n = n->next) {
      // A catalog entry with a counterpart is still in the edited list and stays.
      if (n->counterpart) continue;
      const char* name = static_cast<const char*>(n->payload);  // every record begins with it
      // A check is a single row, so the group tests apply to the other kinds only. They give one
      // drop per group, and none where dropping the column has already removed the constraint.
      if (kind != KORD_CHECKS && (!first_of_group(n) || names_dropped_column(n))) continue;
      out += *appended ? ", drop constraint " : " drop constraint ";
      out += " " + kord_identifier(name + 1);  // the "*" is written as a blank
      *appended = true;
    }
  }
}

// Lists the columns of one group with commas between them, such as "a,b": the table's own columns,
// or with referenced set those of the table a foreign key points to.
std::string names_of_group(const kord_list_node* head, bool referenced) {
  std::string out;
  for (const kord_list_node* n = head; n; n = n->next) {
    if (n != head && row(n)->group_head != head) break;
    if (n != head) out += ",";
    out += kord_identifier(referenced ? static_cast<const kord_reference_part*>(n->payload)->ref_column
                                      : col(row(n)->column)->name);
  }
  return out;
}

void add_constraints(std::string& out, bool* appended) {
  // The first clause of the statement has no comma before it. appended is shared with the builders
  // that ran earlier, so a column clause or a dropped constraint also counts.
  auto lead = [&](const char* text) {
    out += *appended ? ", add constraint" : " add constraint";
    out += text;
    *appended = true;
  };
  for (int32_t kind : {KORD_UNIQUE, KORD_CHECKS, KORD_PRIMARY, KORD_REFERENCES}) {
    for (const kord_list_node* n = kord_screens[kind].first; n; n = n->next) {
      if (n->counterpart) continue;
      if (kind == KORD_CHECKS) {
        auto* c = static_cast<const kord_check*>(n->payload);
        lead(" check (");
        out += std::string(c->text ? c->text : "") + ")";
        // Only a constraint marked as named gets a constraint clause; for the others the name is
        // left to the server.
        if (c->named) out += "constraint " + kord_identifier(c->name);
        continue;
      }
      if (!first_of_group(n)) continue;
      if (kind == KORD_REFERENCES) {
        auto* r = static_cast<const kord_reference_part*>(n->payload);
        lead(" foreign key (");
        out += names_of_group(n, false) + ") references " + kord_table_reference(r->ref_table) +
               " (" + names_of_group(n, true) + ") ";
        if (r->cascade) out += " ON DELETE CASCADE";
        if (r->named) out += " constraint " + kord_identifier(r->name);
        continue;
      }
      lead(kind == KORD_UNIQUE ? " unique (" : " primary key (");
      out += names_of_group(n, false) + ") ";
      if (row(n)->named) out += "constraint " + kord_identifier(row(n)->name);
    }
  }
}

// Added and modified columns of the main ALTER TABLE.
void column_clauses(std::string& out, bool* appended) {
  // state is the open clause: -1 nothing written yet, 0 the last one closed, 1 inside add(, 2
  // inside modify(. The lead tables are indexed by state + 1. With a new column a, an unchanged b
  // and a changed c, the text is " add(a before b)" from the first two, then ",modify(c" and the
  // final ")".
  int state = -1;
  for (const kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next) {
    if (!n->counterpart) {
      static const char* const lead[] = {" add(", ",add(", ",", "),add("};
      out += lead[state + 1];
      kord_column_sql(out, n, false);
      // The position is given by the next column that already exists in the table. Two new columns
      // in a row both name the same one and so keep their order; without such a column the new one
      // goes to the end.
      for (const kord_list_node* later = n->next; later; later = later->next)
        if (later->counterpart) {
          // The catalog name is usable here because kord_rename_columns has already copied the new
          // names into the catalog records.
          out += " before " + kord_identifier(col(later->counterpart)->name);
          break;
        }
      state = 1;
    } else if (kord_column_changed(n)) {
      static const char* const lead[] = {" modify(", ",modify(", "),modify(", ","};
      out += lead[state + 1];
      kord_column_sql(out, n, true);
      state = 2;
    } else if (state >= 1) {
      out += ")";
      state = 0;
    }
  }
  if (state >= 1) out += ")";
  if (state != -1) *appended = true;
}

int32_t run_shown(const std::string& sql) {
  int32_t status = kord_run(sql);
  if (status != 0) show_sql_error();
  return status;
}

// Creation starts only when every drop has worked. After a failure the catalog's indexes are
// restored, and the result is -1 even if that succeeds.
int32_t index_steps() {
  if (kord_drop_changed_indexes() == 0 && kord_create_changed_indexes() == 0) return 0;
  kord_restore_indexes();
  return -1;
}

}  // namespace

// Compares definitions, not names: a column that was only renamed counts as unchanged here and is
// left to kord_rename_columns. The two nodes must point at each other to count as a pair.
bool kord_column_changed(const kord_list_node* edited) {
  const kord_list_node* other = edited->counterpart;
  if (!other || other->counterpart != edited) return true;
  const kord_column* e = col(edited);
  const kord_column* c = col(other);
  if (e->type != c->type || e->length != c->length || e->scale != c->scale ||
      e->nulls != c->nulls || e->default_kind != c->default_kind ||
      texts_differ(e->default_text, c->default_text))
    return true;
  if (!is_blob(e)) return false;
  // -1 stands apart from every other location: if just one side has it, the column changed, and if
  // both have it, the space names are not compared.
  if ((e->blob_location == -1) != (c->blob_location == -1)) return true;
  return e->blob_location != -1 && std::strcmp(e->blob_space, c->blob_space) != 0;
}

// What counts is whether there is an index and whether it is unique. Going from index i1 to i2
// with both of kind 'U' is no change. A new column is never unchanged, so its index gets created.
bool kord_index_unchanged(const kord_list_node* edited) {
  if (!edited->counterpart) return false;
  const kord_column* e = col(edited);
  const kord_column* c = col(edited->counterpart);
  if (!e->index_name[0] || !c->index_name[0]) return !e->index_name[0] && !c->index_name[0];
  return (e->index_kind == 'U') == (c->index_kind == 'U');
}

// True when the edits need more than kord_rename_path does. New column names or changed indexes
// alone leave it false.
bool kord_alter_needed() {
  const kord_screen& cols = kord_screens[KORD_COLUMNS];
  for (const kord_list_node* n = cols.first; n; n = n->next)
    if (!n->counterpart || kord_column_changed(n)) return true;
  for (const kord_list_node* n = cols.catalog_first; n; n = n->next)
    if (!n->counterpart) return true;
  // Every column has a partner at this point, so walking both lists in step finds moved columns:
  // a, b against b, a differs at the first pair.
  for (const kord_list_node *e = cols.first, *c = cols.catalog_first; e && c;
       e = e->next, c = c->next)
    if (e->counterpart != c || c->counterpart != e) return true;
  const kord_table_options& o = kord_options;
  if (kord_full_server && (o.extent_size != -1 || o.next_size != -1 || o.lock_mode != -1 ||
                           o.fragment_action != -1 || o.add_rowids || o.drop_rowids))
    return true;
  for (int32_t kind = 1; kind < KORD_KIND_COUNT; ++kind) {
    // A changed default is found by kord_column_changed, which compares default_kind and
    // default_text.
    if (kind == KORD_DEFAULTS) continue;
    for (const kord_list_node* n = kord_screens[kind].catalog_first; n; n = n->next)
      if (!n->counterpart) return true;
    for (const kord_list_node* n = kord_screens[kind].first; n; n = n->next)
      if (!n->counterpart) return true;
  }
  return false;
}

// Replaces out with the opening of an ALTER FRAGMENT statement and adds the clauses for the chosen
// action. The opening is written even when there is nothing to do, so the caller must look at
// kord_fragment_clause_flag before running the text.
void kord_fragment_sql(std::string& out) {
  kord_table_options& o = kord_options;
  out = " alter fragment on table " + kord_table_reference(o.name);
  if (o.fragment_action == 4) {
    if (o.strategy == 3) {
      out += " init in " + kord_identifier(o.dbspace);
      kord_fragment_clause_flag = 1;
    } else {
      kord_fragment_by_sql(out);
    }
    return;
  }
  if (o.fragment_action == 5) {
    out += " attach ";
    // Shared by both loops, so a comma also separates the last table of the first list from the
    // first of the second.
    bool any = false;
    for (const kord_list_node* n = kord_screens[KORD_ATTACH_RR].first; n; n = n->next, any = true) {
      if (any) out += ", ";
      out += kord_table_reference(static_cast<const kord_attach_table*>(n->payload)->table);
    }
    for (const kord_list_node* n = kord_screens[KORD_ATTACH_EXPR].first; n; n = n->next, any = true) {
      auto* a = static_cast<const kord_attach_expr*>(n->payload);
      if (any) out += ", ";
      out += kord_table_reference(a->table) + " as " + (a->expression ? a->expression : "");
      if (a->position != KORD_POSITION_NONE)
        out += std::string(a->position == KORD_POSITION_BEFORE ? " before " : " after ") +
               kord_identifier(a->dbspace);
    }
    if (any) kord_fragment_clause_flag = 1;
    return;
  }
  if (o.fragment_action == 6) {
    out += " detach " + kord_identifier(o.dbspace) + " " + kord_table_reference(o.detach_table);
    kord_fragment_clause_flag = 1;
    return;
  }
  // Repeated add, drop and modify items are separated by ", ".
  bool any = false;
  // Each text brings its own leading blank, so an added d1 and a dropped d2 give " add d1, drop
  // d2". Setting the flag marks the statement as worth running.
  auto item = [&](const std::string& text) {
    if (any) out += ",";
    out += text;
    any = true;
    kord_fragment_clause_flag = 1;
  };
  if (o.strategy == 1) {
    const kord_screen& s = kord_screens[KORD_RR_FRAGMENTS];
    for (const kord_list_node* n = s.first; n; n = n->next)
      if (!n->counterpart)
        item(" add " + kord_identifier(static_cast<const kord_rr_fragment*>(n->payload)->dbspace));
    // Entries found only in the catalog list were removed in the editor.
    for (const kord_list_node* n = s.catalog_first; n; n = n->next)
      if (!n->counterpart)
        item(" drop " + kord_identifier(static_cast<const kord_rr_fragment*>(n->payload)->dbspace));
  } else if (o.strategy == 2) {
    const kord_screen& s = kord_screens[KORD_EXPR_FRAGMENTS];
    auto frag = [](const kord_list_node* n) {
      return static_cast<const kord_expr_fragment*>(n->payload);
    };
    for (const kord_list_node* n = s.first; n; n = n->next)
      if (!n->counterpart)
        item(std::string(" add ") + frag(n)->expression + " in " + kord_identifier(frag(n)->dbspace));
    for (const kord_list_node* n = s.catalog_first; n; n = n->next)
      if (!n->counterpart) item(" drop " + kord_identifier(frag(n)->dbspace));
    bool modify = false;
    for (const kord_list_node* n = s.first; n; n = n->next) {
      if (!n->counterpart) continue;
      const kord_expr_fragment* e = frag(n);
      const kord_expr_fragment* c = frag(n->counterpart);
      if (std::strcmp(e->dbspace, c->dbspace) == 0 && !texts_differ(e->expression, c->expression))
        continue;
      // The word MODIFY appears once, before the first changed fragment, and later ones follow
      // after a comma. If adds or drops came before, one more comma separates them from it.
      std::string text = modify ? ", " : " MODIFY ";
      if (!modify && any) out += ",";
      // The fragment is addressed by its catalog dbspace, followed by the edited expression and
      // dbspace.
      out += text + kord_identifier(c->dbspace) + " to " + e->expression + " in " +
             kord_identifier(e->dbspace);
      modify = any = true;
      kord_fragment_clause_flag = 1;
    }
  }
}

int32_t kord_rename_columns() {
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next) {
    if (!n->counterpart) continue;
    kord_column* e = col(n);
    kord_column* c = col(n->counterpart);
    if (std::strcmp(e->name, c->name) == 0) continue;
    std::string sql = "rename column " + kord_table_reference(kord_options.name) + "." +
                      kord_identifier(c->name) + " to " + kord_identifier(e->name);
    if (int32_t status = kord_run(sql)) return kord_sql_failure(status);
    // The catalog record takes the new name once the server has accepted it. A repeated call then
    // does not rename again, and later clauses that use catalog names refer to the column as it is
    // now called.
    std::memcpy(c->name, e->name, sizeof c->name);
  }
  return 0;
}

int32_t kord_drop_changed_indexes() {
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next) {
    // Only indexes that exist in the catalog and are changed or removed are dropped. Columns
    // deleted from the table are not in this list.
    if (!n->counterpart || kord_index_unchanged(n) || !col(n->counterpart)->index_name[0]) continue;
    int32_t status = kord_run("drop index " + kord_identifier(col(n->counterpart)->index_name));
    if (status != 0) {
      kord_show_error(-47072, col(n)->name, std::to_string(status).c_str());
      return -1;
    }
  }
  return 0;
}

int32_t kord_create_changed_indexes() {
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next)
    if (!kord_index_unchanged(n) && col(n)->index_name[0] && kord_create_index(col(n)) != 0)
      return -1;
  return 0;
}

// Takes back a partly finished index change, column by column: first the edited index goes, then
// the catalog's index is dealt with.
int32_t kord_restore_indexes() {
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next) {
    if (!n->counterpart || kord_index_unchanged(n)) continue;
    kord_column* e = col(n);
    kord_column* c = col(n->counterpart);
    if (e->index_name[0]) {
      int32_t status = kord_run("drop index " + kord_identifier(e->index_name));
      // Status -319 does not stop the restore, since creation may have failed before it reached
      // this column; any other error does.
      if (status != 0 && status != -319) {
        kord_show_error(-47072, e->name, std::to_string(status).c_str());
        return -1;
      }
    }
    if (!c->index_name[0]) continue;
    int32_t status = kord_index_status(c);
    // Both 0 and -316 count as success; -371 has a message of its own, and other codes are shown
    // as numbers.
    if (status == 0 || status == -316) continue;
    if (status == -371) kord_show_error(-47064, c->name, nullptr);
    else kord_show_error(-47065, c->name, std::to_string(status).c_str());
    return -1;
  }
  return 0;
}

// The short way when no ALTER TABLE is needed. Renames come first, so that indexes are created
// under the new column names.
int32_t kord_rename_path() {
  if (kord_rename_columns() != 0) return -1;
  return index_steps();
}

// Runs up to four kinds of statement in a fixed order: fragmentation, dropped columns, renames,
// then one ALTER TABLE for everything else, with the indexes last. The first failure ends the run
// with a nonzero result, and statements that already succeeded are not undone here.
int32_t kord_build_alter() {
  std::string sql;
  kord_fragment_sql(sql);
  if (kord_fragment_clause_flag) {
    kord_show_progress(kord_message(47243).c_str());
    // Cleared before the statement runs, so a failure does not leave it set for the next call.
    kord_fragment_clause_flag = 0;
    if (int32_t status = run_shown(sql)) return status;
  }
  std::string ref = kord_table_reference(kord_options.name);
  sql = "alter table " + ref;
  bool dropped = false;
  // Collects the dropped columns into one clause, such as " drop (a,b)".
  for (const kord_list_node* n = kord_screens[KORD_COLUMNS].catalog_first; n; n = n->next) {
    if (n->counterpart) continue;
    sql += dropped ? "," : " drop (";
    sql += kord_identifier(col(n)->name);
    dropped = true;
  }
  if (dropped) {
    sql += ")";
    kord_show_progress(kord_message(47242).c_str());
    if (int32_t status = run_shown(sql)) return status;
  }
  // Dropped columns are gone by now, so a column can be renamed to a name that one of them had.
  // The clauses built below rely on the new names.
  if (int32_t status = kord_rename_columns()) return status;
  sql = "alter table " + ref;
  // Passed through all four builders, so that only the first clause goes without a comma. If it
  // stays false, the text is a bare "alter table" and is not run.
  bool appended = false;
  column_clauses(sql, &appended);
  drop_constraints(sql, &appended);
  add_constraints(sql, &appended);
  kord_storage_sql(sql, false, &appended);
  if (appended) {
    kord_show_progress(kord_message(47242).c_str());
    if (int32_t status = run_shown(sql)) return status;
  }
  // Indexes follow the ALTER TABLE because an index on a new column needs that column to exist.
  if (index_steps() != 0) return -1;
  show_message("", 1);
  return 0;
}

// Answers a single action, -1 when there is none. Later tests overwrite earlier ones, so attaching
// (5) wins over a new scheme (4), and both win over a detach (6) or changes to single fragments (1
// to 3).
int32_t kord_fragment_action() {
  int32_t action = -1;
  const kord_screen* s = kord_screens;
  if (kord_options.detach_table[0]) action = 6;
  // A first entry without a counterpart is new, which makes the action an add.
  if (s[KORD_RR_FRAGMENTS].first && !s[KORD_RR_FRAGMENTS].first->counterpart) action = 1;
  if (const kord_list_node* e = s[KORD_EXPR_FRAGMENTS].first) {
    if (!e->counterpart) {
      action = 1;
    } else {
      auto* a = static_cast<const kord_expr_fragment*>(e->payload);
      auto* b = static_cast<const kord_expr_fragment*>(e->counterpart->payload);
      if (std::strcmp(a->dbspace, b->dbspace) != 0 || texts_differ(a->expression, b->expression))
        action = 2;
    }
  }
  for (int32_t kind : {KORD_RR_FRAGMENTS, KORD_EXPR_FRAGMENTS})
    if (s[kind].catalog_first && !s[kind].catalog_first->counterpart) action = 3;
  if (kord_has_entries(KORD_INIT_RR) || kord_has_entries(KORD_INIT_EXPR)) action = 4;
  if (kord_has_entries(KORD_ATTACH_RR) || kord_has_entries(KORD_ATTACH_EXPR)) action = 5;
  return action;
}
