// Conversion objects of the build's installation tree: loading the
// ISO 8859-1 to UTF-8 object, and converting 4 KB with it and back.
// Run with QUORVANEDIR=build/qvdir.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "locale/zm.h"

namespace {
// Times loading and unloading a conversion object, and converting about 4 KB of text in each
// direction. convert serves both directions: it builds the source text itself, so to_utf8 must
// agree with the locale names passed with it. A load that succeeds returns 1, and each loaded
// object is unloaded again.
const char* const kRegistry = nullptr;

void load_latin1_to_utf8(benchmark::State& state) {
  for (auto _ : state) {
    zm_cv* cv = nullptr;
    if (_zm_cv_load(&cv, "en_us.utf8", "en_us.819", kRegistry, nullptr) != 1) {
      state.SkipWithError("no conversion object");
      break;
    }
    _zm_cv_unload(cv);
  }
}
BENCHMARK(load_latin1_to_utf8);

void convert(benchmark::State& state, const char* target, const char* source, bool to_utf8) {
  zm_cv* cv = nullptr;
  if (_zm_cv_load(&cv, target, source, kRegistry, nullptr) != 1) {
    state.SkipWithError("no conversion object");
    return;
  }
  std::string text;
  for (int i = 0; text.size() < 4096; ++i) {
    // Cycles through 32 to 255. For a UTF-8 source, values from 0x80 up become two bytes: 0xE9 is
    // written as 0xC3 0xA9.
    unsigned char b = static_cast<unsigned char>(32 + i % 224);
    if (to_utf8 || b < 0x80) {
      text += static_cast<char>(b);
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  // Twice the input is enough, as one ISO 8859-1 byte becomes at most two in UTF-8.
  std::vector<unsigned char> out(2 * text.size());
  for (auto _ : state) {
    // The call takes these pointers and counts by address, so they are set afresh for each round.
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    unsigned char* op = out.data();
    int32_t inleft = static_cast<int32_t>(text.size());
    int32_t outleft = static_cast<int32_t>(out.size()), lossy = 0;
    benchmark::DoNotOptimize(_zm_miconv(cv, &in, &inleft, &op, &outleft, &lossy));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  _zm_cv_unload(cv);
}

void convert_latin1_to_utf8(benchmark::State& state) {
  convert(state, "en_us.utf8", "en_us.819", true);
}
BENCHMARK(convert_latin1_to_utf8);

void convert_utf8_to_latin1(benchmark::State& state) {
  convert(state, "en_us.819", "en_us.utf8", false);
}
BENCHMARK(convert_utf8_to_latin1);
}  // namespace

BENCHMARK_MAIN();
