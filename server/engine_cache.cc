// The statement cache of an engine. A statement the session frees is kept
// by its text, reset and without bindings; a later prepare of the same text
// takes it back instead of translating and preparing again. Everything kept
// goes when what a text means may have changed: a statement run that is not
// a SELECT, INSERT, UPDATE or DELETE (DDL, SET ..., procedures), a write to
// the catalog's tables, a rollback, a change of the client's environment,
// and a commit of another connection to the database (its data version).
// Statements that reach other databases are not kept.
#include <strings.h>

#include <algorithm>

#include "server/engine_internal.h"

namespace {

enum : std::size_t { MAX_PARKED = 64 };

void finalize(qvs_prepared* p) {
  qvs_engine_drop_many(p);
  sqlite3_finalize(p->st);
  delete p;
}

// The database's data version: it changes when another connection commits.
int64_t data_version(qvs_engine* e) {
  qvs_statement_cache& c = e->cache;
  if (c.version_st == nullptr &&
      sqlite3_prepare_v3(e->db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                         &c.version_st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(c.version_st);
    c.version_st = nullptr;
    return -1;
  }
  int64_t v = sqlite3_step(c.version_st) == SQLITE_ROW ? sqlite3_column_int64(c.version_st, 0) : -1;
  sqlite3_reset(c.version_st);
  return v;
}

bool keeps_meaning(int16_t type) {
  return type == QVS_STMT_SELECT || type == QVS_STMT_INSERT || type == QVS_STMT_UPDATE ||
         type == QVS_STMT_DELETE;
}

// Whether a text may name a table of the catalog ("sys...", "qvs ...").
bool names_catalog(const std::string& sql) {
  for (std::size_t i = 0; i + 3 < sql.size(); ++i)
    if (strncasecmp(sql.c_str() + i, "sys", 3) == 0 || strncasecmp(sql.c_str() + i, "qvs ", 4) == 0)
      return true;
  return false;
}

}  // namespace

void qvs_cache_drop(qvs_engine* e) {
  qvs_statement_cache& c = e->cache;
  for (auto& [text, p] : c.parked) finalize(p);
  c.parked.clear();
  ++c.generation;
}

qvs_prepared* qvs_cache_take(qvs_engine* e, const std::string& text) {
  qvs_statement_cache& c = e->cache;
  int64_t version = data_version(e);
  if (version < 0 || version != c.data_version || c.env != e->ctx.env) {
    qvs_cache_drop(e);
    c.data_version = version;
    c.env = e->ctx.env;
  }
  auto it = c.parked.find(text);
  if (it == c.parked.end()) return nullptr;
  qvs_prepared* p = it->second;
  c.parked.erase(it);
  return p;
}

void qvs_cache_park(qvs_prepared* p) {
  qvs_engine* e = p->e;
  qvs_statement_cache& c = e->cache;
  if (p->generation != c.generation || p->plan.kind != QVS_PLAN_SQL || p->st == nullptr ||
      !keeps_meaning(p->plan.info.statement_type) || !e->attached.empty() ||
      c.parked.count(p->text) != 0) {
    finalize(p);
    return;
  }
  qvs_engine_reset(p);
  sqlite3_clear_bindings(p->st);
  qvs_engine_drop_many(p);  // made again by the next cursor of many rows
  p->bound.clear();
  p->hold = false;
  if (c.parked.size() >= MAX_PARKED) qvs_cache_drop(e);
  p->generation = c.generation;
  c.parked.emplace(p->text, p);
}

void qvs_cache_note_run(qvs_prepared* p) {
  if (p->changes_meaning < 0) {
    const qvs_plan& plan = p->plan;
    bool writes = p->st != nullptr && !sqlite3_stmt_readonly(p->st);
    p->changes_meaning = plan.kind != QVS_PLAN_SQL || !keeps_meaning(plan.info.statement_type) ||
                         (writes && names_catalog(plan.sql));
  }
  if (p->changes_meaning == 1) qvs_cache_drop(p->e);
}

void qvs_cache_close(qvs_engine* e) {
  qvs_cache_drop(e);
  sqlite3_finalize(e->cache.version_st);
  e->cache.version_st = nullptr;
}
