#include "playback/line_count.h"

#include <type_traits>

namespace korvane {

namespace {

// Counts of one stretch, kept in 8-bit lanes: short enough that no lane
// overflows, and of a fixed length, so that the compiler turns the loop into
// vector compares.
constexpr std::size_t Stretch = 240;

struct Ends_And_Pairs {
  std::uint64_t ends = 0;   // CR and LF bytes
  std::uint64_t pairs = 0;  // CR followed by LF
};

// Ends in data[0, size) and pairs that start there; data[size] is readable.
template <typename Size>
void Count_Stretch(const unsigned char* data, Size size, Ends_And_Pairs& counts) {
  std::uint8_t ends = 0, pairs = 0;
  for (std::size_t i = 0; i < size; ++i) {
    ends += static_cast<std::uint8_t>((data[i] == '\n') | (data[i] == '\r'));
    pairs += static_cast<std::uint8_t>((data[i] == '\r') & (data[i + 1] == '\n'));
  }
  counts.ends += ends;
  counts.pairs += pairs;
}

}  // namespace

void WFM_Line_Counter::Add(const char* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  Ends_And_Pairs counts;
  // A pair split across the blocks: its LF starts this block.
  if (ends_with_cr_ && bytes[0] == '\n') ++counts.pairs;
  // Every byte but the last has its successor in this block.
  std::size_t at = 0;
  for (; at + Stretch < size; at += Stretch) {
    Count_Stretch(bytes + at, std::integral_constant<std::size_t, Stretch>(), counts);
  }
  Count_Stretch(bytes + at, size - 1 - at, counts);
  const unsigned char last = bytes[size - 1];
  counts.ends += (last == '\n') | (last == '\r');

  line_ends_ += static_cast<std::int64_t>(counts.ends - counts.pairs);
  ends_with_cr_ = last == '\r';
  open_line_ = last != '\n' && last != '\r';
}

}  // namespace korvane
