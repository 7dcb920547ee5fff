#include "playback/waveform_envelope.h"

#include <algorithm>

namespace korvane {

namespace {

// Folds a run into the column. Free of branches per sample: an invalid
// line's code never wins the minimum unless nothing valid is there, and
// counts as zero for the maximum.
void Fold_Run(const std::uint16_t* run, std::size_t length, Envelope_Column& column) {
  std::uint16_t minimum = column.minimum, maximum = column.maximum;
  bool invalid = false;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t code = run[i];
    const bool not_a_sample = code > Highest_Sample;
    minimum = std::min(minimum, code);
    maximum = std::max(maximum, static_cast<std::uint16_t>(not_a_sample ? 0 : code));
    invalid |= not_a_sample;
  }
  column.minimum = minimum;
  column.maximum = maximum;
  column.invalid = column.invalid || invalid;
}

}  // namespace

std::size_t Envelope_Column_Start(std::size_t first, std::size_t last, std::size_t columns,
                                  std::size_t c) {
  // Waveforms stay below 2^32 samples and views below 2^20 columns, so the
  // product fits in 64 bits.
  const std::uint64_t span = last - first;
  return first + static_cast<std::size_t>(span * c / columns);
}

std::vector<Envelope_Column> Compute_Envelope(const Sample_Store& samples, std::size_t first,
                                              std::size_t last, std::size_t columns) {
  std::vector<Envelope_Column> envelope(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    samples.For_Each_Run(Envelope_Column_Start(first, last, columns, c),
                         Envelope_Column_Start(first, last, columns, c + 1),
                         [&](const std::uint16_t* run, std::size_t length) {
                           Fold_Run(run, length, envelope[c]);
                         });
  }
  return envelope;
}

}  // namespace korvane
