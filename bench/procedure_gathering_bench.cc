// Gathering of a CREATE PROCEDURE by both statement readers, with the
// recording double in place of the statement handlers: 10 MB of statements
// after a procedure that never ends, and a body holding a run of 1 MB of
// '(' before its END PROCEDURE. Run with QUORVANEDIR=build/qvdir.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sqltool/sqltool.h"
#include "sqltool/tool_testing.h"

namespace {

std::string unterminated_procedure() {
  std::string text = "create procedure p()\n";
  while (text.size() < 10 * 1024 * 1024) text += "select a, b from t where c = 'x';\n";
  return text;
}

std::string long_run_of_parentheses() {
  return "create procedure p()\n let a = " + std::string(1024 * 1024, '(') + ";\nend procedure;\n";
}

// Standard output and error go to /dev/null while it lives.
struct quiet_streams {
  int saved_out = dup(1), saved_err = dup(2);
  quiet_streams() {
    std::fflush(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~quiet_streams() {
    std::fflush(nullptr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
  }
};

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  tool_test_reset_session();
  session.menu_mode = 0;
  session.command_path = "";
  init_tool_state();
  handler_double_install();
  tool_output.stream = stdout;
}

// Runs one reader over the text (read_statements from a file, or
// run_buffer_statements) as often as the benchmark asks.
template <typename Reader>
void measure(benchmark::State& state, const std::string& text, Reader read) {
  prepare();
  {
    quiet_streams quiet;
    for (auto _ : state) {
      handler_calls().clear();
      benchmark::DoNotOptimize(read());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void run_stream_reader(benchmark::State& state, const std::string& text) {
  char path[] = "/tmp/dalvq_bench_XXXXXX";
  int fd = mkstemp(path);
  bool written =
      fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  if (written)
    measure(state, text, [&] { return read_statements(path); });
  else
    state.SkipWithError("cannot write the command file");
  if (fd >= 0) unlink(path);
}

void run_buffer_reader(benchmark::State& state, const std::string& text) {
  measure(state, text, [&] { return run_buffer_statements(text.c_str()); });
}

void stream_unterminated_procedure_10mb(benchmark::State& state) {
  run_stream_reader(state, unterminated_procedure());
}
BENCHMARK(stream_unterminated_procedure_10mb)->Unit(benchmark::kMillisecond);

void stream_parentheses_1mb(benchmark::State& state) {
  run_stream_reader(state, long_run_of_parentheses());
}
BENCHMARK(stream_parentheses_1mb)->Unit(benchmark::kMillisecond);

void buffer_unterminated_procedure_10mb(benchmark::State& state) {
  run_buffer_reader(state, unterminated_procedure());
}
BENCHMARK(buffer_unterminated_procedure_10mb)->Unit(benchmark::kMillisecond);

void buffer_parentheses_1mb(benchmark::State& state) {
  run_buffer_reader(state, long_run_of_parentheses());
}
BENCHMARK(buffer_parentheses_1mb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
