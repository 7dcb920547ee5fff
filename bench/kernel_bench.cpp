// The waveform check's kernels side by side on the same waveform in memory:
// the fastest one the processor has, the 256-bit one and the portable one,
// as the median of several repetitions, with each one's speed against the
// portable kernel. Plain C++ on the core alone, so that the same program
// runs on Linux and on Windows.
//   korvane_kernel_bench [LINES] [REPETITIONS]   (default 10000000 and 9)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "playback/waveform_check.h"

namespace korvane {
namespace {

using Kernel = Waveform_Checker::Kernel;

double Seconds_To_Check(const std::string& wave, Kernel kernel, std::int64_t expected_lines) {
  const auto start = std::chrono::steady_clock::now();
  Waveform_Checker checker(Waveform_Checker::Samples::Keep, kernel);
  // In the blocks a load reads.
  constexpr std::size_t Block = 1 << 20;
  for (std::size_t at = 0; at < wave.size(); at += Block) {
    checker.Add(wave.data() + at, std::min(Block, wave.size() - at));
  }
  const Waveform_Check check = checker.Finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (check.count != expected_lines || check.invalid_count != 0) {
    std::fprintf(stderr, "the check counted %lld lines, %lld invalid\n", static_cast<long long>(check.count),
                 static_cast<long long>(check.invalid_count));
    std::exit(1);
  }
  return seconds;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  using namespace korvane;
  const long long lines = argc > 1 ? std::atoll(argv[1]) : 10000000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 9;
  std::mt19937 random(42);
  std::uniform_int_distribution<int> sample(0, 511);
  std::string wave;
  for (long long i = 0; i < lines; ++i) wave += std::to_string(sample(random)) + "\r\n";

  struct Row {
    const char* name;
    Kernel kernel;
    double median = 0;
  };
  Row rows[] = {{"fastest kernel", Kernel::Fastest}, {"256-bit kernel", Kernel::Avx2},
                {"portable kernel", Kernel::Portable}};
  for (Row& row : rows) {
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) times.push_back(Seconds_To_Check(wave, row.kernel, lines));
    std::nth_element(times.begin(), times.begin() + repetitions / 2, times.end());
    row.median = times[static_cast<std::size_t>(repetitions / 2)];
  }
  const double mib = static_cast<double>(wave.size()) / 1048576;
  std::printf("Checking %lld samples (%.1f MiB) in memory, median of %d:\n", lines, mib, repetitions);
  for (const Row& row : rows) {
    std::printf("  %-16s %8.1f ms %8.0f MiB/s  %5.2fx the portable kernel\n", row.name, row.median * 1e3,
                mib / row.median, rows[2].median / row.median);
  }
}
