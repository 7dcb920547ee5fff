// Inputs with which the fuzz targets found faults, kept in
// fuzz/regressions/<target>/ and run here as they were found.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/simulator.h"
#include "tools/controller_sim/controller.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;
using korvane::testing::Read_Bytes;
using korvane::testing::Write_Bytes;

std::string Regression_Input(const std::string& name) {
  return Read_Bytes(fs::path(KORVANE_SOURCE_DIR) / "fuzz" / "regressions" / "command_file" / name);
}

class SimulatorLoadName : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    Write_Bytes(share / "wave.txt", "1\r\n2\r\n");
  }
  std::string Load(const std::string& line) { return Execute(state, line, share.string()); }

  QTemporaryDir scratch;
  const fs::path share = scratch.path().toStdString();
  Controller_State state;
};

// A NUL in the name cut the path short at the share folder itself, which was
// then loaded as an empty waveform.
TEST_F(SimulatorLoadName, NameWithANulIsRefused) {
  const std::string command = Regression_Input("load_name_with_nul");
  ASSERT_EQ(Complete_First_Line(command), std::nullopt);  // taken whole, as the eager simulator does
  const std::string name = command.substr(9, command.find(' ', 9) - 9);
  ASSERT_NE(name.find('\0'), std::string::npos);
  EXPECT_EQ(Load(command), "load_wfm: error: " + name + " is not on the share");
  EXPECT_EQ(state.waveform, "");
}

// The same fault, reached without a NUL: only a file lying on the share loads.
TEST_F(SimulatorLoadName, NameOfAFolderOrOfAFileElsewhereIsRefused) {
  fs::create_directory(share / "sub");
  Write_Bytes(share / "sub" / "w.txt", "1\r\n");
  for (const std::string& name : {std::string("."), std::string("sub"), std::string("sub/w.txt"),
                                  std::string("./wave.txt"), (share / "wave.txt").string()}) {
    EXPECT_EQ(Load("load_wfm " + name + " 0 loop_1 trig_auto"), "load_wfm: error: " + name + " is not on the share");
  }
  EXPECT_EQ(state.waveform, "");
  EXPECT_EQ(Load("load_wfm wave.txt 0 loop_1 trig_auto"), "load_wfm: loaded wave.txt, 2 samples, gap 0, loop_1, trig_auto");
}

// "-0" was taken for the sample 0.
TEST(SimulatorWaveformRegression, MinusZeroIsNotASample) {
  const std::string command = Regression_Input("waveform_minus_zero");
  ASSERT_EQ(Complete_First_Line(command), "");
  const Waveform_Report report = Check_Waveform(command.substr(1));
  EXPECT_EQ(report.samples, 1);
  EXPECT_EQ(report.bad_lines, std::vector<std::int64_t>{1});
}

}  // namespace
}  // namespace korvane::sim
