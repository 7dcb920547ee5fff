#include "playback/function_generator.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "link/share_files.h"
#include "playback/function_generator_maths.h"

#if !defined(__SIZEOF_INT128__)
#error "the function generator reduces its phases in 128-bit integers, which this compiler lacks"
#endif

namespace korvane {

namespace {

constexpr double Two_Pi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;
constexpr double Half_Pi = 1.5707963267948966;
constexpr double Below_Half_Pi = 1.5707963267948963;  // the double below Half_Pi
constexpr double Half_Range = 255.5;
constexpr double K = 162.33804195373324;  // 510 / pi: a quarter cycle spans 255
static_assert(std::bit_cast<std::uint64_t>(Two_Pi) == 0x401921FB54442D18);
static_assert(std::bit_cast<std::uint64_t>(Pi) == 0x400921FB54442D18);
static_assert(std::bit_cast<std::uint64_t>(Half_Pi) == 0x3FF921FB54442D18);
static_assert(std::bit_cast<std::uint64_t>(Below_Half_Pi) == 0x3FF921FB54442D17);
static_assert(std::bit_cast<std::uint64_t>(K) == 0x40644AD13D5BFEBA);

constexpr int Top = 511;

constexpr std::array<double, 8> Divisions{256, 128, 64, 32, 16, 8, 4, 2};

constexpr std::array<const char*, 4> Shape_Names{"sine", "square", "triangle", "sawtooth"};

// The square wave's counter: half a cycle high, half low, stepping once per
// sample and compared as doubles.
class Square_Counter {
 public:
  explicit Square_Counter(double samples_per_cycle) : s_(samples_per_cycle) {}
  int Next() {
    const int value = s_ / 2 > k_ ? Top : 0;
    k_ = s_ - 1 > k_ ? k_ + 1 : 0;
    return value;
  }

 private:
  double s_;
  std::int32_t k_ = 0;
};

// The C++ library's functions, called directly so that the compiler may pair
// a sine with the cosine of the same argument.
struct Library_Maths {
  static double sin(double v) { return std::sin(v); }
  static double cos(double v) { return std::cos(v); }
  static double atan(double v) { return std::atan(v); }
};

// The phase reduction. A phase x = quadrant * pi/2 + rest is taken apart
// exactly in 128-bit integers: x * 2^126 is whole for x >= 1/2 (a double
// there keeps no bit below 2^-53), and pi/2 * 2^126 is held to 64 more bits,
// so the rest comes out less than 1.0000001 * 2^-126 above its true value.
// No double comes nearer a multiple of pi/2 than about 2^-61, so the rest's
// sign is always right, and its double is the true rest correctly rounded
// unless that lies within 2^-13 of a unit of halfway between two doubles.
// The quadrant is picked in double arithmetic: near a boundary it may be the
// neighbouring one, which only leaves a rest a hair over pi/4.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 Unsigned_Wide;

constexpr int Rest_Scale_Bits = 126;
// floor(pi/2 * 2^126) and the 64 bits after it.
constexpr Unsigned_Wide Half_Pi_Scaled =
    Unsigned_Wide{0x6487ED5110B4611A} << 64 | 0x62633145C06E0E68;
constexpr std::uint64_t Half_Pi_Scaled_Low = 0x948127044533E63A;
constexpr double Two_Over_Pi = 0.6366197723675814;

struct Reduced_Phase {
  unsigned quadrant;  // modulo 4
  double rest;        // |rest| <= pi/4 and a hair
  // |rest| * 2^88 cut to a whole number, where |rest| < 2^-25 (for the cosine).
  std::uint64_t small_rest_scaled;
};

// The upper 64 bits of x * 2^126 modulo 2^128, for 1/2 <= x < 2^40; the
// lower ones are 0.
std::uint64_t Scaled_Modulo_Upper(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFF) | 0x10000000000000;
  const int exponent = static_cast<int>(bits >> 52) - 1075;  // x = mantissa * 2^exponent
  return mantissa << (exponent + Rest_Scale_Bits - 64);
}

// magnitude * 2^-126 as a double, rounded once. An upper word of 55 bits or
// more rounds as the whole would once the lower word's bits are folded into
// its last one; a smaller magnitude (a rest below 2^-8) is moved up first.
double Unscaled(Unsigned_Wide magnitude) {
  int shift = 0;
  if (magnitude >> (64 + 54) == 0) {
    const auto upper = static_cast<std::uint64_t>(magnitude >> 64);
    const int zeros = upper != 0 ? std::countl_zero(upper)
                                 : 64 + std::countl_zero(static_cast<std::uint64_t>(magnitude));
    shift = zeros - 1;
    magnitude <<= shift;
  }
  const auto top = static_cast<std::int64_t>(static_cast<std::uint64_t>(magnitude >> 64) |
                                             (static_cast<std::uint64_t>(magnitude) != 0));
  const auto power_of_two =
      std::bit_cast<double>(static_cast<std::uint64_t>(1023 - 62 - shift) << 52);
  return static_cast<double>(top) * power_of_two;  // 2^(64 - shift - 126)
}

// For 0 <= x < 2^40. Inlined: a call costs as much as the reduction.
[[gnu::always_inline]] inline Reduced_Phase Reduce(double x) {
  // (Converted as signed, which takes no branch: x is far below 2^63.)
  const auto quadrant =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(x * Two_Over_Pi + 0.5));
  if (quadrant == 0) {
    const double scaled = x < 0x1p-25 ? x * 0x1p88 : 0;
    return {0, x, static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled))};
  }
  // Worked modulo 2^128: the rest is below 1, far inside the signed range.
  const auto rest =
      static_cast<Wide>((Unsigned_Wide{Scaled_Modulo_Upper(x)} << 64) - quadrant * Half_Pi_Scaled -
                        (Unsigned_Wide{quadrant} * Half_Pi_Scaled_Low >> 64));
  const auto magnitude = static_cast<Unsigned_Wide>(rest < 0 ? -rest : rest);
  const double rest_magnitude = Unscaled(magnitude);
  return {static_cast<unsigned>(quadrant % 4), rest < 0 ? -rest_magnitude : rest_magnitude,
          static_cast<std::uint64_t>(magnitude >> 38)};
}

// sin(rest). Below 2^-26, r - sin(r) < r^3/6 is under half a unit in the last
// place of r, so the correctly rounded sine of the double rest is the rest
// itself. (It may be a unit from the correctly rounded sine of the true rest,
// but a sample takes only the sign of a sine this small, and 0 from sin(0).)
template <class Maths>
double Rest_Sine(const Reduced_Phase& phase, const Maths& maths) {
  return std::fabs(phase.rest) < 0x1p-26 ? phase.rest : maths.sin(phase.rest);
}

// cos(rest) below 2^-25. There 1 - cos(r) = r^2/2 * (1 - r^2/12 + ...) is under
// 2^-51, so the correctly rounded cosine is 1 - m * 2^-53 with m the nearest
// whole number to 2^52 * r^2 * (1 - r^2/12), from 0 to 4; the next term is
// below 2^-100 of a unit of m. m comes from the true rest to 88 bits (within
// 2^-59 of a unit of m), not from its rounded double, so it is the m of the
// phase itself. A sine trough is -1 only for m = 0, and -1 + 2^-53 makes
// sample 0 a 1: a cosine one unit off anywhere below 2^-25.7 (where m <= 1)
// could decide it, and from 2^-25 up, m >= 4 keeps it at least three units
// from 1.
constexpr double Small_Cosine_Limit = 0x1p-25;

double Small_Cosine(const Reduced_Phase& phase) {
  const std::uint64_t scaled = phase.small_rest_scaled;               // r * 2^88 < 2^63
  const Unsigned_Wide square = Unsigned_Wide{scaled} * scaled;        // r^2 * 2^176
  const auto square_high = static_cast<std::uint64_t>(square >> 64);  // r^2 * 2^112
  const Unsigned_Wide quartic_term =
      Unsigned_Wide{square_high / 12} * square_high >> 48;  // r^4/12 * 2^176
  const auto m =
      static_cast<std::uint64_t>((square - quartic_term + (Unsigned_Wide{1} << 123)) >> 124);
  return 1 - static_cast<double>(m) * 0x1p-53;
}

template <class Maths>
double Rest_Cosine(const Reduced_Phase& phase, const Maths& maths) {
  return std::fabs(phase.rest) < Small_Cosine_Limit ? Small_Cosine(phase) : maths.cos(phase.rest);
}

template <class Maths>
double Phase_Sine(double phase, const Maths& maths) {
  const Reduced_Phase reduced = Reduce(phase);
  const double value =
      reduced.quadrant % 2 == 0 ? Rest_Sine(reduced, maths) : Rest_Cosine(reduced, maths);
  return reduced.quadrant < 2 ? value : -value;
}

// sin(phase) / cos(phase), as the two would be divided.
template <class Maths>
double Phase_Tangent(double phase, const Maths& maths) {
  const Reduced_Phase reduced = Reduce(phase);
  // Both from the library in one place, where the compiler can pair them.
  const bool small = std::fabs(reduced.rest) < Small_Cosine_Limit;
  const double sine = small ? Rest_Sine(reduced, maths) : maths.sin(reduced.rest);
  const double cosine = small ? Small_Cosine(reduced) : maths.cos(reduced.rest);
  return reduced.quadrant % 2 == 0 ? sine / cosine : -cosine / sine;
}

// atan(t). Below 2^-27, t - atan(t) < t^3/3 is under half a unit in the last
// place of t: atan(t) rounds to t. A sample takes only its sign there, but
// atan(0) must stay 0 (one unit up makes sample 255 a 256). From 2^52 up,
// atan(|t|) = pi/2 - atan(1/|t|) lies within 2^-52 below pi/2, which is
// 6.1e-17 above Half_Pi: it rounds to Half_Pi once atan(1/|t|) < 2^-53 +
// 6.1e-17, for |t| above 5805358775541310.08, and to the double below Half_Pi
// under it. One unit above Half_Pi would make sample 510 a 511 (and 1 a 0);
// below 2^52, atan(|t|) rounds to that double or lower, so one unit up stays
// at most Half_Pi. Doubles from 2^52 up are whole, so the test is exact.
template <class Maths>
double Arc_Tangent(double t, const Maths& maths) {
  const double magnitude = std::fabs(t);
  if (magnitude < 0x1p-27) return t;
  if (magnitude < 0x1p52) return maths.atan(t);
  return std::copysign(magnitude > 5805358775541310.0 ? Half_Pi : Below_Half_Pi, t);
}

// arcsin through arctan, exact at the peaks where the root is zero.
template <class Maths>
double Arc_Sine(double v, const Maths& maths) {
  const double root = std::sqrt((1 + v) * (1 - v));
  if (root == 0) return v > 0 ? Half_Pi : -Half_Pi;
  return Arc_Tangent(v / root, maths);
}

// The i-th multiple of `step_numerator` / S: i converted and multiplied first.
double Phase(std::int32_t i, double step_numerator, double samples_per_cycle) {
  const double product = static_cast<double>(i) * step_numerator;
  return product / samples_per_cycle;
}

template <class Maths>
int Sine_Sample(double x, const Maths& maths) {
  return static_cast<int>(std::ceil(Phase_Sine(x, maths) * Half_Range + Half_Range));
}

template <class Maths>
int Triangle_Sample(double x, const Maths& maths) {
  return static_cast<int>(std::ceil(Arc_Sine(Phase_Sine(x, maths), maths) * K)) + 255;
}

template <class Maths>
int SawTooth_Sample(double y, const Maths& maths) {
  return static_cast<int>(std::ceil(Arc_Tangent(Phase_Tangent(y, maths), maths) * K)) + 255;
}

// Hands `use` the shape's sample of i, picked once for a whole run.
template <class Maths, class Use>
auto With_Phase_Sample(int shape, double samples_per_cycle, const Maths& maths, Use use) {
  switch (shape) {
    case Sine:
      return use(
          [&](std::int32_t i) { return Sine_Sample(Phase(i, Two_Pi, samples_per_cycle), maths); });
    case Triangle:
      return use([&](std::int32_t i) {
        return Triangle_Sample(Phase(i, Two_Pi, samples_per_cycle), maths);
      });
    case SawTooth:
      return use(
          [&](std::int32_t i) { return SawTooth_Sample(Phase(i, Pi, samples_per_cycle), maths); });
    default:
      throw std::invalid_argument("no phase formula for function shape " + std::to_string(shape));
  }
}

template <class Maths>
int Sample_From_Phase(int shape, double samples_per_cycle, std::int32_t i, const Maths& maths) {
  return With_Phase_Sample(shape, samples_per_cycle, maths, [i](auto sample) { return sample(i); });
}

template <class Maths>
std::vector<int> Compute_Samples(int shape, double samples_per_cycle, std::int32_t count,
                                 const Maths& maths) {
  if (shape < Sine || shape > SawTooth) {
    throw std::invalid_argument("unknown function shape " + std::to_string(shape));
  }
  std::vector<int> samples;
  samples.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  // At two samples per cycle the sine would be flat; it follows the square.
  if (shape == Square || (shape == Sine && samples_per_cycle == 2)) {
    Square_Counter counter(samples_per_cycle);
    for (std::int32_t i = 0; i < count; ++i) samples.push_back(counter.Next());
    return samples;
  }
  With_Phase_Sample(shape, samples_per_cycle, maths, [&](auto sample) {
    for (std::int32_t i = 0; i < count; ++i) samples.push_back(sample(i));
  });
  return samples;
}

}  // namespace

double Samples_Per_Cycle(int divide_index) {
  return Divisions.at(static_cast<std::size_t>(divide_index));
}

std::optional<double> Samples_Per_Cycle_Written(std::string_view text) {
  for (const double division : Divisions) {
    if (std::to_string(static_cast<int>(division)) == text) return division;
  }
  return std::nullopt;
}

int Phase_Sample(int shape, double samples_per_cycle, std::int32_t i) {
  return Sample_From_Phase(shape, samples_per_cycle, i, Library_Maths{});
}

int Phase_Sample(int shape, double samples_per_cycle, std::int32_t i,
                 const Generator_Maths& maths) {
  return Sample_From_Phase(shape, samples_per_cycle, i, maths);
}

std::vector<int> Compute_Function_Samples(int shape, double samples_per_cycle, std::int32_t count) {
  return Compute_Samples(shape, samples_per_cycle, count, Library_Maths{});
}

std::vector<int> Compute_Function_Samples(int shape, double samples_per_cycle, std::int32_t count,
                                          const Generator_Maths& maths) {
  return Compute_Samples(shape, samples_per_cycle, count, maths);
}

std::string Function_File_Name(int shape, double samples_per_cycle) {
  const auto cycle_text = static_cast<long long>(std::ceil(samples_per_cycle));
  return std::string("data_fun_") + Shape_Names.at(static_cast<std::size_t>(shape)) + "_" +
         std::to_string(cycle_text) + ".txt";
}

void Write_Waveform_File(const std::string& file_name, const std::vector<int>& samples) {
  std::string bytes(samples.size() * (std::numeric_limits<int>::digits10 + 4), '\0');
  char* end = bytes.data();
  for (const int sample : samples) {
    end = std::to_chars(end, bytes.data() + bytes.size(), sample).ptr;
    *end++ = '\r';
    *end++ = '\n';
  }
  bytes.resize(static_cast<std::size_t>(end - bytes.data()));
  std::ofstream out(Native_Path(file_name), std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("Unable to create file \"" + file_name + "\": " + std::strerror(errno));
  }
  if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    throw std::runtime_error("Unable to write file \"" + file_name + "\": " + std::strerror(errno));
  }
}

}  // namespace korvane
