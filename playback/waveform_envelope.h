#pragma once
// The envelope of a stretch of samples for drawing: for each pixel column the
// lowest and highest sample that falls into it, so that a waveform of any
// length draws in one pass over its samples and no single-sample spike is
// lost.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "playback/waveform_check.h"

namespace korvane {

struct Envelope_Column {
  // Extremes of the valid samples; minimum > maximum when there is none.
  std::uint16_t minimum = Not_A_Sample;
  std::uint16_t maximum = 0;
  bool invalid = false;  // an invalid line falls into the column
  bool Has_Samples() const { return minimum <= maximum; }
  bool operator==(const Envelope_Column&) const = default;
};

// The first sample of column c when the samples [first, last) are spread
// over `columns` columns: first + (last - first) * c / columns, rounded down.
// Column c holds the samples from its first up to the next column's first.
std::size_t Envelope_Column_Start(std::size_t first, std::size_t last, std::size_t columns,
                                  std::size_t c);

// One column per pixel over the samples [first, last) of the store; with
// fewer samples than columns, some columns hold none.
std::vector<Envelope_Column> Compute_Envelope(const Sample_Store& samples, std::size_t first,
                                              std::size_t last, std::size_t columns);

}  // namespace korvane
