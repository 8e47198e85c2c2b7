// Number formatting alone: our "%g" against snprintf, over the kinds of values the emitters print.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "converter/number.h"

namespace {

// The seed is fixed, so both formatters are timed on the same 4096 numbers; a kind that matches no
// branch leaves them all zero.
std::vector<double> values(const char* kind) {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> result(4096);
  std::string k = kind;  // NOLINT
  for (double& v : result) {
    double angle = unit(random) * 6.283185307178;
    // Whole numbers from -1000 to 999: a draw of 0.5 gives 1000 - 1000 = 0.
    if (k == "integers") v = std::floor(unit(random) * 2000) - 1000;
    if (k == "coordinates") v = (1 + unit(random) * 9) * std::sin(angle);  // RAW corners
    if (k == "tiny") v = 1e-12 * unit(random);
    // The exponent is spread evenly from -20 to 20, so small and large magnitudes come equally
    // often: a draw of 0.75 gives 1e10.
    if (k == "wide") v = std::pow(10.0, unit(random) * 40 - 20);
  }
  return result;
}

template <bool OURS>
void format(benchmark::State& state, const char* kind) {
  std::vector<double> data = values(kind);
  char text[MAX_NUMBER_TEXT];
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index only because the size is a power of two: i = 4096 reads data[0]
    // again.
    double v = data[i++ & 4095];
    if constexpr (OURS) {
      benchmark::DoNotOptimize(format_g(text, v));
    } else {
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%g", v));
    }
    // Makes the compiler treat memory as read here, so the stores into text cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
}

void ours(benchmark::State& state, const char* kind) { format<true>(state, kind); }
void snprintf_g(benchmark::State& state, const char* kind) { format<false>(state, kind); }

}  // namespace

BENCHMARK_CAPTURE(ours, integers, "integers");
BENCHMARK_CAPTURE(snprintf_g, integers, "integers");
BENCHMARK_CAPTURE(ours, coordinates, "coordinates");
BENCHMARK_CAPTURE(snprintf_g, coordinates, "coordinates");
BENCHMARK_CAPTURE(ours, tiny, "tiny");
BENCHMARK_CAPTURE(snprintf_g, tiny, "tiny");
BENCHMARK_CAPTURE(ours, wide, "wide");
BENCHMARK_CAPTURE(snprintf_g, wide, "wide");

BENCHMARK_MAIN();
