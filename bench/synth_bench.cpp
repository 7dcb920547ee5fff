// The synthesizer search against the plain scan it replaces, on the scan's
// worst case (2 GHz: six whole grids and a third of the seventh) and on a
// spread of targets over the accepted range.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "clock/synth_search.h"
#include "support/reference_scan.h"

namespace {

constexpr double Worst_Case_Target = 2e9;

// 32 targets evenly spread over the logarithm of the range, both ends
// included, so that every divider's grid gets its share.
std::vector<double> Spread_Targets() {
  std::vector<double> targets;
  constexpr int count = 32;
  for (int i = 0; i < count; ++i) {
    targets.push_back(25e6 * std::pow(2e9 / 25e6, i / double(count - 1)));
  }
  targets.back() = 2e9;
  return targets;
}

void Scan_Worst_Case(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(korvane::testing::Reference_Scan(Worst_Case_Target));
}

void Search_Worst_Case(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvane::Compute_Synth_Values(Worst_Case_Target));
    benchmark::ClobberMemory();
  }
}

void Scan_Spread(benchmark::State& state) {
  const std::vector<double> targets = Spread_Targets();
  for (auto _ : state) {
    for (const double target : targets) {
      benchmark::DoNotOptimize(korvane::testing::Reference_Scan(target));
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(targets.size()));
}

void Search_Spread(benchmark::State& state) {
  const std::vector<double> targets = Spread_Targets();
  for (auto _ : state) {
    for (const double target : targets) {
      benchmark::DoNotOptimize(korvane::Compute_Synth_Values(target));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(targets.size()));
}

BENCHMARK(Scan_Worst_Case)->Unit(benchmark::kMicrosecond);
BENCHMARK(Search_Worst_Case)->Unit(benchmark::kMicrosecond);
BENCHMARK(Scan_Spread)->Unit(benchmark::kMicrosecond);
BENCHMARK(Search_Spread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
