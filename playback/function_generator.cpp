#include "playback/function_generator.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "link/share_files.h"

namespace korvane {

namespace {

constexpr double Two_Pi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;
constexpr double Half_Pi = 1.5707963267948966;
constexpr double Half_Range = 255.5;
constexpr double K = 162.33804195373324;  // 510 / pi: a quarter cycle spans 255
static_assert(std::bit_cast<std::uint64_t>(Two_Pi) == 0x401921FB54442D18);
static_assert(std::bit_cast<std::uint64_t>(Pi) == 0x400921FB54442D18);
static_assert(std::bit_cast<std::uint64_t>(Half_Pi) == 0x3FF921FB54442D18);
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

// arcsin through arctan, exact at the peaks where the root is zero.
double Arc_Sine(double v) {
  const double root = std::sqrt((1 + v) * (1 - v));
  if (root == 0) return v > 0 ? Half_Pi : -Half_Pi;
  return std::atan(v / root);
}

// The i-th multiple of `step_numerator` / S: i converted and multiplied first.
double Phase(std::int32_t i, double step_numerator, double samples_per_cycle) {
  const double product = static_cast<double>(i) * step_numerator;
  return product / samples_per_cycle;
}

int Sine_Sample(double x) { return static_cast<int>(std::ceil(std::sin(x) * Half_Range + Half_Range)); }

int Triangle_Sample(double x) {
  return static_cast<int>(std::ceil(Arc_Sine(std::sin(x)) * K)) + 255;
}

int SawTooth_Sample(double y) {
  const double tangent = std::sin(y) / std::cos(y);
  return static_cast<int>(std::ceil(std::atan(tangent) * K)) + 255;
}

}  // namespace

double Samples_Per_Cycle(int divide_index) {
  return Divisions.at(static_cast<std::size_t>(divide_index));
}

std::vector<int> Compute_Function_Samples(int shape, double samples_per_cycle,
                                          std::int32_t count) {
  if (shape < Sine || shape > SawTooth) {
    throw std::invalid_argument("unknown function shape " + std::to_string(shape));
  }
  // At two samples per cycle the sine would be flat; it follows the square.
  const bool square_rule = shape == Square || (shape == Sine && samples_per_cycle == 2);
  Square_Counter counter(samples_per_cycle);
  std::vector<int> samples;
  samples.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (std::int32_t i = 0; i < count; ++i) {
    if (square_rule) {
      samples.push_back(counter.Next());
    } else if (shape == Sine) {
      samples.push_back(Sine_Sample(Phase(i, Two_Pi, samples_per_cycle)));
    } else if (shape == Triangle) {
      samples.push_back(Triangle_Sample(Phase(i, Two_Pi, samples_per_cycle)));
    } else {
      samples.push_back(SawTooth_Sample(Phase(i, Pi, samples_per_cycle)));
    }
  }
  return samples;
}

std::string Function_File_Name(int shape, double samples_per_cycle) {
  const auto cycle_text = static_cast<long long>(std::ceil(samples_per_cycle));
  return std::string("data_fun_") + Shape_Names.at(static_cast<std::size_t>(shape)) + "_" +
         std::to_string(cycle_text) + ".txt";
}

void Write_Waveform_File(const std::string& file_name, const std::vector<int>& samples) {
  std::string bytes;
  bytes.reserve(samples.size() * 5);
  for (const int sample : samples) {
    bytes += std::to_string(sample);
    bytes += "\r\n";
  }
  std::ofstream out(Native_Path(file_name), std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("Unable to create file \"" + file_name + "\": " + std::strerror(errno));
  }
  if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    throw std::runtime_error("Unable to write file \"" + file_name + "\": " + std::strerror(errno));
  }
}

}  // namespace korvane
