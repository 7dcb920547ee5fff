#pragma once
// The synthesizer behind the D/A clock multiplies a 10 MHz reference by
// N + F/M and divides it by 2^D. Compute_Synth_Values finds the settings that
// reach a requested clock rate, for display: no command carries them.

#include <cstdint>

namespace korvane {

// The last accepted search; all six are zero until the first one, and only
// Compute_Synth_Values writes them.
extern std::uint32_t Synth_D;  // 1 to 7
extern std::uint32_t Synth_N;  // 300 to 600
extern std::uint32_t Synth_F;  // 0 to 2094
extern std::uint32_t Synth_M;  // always 2095
extern double Target_Rate;     // Hz, the accepted target
extern double Actual_Rate;     // Hz, the rate D, N, F and M give

// The targets the search accepts, in Hz, both included.
inline constexpr double Lowest_Synth_Target = 25'000'000.0;
inline constexpr double Highest_Synth_Target = 2'000'000'000.0;

// For a target from 25,000,000 to 2,000,000,000 Hz, both included: sets the
// six values to the first combination of the scan D = 7 down to 0, N = 300 to
// 600, F = 0 to 2094 whose rate, ((F / M + N) * 10 MHz) / 2^D in IEEE double
// arithmetic, reaches the target, and returns true. It does so without the
// scan. Any other target, NaN included, is refused: false, nothing changes.
bool Compute_Synth_Values(double target);

}  // namespace korvane
