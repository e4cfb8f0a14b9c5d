// Message lookups against the build's catalogue: repeated numbers of one
// file (answered from the held chunk), numbers spread over one file, and
// lookups that change file every time. Run with QUORVANEDIR=build/qvdir.
#include <benchmark/benchmark.h>

#include "values/values.h"

namespace {

void lookup_same_chunk(benchmark::State& state) {
  char buf[512];
  for (auto _ : state) benchmark::DoNotOptimize(msg_lookup(-1227, buf, sizeof buf, nullptr));
}
BENCHMARK(lookup_same_chunk);

void lookup_spread_in_file(benchmark::State& state) {
  static const int32_t numbers[] = {-201, -951, -404, -839, -206, -801, -853, -329};
  char buf[512];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(msg_lookup(numbers[i++ % 8], buf, sizeof buf, nullptr));
  }
}
BENCHMARK(lookup_spread_in_file);

void lookup_changing_file(benchmark::State& state) {
  static const int32_t numbers[] = {-1227, -206, 32301, -23101};
  char buf[512];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(msg_lookup(numbers[i++ % 4], buf, sizeof buf, nullptr));
  }
}
BENCHMARK(lookup_changing_file);

}  // namespace

BENCHMARK_MAIN();
