// The function generator's button: the file it writes and the load it sends.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/file_dialog.h"
#include "app/waveform_section.h"
#include "link/connection_probe.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

class FunctionLoaderTest : public testing::Simulator_Window_Test {
 protected:
  // Clicks the group's item at `index`, so its click handler runs as it would for an operator.
  void Select(TRadioGroup* group, int index) { group->Item(index)->click(); }
};

// The older file at the generated name must be overwritten; changing the radio groups and setting
// size index 3 must log nothing until the button is clicked.
TEST_F(FunctionLoaderTest, InitialSettingsWriteAndLoadTheThirtyTwoSampleSine) {
  Write_Bytes(work() / "data_fun_sine_32.txt", "an older file\r\n");
  Select(window().Type_RadioGroup, 2);  // changing the settings alone sends nothing
  Select(window().Type_RadioGroup, 0);
  window().Memory_Size_ComboBox->setCurrentIndex(3);
  EXPECT_EQ(window().Log_Lines(), QStringList{""});

  window().Load_Function_BitBtn->click();
  EXPECT_EQ(Journal_Lines(1), Lines{"load_wfm data_fun_sine_32.txt 255 loop_1 trig_auto"});
  const std::string bytes = Read_Bytes(work() / "data_fun_sine_32.txt");
  // The first four samples of a 32-sample sine, each followed by "\r\n", make 20 bytes.
  EXPECT_EQ(bytes.substr(0, 20), "256\r\n306\r\n354\r\n398\r\n");
  // Size index 3 gives 1024 lines, and the last one also ends with "\r\n".
  EXPECT_EQ(Count_WFM_Lines("data_fun_sine_32.txt"), 1024);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(Read_Bytes(share() / "data_fun_sine_32.txt"), bytes);
  EXPECT_EQ(window().GET_WFM_Edit->text(), "data_fun_sine_32.txt");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 1024");
  EXPECT_EQ(window().Trunc_Label->text(), "Truncate = n/a");
}

// Without a connection nothing is sent or logged, but the file is still generated and the size
// label shows its 16000 lines.
TEST_F(FunctionLoaderTest, WithoutConnectionTheFileIsWrittenAndTheRealSizeShown) {
  Connected = false;
  Select(window().Divide_RadioGroup, 0);             // 256 samples per cycle
  window().Memory_Size_ComboBox->setCurrentIndex(7);  // "16000"
  window().Load_Function_BitBtn->click();
  const std::string bytes = Read_Bytes(work() / "data_fun_sine_256.txt");
  // The last three samples, 15 bytes of three-digit values and line ends, match the 256-sample
  // sine's reference values at samples 15997 to 15999.
  EXPECT_EQ(bytes.substr(bytes.size() - 15), "275\r\n269\r\n262\r\n");
  EXPECT_EQ(Count_WFM_Lines("data_fun_sine_256.txt"), 16000);
  EXPECT_EQ(window().GET_WFM_Edit->text(), "data_fun_sine_256.txt");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 16000");
  EXPECT_EQ(window().Trunc_Label->text(), "Truncate = n/a");
  EXPECT_EQ(window().Connected_Label->text(), No_Connection_Caption);
  EXPECT_EQ(window().Log_Lines(), QStringList{""});
}

TEST_F(FunctionLoaderTest, SineAndSquareAtTwoSamplesPerCycleWriteTheSameBytes) {
  Connected = false;
  // Divide index 7 gives 2 samples per cycle; size index 0 gives 128 samples.
  Select(window().Divide_RadioGroup, 7);
  window().Memory_Size_ComboBox->setCurrentIndex(0);  // "128"
  window().Load_Function_BitBtn->click();
  Select(window().Type_RadioGroup, 1);
  window().Load_Function_BitBtn->click();
  const std::string sine = Read_Bytes(work() / "data_fun_sine_2.txt");
  EXPECT_EQ(sine.substr(0, 12), "511\r\n0\r\n511\r");
  // The 128 samples alternate 511 and 0: 64 lines of "511\r\n" at 5 bytes each and 64 of "0\r\n"
  // at 3 bytes each.
  EXPECT_EQ(sine.size(), 64u * (5 + 3));
  // The two files keep their own names but hold identical bytes.
  EXPECT_EQ(Read_Bytes(work() / "data_fun_square_2.txt"), sine);
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 128");
}

// After a chosen file of the same name is loaded from another folder, the generator's button must
// send its own output from the working folder: the share copy matches that output and the size is
// 1024, not the chosen file's 1.
TEST_F(FunctionLoaderTest, GeneratedFileIsTakenFromTheWorkingFolderAfterAChosenOne) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const fs::path chosen = fs::path(elsewhere.path().toStdString()) / "data_fun_sine_32.txt";
  Write_Bytes(chosen, "1\r\n");
  Set_File_Dialog_Runner([&](QFileDialog&) { return QString::fromStdString(chosen.string()); });
  window().Load_Waveform_BitBtn->click();
  window().Load_Function_BitBtn->click();
  ASSERT_EQ(Journal_Lines(2).size(), 2u);
  EXPECT_EQ(Read_Bytes(share() / "data_fun_sine_32.txt"), Read_Bytes(work() / "data_fun_sine_32.txt"));
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 1024");
}

// A folder at the generated name makes the write fail: one error names the file, and the previous
// waveform name, size, truncation and empty log all remain.
TEST_F(FunctionLoaderTest, FileThatCannotBeCreatedIsReportedAndChangesNothing) {
  fs::create_directory(work() / "data_fun_sine_32.txt");  // the name is taken by a folder
  window().Load_Function_BitBtn->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("data_fun_sine_32.txt")) << errors[0].toStdString();
  EXPECT_EQ(window().GET_WFM_Edit->text(), "data_sample.txt");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 0");
  EXPECT_EQ(window().Trunc_Label->text(), "Truncate = 0");
  EXPECT_EQ(window().Log_Lines(), QStringList{""});
}

// Windows refuses to remove the folder a program works in.
#ifndef _WIN32
TEST_F(FunctionLoaderTest, RemovedWorkingFolderIsReported) {
  // With the working folder gone the file cannot be written; the error names it and the waveform
  // name stays as it was.
  fs::remove_all(work());
  window().Load_Function_BitBtn->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("data_fun_sine_32.txt")) << errors[0].toStdString();
  EXPECT_EQ(window().GET_WFM_Edit->text(), "data_sample.txt");
}
#endif

}  // namespace
}  // namespace korvane
