// Loading the en_US UTF-8 locale of the build's installation tree (all
// 1,112,064 characters in three shared-layout tables). Run with
// QUORVANEDIR=build/qvdir.
#include <benchmark/benchmark.h>

#include "locale/zm.h"

namespace {
void load_en_us_utf8(benchmark::State& state) {
  for (auto _ : state) {
    zm_locale* loc = nullptr;
    if (_zm_createlocale_4(&loc) != 0) {
      state.SkipWithError("no default locale");
      break;
    }
    char* name = _zm_setlocale_4(loc, ZM_LC_ALL, "en_us\\e01c.lco");
    if (name == nullptr) {
      state.SkipWithError("en_us\\e01c.lco does not load");
      _zm_free_nonshared_loc(loc);
      break;
    }
    _zm_destroystring(name);
    _zm_free_nonshared_loc(loc);
  }
}
BENCHMARK(load_en_us_utf8)->Unit(benchmark::kMillisecond);

// The whole-file load by specifier, as the locale start-up does it.
void lc_load_en_us_utf8(benchmark::State& state) {
  for (auto _ : state) {
    zm_locale* loc = nullptr;
    if (_zm_lc_load(&loc, "en_us.utf8", nullptr, nullptr) != 0) {
      state.SkipWithError("en_us.utf8 does not load");
      break;
    }
    _zm_lc_unload(loc);
  }
}
BENCHMARK(lc_load_en_us_utf8)->Unit(benchmark::kMillisecond);

// The default ISO 8859-1 locale alone, for comparison.
void load_default(benchmark::State& state) {
  for (auto _ : state) {
    zm_locale* loc = nullptr;
    if (_zm_createlocale_4(&loc) != 0) {
      state.SkipWithError("no default locale");
      break;
    }
    _zm_free_nonshared_loc(loc);
  }
}
BENCHMARK(load_default)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
