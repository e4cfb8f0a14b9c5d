// Rows of five columns (INTEGER, CHAR(20), DECIMAL(12,2), DATE, VARCHAR(40))
// put into the stand-in through an insert cursor and fetched back through a
// cursor into host variables. Reports rows per second of both directions and
// the peak resident memory (VmHWM) of this process and of the server after
// the load and after the fetch: memory must not grow with the rows. Run with
// QUORVANEDIR=build/qvdir.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "server/client_testing.h"
#include "values/values.h"

namespace {

// Creates a table, fills it with the requested number of rows through an insert cursor, then
// counts the rows a select cursor brings back. load and fetch_all both bind a row_vars once and
// reuse it for every row, so the client's own row storage does not grow with the table. Server and
// connection are made by the first run and kept. The peaks are not reset between runs, so each
// reading is the highest since the process started.
long peak_kb(const std::string& pid) { return process_status_kb(pid, "VmHWM:"); }

bool run(const char* text) { return qvs_client_run(text) == 0; }

// The entries of values point at members of the same object, so a copy would still refer to the
// original's variables. The string lengths include the terminator: 21 for char(20), 41 for
// varchar(40).
struct row_vars {
  int32_t id = 0;
  char name[21] = {};
  decimal_value amount{};
  int32_t day = 0;
  char note[41] = {};
  sqli_value values[5];
  row_vars() {
    values[0] = {SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr};
    values[1] = {SQLI_H_STRING, 21, name, nullptr, nullptr, nullptr, 0, 0, nullptr};
    // 0x0C02 has 12 in its high byte and 2 in its low byte, matching the column's decimal(12,2).
    values[2] = {SQLI_H_DECIMAL, 0x0C02, &amount, nullptr, nullptr, nullptr, 0, 0, nullptr};
    values[3] = {SQLI_H_DATE, 0, &day, nullptr, nullptr, nullptr, 0, 0, nullptr};
    values[4] = {SQLI_H_VARCHAR, 41, note, nullptr, nullptr, nullptr, 0, 0, nullptr};
  }
};

bool load(int32_t rows, std::string* failure) {
  sqli_statement* p = sqli_prepare("ins", "insert into t values (?, ?, ?, ?, ?)");
  sqli_statement* c = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
  // The transaction is begun before the insert cursor is opened, and it covers all the rows up to
  // the commit below.
  if (!p || !c || sqli_declare(c, "inscur", p, 0) != 0 || sqli_begin_work() != 0 ||
      sqli_open(c, nullptr, nullptr, nullptr, 0, 0) != 0) {
    *failure = "insert cursor: " + std::to_string(sqli_ca.code);
    return false;
  }
  row_vars v;
  sqli_descriptor d{5, v.values, {}, 5};
  // The descriptor stays the same; each put takes whatever the variables hold at that moment, so
  // they are all set before it.
  for (int32_t i = 0; i < rows; ++i) {
    v.id = i;
    std::snprintf(v.name, sizeof v.name, "name %d", i);
    decimal_from_long(i, &v.amount);
    // Days run from 40000 to 44999 and then repeat: row 5001 gets 40001 again.
    v.day = 40000 + i % 5000;
    std::snprintf(v.note, sizeof v.note, "a note on row %d", i);
    if (sqli_put(c, &d, nullptr) != 0) {
      *failure = "put: " + std::to_string(sqli_ca.code) + " " + sqli_ca.message;
      return false;
    }
  }
  // The close is checked like a put, and the commit is reached only if it succeeded.
  if (sqli_close(c) != 0 || sqli_commit() != 0) {
    *failure = "commit: " + std::to_string(sqli_ca.code);
    return false;
  }
  sqli_free(c);
  sqli_free(p);
  return true;
}

// Returns the number of rows, 0 for an empty table, or -1 with failure set.
int64_t fetch_all(std::string* failure) {
  sqli_statement* p = sqli_prepare("sel", "select id, name, amount, day, note from t");
  sqli_statement* c = sqli_find_statement("selcur", SQLI_KIND_CURSOR);
  if (!p || !c || sqli_declare(c, "selcur", p, 0) != 0 ||
      sqli_open(c, nullptr, nullptr, nullptr, 0, 0) != 0) {
    *failure = "cursor: " + std::to_string(sqli_ca.code);
    return -1;
  }
  row_vars v;
  sqli_descriptor d{5, v.values, {}, 5};
  int64_t n = 0;
  int rc;
  while ((rc = sqli_fetch(c, nullptr, &d, nullptr, nullptr)) == 0) ++n;
  // SQLI_NOTFOUND is the normal end of the rows; any other nonzero result is an error.
  if (rc != SQLI_NOTFOUND) {
    *failure = "fetch: " + std::to_string(rc);
    return -1;
  }
  sqli_close(c);
  sqli_free(c);
  sqli_free(p);
  return n;
}

// One server and one connection serve every run, each run a table of its own,
// so that the peaks after a small and a large run can be compared.
QvServer* server = nullptr;
std::string server_process;

bool start(std::string* failure) {
  if (server) return true;
  qvs_test_options options;
  options.schema = {"create database bench with log"};
  server = new QvServer(options);
  *failure = qvs_client_connect(*server, "bench@qvlocal");
  if (!failure->empty()) return false;
  server_process = child_pid("qvserver");
  return true;
}

void fetch_rows(benchmark::State& state) {
  const int32_t rows = static_cast<int32_t>(state.range(0));
  std::string failure;
  if (!start(&failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  // On the first run there is no table to drop, and that error, -206, is accepted. Any other error
  // ends the run.
  if (!run("drop table t") && sqli_ca.code != -206) {
    state.SkipWithError("cannot drop the table");
    return;
  }
  if (!run("create table t (id integer, name char(20), amount decimal(12,2), day date, "
           "note varchar(40))")) {
    failure = "cannot make the table: " + std::to_string(sqli_ca.code) + " " + sqli_ca.message;
    state.SkipWithError(failure.c_str());
    return;
  }
  // Loading happens outside the benchmark loop, so the library's own time covers the fetch alone
  // and the load is timed by hand.
  auto t0 = std::chrono::steady_clock::now();
  if (!load(rows, &failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  double load_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Read before the fetch can raise the peaks. The readings at the end therefore cover load and
  // fetch together.
  long client_after_load = peak_kb("self");
  long server_after_load = peak_kb(server_process);
  int64_t fetched = 0;
  double fetch_s = 0;
  for (auto _ : state) {
    auto t1 = std::chrono::steady_clock::now();
    fetched = fetch_all(&failure);
    fetch_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    // Catches both the -1 of an error and a wrong count; in the second case failure is empty and
    // the number tells the story.
    if (fetched != rows) {
      state.SkipWithError(("fetched " + std::to_string(fetched) + " " + failure).c_str());
      break;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["fetch_rows_per_s"] = static_cast<double>(fetched) / fetch_s;
  state.counters["put_rows_per_s"] = rows / load_s;
  state.counters["client_VmHWM_kB_load"] = static_cast<double>(client_after_load);
  state.counters["server_VmHWM_kB_load"] = static_cast<double>(server_after_load);
  state.counters["client_VmHWM_kB"] = static_cast<double>(peak_kb("self"));
  state.counters["server_VmHWM_kB"] = static_cast<double>(peak_kb(server_process));
}

// The small run comes first: a peak never falls by itself, so after the large run the small one
// could not show its own.
BENCHMARK(fetch_rows)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Disconnects before the server object is deleted.
  sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0);
  delete server;
  return 0;
}
