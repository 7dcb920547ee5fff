#include "playback/function_generator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "playback/function_generator_maths.h"
#include "support/simulator.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct Sample_Case {
  const char* label;
  int shape;
  double samples_per_cycle;
  std::int32_t count;
  std::map<std::int32_t, int> expected;  // sample index: value
};

std::map<std::int32_t, int> Run(std::initializer_list<int> values) {
  std::map<std::int32_t, int> result;
  std::int32_t i = 0;
  for (const int value : values) result[i++] = value;
  return result;
}

void PrintTo(const Sample_Case& c, std::ostream* out) { *out << c.label; }

class FunctionGeneratorSamples : public ::testing::TestWithParam<Sample_Case> {};

TEST_P(FunctionGeneratorSamples, MatchTheReferenceValues) {
  const Sample_Case& c = GetParam();
  const std::vector<int> samples = Compute_Function_Samples(c.shape, c.samples_per_cycle, c.count);
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.count));
  for (const auto& [i, value] : c.expected) EXPECT_EQ(samples[i], value) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceTables, FunctionGeneratorSamples,
    ::testing::Values(
        Sample_Case{"Sine8", Sine, 8, 9, Run({256, 437, 511, 437, 256, 75, 0, 75, 256})},
        Sample_Case{"Square8", Square, 8, 9, Run({511, 511, 511, 511, 0, 0, 0, 0, 511})},
        Sample_Case{"Triangle8", Triangle, 8, 9, Run({255, 383, 510, 383, 256, 128, 1, 128, 255})},
        Sample_Case{"SawTooth8", SawTooth, 8, 9, Run({255, 319, 383, 447, 510, 64, 128, 192, 255})},
        Sample_Case{"Sine32", Sine, 32, 1024,
                    {{0, 256}, {1, 306}, {2, 354}, {3, 398}, {4, 437}, {5, 468}, {6, 492},
                     {7, 507}, {8, 511}, {16, 256}, {24, 0}, {31, 206}}},
        Sample_Case{"Square32", Square, 32, 33,
                    {{0, 511}, {15, 511}, {16, 0}, {31, 0}, {32, 511}}},
        Sample_Case{"Triangle32", Triangle, 32, 1024,
                    {{0, 255}, {1, 287}, {8, 510}, {16, 256}, {17, 224}, {24, 1}, {32, 255},
                     {48, 256}, {64, 255}, {1016, 1}, {1023, 224}}},
        Sample_Case{"SawTooth32", SawTooth, 32, 1024,
                    {{0, 255}, {1, 271}, {15, 495}, {16, 510}, {17, 16}, {31, 240}, {32, 255},
                     {48, 510}, {1008, 1}, {1023, 240}}},
        Sample_Case{"Triangle4", Triangle, 4, 8, Run({255, 510, 256, 1, 255, 510, 256, 1})},
        Sample_Case{"SawTooth4", SawTooth, 4, 8, Run({255, 383, 510, 128, 255, 383, 510, 128})},
        Sample_Case{"Sine2FollowsTheSquare", Sine, 2, 4, Run({511, 0, 511, 0})},
        Sample_Case{"Sine256EndsInsideACycle", Sine, 256, 16000,
                    {{15997, 275}, {15998, 269}, {15999, 262}}},
        Sample_Case{"NoSamples", Sine, 32, 0, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The samples against the generator's formulas worked straight through, and
// against a maths library one unit in the last place off. At the phases
// where a sine or a triangle peaks or crosses the middle, and where the
// sawtooth's tangent is 0 or without bound, the value before the ceiling is
// whole, and a last bit of a sine, cosine or arctangent can move a sample.

constexpr double Two_Pi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;
constexpr double Half_Pi = 1.5707963267948966;
constexpr double K = 162.33804195373324;
constexpr std::int32_t Largest_Count = 16 * 1024 * 1024;
constexpr std::array<double, 8> Every_Samples_Per_Cycle{256, 128, 64, 32, 16, 8, 4, 2};
constexpr std::array<int, 3> Phase_Shapes{Sine, Triangle, SawTooth};

// The C++ library's, called directly.
struct Library_Maths {
  static double sin(double v) { return std::sin(v); }
  static double cos(double v) { return std::cos(v); }
  static double atan(double v) { return std::atan(v); }
};

// An angle's sample; -1 for one that is not a number (the root of 1 - v^2
// for a sine pushed past 1).
int Angle_Sample(double angle) {
  return std::isnan(angle) ? -1 : static_cast<int>(std::ceil(angle * K)) + 255;
}

// The generator's formulas on the whole phase, through `maths`, as the
// generator once computed them.
template <class Maths>
int Straight_Sample(int shape, double samples_per_cycle, std::int32_t i, const Maths& maths) {
  const double phase =
      static_cast<double>(i) * (shape == SawTooth ? Pi : Two_Pi) / samples_per_cycle;
  if (shape == Sine) return static_cast<int>(std::ceil(maths.sin(phase) * 255.5 + 255.5));
  if (shape == Triangle) {
    const double v = maths.sin(phase);
    const double root = std::sqrt((1 + v) * (1 - v));
    return Angle_Sample(root == 0 ? (v > 0 ? Half_Pi : -Half_Pi) : maths.atan(v / root));
  }
  return Angle_Sample(maths.atan(maths.sin(phase) / maths.cos(phase)));
}

// Collects the samples that differ, and names the first few.
class Differences {
 public:
  void Compare(int shape, double samples_per_cycle, std::int64_t i, int got, int expected) {
    if (got == expected) return;
    if (++count_ <= 5) {
      examples_ << "\n  shape " << shape << ", S " << samples_per_cycle << ", sample " << i << ": "
                << got << " instead of " << expected;
    }
  }
  std::int64_t Count() const { return count_; }
  std::string Examples() const { return examples_.str(); }

 private:
  std::int64_t count_ = 0;
  std::ostringstream examples_;
};

// Every edge up to the largest count: every sample i where 4i/S is whole.
// Its phase fl(i * step) / S is the same double as that of sample 4i/S at
// S = 4 (S is a power of two: both divisions are exact, and fl(2^j * n *
// step) = 2^j * fl(n * step)), so the edges of every S are the phases of
// samples 0 to 2^24 at S = 4 and, at S = 2, of samples 2^23 to 2^24 (the
// lower half are those of the even samples at S = 4; the sine there follows
// the square's counter). Sample by sample checks at each S are in the sets
// below.
struct Edge_Run {
  const char* label;
  int shape;
  double samples_per_cycle;
  std::int32_t first;
};

void PrintTo(const Edge_Run& run, std::ostream* out) { *out << run.label; }

// glibc's sin, cos and atan are what make the straight formulas a reference
// at the edges; MinGW's (msvcrt's atan among them) differ there in the last
// place, which the generator does not depend on.
#ifdef __GLIBC__
class FunctionGeneratorEdges : public ::testing::TestWithParam<Edge_Run> {};

TEST_P(FunctionGeneratorEdges, EveryEdgeUpToTheLargestCountIsThatOfTheStraightFormulas) {
  const Edge_Run& run = GetParam();
  Differences differences;
  for (std::int32_t i = run.first; i < Largest_Count; ++i) {
    differences.Compare(run.shape, run.samples_per_cycle, i,
                        Phase_Sample(run.shape, run.samples_per_cycle, i),
                        Straight_Sample(run.shape, run.samples_per_cycle, i, Library_Maths{}));
  }
  EXPECT_EQ(differences.Count(), 0) << differences.Examples();
}

INSTANTIATE_TEST_SUITE_P(Phases, FunctionGeneratorEdges,
                         ::testing::Values(Edge_Run{"SineAt4", Sine, 4, 0},
                                           Edge_Run{"TriangleAt4", Triangle, 4, 0},
                                           Edge_Run{"TriangleAt2", Triangle, 2, Largest_Count / 2},
                                           Edge_Run{"SawToothAt4", SawTooth, 4, 0},
                                           Edge_Run{"SawToothAt2", SawTooth, 2, Largest_Count / 2}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

// Samples i of a set, at S samples per cycle.
struct Index_Set {
  const char* label;
  std::vector<std::int32_t> (*indices)(double samples_per_cycle);
};

// `count` edges (4i/S whole) down from `top`.
std::vector<std::int32_t> Edges_Below(std::int64_t top, double samples_per_cycle,
                                      std::int32_t count) {
  const std::int64_t step =
      std::max<std::int64_t>(static_cast<std::int64_t>(samples_per_cycle) / 4, 1);
  std::vector<std::int32_t> indices;
  for (std::int64_t i = top - top % step; static_cast<std::int32_t>(indices.size()) < count;
       i -= step) {
    indices.push_back(static_cast<std::int32_t>(i));
  }
  return indices;
}

const std::array<Index_Set, 4> Index_Sets{{
    {"the first 4096",
     [](double) {
       std::vector<std::int32_t> indices(4096);
       for (std::int32_t i = 0; i < 4096; ++i) indices[i] = i;
       return indices;
     }},
    {"every 997th up to the largest count",
     [](double) {
       std::vector<std::int32_t> indices;
       for (std::int32_t i = 0; i < Largest_Count; i += 997) indices.push_back(i);
       return indices;
     }},
    {"the last 4096 edges below the largest count",
     [](double s) { return Edges_Below(Largest_Count - 1, s, 4096); }},
    // Beyond what the window offers, phase errors of up to 1e-6 put the
    // rests of the phases at edges where the cosine's rounding is decided.
    {"the last 4096 edges of the index range",
     [](double s) { return Edges_Below(std::numeric_limits<std::int32_t>::max() - 1, s, 4096); }},
}};

#ifdef __GLIBC__
TEST(FunctionGeneratorStraightFormulas, SpreadOfPhases) {
  for (const Index_Set& set : Index_Sets) {
    Differences differences;
    for (const int shape : Phase_Shapes) {
      for (const double s : Every_Samples_Per_Cycle) {
        for (const std::int32_t i : set.indices(s)) {
          differences.Compare(shape, s, i, Phase_Sample(shape, s, i),
                              Straight_Sample(shape, s, i, Library_Maths{}));
        }
      }
    }
    EXPECT_EQ(differences.Count(), 0) << set.label << differences.Examples();
  }
}
#endif

double One_Unit_Up(double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); }
double One_Unit_Down(double v) {
  return std::nextafter(v, -std::numeric_limits<double>::infinity());
}
std::int64_t moves = 0;
double One_Unit_Up_And_Down_In_Turn(double v) {
  return ++moves % 2 != 0 ? One_Unit_Up(v) : One_Unit_Down(v);
}

template <double (*Move)(double)>
Generator_Maths Moved_Library_Maths() {
  return {[](double v) { return Move(std::sin(v)); }, [](double v) { return Move(std::cos(v)); },
          [](double v) { return Move(std::atan(v)); }};
}

struct Moved_Maths {
  const char* label;
  Generator_Maths maths;
};

void PrintTo(const Moved_Maths& moved, std::ostream* out) { *out << moved.label; }

// Every sample stays as it is with the maths library one unit off, over
// whole runs from sample 0 and over the sets of phases above. The straight
// formulas on the same maths change samples there, so the phases do reach
// the edges where the last bit counts.
class FunctionGeneratorMovedMaths : public ::testing::TestWithParam<Moved_Maths> {};

TEST_P(FunctionGeneratorMovedMaths, ChangesNoSample) {
  const Moved_Maths& moved = GetParam();
  constexpr std::int32_t whole_run = 16384;
  Differences differences;
  std::int64_t straight_changes = 0;
  const auto compare = [&](int shape, double s, std::int32_t i, int got, int expected) {
    differences.Compare(shape, s, i, got, expected);
    straight_changes +=
        Straight_Sample(shape, s, i, moved.maths) != Straight_Sample(shape, s, i, Library_Maths{});
  };
  for (const int shape : Phase_Shapes) {
    for (const double s : Every_Samples_Per_Cycle) {
      const std::vector<int> samples = Compute_Function_Samples(shape, s, whole_run);
      const std::vector<int> moved_samples =
          Compute_Function_Samples(shape, s, whole_run, moved.maths);
      ASSERT_EQ(moved_samples.size(), samples.size());
      for (std::int32_t i = 0; i < whole_run; ++i) {
        compare(shape, s, i, moved_samples[i], samples[i]);
      }
      for (const Index_Set& set : Index_Sets) {
        for (const std::int32_t i : set.indices(s)) {
          compare(shape, s, i, Phase_Sample(shape, s, i, moved.maths), Phase_Sample(shape, s, i));
        }
      }
    }
  }
  EXPECT_EQ(differences.Count(), 0) << differences.Examples();
  EXPECT_GT(straight_changes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    OneUnitInTheLastPlace, FunctionGeneratorMovedMaths,
    ::testing::Values(Moved_Maths{"Up", Moved_Library_Maths<One_Unit_Up>()},
                      Moved_Maths{"Down", Moved_Library_Maths<One_Unit_Down>()},
                      Moved_Maths{"UpAndDownInTurn",
                                  Moved_Library_Maths<One_Unit_Up_And_Down_In_Turn>()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FunctionGeneratorRanges, EveryShapeStaysInItsRangeAtEverySetting) {
  struct Range { int shape; int low; int high; };
  for (const Range range : {Range{Sine, 0, 511}, Range{Triangle, 1, 510}, Range{SawTooth, 1, 510}}) {
    for (int divide = 0; divide < 8; ++divide) {
      const double s = Samples_Per_Cycle(divide);
      const std::vector<int> samples = Compute_Function_Samples(range.shape, s, 16000);
      const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
      EXPECT_GE(*low, range.low) << "shape " << range.shape << ", S " << s;
      EXPECT_LE(*high, range.high) << "shape " << range.shape << ", S " << s;
    }
  }
  for (int divide = 0; divide < 8; ++divide) {
    for (const int sample : Compute_Function_Samples(Square, Samples_Per_Cycle(divide), 1000)) {
      ASSERT_TRUE(sample == 0 || sample == 511);
    }
  }
}

TEST(FunctionGeneratorRanges, SineAndSquareAtTwoSamplesPerCycleAreTheSameWaveform) {
  EXPECT_EQ(Compute_Function_Samples(Sine, 2, 1024), Compute_Function_Samples(Square, 2, 1024));
  EXPECT_NE(Function_File_Name(Sine, 2), Function_File_Name(Square, 2));
}

TEST(FunctionGeneratorRanges, UnknownShapeIsRefused) {
  EXPECT_THROW(Compute_Function_Samples(4, 32, 8), std::invalid_argument);
  EXPECT_THROW(Compute_Function_Samples(-1, 32, 8), std::invalid_argument);
}

TEST(FunctionGeneratorRanges, OnlyShapesWithAPhaseHaveAPhaseSample) {
  EXPECT_THROW(Phase_Sample(Square, 32, 8), std::invalid_argument);
  EXPECT_THROW(Phase_Sample(4, 32, 8), std::invalid_argument);
  EXPECT_THROW(Phase_Sample(-1, 32, 8, Generator_Maths{}), std::invalid_argument);
}

TEST(FunctionGeneratorFiles, NamesCarryShapeAndSamplesPerCycle) {
  const std::vector<double> divisions{256, 128, 64, 32, 16, 8, 4, 2};
  for (int divide = 0; divide < 8; ++divide) EXPECT_EQ(Samples_Per_Cycle(divide), divisions[divide]);
  EXPECT_EQ(Function_File_Name(Sine, 32), "data_fun_sine_32.txt");
  EXPECT_EQ(Function_File_Name(Square, 2), "data_fun_square_2.txt");
  EXPECT_EQ(Function_File_Name(Triangle, 256), "data_fun_triangle_256.txt");
  EXPECT_EQ(Function_File_Name(SawTooth, 16), "data_fun_sawtooth_16.txt");
}

class FunctionGeneratorFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.isValid()); }
  std::string Path(const std::string& name) const {
    return (fs::path(scratch_.path().toStdString()) / name).string();
  }
  QTemporaryDir scratch_;
};

TEST_F(FunctionGeneratorFileTest, EveryLineEndsWithCrLfAndAnOlderFileIsReplaced) {
  const std::string file = Path("data_fun_sine_8.txt");
  testing::Write_Bytes(file, std::string(100, 'x'));
  Write_Waveform_File(file, {0, 511, 75, 256});
  EXPECT_EQ(testing::Read_Bytes(file), "0\r\n511\r\n75\r\n256\r\n");
  Write_Waveform_File(file, {});
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(testing::Read_Bytes(file), "");
}

TEST_F(FunctionGeneratorFileTest, FileThatCannotBeCreatedThrowsNamingIt) {
  const std::string file = Path("data_fun_square_4.txt");
  fs::create_directory(file);  // a folder holds the name
  try {
    Write_Waveform_File(file, {511, 0});
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace korvane
