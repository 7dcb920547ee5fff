#pragma once
// The synthesizer search done the plain way, as the reference that the fast
// search must agree with: the triple scan for one target, and a batched
// sweep that gives the same answers for many targets at the cost of one pass
// over each grid.

#include <cstdint>
#include <vector>

namespace korvane::testing {

struct Synth_Combination {
  std::uint32_t d = 0;
  std::uint32_t n = 0;
  std::uint32_t f = 0;
  double rate = 0.0;
  bool operator==(const Synth_Combination&) const = default;
};

inline constexpr std::uint32_t Reference_M = 2095;
inline constexpr std::uint32_t Reference_First_N = 300;
inline constexpr std::uint32_t Reference_Last_N = 600;
inline constexpr std::uint32_t Reference_Last_F = Reference_M - 1;

// ((F / M + N) * 10 MHz) / 2^D, one IEEE operation at a time.
double Reference_Rate(std::uint32_t d, std::uint32_t n, std::uint32_t f);

// D = 7 down to 0, N = 300 to 600, F = 0 to 2094: the first combination whose
// rate reaches the target, or the last one tried when none does.
Synth_Combination Reference_Scan(double target);

// Reference_Scan of every target (none of them NaN), in the targets' order.
// Relies on the rates never decreasing along a grid: each grid is walked once
// for all targets.
std::vector<Synth_Combination> Reference_Sweep(const std::vector<double>& targets);

}  // namespace korvane::testing
