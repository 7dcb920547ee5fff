// Waveform checks. The input, split into two blocks where its first byte
// says, is judged with each kernel and byte by byte: the samples, their
// extremes, the count and the invalid lines must all agree, and the count
// must be the plain line count. Inputs longer than a few hundred bytes reach
// the kernels, which take runs of sample lines at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "playback/waveform_check.h"

namespace {

using korvane::Waveform_Check;
using korvane::Waveform_Checker;
using korvane::fuzz::Check;

Waveform_Check Judge(std::string_view bytes, std::size_t split, Waveform_Checker::Kernel kernel) {
  Waveform_Checker checker(Waveform_Checker::Samples::Keep, kernel);
  checker.Add(bytes.data(), split);
  checker.Add(bytes.data() + split, bytes.size() - split);
  return checker.Finish();
}

void Check_Same(const Waveform_Check& got, const Waveform_Check& expected, const std::string& how) {
  Check(got.count == expected.count, how + ": another line count");
  Check(got.samples.Size() == expected.samples.Size(), how + ": another number of samples");
  for (std::size_t i = 0; i < got.samples.Size(); ++i) {
    Check(got.samples[i] == expected.samples[i], how + ": another code at line " + std::to_string(i + 1));
  }
  Check(got.minimum == expected.minimum && got.maximum == expected.maximum, how + ": other extremes");
  Check(got.invalid_count == expected.invalid_count, how + ": another invalid line count");
  Check(got.first_invalid == expected.first_invalid, how + ": other first invalid lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = bytes.empty() ? 0 : data[0] * 7 % (bytes.size() + 1);

  Waveform_Checker plain;
  for (const char& byte : bytes) plain.Add(&byte, 1);
  const Waveform_Check expected = plain.Finish();
  Check(expected.count == korvane::fuzz::Plain_Line_Count(bytes),
        "the check counts other lines than the plain count");
  Check_Same(Judge(bytes, split, Waveform_Checker::Kernel::Fastest), expected, "fastest kernel");
  Check_Same(Judge(bytes, split, Waveform_Checker::Kernel::Avx2), expected, "AVX2 kernel");
  Check_Same(Judge(bytes, split, Waveform_Checker::Kernel::Portable), expected, "portable kernel");
  return 0;
}
