#include "clock/synth_search.h"

#include <algorithm>
#include <cmath>

namespace korvane {

std::uint32_t Synth_D = 0;
std::uint32_t Synth_N = 0;
std::uint32_t Synth_F = 0;
std::uint32_t Synth_M = 0;
double Target_Rate = 0.0;
double Actual_Rate = 0.0;

namespace {

constexpr double Reference_Hz = 10'000'000.0;
constexpr std::uint32_t Modulus = 2095;
constexpr std::uint32_t First_N = 300;
constexpr std::uint32_t Last_N = 600;
constexpr std::uint32_t Largest_D = 7;

// The combinations of one D in scan order: index k stands for
// N = 300 + k / 2095, F = k % 2095.
constexpr std::int64_t Grid_Size = std::int64_t{Last_N - First_N + 1} * Modulus;

// 2^D, by repeated doubling: exact, so dividing by it adds no rounding.
double Divider(std::uint32_t d) {
  double divider = 1.0;
  for (std::uint32_t i = 0; i < d; ++i) divider *= 2.0;
  return divider;
}

std::uint32_t N_Of(std::int64_t k) { return First_N + static_cast<std::uint32_t>(k / Modulus); }
std::uint32_t F_Of(std::int64_t k) { return static_cast<std::uint32_t>(k % Modulus); }

// The synthesizer's rate, one IEEE operation at a time in this order; any
// other order or a fused multiply-add moves some rates by an ulp.
double Grid_Rate(double divider, std::int64_t k) {
  const double fraction = static_cast<double>(F_Of(k)) / static_cast<double>(Modulus);
  const double multiplier = fraction + static_cast<double>(N_Of(k));
  const double product = multiplier * Reference_Hz;
  return product / divider;
}

}  // namespace

bool Compute_Synth_Values(double target) {
  if (!(target >= Lowest_Synth_Target && target <= Highest_Synth_Target)) return false;

  // The scan leaves a D only when its whole grid stays below the target, so
  // the hit lies on the first grid, from D = 7 down, whose top reaches it.
  std::uint32_t d = Largest_D;
  while (d > 0 && Grid_Rate(Divider(d), Grid_Size - 1) < target) --d;
  const double divider = Divider(d);

  // Rates rise along a grid, so the hit is its first rate at or above the
  // target. The real-number estimate lands within an index or so of it; the
  // exact rates settle it.
  const double estimate = std::ceil((target * divider / Reference_Hz - First_N) * Modulus);
  std::int64_t k = static_cast<std::int64_t>(std::clamp(estimate, 0.0, double(Grid_Size - 1)));
  while (k > 0 && Grid_Rate(divider, k - 1) >= target) --k;
  while (Grid_Rate(divider, k) < target) ++k;  // ends: the top reaches the target

  Target_Rate = target;
  Synth_M = Modulus;
  Synth_D = d;
  Synth_N = N_Of(k);
  Synth_F = F_Of(k);
  Actual_Rate = Grid_Rate(divider, k);
  return true;
}

}  // namespace korvane
