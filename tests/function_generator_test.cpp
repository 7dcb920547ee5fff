#include "playback/function_generator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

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
