// The translator's tokens, table names, and the statements by their first
// words.
#include "server/sql_translate.h"

#include <strings.h>

#include <cctype>

#include "values/values.h"

namespace {

// Translates one statement of the dialect into a plan. qvs_translate lexes the text, clears the
// plan and lets dispatch pick a reader by the first word; that reader walks the tokens and fills
// the plan, and whatever it leaves unread is a syntax error. The readers share the cursor pos in
// qvs_tr, which moves past a token once it is taken. A reader that cannot go on records the
// failure and returns false, and its callers pass the false straight up. Table names go through
// the catalog here, so an unknown table already fails during translation.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool own_server(qvs_engine* e, const std::string& server) {
  for (const std::string& n : e->ctx.server_names)
    if (strcasecmp(n.c_str(), server.c_str()) == 0) return true;
  return false;
}

// Statements accepted without effect: the stand-in keeps no locks of its own
// beyond SQLite's and no statistics.
bool accept_rest(qvs_tr* t, int16_t type) {
  // Moving pos to the end is what lets the end check in qvs_translate pass. The words skipped here
  // are not parsed, so anything may follow the words that chose this path.
  t->plan->kind = QVS_PLAN_NOOP;
  t->plan->info.statement_type = type;
  while (!qvs_tr_at_end(t)) ++t->pos;
  return true;
}

bool lock_table(qvs_tr* t, int16_t type) {
  ++t->pos;  // LOCK / UNLOCK
  if (!qvs_tr_expect(t, "table")) return false;
  qvs_table table;
  std::string written;
  if (!qvs_tr_table(t, &table, &written)) return false;
  // UNLOCK TABLE ends after the name, while LOCK TABLE needs IN SHARE MODE or IN EXCLUSIVE MODE.
  // Either way the table has been looked up by now, so an unknown one fails although the plan does
  // nothing.
  if (type == QVS_STMT_LOCK_TABLE) {
    if (!qvs_tr_expect(t, "in")) return false;
    if (!qvs_tr_accept(t, "share") && !qvs_tr_accept(t, "exclusive")) return qvs_tr_syntax(t);
    if (!qvs_tr_expect(t, "mode")) return false;
  }
  t->plan->kind = QVS_PLAN_NOOP;
  t->plan->info.statement_type = type;
  return true;
}

bool set_statement(qvs_tr* t) {
  ++t->pos;
  if (qvs_tr_is(t, "isolation") || qvs_tr_is(t, "transaction")) {
    // The level by its words: repeatable read and serializable keep what a
    // transaction read, the others do not; SET TRANSACTION without a level
    // changes nothing.
    int level = -1;
    // This scan only peeks and leaves pos for accept_rest to move. Level 1 wins wherever its word
    // stands, because 0 is set only while level is still -1: DIRTY READ gives 0, REPEATABLE READ
    // gives 1.
    for (std::size_t a = 0; qvs_tr_peek(t, a) != nullptr; ++a) {
      if (qvs_tr_is(t, "repeatable", a) || qvs_tr_is(t, "serializable", a))
        level = 1;
      else if (level < 0 && (qvs_tr_is(t, "dirty", a) || qvs_tr_is(t, "committed", a) ||
                             qvs_tr_is(t, "cursor", a) || qvs_tr_is(t, "uncommitted", a)))
        level = 0;
    }
    t->plan->repeatable = level;
    return accept_rest(t, QVS_STMT_SET_ISOLATION);
  }
  if (qvs_tr_accept(t, "lock")) {
    if (!qvs_tr_expect(t, "mode") || !qvs_tr_expect(t, "to")) return false;
    // 0 stands for NOT WAIT, -1 for WAIT without a number, and a positive value is the wait in
    // milliseconds.
    int32_t wait = 0;
    if (qvs_tr_accept(t, "not")) {
      if (!qvs_tr_expect(t, "wait")) return false;
    } else if (qvs_tr_accept(t, "wait")) {
      wait = -1;
      const qvs_token* n = qvs_tr_peek(t);
      if (n != nullptr && n->kind == QVS_TK_NUMBER) {
        // The cap comes before the multiplication so that the product fits 32 bits: WAIT 5 gives
        // 5000, and anything from 86400 up gives 86400000.
        wait = static_cast<int32_t>(std::min(std::atol(n->text.c_str()), 86400L)) * 1000;
        ++t->pos;
      }
    } else {
      return qvs_tr_syntax(t);
    }
    t->plan->kind = QVS_PLAN_NOOP;
    t->plan->info.statement_type = QVS_STMT_SET_LOCK_MODE;
    t->plan->lock_wait_ms = wait;
    return true;
  }
  return qvs_tr_syntax(t);
}

bool dispatch(qvs_tr* t) {
  // Routines are asked for first because some of them also begin with CREATE or DROP, which the
  // tests further down would claim.
  if (qvs_tr_is_routine(t)) return qvs_tr_routine(t);
  if (qvs_tr_is(t, "select")) {
    std::vector<qvs_engine_column> columns;
    if (!qvs_tr_select(t, &columns, &t->plan->sql)) return false;
    t->plan->info.columns = std::move(columns);
    // A type that qvs_tr_select has already put in the plan is kept, and returns_rows with it;
    // only an unset type makes this a plain SELECT.
    if (t->plan->info.statement_type == 0) {
      t->plan->info.statement_type = QVS_STMT_SELECT;
      t->plan->info.returns_rows = true;
    }
    return true;
  }
  if (qvs_tr_is(t, "insert")) return qvs_tr_insert(t);
  if (qvs_tr_is(t, "update")) {
    // The second word has to be looked at before qvs_tr_update runs, which would otherwise be
    // handed STATISTICS as the thing to update.
    if (qvs_tr_is(t, "statistics", 1)) return accept_rest(t, QVS_STMT_UPDATE_STATISTICS);
    return qvs_tr_update(t);
  }
  if (qvs_tr_is(t, "delete")) return qvs_tr_delete(t);
  if (qvs_tr_is(t, "create")) return qvs_tr_create(t);
  if (qvs_tr_is(t, "drop")) return qvs_tr_drop(t);
  if (qvs_tr_is(t, "alter")) return qvs_tr_alter(t);
  if (qvs_tr_is(t, "rename")) return qvs_tr_rename(t);
  if (qvs_tr_is(t, "grant") || qvs_tr_is(t, "revoke")) return qvs_tr_privileges(t);
  if (qvs_tr_is(t, "lock")) return lock_table(t, QVS_STMT_LOCK_TABLE);
  if (qvs_tr_is(t, "unlock")) return lock_table(t, QVS_STMT_UNLOCK_TABLE);
  if (qvs_tr_is(t, "set")) return set_statement(t);
  return qvs_tr_syntax(t);
}

}  // namespace

// Gives null past the last token, so lookahead needs no bounds check of its own. The pointer goes
// into t->tk and holds while that vector is unchanged.
const qvs_token* qvs_tr_peek(qvs_tr* t, std::size_t ahead) {
  std::size_t i = t->pos + ahead;
  return i < t->tk.size() ? &t->tk[i] : nullptr;
}

bool qvs_tr_is(qvs_tr* t, const char* word, std::size_t ahead) {
  const qvs_token* k = qvs_tr_peek(t, ahead);
  // Strings and numbers do not match here, so a quoted 'select' is not taken for the keyword.
  // Words compare without regard to case.
  if (k == nullptr || k->kind == QVS_TK_STRING || k->kind == QVS_TK_NUMBER) return false;
  return strcasecmp(k->text.c_str(), word) == 0;
}

// Takes the token only on a match and records no failure otherwise, which suits optional words;
// qvs_tr_expect is the form for required ones.
bool qvs_tr_accept(qvs_tr* t, const char* word) {
  if (!qvs_tr_is(t, word)) return false;
  ++t->pos;
  return true;
}

bool qvs_tr_expect(qvs_tr* t, const char* word) {
  if (qvs_tr_accept(t, word)) return true;
  return qvs_tr_syntax(t);
}

bool qvs_tr_at_end(qvs_tr* t) {
  // One closing semicolon counts as the end; a second one, or a word after it, does not.
  return t->pos >= t->tk.size() || (t->pos + 1 == t->tk.size() && qvs_tr_is(t, ";"));
}

int32_t qvs_tr_offset(qvs_tr* t) {
  const qvs_token* k = qvs_tr_peek(t);
  return k != nullptr ? k->offset : static_cast<int32_t>(t->text.size());
}

bool qvs_tr_fail(qvs_tr* t, qvs_error_id id, const std::string& argument, int32_t offset) {
  // The first failure is kept, since later ones are often only its consequences. The result is
  // false in both cases, so a reader can return this call directly.
  if (!t->failed) {
    *t->f = qvs_fail(id, argument, offset);
    t->failed = true;
  }
  return false;
}

bool qvs_tr_syntax(qvs_tr* t) { return qvs_tr_fail(t, QVS_E_SYNTAX, {}, qvs_tr_offset(t)); }

// The count goes up even when the level is refused, and the destructor takes it down either way,
// so the two stay balanced. The 200th level is still ok and the 201st is not; whoever opens a
// level must test ok before going deeper.
qvs_tr_level::qvs_tr_level(qvs_tr* tr) : t(tr), ok(++tr->nesting <= QVS_MAX_NESTING) {
  if (!ok) qvs_tr_fail(t, QVS_E_NESTING, {}, qvs_tr_offset(t));
}

bool qvs_tr_is_ident(qvs_tr* t, std::size_t ahead) {
  const qvs_token* k = qvs_tr_peek(t, ahead);
  if (k == nullptr) return false;
  if (k->kind == QVS_TK_WORD) return true;
  // A double-quoted string is a name only under DELIMIDENT; a single-quoted one is not a name in
  // either mode.
  return k->kind == QVS_TK_STRING && k->quote == '"' && t->delimident;
}

namespace {

// An identifier of any length (a database or server name).
bool any_ident(qvs_tr* t, std::string* name) {
  if (!qvs_tr_is_ident(t)) return qvs_tr_syntax(t);
  const qvs_token* k = qvs_tr_peek(t);
  *name = k->kind == QVS_TK_WORD ? lower(k->text) : k->text;
  ++t->pos;
  return true;
}

}  // namespace

bool qvs_tr_ident(qvs_tr* t, std::string* name) {
  // The offset is taken before any_ident moves the cursor, so that a name that is too long is
  // reported at its own start. 18 bytes pass, 19 fail.
  int32_t at = qvs_tr_offset(t);
  if (!any_ident(t, name)) return false;
  if (name->size() > QVS_IDENT_MAX) return qvs_tr_fail(t, QVS_E_IDENT_LONG, *name, at);
  return true;
}

bool qvs_tr_new_name(qvs_tr* t, std::string* owner, std::string* name) {
  const qvs_token* k = qvs_tr_peek(t);
  // A quoted owner is recognised by the dot after it, with either kind of quote and without
  // DELIMIDENT. Without an owner, *owner is left as the caller set it.
  if (k != nullptr && k->kind == QVS_TK_STRING && qvs_tr_is(t, ".", 1)) {
    *owner = k->text;
    t->pos += 2;
  } else if (qvs_tr_is_ident(t) && qvs_tr_is(t, ".", 1)) {
    if (!qvs_tr_ident(t, owner)) return false;
    ++t->pos;
  }
  return qvs_tr_ident(t, name);
}

bool qvs_tr_ddl(qvs_tr* t, qvs_ddl_fn fn, int16_t type) {
  t->plan->kind = QVS_PLAN_DDL;
  t->plan->ddl = fn;
  t->plan->info.statement_type = type;
  return true;
}

std::string qvs_tr_table_sql(const qvs_table& table) {
  if (table.schema.empty() || table.schema == "main") return qvs_sql_ident(table.name);
  return qvs_sql_ident(table.schema) + "." + qvs_sql_ident(table.name);
}

bool qvs_tr_database_prefix(qvs_tr* t, std::string* schema) {
  *schema = "main";
  // One token of lookahead decides: without @ or : after the first name nothing is consumed and
  // the schema stays main. For stores@srv:tab the cursor ends on tab.
  if (!qvs_tr_is_ident(t) || !(qvs_tr_is(t, "@", 1) || qvs_tr_is(t, ":", 1))) return true;
  int32_t at = qvs_tr_offset(t);
  std::string database, server;
  if (!any_ident(t, &database)) return false;
  if (qvs_tr_accept(t, "@") && !any_ident(t, &server)) return false;
  if (!qvs_tr_expect(t, ":")) return false;
  if (!server.empty() && !own_server(t->e, server))
    return qvs_tr_fail(t, QVS_E_SERVER, server, at);
  // Naming the session's own database is the same as naming none, so nothing is attached.
  if (lower(database) == t->e->name) return true;
  if (!qvs_engine_attach(t->e, lower(database), schema, t->f)) {
    // qvs_engine_attach fills in the failure itself, so failed is set by hand here; otherwise a
    // later qvs_tr_fail would overwrite it. The offset is then pointed at the prefix.
    t->failed = true;
    t->f->offset = at;
    return false;
  }
  return true;
}

bool qvs_tr_base_table(qvs_tr* t, int32_t at, qvs_table* table, std::string* written) {
  if (!qvs_tr_table(t, table, written)) return false;
  if (table->tabtype != 'T' || table->schema != "main")
    return qvs_tr_fail(t, QVS_E_NO_TABLE, *written, at);
  return true;
}

bool qvs_tr_table(qvs_tr* t, qvs_table* table, std::string* written) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name, schema;
  if (!qvs_tr_database_prefix(t, &schema)) return false;
  // An owner may be quoted (kept as written) in any mode.
  const qvs_token* k = qvs_tr_peek(t);
  if (k != nullptr && k->kind == QVS_TK_STRING && qvs_tr_is(t, ".", 1)) {
    owner = k->text;
    t->pos += 2;
  } else if (qvs_tr_is_ident(t) && qvs_tr_is(t, ".", 1)) {
    if (!qvs_tr_ident(t, &owner)) return false;
    ++t->pos;
  }
  if (!qvs_tr_ident(t, &name)) return false;
  *written = owner.empty() ? name : owner + "." + name;
  // An ANSI database takes an unqualified name as the user's own table (the
  // catalog's tables excepted).
  bool ansi = t->e->info.logging == QVS_LOG_ANSI && schema == "main";
  // Only an unqualified name in the session's own ANSI database is looked up under the user; a
  // written owner is used as it stands.
  std::string look = owner.empty() && ansi ? t->e->ctx.owner : owner;
  if (qvs_catalog_find(t->e, schema, look, name, table)) return true;
  // The second lookup uses the empty owner as written and accepts only tabids below
  // QVS_FIRST_USER_TABID. A table that belongs to another user therefore still ends in
  // QVS_E_NO_TABLE.
  if (look != owner && qvs_catalog_find(t->e, schema, owner, name, table) &&
      table->tabid < QVS_FIRST_USER_TABID)
    return true;
  return qvs_tr_fail(t, QVS_E_NO_TABLE, *written, at);
}

bool qvs_translate(qvs_engine* e, const std::string& text, qvs_plan* plan, qvs_failure* failure) {
  qvs_tr t{e, text, {}, 0, plan, failure, false, {}, false, false};
  // The lexer writes its own failure, and it runs before the plan is cleared, so a text that
  // cannot be lexed leaves *plan as it was.
  if (!qvs_lex(text, &t.tk, failure)) return false;
  // Being set is enough; the variable's value is not looked at.
  t.delimident = e->ctx.env.count("DELIMIDENT") != 0;
  *plan = qvs_plan{};
  if (t.tk.empty()) return qvs_tr_syntax(&t);
  if (!dispatch(&t)) return false;
  // Catches words left over after a complete statement. The plan may already be filled at this
  // point, so it is meaningful only when the result is true.
  if (!qvs_tr_at_end(&t)) return qvs_tr_syntax(&t);
  return true;
}
