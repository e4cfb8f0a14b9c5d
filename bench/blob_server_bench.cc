// A BYTE value of 1 MB and of 64 MB through the stand-in: put from a named
// file by EXECUTE with values (41 and pieces), then fetched into a named file
// (38 and pieces). Reports MB/s of both directions and the peak resident
// memory of this process and of the server during each, each peak taken
// afresh from the resident memory before it. Run with QUORVANEDIR=build/qvdir.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/process_memory.h"
#include "server/client_testing.h"
#include "values/blob_temp.h"
#include "values/values.h"

namespace {

// Starts one server on first use and keeps it, its process id and a work directory in globals that
// the rest of the code reads. For each size it writes an input file, puts that file as a new row,
// then fetches the row into a second file over the same connection. Both transfers go through
// measure, which brackets the call with memory readings and a clock, and report turns the two
// phases into counters. start has to succeed first, because the file paths and the server's memory
// readings depend on what it sets.
QvServer* server = nullptr;
std::string server_process;
std::string work_dir;

// Returns at once when the server exists, so a later size reuses the connection and the table. An
// empty string from qvs_client_connect means success.
bool start(std::string* failure) {
  if (server) return true;
  qvs_test_options options;
  options.schema = {"create database lobs with log", "create table lob (id integer, y byte)"};
  server = new QvServer(options);
  *failure = qvs_client_connect(*server, "lobs@qvlocal");
  if (!failure->empty()) return false;
  server_process = child_pid("qvserver");
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X's in place, so work_dir holds the real directory name afterwards.
  // An empty TMPDIR is treated like an unset one.
  work_dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/blobserverbenchXXXXXX";
  if (!mkdtemp(work_dir.data())) {
    *failure = "mkdtemp";
    return false;
  }
  return true;
}

// A file of size bytes written in blocks.
bool make_file(const std::string& path, int64_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string block(1 << 16, '\0');
  // 31 is odd, so each run of 256 bytes holds every byte value once (0, 31, 62 and so on) before
  // the pattern repeats.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
  // The last block is cut to what remains; 1 MB is exactly 16 blocks of 65536 bytes.
  for (int64_t done = 0; done < size; done += static_cast<int64_t>(block.size()))
    std::fwrite(block.data(), 1, static_cast<std::size_t>(std::min<int64_t>(block.size(), size - done)), f);
  return std::fclose(f) == 0;
}

// The locator points into the caller's string, which must stay alive and unchanged while the
// locator is in use.
blob_locator file_locator(std::string* path, int32_t size) {
  blob_locator loc{};
  loc.kind = BLOB_LOC_FILE;
  loc.file_name = path->data();
  loc.file_handle = -1;
  loc.size = size;
  loc.column_type = SQLT_BYTE;
  return loc;
}

bool put_value(int32_t id, std::string* path, std::string* failure) {
  sqli_statement* p = sqli_prepare("ins", "insert into lob values (?, ?)");
  if (!p) {
    *failure = "prepare: " + std::to_string(sqli_ca.code);
    return false;
  }
  // The length is not passed on from the caller: size starts at -1 and the locator names only the
  // file.
  blob_locator loc = file_locator(path, -1);
  int16_t indicator = 0;
  // One entry for each placeholder, in order. They point at locals of this function, which live
  // until sqli_execute has returned.
  sqli_value v[2] = {{SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr},
                     {SQLI_H_LOCATOR, sizeof loc, &loc, &indicator, nullptr, nullptr, 0, 0,
                      nullptr}};
  sqli_descriptor d{2, v, {}, 0};
  int rc = sqli_execute(p, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  sqli_free(p);
  if (rc != 0) *failure = "put: " + std::to_string(rc) + " " + sqli_ca.message;
  return rc == 0;
}

bool fetch_value(int32_t id, std::string* path, std::string* failure) {
  std::string text = "select y from lob where id = " + std::to_string(id);
  sqli_statement* p = sqli_prepare("sel", text.c_str());
  sqli_statement* c = sqli_find_statement("selcur", SQLI_KIND_CURSOR);
  // Each step needs the one before it: the cursor is declared on the prepared statement and only
  // then opened. The first failure ends the chain.
  if (!p || !c || sqli_declare(c, "selcur", p, 0) != 0 ||
      sqli_open(c, nullptr, nullptr, nullptr, 0, 0) != 0) {
    *failure = "cursor: " + std::to_string(sqli_ca.code);
    return false;
  }
  blob_locator loc = file_locator(path, 0);
  int16_t indicator = 0;
  sqli_value v{SQLI_H_LOCATOR, sizeof loc, &loc, &indicator, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 0};
  int rc = sqli_fetch(c, nullptr, &d, nullptr, nullptr);
  sqli_close(c);
  sqli_free(c);
  sqli_free(p);
  // A nonzero indicator counts as a failure even when the fetch itself returned 0.
  if (rc != 0 || indicator != 0) {
    *failure = "fetch: " + std::to_string(rc) + " indicator " + std::to_string(indicator);
    return false;
  }
  return true;
}

// One direction of a transfer: its time and the resident memory of both
// processes before it and at their peaks during it.
struct phase {
  double seconds = 0;
  long client_before = 0, server_before = 0, client_peak = 0, server_peak = 0;
};

template <typename Fn>
bool measure(phase* p, Fn run) {
  // Without the reset, VmHWM would still show the highest level of an earlier phase, so a fetch
  // could report the peak of the put before it.
  reset_process_peak("self");
  reset_process_peak(server_process);
  p->client_before = process_status_kb("self", "VmRSS:");
  p->server_before = process_status_kb(server_process, "VmRSS:");
  // The clock starts after the memory readings, so their cost is not in the transfer time. If run
  // fails, seconds and the peaks keep their old values.
  auto t0 = std::chrono::steady_clock::now();
  if (!run()) return false;
  p->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  p->client_peak = process_status_kb("self", "VmHWM:");
  p->server_peak = process_status_kb(server_process, "VmHWM:");
  return true;
}

void report(benchmark::State& state, const std::string& name, const phase& p, int64_t size) {
  const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
  // 64 MB in 0.5 s gives 128. A phase that never completed has 0 seconds and reports 0 instead of
  // dividing by it.
  state.counters[name + "_MB_per_s"] = p.seconds > 0 ? mb / p.seconds : 0;
  state.counters["client_rss_before_" + name + "_kB"] = static_cast<double>(p.client_before);
  state.counters["server_rss_before_" + name + "_kB"] = static_cast<double>(p.server_before);
  state.counters["client_peak_" + name + "_kB"] = static_cast<double>(p.client_peak);
  state.counters["server_peak_" + name + "_kB"] = static_cast<double>(p.server_peak);
}

void blob_through_server(benchmark::State& state) {
  const int64_t size = state.range(0);
  std::string failure;
  if (!start(&failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  // Static, because the table outlives one run: a fresh id for each put keeps the fetch's "where
  // id =" down to a single row.
  static int32_t next_id = 0;
  std::string in = work_dir + "/in", out = work_dir + "/out";
  if (!make_file(in, size)) {
    state.SkipWithError("cannot make the file");
    return;
  }
  phase put, fetch;
  for (auto _ : state) {
    int32_t id = ++next_id;
    // A failed put skips the fetch, since there would be no row to read.
    if (!measure(&put, [&] { return put_value(id, &in, &failure); }) ||
        !measure(&fetch, [&] { return fetch_value(id, &out, &failure); })) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  // main removes the work directory with rmdir, which works only on an empty one.
  std::remove(in.c_str());
  std::remove(out.c_str());
  report(state, "put", put, size);
  report(state, "fetch", fetch, size);
}

// One iteration for each size, as put and fetch hold only the latest transfer. Real time is used
// because CPU time of this process would leave out the server's work.
BENCHMARK(blob_through_server)
    ->Arg(1 << 20)
    ->Arg(64 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The connection is closed while the server object still exists.
  sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0);
  delete server;
  if (!work_dir.empty()) rmdir(work_dir.c_str());
  return 0;
}
