// The engine's own SQL (catalog look-ups, serial counters) kept prepared by
// its text for the connection's life, up to a bound; a text in use already
// (a look-up within a look-up) gets a statement of its own.
#include "server/engine_internal.h"

namespace {

constexpr std::size_t kKeptMax = 64;

}  // namespace

qvs_sql_stmt::~qvs_sql_stmt() {
  if (st == nullptr) return;
  if (own) {
    sqlite3_finalize(st);
    return;
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
}

int qvs_sql_prepare(qvs_engine* e, const std::string& sql, qvs_sql_stmt* out) {
  auto it = e->kept.find(sql);
  if (it != e->kept.end() && !sqlite3_stmt_busy(it->second)) {
    out->st = it->second;
    out->own = false;
    return SQLITE_OK;
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v3(e->db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    return rc;
  }
  out->st = st;
  out->own = it != e->kept.end() || e->kept.size() >= kKeptMax;
  if (!out->own) e->kept.emplace(sql, st);
  return SQLITE_OK;
}

void qvs_sql_forget(qvs_engine* e) {
  for (auto& [sql, st] : e->kept) sqlite3_finalize(st);
  e->kept.clear();
}
