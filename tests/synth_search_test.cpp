// Compute_Synth_Values against the plain scan: the worked examples and the
// presets, refused targets, every grid rate of every D with its neighbouring
// doubles, and a large random sample over the whole accepted range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clock/rate_text.h"
#include "clock/synth_search.h"
#include "support/reference_scan.h"

namespace korvane {
namespace {

using testing::Reference_First_N;
using testing::Reference_Last_F;
using testing::Reference_Last_N;
using testing::Reference_Rate;
using testing::Synth_Combination;

// The accepted target range, inclusive at both ends; the nearest doubles just outside either end
// are expected to be refused.
constexpr double Min_Target = 25e6;
constexpr double Max_Target = 2e9;

// A snapshot of the search's global outputs; the defaulted == compares all six fields, so a test
// can tell whether any global changed.
struct Synth_Values {
  std::uint32_t d, n, f, m;
  double target, actual;
  bool operator==(const Synth_Values&) const = default;
};

Synth_Values Current_Values() {
  return {Synth_D, Synth_N, Synth_F, Synth_M, Target_Rate, Actual_Rate};
}

std::string Describe(double target) {
  // 17 significant digits, so that neighbouring doubles print differently in failure messages.
  std::ostringstream text;
  text.precision(17);
  text << "target " << target << ": D=" << Synth_D << " N=" << Synth_N << " F=" << Synth_F
       << " rate " << Actual_Rate;
  return text.str();
}

// Why the search result for the target is not the scan's first hit, or an
// empty text when it is: the rate of the combination reaches the target, the
// combination before it on its grid does not, and no larger D's grid does.
std::string First_Hit_Fault(double target) {
  if (!Compute_Synth_Values(target)) return Describe(target) + ": refused";
  if (Target_Rate != target || Synth_M != 2095) return Describe(target) + ": wrong target or M";
  if (Synth_D < 1 || Synth_D > 7 || Synth_N < Reference_First_N || Synth_N > Reference_Last_N ||
      Synth_F > Reference_Last_F) {
    return Describe(target) + ": settings out of range";
  }
  const double rate = Reference_Rate(Synth_D, Synth_N, Synth_F);
  if (Actual_Rate != rate) return Describe(target) + ": not the combination's rate";
  if (rate < target) return Describe(target) + ": below the target";
  // Unless the hit is the first combination of its grid, the combination just before it must fall
  // short; at F = 0 that is the previous N's last F, so N=321 F=0 is checked against N=320
  // F=Reference_Last_F.
  if (Synth_N != Reference_First_N || Synth_F != 0) {
    const bool row_start = Synth_F == 0;
    const double previous = Reference_Rate(Synth_D, row_start ? Synth_N - 1 : Synth_N,
                                           row_start ? Reference_Last_F : Synth_F - 1);
    if (previous >= target) return Describe(target) + ": an earlier combination reaches it";
  }
  // Larger D grids hold lower rates, and the expected hit lies in the largest D whose grid reaches
  // the target; as each grid rises with N and F, checking its last combination suffices.
  for (std::uint32_t d = Synth_D + 1; d <= 7; ++d) {
    if (Reference_Rate(d, Reference_Last_N, Reference_Last_F) >= target) {
      return Describe(target) + ": D=" + std::to_string(d) + " reaches it";
    }
  }
  return {};
}

// Counts faults over many checks and keeps the first few to show.
struct Fault_Tally {
  std::size_t count = 0;
  std::string first_faults;
  void Add(const std::string& fault) {
    if (fault.empty()) return;
    // Every fault is counted, but only the first five are kept, so a sweep with many faults stays
    // readable.
    if (++count <= 5) first_faults += fault + "\n";
  }
};

struct Expected_Hit {
  double target;
  std::uint32_t d, n, f;
  double rate;  // as printed, to 17 significant digits or fewer
};

void Expect_Hit(const Expected_Hit& e) {
  SCOPED_TRACE(Describe(e.target));
  ASSERT_TRUE(Compute_Synth_Values(e.target));
  EXPECT_EQ(Target_Rate, e.target);
  EXPECT_EQ(Synth_D, e.d);
  EXPECT_EQ(Synth_N, e.n);
  EXPECT_EQ(Synth_F, e.f);
  EXPECT_EQ(Synth_M, 2095u);
  // Equality with the reference formula is exact; the printed rate has at most 17 digits, hence
  // only the 1e-6 tolerance against it.
  EXPECT_EQ(Actual_Rate, Reference_Rate(e.d, e.n, e.f));
  EXPECT_NEAR(Actual_Rate, e.rate, 1e-6);
}

TEST(SynthSearch, WorkedExamples) {
  // 1'500'000'001 lies just past D=2 N=600 F=0, so F=1 follows; 46'953'087 and 46'953'088 straddle
  // D=7's top rate 46'953'087.7, switching to D=6, and 1'502'498'806/807 likewise straddle D=2's
  // top, switching to D=1.
  const Expected_Hit cases[] = {
      {1'500'000'000, 2, 600, 0, 1'500'000'000},
      {1'000'000'000, 2, 400, 0, 1'000'000'000},
      {700'000'000, 3, 560, 0, 700'000'000},
      {100'000'000, 5, 320, 0, 100'000'000},
      {25'000'000, 7, 320, 0, 25'000'000},
      {2'000'000'000, 1, 400, 0, 2'000'000'000},
      {1'500'000'001, 2, 600, 1, 1'500'001'193.3174224},
      {1'234'567'000, 2, 493, 1733, 1'234'568'019.0930786},
      {333'333'000, 4, 533, 698, 333'333'233.8902148},
      {123'456'000, 5, 395, 125, 123'456'145.58472553},
      {47'000'000, 6, 300, 1676, 47'000'000},
      {25'078'125, 7, 321, 0, 25'078'125},
      {46'953'087, 7, 600, 2094, 46'953'087.70883055},
      {46'953'088, 6, 300, 1048, 46'953'162.29116945},
      {1'502'498'806, 2, 600, 2094, 1'502'498'806.6825776},
      {1'502'498'807, 1, 300, 1048, 1'502'501'193.3174224},
  };
  for (const auto& c : cases) Expect_Hit(c);
}

TEST(SynthSearch, EveryPresetIsReachedExactly) {
  struct Preset {
    const char* text;
    std::uint32_t d, n;
  };
  const Preset presets[] = {
      {"1.500e9", 2, 600}, {"1.400e9", 2, 560}, {"1.300e9", 2, 520}, {"1.200e9", 2, 480},
      {"1.100e9", 2, 440}, {"1.000e9", 2, 400}, {"900e6", 2, 360},   {"800e6", 2, 320},
      {"700e6", 3, 560},   {"600e6", 3, 480},   {"500e6", 3, 400},   {"400e6", 3, 320},
      {"300e6", 4, 480},   {"200e6", 4, 320},   {"100e6", 5, 320},   {"50e6", 6, 320},
      {"25e6", 7, 320},
  };
  for (const auto& p : presets) {
    SCOPED_TRACE(p.text);
    const double rate = Parse_Rate(p.text);
    Expect_Hit({rate, p.d, p.n, 0, rate});
    // Compared as formatted text, so the shown actual rate reads the same as the preset.
    EXPECT_EQ(Format_Rate(Actual_Rate), Format_Rate(Target_Rate));
  }
}

TEST(SynthSearch, RefusedTargetsChangeNothing) {
  // An accepted search first, so the refusals are checked against non-zero values.
  ASSERT_TRUE(Compute_Synth_Values(123'456'000));
  const Synth_Values before = Current_Values();
  // The nearest doubles outside each end, zero, a negative, NaN and both infinities.
  const double refused[] = {
      24'999'999,
      std::nextafter(Min_Target, 0.0),
      2'000'000'001,
      std::nextafter(Max_Target, HUGE_VAL),
      0.0,
      -1.5e9,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
  };
  for (const double target : refused) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(Compute_Synth_Values(target));
    EXPECT_EQ(Current_Values(), before);
  }
}

TEST(SynthSearch, SameTargetGivesSameValues) {
  ASSERT_TRUE(Compute_Synth_Values(333'333'000));
  const Synth_Values first = Current_Values();
  // A different search between the two must leave nothing that changes the repeated result.
  ASSERT_TRUE(Compute_Synth_Values(1'502'498'807));
  ASSERT_TRUE(Compute_Synth_Values(333'333'000));
  EXPECT_EQ(Current_Values(), first);
}

TEST(SynthValuesDeathTest, AllZeroUntilTheFirstAcceptedSearch) {
  // This style starts the test program afresh for the check, so no other
  // test has searched before it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const Synth_Values zero{};
        const bool zero_at_start = Current_Values() == zero;
        Compute_Synth_Values(2'000'000'001);
        const bool zero_after_refusal = Current_Values() == zero;
        std::exit(zero_at_start && zero_after_refusal ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every rate of one grid, and the doubles just below and above it.
class SynthGridSweep : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SynthGridSweep, EveryGridRateAndItsNeighbours) {
  const std::uint32_t d = GetParam();
  Fault_Tally tally;
  // Starts at -HUGE_VAL so the first rate of the grid never counts as falling.
  double previous_rate = -HUGE_VAL;
  for (std::uint32_t n = Reference_First_N; n <= Reference_Last_N; ++n) {
    for (std::uint32_t f = 0; f <= Reference_Last_F; ++f) {
      const double rate = Reference_Rate(d, n, f);
      // The first-hit property below holds for the scan only if rates rise.
      if (rate <= previous_rate) tally.Add("rate falls at N=" + std::to_string(n) + " F=" + std::to_string(f));
      previous_rate = rate;
      // Inside the range each of the three must be the scan's first hit; outside it must be
      // refused, as for the double just below D=7's lowest rate, 25e6.
      for (const double target : {std::nextafter(rate, 0.0), rate, std::nextafter(rate, HUGE_VAL)}) {
        if (target >= Min_Target && target <= Max_Target) {
          tally.Add(First_Hit_Fault(target));
        } else if (Compute_Synth_Values(target)) {
          tally.Add(Describe(target) + ": accepted out of range");
        }
      }
    }
  }
  EXPECT_EQ(tally.count, 0u) << tally.first_faults;
}

INSTANTIATE_TEST_SUITE_P(Synth, SynthGridSweep, ::testing::Values(7u, 6u, 5u, 4u, 3u, 2u, 1u),
                         [](const auto& info) { return "D" + std::to_string(info.param); });

std::vector<double> Random_Targets(std::size_t count, std::uint64_t seed) {
  // Half spread evenly over the range, half evenly over its logarithm so
  // that the small dividers' grids get their share.
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> linear(Min_Target, Max_Target);
  std::uniform_real_distribution<double> logarithmic(std::log(Min_Target), std::log(Max_Target));
  std::vector<double> targets;
  targets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Odd indices draw linearly, even ones over the logarithm; the clamp keeps exp(log(x))
    // rounding from stepping past either end.
    const double target = i % 2 ? linear(generator) : std::exp(logarithmic(generator));
    targets.push_back(std::clamp(target, Min_Target, Max_Target));
  }
  return targets;
}

TEST(SynthReference, SweepAgreesWithThePlainScan) {
  std::vector<double> targets = Random_Targets(256, 7);
  // The two range ends, D=7's top rate and the next integer, where the hit moves to D=6, and
  // 1.5e9.
  for (const double edge : {Min_Target, Max_Target, 46'953'087.70883055, 46'953'088.0, 1.5e9}) {
    targets.push_back(edge);
  }
  const std::vector<Synth_Combination> swept = testing::Reference_Sweep(targets);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The sweep must equal the per-target scan, since it supplies the expected values for the
    // large random test.
    EXPECT_EQ(swept[i], testing::Reference_Scan(targets[i])) << "target " << targets[i];
  }
}

TEST(SynthSearch, AgreesWithTheScanOnARandomSample) {
  // A fixed seed, so any failure repeats on the next run.
  const std::vector<double> targets = Random_Targets(200'000, 20'260'611);
  const std::vector<Synth_Combination> expected = testing::Reference_Sweep(targets);
  Fault_Tally tally;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Synth_Combination& scan = expected[i];
    // The target must be kept exactly, and D, N, F and the actual rate must all match the scan.
    if (!Compute_Synth_Values(targets[i]) || Target_Rate != targets[i] ||
        Synth_Combination{Synth_D, Synth_N, Synth_F, Actual_Rate} != scan) {
      tally.Add(Describe(targets[i]) + "; the scan gives D=" + std::to_string(scan.d) +
                " N=" + std::to_string(scan.n) + " F=" + std::to_string(scan.f));
    }
  }
  EXPECT_EQ(tally.count, 0u) << tally.first_faults;
}

}  // namespace
}  // namespace korvane
