// The drawing envelope against a plain minimum and maximum per column.

#include "playback/waveform_envelope.h"

#include <gtest/gtest.h>
#include <random>

namespace korvane {
namespace {

// Pushes code(i) for each index from 0 to size-1 in order, so store[i] holds code(i).
Sample_Store Store_Of(std::size_t size, const std::function<std::uint16_t(std::size_t)>& code) {
  Sample_Store store;
  for (std::size_t i = 0; i < size; ++i) store.Push_Back(code(i));
  return store;
}

TEST(WaveformEnvelope, ColumnsMatchABruteForceMinimumAndMaximum) {
  // The fixed seed makes every run produce the same samples, so any failure repeats.
  std::mt19937 random(14);
  std::uniform_int_distribution<int> code(0, Highest_Sample);
  // About one line in a thousand becomes Not_A_Sample, so many columns carry the invalid flag
  // beside real extremes.
  std::bernoulli_distribution invalid(0.001);
  // Past two chunks, so that columns straddle chunk edges.
  const Sample_Store store = Store_Of(2 * Sample_Store::Chunk_Size + 12345, [&](std::size_t) {
    return invalid(random) ? Not_A_Sample : static_cast<std::uint16_t>(code(random));
  });
  struct Stretch {
    std::size_t first, last, columns;
  };
  const Stretch stretches[] = {
      {0, store.Size(), 1000},                                             // the whole waveform
      {Sample_Store::Chunk_Size - 777, Sample_Store::Chunk_Size + 9001, 613},  // across an edge
      {5, 5 + 3000, 1},                                                    // one column
      {100, 100 + 37, 500},                                                // fewer samples than columns
      {store.Size() - 2000, store.Size(), 3},
  };
  for (const auto& [first, last, columns] : stretches) {
    SCOPED_TRACE(::testing::Message() << first << ".." << last << " in " << columns);
    const std::vector<Envelope_Column> envelope = Compute_Envelope(store, first, last, columns);
    ASSERT_EQ(envelope.size(), columns);
    // Column 0 must start at first and the boundary past the last column must equal last. Together
    // these make the columns cover the stretch with no gap or overlap.
    EXPECT_EQ(Envelope_Column_Start(first, last, columns, 0), first);
    EXPECT_EQ(Envelope_Column_Start(first, last, columns, columns), last);
    for (std::size_t c = 0; c < columns; ++c) {
      const std::size_t begin = Envelope_Column_Start(first, last, columns, c);
      const std::size_t end = Envelope_Column_Start(first, last, columns, c + 1);
      // Columns may be empty. In the 37-sample stretch over 500 columns, most columns have begin
      // equal to end.
      ASSERT_LE(begin, end);
      // The fold starts from a default column. Its untouched extremes must match what
      // Compute_Envelope reports for a column with no valid sample.
      Envelope_Column expected;
      for (std::size_t i = begin; i < end; ++i) {
        if (store[i] == Not_A_Sample) {
          expected.invalid = true;
        } else {
          expected.minimum = std::min(expected.minimum, store[i]);
          expected.maximum = std::max(expected.maximum, store[i]);
        }
      }
      ASSERT_EQ(envelope[c], expected) << "column " << c;
      // A column has samples only when it is non-empty and at least one real sample moved its
      // minimum off Not_A_Sample.
      EXPECT_EQ(envelope[c].Has_Samples(), end > begin && expected.minimum != Not_A_Sample);
    }
  }
}

TEST(WaveformEnvelope, ColumnsOfOnlyInvalidLinesHoldNoSample) {
  // Runs longer than the folding loop's block, on either side of one sample.
  const std::size_t half = 700;
  // Only index 700 is a real sample, with 700 invalid lines on each side. Split into three columns
  // of about 467 lines, the middle one holds the sample and some invalid lines.
  const Sample_Store store = Store_Of(2 * half + 1, [&](std::size_t i) -> std::uint16_t {
    return i == half ? 7 : Not_A_Sample;
  });
  const std::vector<Envelope_Column> envelope = Compute_Envelope(store, 0, store.Size(), 3);
  // An all-invalid column keeps minimum Not_A_Sample and maximum 0. The middle column has both
  // extremes at 7 and is still flagged invalid because of its invalid lines.
  const Envelope_Column none{Not_A_Sample, 0, true}, seven{7, 7, true};
  EXPECT_EQ(envelope, (std::vector<Envelope_Column>{none, seven, none}));
  EXPECT_FALSE(envelope[0].Has_Samples());
}

TEST(WaveformEnvelope, SingleSampleSpikesSurviveInTheirColumn) {
  // Over three million samples of 256 in 1000 columns, each column folds about 3000 samples, so a
  // lone extreme must not be lost in the fold.
  const std::size_t size = 3'000'017, spike = 1'234'567, dip = 2'999'999, columns = 1000;
  const Sample_Store store = Store_Of(size, [&](std::size_t i) -> std::uint16_t {
    return i == spike ? Highest_Sample : i == dip ? 0 : 256;
  });
  const std::vector<Envelope_Column> envelope = Compute_Envelope(store, 0, size, columns);
  std::vector<std::size_t> spike_columns, dip_columns;
  for (std::size_t c = 0; c < columns; ++c) {
    if (envelope[c].maximum == Highest_Sample) spike_columns.push_back(c);
    if (envelope[c].minimum == 0) dip_columns.push_back(c);
    EXPECT_FALSE(envelope[c].invalid);
  }
  // Walks forward until the next column starts past index, giving the column that holds it.
  const auto column_of = [&](std::size_t index) {
    std::size_t c = 0;
    while (Envelope_Column_Start(0, size, columns, c + 1) <= index) ++c;
    return c;
  };
  EXPECT_EQ(spike_columns, std::vector<std::size_t>{column_of(spike)});
  EXPECT_EQ(dip_columns, std::vector<std::size_t>{column_of(dip)});
  // The dip at 2,999,999, 18 samples from the end, must fall in the last column, which therefore
  // reaches the store's end.
  EXPECT_EQ(column_of(dip), columns - 1);
}

}  // namespace
}  // namespace korvane
