// Choosing a waveform file, with the dialog replaced by the operator's choice.

#include "app/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/waveform_section.h"
#include "link/connection_probe.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

// Fixture that puts the runner below in place of the file dialog, so each click on the load button
// gets `choice` without showing anything.
class FileSelectionTest : public testing::Simulator_Window_Test {
 protected:
  void SetUp() override {
    Simulator_Window_Test::SetUp();
    ASSERT_TRUE(elsewhere.isValid());
    // The runner notes the folder the dialog opened in and its name filters before answering, so
    // tests can check how the handler set up each dialog.
    Set_File_Dialog_Runner([this](QFileDialog& dialog) {
      shown_in.push_back(dialog.directory().absolutePath());
      filters = dialog.nameFilters();
      // Moving the dialog here shows whether the next opening starts again in the program folder
      // instead of reusing this one.
      dialog.setDirectory(elsewhere.path());  // the operator browses away
      return choice;
    });
  }
  // A file in a folder other than the working folder, as the dialog gives it.
  QString Choose(const std::string& name, const std::string& bytes) {
    // The file is written in the temporary folder, never the working one, so a path the handler
    // shows can only have come from the dialog.
    const fs::path file = fs::path(elsewhere.path().toStdString()) / name;
    Write_Bytes(file, bytes);
    choice = QString::fromStdString(file.string());
    return choice;
  }
  // Line i holds i % 512, which keeps every value a sample from 0 to 511; a count of 1024 gives 0
  // to 511 twice, each value followed by `end`.
  std::string Numbered_Lines(int count, const char* end) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += std::to_string(i % 512) + end;
    return bytes;
  }

  QTemporaryDir elsewhere;
  QString choice;  // empty: the operator cancels
  std::vector<QString> shown_in;
  QStringList filters;
};

TEST_F(FileSelectionTest, ChosenFileShowsPathNameAndLineCount) {
  Connected = false;  // the size stays as this handler writes it
  // Dropping the last "\r\n" leaves the final line unended; the expected size stays 1024, so an
  // unended last line still counts.
  std::string no_final_end = Numbered_Lines(1024, "\r\n");
  no_final_end.resize(no_final_end.size() - 2);
  const std::pair<std::string, const char*> cases[] = {
      {Numbered_Lines(1024, "\r\n"), "WFM Size = 1024"},
      {no_final_end, "WFM Size = 1024"},
      {"", "WFM Size = 0"},
  };
  for (const auto& [bytes, size] : cases) {
    SCOPED_TRACE(size);
    // The byte count keeps the names apart: each 512 lines take 10*1 + 90*2 + 412*3 digits plus
    // 512 line ends, 2450 bytes, so the names are wave_4900.txt, wave_4898.txt and wave_0.txt.
    const QString path = Choose("wave_" + std::to_string(bytes.size()) + ".txt", bytes);
    window().Load_Waveform_BitBtn->click();
    // The status bar gets the whole path in native separators, while the edit gets only the file
    // name.
    EXPECT_EQ(window().Path_StatusBar->currentMessage(), QDir::toNativeSeparators(path));
    EXPECT_EQ(window().GET_WFM_Edit->text().toStdString(), "wave_" + std::to_string(bytes.size()) + ".txt");
    EXPECT_EQ(window().WFM_Size_Label->text(), size);
  }
  EXPECT_EQ(window().Connected_Label->text(), No_Connection_Caption);
  EXPECT_TRUE(errors.empty());
}

// With `choice` empty every click is a cancel; both openings are expected in the program folder
// even though the runner moved the first dialog away.
TEST_F(FileSelectionTest, DialogOpensInTheProgramFolderEveryTimeWithTheTextFilter) {
  window().Load_Waveform_BitBtn->click();
  window().Load_Waveform_BitBtn->click();
  const QString program_folder = QDir(QCoreApplication::applicationDirPath()).absolutePath();
  EXPECT_EQ(shown_in, (std::vector<QString>{program_folder, program_folder}));
  EXPECT_EQ(filters, QStringList{"*.txt"});
}

// The working folder already holds a file of this name, yet the share must get the chosen file's
// bytes, and the size must be 2 from its two lines.
TEST_F(FileSelectionTest, ChosenFileIsTheFileSentEvenWhenTheWorkingFolderHasItsName) {
  Choose("data_sample.txt", "5\r\n6\r\n");
  window().Load_Waveform_BitBtn->click();
  EXPECT_EQ(Journal_Lines(1), Lines{"load_wfm data_sample.txt 255 loop_1 trig_auto"});
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), "5\r\n6\r\n");
  EXPECT_EQ(window().GET_WFM_Edit->text(), "data_sample.txt");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 2");
}

// The empty choice cancels; the journal shows the running waveform stopped, loaded again and
// restarted, and the button still reads STOP afterwards.
TEST_F(FileSelectionTest, CancelWhileRunningSendsTheCurrentWaveformAgain) {
  window().RUN_BitBtn->click();
  const QString status = window().Path_StatusBar->currentMessage();
  const QString size = window().WFM_Size_Label->text();
  window().Load_Waveform_BitBtn->click();
  EXPECT_EQ(Journal_Lines(4),
            (Lines{"run", "stop", "load_wfm data_sample.txt 255 loop_1 trig_auto", "run"}));
  EXPECT_EQ(window().GET_WFM_Edit->text(), "data_sample.txt");
  EXPECT_EQ(window().RUN_BitBtn->text(), "STOP");
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), Read_Bytes(work() / "data_sample.txt"));
  // Both values were read after RUN and before the cancel: RUN alone leaves the status bar empty
  // and the size at 0.
  EXPECT_EQ(status, "");
  EXPECT_EQ(size, "WFM_Size = 0");
}

// The chosen path names a file that was never written, so reading it fails: one error naming it is
// reported, the name and path are still shown, and the size stays 0.
TEST_F(FileSelectionTest, UnreadableChoiceEndsTheHandlerWithAnErrorReport) {
  choice = QString::fromStdString((fs::path(elsewhere.path().toStdString()) / "gone.txt").string());
  window().Load_Waveform_BitBtn->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("gone.txt")) << errors[0].toStdString();
  EXPECT_EQ(window().GET_WFM_Edit->text(), "gone.txt");
  EXPECT_EQ(window().Path_StatusBar->currentMessage(), QDir::toNativeSeparators(choice));
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 0");
  EXPECT_EQ(window().Log_Lines(), QStringList{""});  // nothing sent
}

}  // namespace
}  // namespace korvane
