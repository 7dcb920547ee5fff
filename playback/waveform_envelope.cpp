/*
 * Splits [first, last) into one stretch per column with Envelope_Column_Start, then folds each
 * stretch's valid extremes and invalid flag into its column through Sample_Store::For_Each_Run and
 * Fold_Extremes.
 */
#include "playback/waveform_envelope.h"

namespace korvane {

std::size_t Envelope_Column_Start(std::size_t first, std::size_t last, std::size_t columns,
                                  std::size_t c) {
  // Waveforms stay below 2^32 samples and views below 2^20 columns, so the
  // product fits in 64 bits.
  const std::uint64_t span = last - first;
  // Example: first 100, last 110 and columns 4 give starts 100, 102, 105, 107 and, for c = 4, 110,
  // so the stretches cover the range with no gap or overlap.
  return first + static_cast<std::size_t>(span * c / columns);
}

std::vector<Envelope_Column> Compute_Envelope(const Sample_Store& samples, std::size_t first,
                                              std::size_t last, std::size_t columns) {
  std::vector<Envelope_Column> envelope(columns);
  // With zero columns the loop never runs, so the division by columns is never reached.
  for (std::size_t c = 0; c < columns; ++c) {
    samples.For_Each_Run(Envelope_Column_Start(first, last, columns, c),
                         Envelope_Column_Start(first, last, columns, c + 1),
                         [&](const std::uint16_t* run, std::size_t length) {
                           Envelope_Column& column = envelope[c];
                           // A stretch that crosses a chunk boundary arrives as several runs that
                           // all fold into the same column; invalid stays set once any run holds
                           // Not_A_Sample.
                           if (Fold_Extremes({run, length}, column.minimum, column.maximum)) column.invalid = true;
                         });
  }
  return envelope;
}

}  // namespace korvane
