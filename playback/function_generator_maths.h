#pragma once
// The function generator's samples with the sine, cosine and arctangent they
// are computed with handed in, so that tests can run the computation on a
// maths library that is off in the last bit and see the same samples. The
// window and the tools use function_generator.h, which takes the standard
// library's.

#include <cstdint>
#include <vector>

#include "playback/function_generator.h"

namespace korvane {

// Called only where being one unit in the last place off cannot move a
// sample; the rest is worked out exactly (see function_generator.cpp).
struct Generator_Maths {
  double (*sin)(double);
  double (*cos)(double);
  double (*atan)(double);
};

// Compute_Function_Samples, computed with `maths`.
std::vector<int> Compute_Function_Samples(int shape, double samples_per_cycle, std::int32_t count,
                                          const Generator_Maths& maths);

// Sample i of the Sine, Triangle or SawTooth, from its phase alone, as
// Compute_Function_Samples gives it (but that at two samples per cycle the
// generator's sine follows the square's counter instead). Throws
// std::invalid_argument for another shape.
int Phase_Sample(int shape, double samples_per_cycle, std::int32_t i);
int Phase_Sample(int shape, double samples_per_cycle, std::int32_t i, const Generator_Maths& maths);

}  // namespace korvane
