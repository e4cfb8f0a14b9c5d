// Procedures and triggers: CREATE and DROP keep them with their text in the
// catalog; EXECUTE PROCEDURE runs a procedure whose body is a RETURN of
// expressions over its arguments. Triggers are kept and never fired.
#include <strings.h>

#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// The header of a procedure's text: its parameters and returned types; the
// tokens are left at the start of the body.
bool procedure_header(qvs_tr* t, std::vector<qvs_column_def>* params,
                      std::vector<qvs_column_def>* returns) {
  // Used both when a procedure is created and when its stored text is read again to run it.
  // Parentheses are required even without parameters.
  if (!qvs_tr_expect(t, "(")) return false;
  if (!qvs_tr_is(t, ")")) {
    do {
      qvs_column_def d;
      int32_t at = qvs_tr_offset(t);
      if (!qvs_tr_ident(t, &d.column.name) || !qvs_tr_type(t, &d)) return false;
      // Parameter names must differ, because execute_procedure turns them into the columns of one
      // subquery.
      for (const qvs_column_def& p : *params)
        if (p.column.name == d.column.name)
          return qvs_tr_fail(t, QVS_E_COLUMN_TWICE, d.column.name, at);
      params->push_back(d);
    } while (qvs_tr_accept(t, ","));
  }
  if (!qvs_tr_expect(t, ")")) return false;
  if (qvs_tr_accept(t, "returning")) {
    do {
      qvs_column_def d;
      d.column.name = "(expression)";
      if (!qvs_tr_type(t, &d)) return false;
      returns->push_back(d);
    } while (qvs_tr_accept(t, ","));
    // The semicolon is required only after a RETURNING list.
    if (!qvs_tr_expect(t, ";")) return false;
  }
  return true;
}

// Skips to the words "end <what>"; false at the end of the text.
bool skip_to_end(qvs_tr* t, const char* what) {
  // The tokens passed over are not checked in any way; the first "end" directly followed by the
  // given word stops the scan.
  while (t->pos < t->tk.size()) {
    if (qvs_tr_is(t, "end") && qvs_tr_is(t, what, 1)) {
      t->pos += 2;
      return true;
    }
    ++t->pos;
  }
  return qvs_tr_syntax(t);
}

// Checks the name and header and plans the catalog change. The body is not checked here, so one
// that execute_procedure cannot run is still accepted and fails only when called.
bool create_procedure(qvs_tr* t) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name)) return false;
  int64_t found = 0;
  // The lookup goes by name alone, so two owners cannot each have a procedure of the same name.
  if (qvs_sql_int_query(t->e, "SELECT procid FROM sysprocedures WHERE procname = ?1",
                        {qvs_sql_text(name)}, &found))
    return qvs_tr_fail(t, QVS_E_PROC_EXISTS, name, at);
  std::vector<qvs_column_def> params, returns;
  if (!procedure_header(t, &params, &returns) || !skip_to_end(t, "procedure")) return false;
  t->plan->object = name;
  t->plan->owner = owner;
  // The whole statement is kept, not just the body, because execute_procedure reads the text again
  // from the word CREATE.
  t->plan->text = t->text;
  t->plan->columns = params;
  return qvs_tr_ddl(t, qvs_ddl_create_procedure, QVS_STMT_CREATE_PROCEDURE);
}

bool create_trigger(qvs_tr* t) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name)) return false;
  int64_t found = 0;
  if (qvs_sql_int_query(t->e, "SELECT trigid FROM systriggers WHERE trigname = ?1",
                        {qvs_sql_text(name)}, &found))
    return qvs_tr_fail(t, QVS_E_TRIGGER_EXISTS, name, at);
  std::string event;
  if (qvs_tr_accept(t, "insert")) {
    event = "I";
  } else if (qvs_tr_accept(t, "delete")) {
    event = "D";
  } else if (qvs_tr_accept(t, "update")) {
    event = "U";
    if (qvs_tr_accept(t, "of")) {
      // The columns of UPDATE OF are checked as identifiers and then dropped; they remain only in
      // the statement's text.
      std::string col;
      do {
        if (!qvs_tr_ident(t, &col)) return false;
      } while (qvs_tr_accept(t, ","));
    }
  } else {
    return qvs_tr_syntax(t);
  }
  if (!qvs_tr_expect(t, "on")) return false;
  qvs_table table;
  std::string written;
  if (!qvs_tr_base_table(t, at, &table, &written)) return false;
  std::string old_name, new_name;
  if (qvs_tr_accept(t, "referencing")) {
    // OLD and NEW may come in either order, and AS is optional. A name given twice keeps the last
    // one.
    for (;;) {
      bool is_old = qvs_tr_accept(t, "old");
      if (!is_old && !qvs_tr_accept(t, "new")) break;
      qvs_tr_accept(t, "as");
      if (!qvs_tr_ident(t, is_old ? &old_name : &new_name)) return false;
    }
  }
  // The actions, kept as written: everything to the end of the text.
  if (qvs_tr_at_end(t)) return qvs_tr_syntax(t);
  while (!qvs_tr_at_end(t)) ++t->pos;
  qvs_plan* p = t->plan;
  p->object = name;
  p->owner = owner;
  p->text = t->text;
  p->base_tabid = table.tabid;
  p->target = event;
  // The list has two places, old then new, with an empty string for a name that was not given.
  p->names = {old_name, new_name};
  return qvs_tr_ddl(t, qvs_ddl_create_trigger, QVS_STMT_CREATE_TRIGGER);
}

// The text of a procedure and its id; false when there is none.
bool procedure_text(qvs_engine* e, const std::string& name, int64_t* procid, std::string* text) {
  if (!qvs_sql_int_query(e, "SELECT procid FROM sysprocedures WHERE procname = ?1",
                         {qvs_sql_text(name)}, procid))
    return false;
  sqlite3_stmt* st = nullptr;
  text->clear();
  // The body is stored in pieces, joined here in seqno order with nothing between them.
  if (sqlite3_prepare_v2(e->db,
                         "SELECT data FROM sysprocbody WHERE procid = ?1 AND datakey = 'T' "
                         "ORDER BY seqno",
                         -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_bind_int64(st, 1, *procid);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The byte count is asked for after sqlite3_column_text, so it describes the UTF-8 text that
    // call returned.
    if (d != nullptr) text->append(d, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  }
  sqlite3_finalize(st);
  // A procedure without stored pieces still gives true with an empty text; the caller then fails
  // on the missing CREATE.
  return true;
}

// Turns the call into one SELECT. Two translators work side by side: t reads the call and its
// arguments, body reads the stored text. Parameters join the two, as the targets of the arguments
// and as the columns that the RETURN expressions may name.
bool execute_procedure(qvs_tr* t) {
  int32_t at = qvs_tr_offset(t);
  std::string name;
  if (!qvs_tr_ident(t, &name)) return false;
  int64_t procid = 0;
  std::string text;
  if (!procedure_text(t->e, name, &procid, &text))
    return qvs_tr_fail(t, QVS_E_NO_PROC, name, at);
  // The procedure's own text, read by a translator of its own.
  qvs_plan scratch;
  // Failures inside the stored text land here, because their offsets refer to that text and not to
  // the caller's statement. The caller gets QVS_E_PROC_BODY at the procedure's name instead.
  qvs_failure inner;
  qvs_tr body{t->e, text, {}, 0, &scratch, &inner, false, {}, t->delimident, false};
  std::vector<qvs_column_def> params, returns;
  std::string pname;
  if (!qvs_lex(text, &body.tk, &inner) || !qvs_tr_expect(&body, "create") ||
      !qvs_tr_expect(&body, "procedure") || !qvs_tr_ident(&body, &pname) ||
      (qvs_tr_is(&body, ".") && (++body.pos, !qvs_tr_ident(&body, &pname))) ||
      !procedure_header(&body, &params, &returns))
    return qvs_tr_fail(t, QVS_E_PROC_BODY, name, at);
  // The arguments, typed by the parameters.
  std::vector<std::string> args;
  // The arguments are read in an empty scope, so there are no table columns for them to name.
  t->scopes.emplace_back();
  if (!qvs_tr_expect(t, "(")) return false;
  if (!qvs_tr_is(t, ")")) {
    do {
      qvs_expr x;
      if (!qvs_tr_expr(t, &x)) return false;
      // Tested before params is indexed. Too few arguments are caught after the closing
      // parenthesis, with the same error.
      if (args.size() >= params.size()) return qvs_tr_fail(t, QVS_E_NO_PROC, name, at);
      args.push_back(qvs_tr_to_column(t, x, params[args.size()].column));
    } while (qvs_tr_accept(t, ","));
  }
  if (!qvs_tr_expect(t, ")")) return false;
  t->scopes.pop_back();
  if (args.size() != params.size()) return qvs_tr_fail(t, QVS_E_NO_PROC, name, at);
  qvs_plan* p = t->plan;
  p->info.statement_type = QVS_STMT_EXECUTE_PROCEDURE;
  // Without a RETURNING list the arguments are still checked, but the body is not looked at and
  // nothing runs.
  if (returns.empty()) {
    p->kind = QVS_PLAN_NOOP;
    return true;
  }
  // RETURN e1, e2 ...; over the arguments.
  qvs_scope_table argt;
  // The alias contains a blank, so no unquoted word in a procedure can equal it.
  argt.alias = "qvs args";
  for (const qvs_column_def& d : params) argt.table.columns.push_back(d.column);
  body.scopes.emplace_back();
  body.scopes.back().push_back(argt);
  if (!qvs_tr_accept(&body, "return")) return qvs_tr_fail(t, QVS_E_PROC_BODY, name, at);
  std::string list;
  std::size_t n = 0;
  do {
    qvs_expr x;
    // The count is tested before returns is indexed below, so one expression too many is an error.
    if (!qvs_tr_expr(&body, &x) || n >= returns.size())
      return qvs_tr_fail(t, QVS_E_PROC_BODY, name, at);
    if (!list.empty()) list += ", ";
    const qvs_engine_column& col = returns[n++].column;
    // Each value is converted to its declared type; the mask strips the flag bits so that only the
    // base type is passed.
    list += "qv_to(" + x.sql + ", " + std::to_string(col.type & SQLT_TYPE_MASK) + ", " +
            std::to_string(col.length) + ")";
  } while (qvs_tr_accept(&body, ","));
  qvs_tr_accept(&body, ";");
  // END PROCEDURE must follow the RETURN directly, and the number of expressions must equal the
  // number of declared types.
  if (n != returns.size() || !qvs_tr_is(&body, "end") || !qvs_tr_is(&body, "procedure", 1))
    return qvs_tr_fail(t, QVS_E_PROC_BODY, name, at);
  std::string from;
  for (std::size_t i = 0; i < params.size(); ++i)
    from += (i == 0 ? "" : ", ") + args[i] + " AS " + qvs_sql_ident(params[i].column.name);
  p->sql = "SELECT " + list;
  // For parameters a and b called with 1 and 2, the shape is SELECT list FROM (SELECT 1 AS a, 2 AS
  // b) AS the alias, with each argument in its converted form. Without parameters there is no
  // FROM.
  if (!params.empty()) p->sql += " FROM (SELECT " + from + ") AS " + qvs_sql_ident(argt.alias);
  // The described types come from the declaration, not from the expressions, and match the
  // conversions made above.
  for (const qvs_column_def& d : returns) {
    qvs_engine_column c = d.column;
    c.type = static_cast<int16_t>(c.type & SQLT_TYPE_MASK);
    p->info.columns.push_back(c);
  }
  p->info.returns_rows = true;
  return true;
}

// Finds the routine by name alone; an owner written before it is read but not compared.
bool drop_routine(qvs_tr* t, bool procedure) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name)) return false;
  int64_t id = 0;
  if (!qvs_sql_int_query(t->e,
                         procedure ? "SELECT procid FROM sysprocedures WHERE procname = ?1"
                                   : "SELECT trigid FROM systriggers WHERE trigname = ?1",
                         {qvs_sql_text(name)}, &id))
    return qvs_tr_fail(t, procedure ? QVS_E_NO_PROC : QVS_E_NO_TRIGGER, name, at);
  t->plan->object = name;
  // The procid or trigid travels in base_tabid, and target tells the catalog step which of the two
  // it is.
  t->plan->base_tabid = static_cast<int32_t>(id);
  t->plan->target = procedure ? "P" : "R";
  return qvs_tr_ddl(t, qvs_ddl_drop_routine,
             procedure ? QVS_STMT_DROP_PROCEDURE : QVS_STMT_DROP_TRIGGER);
}

}  // namespace

// Consumes the leading words and hands the rest to one reader. CREATE or DROP followed by anything
// but PROCEDURE or TRIGGER is a syntax error, so other kinds of CREATE must be sorted out first
// with qvs_tr_is_routine.
bool qvs_tr_routine(qvs_tr* t) {
  if (qvs_tr_accept(t, "create")) {
    if (qvs_tr_accept(t, "procedure")) return create_procedure(t);
    if (qvs_tr_accept(t, "trigger")) return create_trigger(t);
    return qvs_tr_syntax(t);
  }
  if (qvs_tr_accept(t, "drop")) {
    if (qvs_tr_accept(t, "procedure")) return drop_routine(t, true);
    if (qvs_tr_accept(t, "trigger")) return drop_routine(t, false);
    return qvs_tr_syntax(t);
  }
  if (!qvs_tr_expect(t, "execute") || !qvs_tr_expect(t, "procedure")) return false;
  return execute_procedure(t);
}

// Looks at two words without consuming them, so the position is still right for qvs_tr_routine or
// another reader.
bool qvs_tr_is_routine(qvs_tr* t) {
  if (qvs_tr_is(t, "execute")) return qvs_tr_is(t, "procedure", 1);
  return (qvs_tr_is(t, "create") || qvs_tr_is(t, "drop")) &&
         (qvs_tr_is(t, "procedure", 1) || qvs_tr_is(t, "trigger", 1));
}
