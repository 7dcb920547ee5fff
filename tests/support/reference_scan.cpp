/*
 * Computes the synthesizer rate for a D, N, F triple and finds, for a target, the first triple in
 * scan order whose rate reaches it. Reference_Scan tries triples one by one until a match.
 * Reference_Sweep sorts the targets and walks each D grid once, moving a single cursor forward
 * across the ascending targets, so its results match Reference_Scan's for each target.
 */
#include "support/reference_scan.h"

#include <algorithm>
#include <numeric>

namespace korvane::testing {

double Reference_Rate(std::uint32_t d, std::uint32_t n, std::uint32_t f) {
  // 2^D by repeated doubling, exact for D up to 7. For example, D=2, N=600, F=0 gives 600 *
  // 10,000,000 / 4 = 1.5e9.
  double divider = 1.0;
  for (std::uint32_t i = 0; i < d; ++i) divider *= 2.0;
  const double quotient = static_cast<double>(f) / static_cast<double>(Reference_M);
  const double sum = static_cast<double>(n) + quotient;
  const double product = sum * 10'000'000.0;
  return product / divider;
}

Synth_Combination Reference_Scan(double target) {
  Synth_Combination last;
  // D runs from 7 down to 0, so each grid has a smaller divider, and therefore higher rates, than
  // the one before it.
  for (int d = 7; d >= 0; --d) {
    for (std::uint32_t n = Reference_First_N; n <= Reference_Last_N; ++n) {
      for (std::uint32_t f = 0; f <= Reference_Last_F; ++f) {
        last = {static_cast<std::uint32_t>(d), n, f, Reference_Rate(d, n, f)};
        if (last.rate >= target) return last;
      }
    }
  }
  return last;
}

std::vector<Synth_Combination> Reference_Sweep(const std::vector<double>& targets) {
  std::vector<std::size_t> order(targets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return targets[a] < targets[b]; });

  std::vector<Synth_Combination> results(targets.size());
  // Targets in ascending order that no grid so far has reached.
  std::size_t open = 0;
  // open carries over between grids: targets a larger D could not reach resume at the start of the
  // next, smaller D.
  for (int d = 7; d >= 0 && open < order.size(); --d) {
    std::uint32_t n = Reference_First_N;
    std::uint32_t f = 0;
    double rate = Reference_Rate(d, n, f);
    for (; open < order.size(); ++open) {
      const double target = targets[order[open]];
      // The cursor never moves back, because each target is at least the one before it. The walk
      // stops at the grid's last triple.
      while (rate < target && !(n == Reference_Last_N && f == Reference_Last_F)) {
        if (++f > Reference_Last_F) {
          f = 0;
          ++n;
        }
        rate = Reference_Rate(d, n, f);
      }
      if (rate < target) break;  // this and all larger targets go on to the next D
      results[order[open]] = {static_cast<std::uint32_t>(d), n, f, rate};
    }
    // At D=0, targets still unreached get the last triple tried (N=600, F=2094), matching
    // Reference_Scan's fallback.
    if (d == 0) {
      for (; open < order.size(); ++open) results[order[open]] = {0, n, f, rate};
    }
  }
  return results;
}

}  // namespace korvane::testing
