// Reading and judging waveform files line by line: samples, extremes and
// the invalid lines with their numbers.

#include "playback/waveform_check.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

#include "link/share_files.h"
#include "playback/load_command.h"
#include "support/simulator.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::uint16_t>;
using Invalid = std::vector<Invalid_Line>;
constexpr std::uint16_t X = Not_A_Sample;

struct Check_Case {
  const char* name;
  std::string bytes;
  Codes codes;  // one per line
  std::uint16_t minimum, maximum;
  std::int64_t invalid_count;
  Invalid first_invalid;
};

void PrintTo(const Check_Case& c, std::ostream* out) { *out << c.name; }

// The samples a run at a time, as the envelope reads them.
Codes Codes_Of(const Sample_Store& samples) {
  Codes codes;
  codes.reserve(samples.Size());
  samples.For_Each_Run(0, samples.Size(), [&](const std::uint16_t* run, std::size_t length) {
    codes.insert(codes.end(), run, run + length);
  });
  return codes;
}

// The samples one index at a time, as the points are drawn.
Codes Indexed_Codes_Of(const Sample_Store& samples) {
  Codes codes;
  for (std::size_t i = 0; i < samples.Size(); ++i) codes.push_back(samples[i]);
  return codes;
}

// Code by code, so that long stores that differ tell how many codes and
// where the first one is rather than listing every code.
::testing::AssertionResult Same_Codes(const Codes& got, const Codes& expected) {
  std::size_t wrong = 0, first_wrong = 0;
  for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
    if (got[i] != expected[i] && wrong++ == 0) first_wrong = i;
  }
  if (wrong == 0 && got.size() == expected.size()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << got.size() << " codes, " << expected.size() << " expected; " << wrong << " differ";
  if (wrong > 0) {
    failure << ", the first at index " << first_wrong << ": " << got[first_wrong] << " instead of "
            << expected[first_wrong];
  }
  return failure;
}

void Expect_Same(const Waveform_Check& got, const Waveform_Check& expected) {
  EXPECT_TRUE(Same_Codes(Codes_Of(got.samples), Codes_Of(expected.samples)));
  EXPECT_EQ(got.count, expected.count);
  EXPECT_EQ(got.minimum, expected.minimum);
  EXPECT_EQ(got.maximum, expected.maximum);
  EXPECT_EQ(got.invalid_count, expected.invalid_count);
  EXPECT_EQ(got.first_invalid, expected.first_invalid);
}

class WaveformCheckTest : public ::testing::TestWithParam<Check_Case> {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.isValid()); }
  std::string Write(const std::string& bytes) {
    const std::string path = (fs::path(scratch.path().toStdString()) / "wave.txt").string();
    testing::Write_Bytes(path, bytes);
    return path;
  }
  QTemporaryDir scratch;
};

TEST_P(WaveformCheckTest, FileGivesItsSamplesExtremesAndInvalidLines) {
  const Check_Case& c = GetParam();
  const std::string path = Write(c.bytes);
  const Waveform_Check check = Check_Waveform_File(path);
  EXPECT_EQ(Codes_Of(check.samples), c.codes);
  EXPECT_EQ(check.count, static_cast<std::int64_t>(c.codes.size()));
  EXPECT_EQ(check.count, Count_WFM_Lines(path));
  EXPECT_EQ(check.minimum, c.minimum);
  EXPECT_EQ(check.maximum, c.maximum);
  EXPECT_EQ(check.invalid_count, c.invalid_count);
  EXPECT_EQ(check.first_invalid, c.first_invalid);

  // Without the samples, the same findings.
  const Waveform_Check dropped = Check_Waveform_File(path, Waveform_Checker::Samples::Drop);
  EXPECT_EQ(dropped.samples.Size(), 0u);
  EXPECT_EQ(dropped.count, check.count);
  EXPECT_EQ(dropped.invalid_count, check.invalid_count);
  EXPECT_EQ(dropped.first_invalid, check.first_invalid);
}

TEST_P(WaveformCheckTest, BlocksSplitAnywhereGiveTheSameResult) {
  const std::string& bytes = GetParam().bytes;
  Waveform_Checker whole;
  whole.Add(bytes.data(), bytes.size());
  const Waveform_Check expected = whole.Finish();
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    SCOPED_TRACE(split);
    Waveform_Checker checker;
    checker.Add(bytes.data(), split);
    checker.Add(bytes.data() + split, bytes.size() - split);
    Expect_Same(checker.Finish(), expected);
  }
  Waveform_Checker bytewise;
  for (const char& byte : bytes) bytewise.Add(&byte, 1);
  Expect_Same(bytewise.Finish(), expected);
}

const Check_Case Check_Cases[] = {
    {"valid", "256\r\n0\r\n511\r\n7\r\n10\r\n", {256, 0, 511, 7, 10}, 0, 511, 0, {}},
    {"out_of_range", "512\r\n1000\r\n511\r\n999999\r\n",
     {X, X, 511, X}, 511, 511, 3, {{1, "512"}, {2, "1000"}, {4, "999999"}}},
    {"negative_and_signed", "-1\r\n+5\r\n5\r\n-0\r\n",
     {X, X, 5, X}, 5, 5, 3, {{1, "-1"}, {2, "+5"}, {4, "-0"}}},
    {"leading_zeros_and_blanks", "007\r\n 7\r\n7 \r\n0\r\n00\r\n1\t\r\n",
     {X, X, X, 0, X, X}, 0, 0, 5, {{1, "007"}, {2, " 7"}, {3, "7 "}, {5, "00"}, {6, "1\\t"}}},
    {"non_numeric_header", "samples\r\n1\r\n2.5\r\n1e2\r\n0x1F\r\n2\r\n",
     {X, 1, X, X, X, 2}, 1, 2, 4, {{1, "samples"}, {3, "2.5"}, {4, "1e2"}, {5, "0x1F"}}},
    {"more_invalid_lines_than_reported", "a\nb\nc\n3\nd\ne\nf\ng\n",
     {X, X, X, 3, X, X, X, X}, 3, 3, 7, {{1, "a"}, {2, "b"}, {3, "c"}, {5, "d"}, {6, "e"}}},
    {"blank_lines", "1\r\n\r\n2\n\n\n3", {1, X, 2, X, X, 3}, 1, 3, 3, {{2, ""}, {4, ""}, {5, ""}}},
    {"cr_only_and_mixed_ends", "1\r2\n3\r\n4\r\r5\n\r6", {1, 2, 3, 4, X, 5, X, 6}, 1, 6, 2,
     {{5, ""}, {7, ""}}},
    {"no_final_line_end", "10\r\n20", {10, 20}, 10, 20, 0, {}},
    {"only_a_line_end", "\r\n", {X}, X, 0, 1, {{1, ""}}},
    {"empty", "", {}, X, 0, 0, {}},
    {"binary", std::string("\x00\x01\xff\x7f\n12\n\x1b[0m", 12), {X, 12, X}, 12, 12, 2,
     {{1, "\\x00\\x01\\xFF\\x7F"}, {3, "\\x1B[0m"}}},
    {"long_invalid_line_is_cut", std::string(100, 'x') + "\r\n4", {X, 4}, 4, 4, 1,
     {{1, std::string(Invalid_Text_Length, 'x')}}},
};

INSTANTIATE_TEST_SUITE_P(Files, WaveformCheckTest, ::testing::ValuesIn(Check_Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Long files are judged a run of lines at a time where the lines are
// samples, and line by line elsewhere: both ways, with either kernel, must
// agree with the plain byte-by-byte reading, wherever the invalid lines, the
// block edges and the edges of the samples' chunks fall.
class WaveformCheckRuns : public ::testing::Test {
 protected:
  // Random lines up to the size, a share of them invalid, the last one
  // without a line end.
  std::string Lines(std::size_t size, double invalid_share, bool mixed_ends) {
    const char* const invalid_lines[] = {"512", "520", "600", "1000", "5110", "007", "00", "-1", "+5",
                                         " 7", "7 ", "", "x", "2.5", "1e2"};
    const char* const line_ends[] = {"\r\n", "\n", "\r"};
    std::bernoulli_distribution invalid(invalid_share);
    std::string bytes;
    while (bytes.size() < size) {
      bytes += invalid(random) ? invalid_lines[random() % std::size(invalid_lines)]
                               : std::to_string(random() % (Highest_Sample + 1));
      bytes += mixed_ends ? line_ends[random() % 3] : "\r\n";
    }
    return bytes + "511";
  }

  // Feeds the bytes to a checker in pieces that end at the cuts, which rise.
  static Waveform_Check Check_In_Pieces(const std::string& bytes, Waveform_Checker::Kernel kernel,
                                        const std::vector<std::size_t>& cuts) {
    Waveform_Checker checker(Waveform_Checker::Samples::Keep, kernel);
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
      checker.Add(bytes.data() + at, cut - at);
      at = cut;
    }
    checker.Add(bytes.data() + at, bytes.size() - at);
    return checker.Finish();
  }

  // Checks the bytes in blocks of each size and, for each split, in two
  // pieces split there; returns the byte-by-byte reading they agree with.
  Waveform_Check Expect_Agree(const std::string& bytes, std::initializer_list<std::size_t> blocks,
                              const std::vector<std::size_t>& splits = {}) {
    Waveform_Checker plain;
    for (const char& byte : bytes) plain.Add(&byte, 1);
    Waveform_Check expected = plain.Finish();
    std::vector<std::pair<std::string, std::vector<std::size_t>>> feeds;
    for (const std::size_t block : blocks) {
      std::vector<std::size_t> cuts;
      for (std::size_t cut = block; cut < bytes.size(); cut += block) cuts.push_back(cut);
      feeds.emplace_back("block " + std::to_string(block), std::move(cuts));
    }
    for (const std::size_t split : splits) feeds.emplace_back("split " + std::to_string(split), std::vector{split});
    for (const auto kernel : {Waveform_Checker::Kernel::Fastest, Waveform_Checker::Kernel::Avx2,
                              Waveform_Checker::Kernel::Portable}) {
      for (const auto& [feed, cuts] : feeds) {
        SCOPED_TRACE(::testing::Message() << feed << " kernel " << static_cast<int>(kernel));
        Expect_Same(Check_In_Pieces(bytes, kernel, cuts), expected);
      }
    }
    return expected;
  }

  std::mt19937 random{7};
};

TEST_F(WaveformCheckRuns, LongFilesAgreeWithReadingByteByByte) {
  for (const double invalid_share : {0.0, 0.0005, 0.02, 0.5}) {
    for (const bool mixed_ends : {false, true}) {
      SCOPED_TRACE(::testing::Message() << invalid_share << (mixed_ends ? " mixed" : " CR LF"));
      const std::string bytes = Lines(300000, invalid_share, mixed_ends);
      Expect_Agree(bytes, {4096, 1000, bytes.size()});
    }
  }
}

TEST_F(WaveformCheckRuns, SamplesGoOnAcrossChunks) {
  // Lines of two or three bytes, so that the file is small for more than
  // two chunks of samples.
  std::string bytes;
  for (std::size_t line = 0; line < 2 * Sample_Store::Chunk_Size + 1000; ++line) {
    bytes += std::to_string(random() % 10);
    bytes += line % 3 == 0 ? "\r\n" : "\n";
  }
  bytes += Lines(20000, 0.01, true);
  Expect_Agree(bytes, {Copy_Block_Size});
}

// Samples up to near the end of the first chunk, a run of invalid lines
// across its edge, then samples again. The invalid lines are read line by
// line, and a run of sample lines is tried at some of their starts: room in
// the store is asked for and left unused. The pieces are split around the
// line at the edge, so that a run is tried right there whatever the line
// ends: after a split the checker reads a few bytes one by one, then tries
// a run at the first line start.
struct Chunk_Edge_Case {
  const char* name;
  std::size_t samples_before;
  std::string invalid_line;
  std::size_t invalid_lines;
  std::size_t samples_after;
};

TEST_F(WaveformCheckRuns, InvalidLinesAcrossAChunkEdgeKeepEveryCodeInPlace) {
  constexpr std::size_t Edge = Sample_Store::Chunk_Size;
  const Chunk_Edge_Case cases[] = {
      {"short_invalid_lines_across_the_edge", Edge - 4899, "x", 10000, 300000},
      // Each longer than the kernels' stretches and blocks: a run is tried
      // at every line start, the edge's among them, whatever their lengths.
      {"long_invalid_lines_across_the_edge", Edge - 10, std::string(300, 'x'), 20, 1000},
      {"invalid_lines_from_the_edge", Edge, "x", 1000, 1000},
      {"samples_from_the_edge", Edge - 1000, "x", 1000, 1000},
  };
  for (const Chunk_Edge_Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    Codes codes;
    std::size_t edge_line_start = 0;
    const auto add_line = [&](const std::string& text, std::uint16_t code) {
      if (codes.size() == Edge) edge_line_start = bytes.size();
      bytes += text;
      bytes += random() % 2 == 0 ? "\r\n" : "\n";
      codes.push_back(code);
    };
    for (std::size_t i = 0; i < c.samples_before; ++i) {
      const auto code = static_cast<std::uint16_t>(random() % (Highest_Sample + 1));
      add_line(std::to_string(code), code);
    }
    for (std::size_t i = 0; i < c.invalid_lines; ++i) add_line(c.invalid_line, X);
    for (std::size_t i = 0; i < c.samples_after; ++i) {
      const auto code = static_cast<std::uint16_t>(200 + i % 100);
      add_line(std::to_string(code), code);
    }
    std::vector<std::size_t> splits;
    for (std::size_t split = edge_line_start - 8; split <= edge_line_start; ++split) splits.push_back(split);
    const Waveform_Check expected = Expect_Agree(bytes, {Copy_Block_Size}, splits);
    EXPECT_TRUE(Same_Codes(Indexed_Codes_Of(expected.samples), codes));
    EXPECT_EQ(expected.invalid_count, static_cast<std::int64_t>(c.invalid_lines));
  }
}

TEST(WaveformCheckReport, NamesTheCountAndTheFirstInvalidLine) {
  const auto report = [](const std::string& bytes) {
    Waveform_Checker checker(Waveform_Checker::Samples::Drop);
    checker.Add(bytes.data(), bytes.size());
    return Invalid_Lines_Report("wave.txt", checker.Finish());
  };
  EXPECT_EQ(report("1\r\n2\r\n"), "");
  EXPECT_EQ(report("1\r\n-2\r\n"), "Waveform wave.txt: 1 line is not a sample from 0 to 511, at line 2");
  EXPECT_EQ(report("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nx\r\n8\r\n\r\n512\r\n"),
            "Waveform wave.txt: 3 lines are not samples from 0 to 511, the first at line 7");
}

TEST(WaveformCheckFile, WhatIsNoRegularFileIsRefused) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  EXPECT_THROW(Check_Waveform_File(scratch.filePath("absent.txt").toStdString()), std::runtime_error);
  EXPECT_THROW(Check_Waveform_File(scratch.path().toStdString()), std::runtime_error);
}

TEST(SampleStore, RunsFollowTheChunksInOrder) {
  Sample_Store store;
  const std::size_t size = Sample_Store::Chunk_Size * 2 + 3;
  for (std::size_t i = 0; i < size; ++i) store.Push_Back(static_cast<std::uint16_t>(i % 509));
  EXPECT_EQ(store.Size(), size);
  const std::size_t first = Sample_Store::Chunk_Size - 2, last = 2 * Sample_Store::Chunk_Size + 2;
  std::vector<std::size_t> lengths;
  std::size_t next = first;
  store.For_Each_Run(first, last, [&](const std::uint16_t* run, std::size_t length) {
    lengths.push_back(length);
    for (std::size_t i = 0; i < length; ++i, ++next) ASSERT_EQ(run[i], next % 509) << next;
  });
  EXPECT_EQ(next, last);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{2, Sample_Store::Chunk_Size, 2}));
}

// The check asks for room before it knows whether a run of sample lines
// follows, and may take none of it and go on line by line: room left unused
// must not move where the next codes go, at the first chunk or a full one.
TEST(SampleStore, RoomLeftUnusedKeepsTheNextCodesInPlace) {
  using Add_Code = void (*)(Sample_Store&, std::uint16_t);
  const std::pair<const char*, Add_Code> ways[] = {
      {"Push_Back", [](Sample_Store& store, std::uint16_t code) { store.Push_Back(code); }},
      {"Append", [](Sample_Store& store, std::uint16_t code) { store.Append(&code, 1); }},
      {"Free_Room", [](Sample_Store& store, std::uint16_t code) {
         store.Free_Room()[0] = code;
         store.Commit(1);
       }},
  };
  // Never 0, which memory not yet written may read as.
  const auto code_at = [](std::size_t index) { return static_cast<std::uint16_t>(1 + index % 509); };
  for (const std::size_t filled : {std::size_t{0}, Sample_Store::Chunk_Size}) {
    for (const auto& [name, add] : ways) {
      SCOPED_TRACE(::testing::Message() << name << " after " << filled);
      Sample_Store store;
      Codes expected;
      for (std::size_t i = 0; i < filled + 3; ++i) {
        if (i >= filled) {
          store.Free_Room();
          store.Commit(0);
          add(store, code_at(i));
        } else {
          store.Push_Back(code_at(i));
        }
        expected.push_back(code_at(i));
      }
      EXPECT_TRUE(Same_Codes(Indexed_Codes_Of(store), expected));
      EXPECT_TRUE(Same_Codes(Codes_Of(store), expected));
    }
  }
}

}  // namespace
}  // namespace korvane
