// DECIMAL text to stored form and back, one million values per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "values/values.h"

namespace {

// Times three conversions over a million values: decimal text to stored bytes, stored bytes back
// to text, and doubles to text. The decimal benchmarks share one set of texts, built on first use.
// Inputs are prepared before the timed loops, so generating random numbers and, for the second
// benchmark, packing the values are not measured.
constexpr int kValues = 1000000;
// Also the stride of the packed buffers: value i starts at byte i * 9.
constexpr int kStored = 9;  // DECIMAL(16,4)

const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    v.reserve(kValues);
    std::mt19937_64 rng(1);
    char buf[40];
    for (int i = 0; i < kValues; ++i) {
      // Up to 12 digits, a point and 4 padded digits, so a fraction of 7 becomes ".0007". With a
      // sign that is at most 18 characters, well inside buf.
      std::snprintf(buf, sizeof buf, "%s%llu.%04llu", rng() % 2 ? "-" : "",
                    static_cast<unsigned long long>(rng() % 1000000000000ull),
                    static_cast<unsigned long long>(rng() % 10000));
      v.emplace_back(buf);
    }
    return v;
  }();
  return all;
}

void BM_DecimalTextToStored(benchmark::State& state) {
  const auto& in = texts();
  std::vector<unsigned char> out(static_cast<std::size_t>(kValues) * kStored);
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      decimal_value d;
      text_to_decimal(in[i].c_str(), static_cast<int>(in[i].size()), &d);
      decimal_store(&d, &out[static_cast<std::size_t>(i) * kStored], kStored);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DecimalTextToStored)->Unit(benchmark::kMillisecond);

void BM_DecimalStoredToText(benchmark::State& state) {
  const auto& in = texts();
  std::vector<unsigned char> stored(static_cast<std::size_t>(kValues) * kStored);
  // Packed ahead of the loop, so that only loading and formatting are timed.
  for (int i = 0; i < kValues; ++i) {
    decimal_value d;
    text_to_decimal(in[i].c_str(), static_cast<int>(in[i].size()), &d);
    decimal_store(&d, &stored[static_cast<std::size_t>(i) * kStored], kStored);
  }
  char field[24];
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      decimal_value d;
      decimal_load(&stored[static_cast<std::size_t>(i) * kStored], kStored, &d);
      // The 4 matches the four decimals of the texts; 18 characters and a terminator fit in field.
      decimal_to_fixed_text(&d, field, sizeof field, 4);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DecimalStoredToText)->Unit(benchmark::kMillisecond);

void BM_DoubleToText(benchmark::State& state) {
  std::vector<double> in(kValues);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> dist(-1e9, 1e9);
  for (double& x : in) x = dist(rng);
  char out[24];
  for (auto _ : state) {
    // The result is handed to DoNotOptimize so that the call cannot be dropped as unused.
    for (double x : in) benchmark::DoNotOptimize(double_to_text(x, out, sizeof out, 1));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DoubleToText)->Unit(benchmark::kMillisecond);

}  // namespace
