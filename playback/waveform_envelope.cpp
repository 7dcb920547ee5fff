#include "playback/waveform_envelope.h"

#include <algorithm>
#include <type_traits>

namespace korvane {

namespace {

// Extremes and invalid flags of a run, taken in signed 16-bit lanes, which
// every x86-64 vector unit compares (unsigned 16-bit ones it may not): the
// minimum of the codes offset by 2^15, the maximum of the codes read as
// signed, where Not_A_Sample is -1 and so never wins, and the OR of the
// codes, above Highest_Sample only when one is Not_A_Sample.
struct Fold {
  static constexpr std::uint16_t Offset = 0x8000;
  std::int16_t low, high;
  std::uint16_t any = 0;

  explicit Fold(const Envelope_Column& column)
      : low(static_cast<std::int16_t>(column.minimum ^ Offset)), high(static_cast<std::int16_t>(column.maximum)) {}

  // A loop of a fixed length, for the compiler to turn into vector operations.
  template <typename Length>
  void Add(const std::uint16_t* run, Length length) {
    std::int16_t run_low = low, run_high = high;
    std::uint16_t run_any = any;
    for (std::size_t i = 0; i < length; ++i) {
      run_low = std::min(run_low, static_cast<std::int16_t>(run[i] ^ Offset));
      run_high = std::max(run_high, static_cast<std::int16_t>(run[i]));
      run_any |= run[i];
    }
    low = run_low;
    high = run_high;
    any = run_any;
  }

  void Into(Envelope_Column& column) const {
    column.minimum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(low) ^ Offset);
    column.maximum = static_cast<std::uint16_t>(high);
    column.invalid = column.invalid || any > Highest_Sample;
  }
};

// Folds a run into the column, free of branches per sample.
void Fold_Run(const std::uint16_t* run, std::size_t length, Envelope_Column& column) {
  constexpr std::size_t Block = 256;
  Fold fold(column);
  std::size_t at = 0;
  for (; length - at >= Block; at += Block) fold.Add(run + at, std::integral_constant<std::size_t, Block>());
  fold.Add(run + at, length - at);
  fold.Into(column);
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
