// Whole sessions as an operator plays them: the window, the real controller
// simulator on a scratch share, and the system's own ping of this machine.

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/file_dialog.h"
#include "app/waveform_section.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

// Drives the program's main window the way an operator would, through button clicks, combo box
// activations and a stubbed file dialog. Each action is checked from three sides: the command
// lines the controller journal records, the window's labels and log, and the files in the work
// folder and on the share. Every test calls Start_Up first, which shows the window and requires
// the three startup commands, so later reads skip those three with Journal_After(3, ...).
// Initial_Load is the third startup command, and it is expected again after a reconnect.
const std::string Initial_Load = "load_wfm data_sample.txt 255 loop_1 trig_auto";

class OperatorSession : public testing::Startup_Window_Test {
 protected:
  // Starts the program's window and waits for the three initial commands.
  void Start_Up() {
    window().show();
    // A fatal assertion inside this void helper returns only from Start_Up, not from the test, so
    // the caller's following steps still run after a failed startup.
    ASSERT_EQ(Journal_Lines(3), Lines({"stop", "set_clock 1.500e9", Initial_Load}));
    ASSERT_TRUE(Connected);
  }

  // The journal lines after the first `skip`, once `count` of them arrived.
  Lines Journal_After(std::size_t skip, std::size_t count) {
    const Lines all = Journal_Lines(skip + count);
    // The std::min clamps skip, so a journal shorter than skip gives an empty list instead of an
    // iterator past the end. For example, with skip 3 and four lines recorded, only the fourth
    // line is returned.
    return Lines(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
  }
};

TEST_F(OperatorSession, FirstStartBringsTheGeneratorIntoAKnownState) {
  Start_Up();
  const QStringList log = window().Log_Lines();
  // Startup writes exactly ten log lines, which is why the later test takes only the lines it
  // added with mid(10).
  ASSERT_EQ(log.size(), 10);
  EXPECT_EQ(log[2], "===> Begin Startup Initialization");
  EXPECT_TRUE(log[4].startsWith("==> Connection ACTIVE <==  ["));
  EXPECT_EQ(log[5], "Korvane-LAN AWG-1500 Rev B (S/N: KLN-2026-0042)");
  // The title shows the same identity text that the log recorded on line index 5.
  EXPECT_EQ(window().Title_Label->text(), log[5]);
  EXPECT_TRUE(window().Response_Label->text().startsWith("Response = "));
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 1024");
  EXPECT_EQ(window().Trunc_Label->text(), "Truncate = n/a");
  // The sample waveform in the work folder reaches the share byte for byte.
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), Read_Bytes(work() / "data_sample.txt"));
  EXPECT_TRUE(simulator().Printed(
      "load_wfm: loaded data_sample.txt, 1024 samples, gap 255, loop_1, trig_auto"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(OperatorSession, ChoosingInfiniteWhilePlayingStopsReloadsAndRuns) {
  Start_Up();
  window().RUN_BitBtn->click();
  EXPECT_EQ(Journal_After(3, 1), Lines({"run"}));

  // setCurrentIndex alone does not emit activated, which fires only on user interaction, so the
  // signal is emitted by hand to reach the window's handler.
  window().Loop_ComboBox->setCurrentIndex(1);
  emit window().Loop_ComboBox->activated(1);
  // Changing the loop while playing gives three journal lines after the first four: stop, a reload
  // with loop_INF, and run again.
  EXPECT_EQ(Journal_After(4, 3),
            Lines({"stop", "load_wfm data_sample.txt 255 loop_INF trig_auto", "run"}));
  // The button ends in its playing state, STOP in red, because the sequence finished with run.
  EXPECT_EQ(window().RUN_BitBtn->text(), "STOP");
  EXPECT_EQ(Font_Color(window().RUN_BitBtn), colors::Red);
  EXPECT_EQ(window().Connected_Label->text(), "==> Connection ACTIVE <==");
  EXPECT_EQ(window().Log_Lines().mid(10),
            QStringList({"run", "stop", "load_wfm data_sample.txt 255 loop_INF trig_auto", "run"}));
}

TEST_F(OperatorSession, PresetChangeWhilePlayingStopsAndSetsTheClock) {
  Start_Up();
  window().RUN_BitBtn->click();
  window().Preset_ComboBox->setCurrentIndex(6);
  emit window().Preset_ComboBox->activated(6);
  // Unlike the loop change, a preset change does not restart playback: only stop and set_clock
  // follow the run, so the button below returns to RUN in green.
  EXPECT_EQ(Journal_After(3, 3), Lines({"run", "stop", "set_clock 900e6"}));
  EXPECT_EQ(window().RUN_BitBtn->text(), "RUN");
  EXPECT_EQ(Font_Color(window().RUN_BitBtn), colors::Green);
  EXPECT_EQ(window().Preset_Label->text(), "PRESET");
  EXPECT_EQ(window().Target_Edit->text(), "9.000000E+8");
  EXPECT_EQ(window().Actual_Edit->text(), "9.000000E+8");
  EXPECT_EQ(window().Synth_Values_Label->text(), "D=2, N=360, F=0, M=2095");
}

TEST_F(OperatorSession, GeneratedWaveformIsWrittenLoadedAndCounted) {
  Start_Up();
  window().Type_RadioGroup->Set_Item_Index(2);    // Triangle
  window().Divide_RadioGroup->Set_Item_Index(2);  // 64
  window().Memory_Size_ComboBox->setCurrentIndex(4);  // 2048
  window().Load_Function_BitBtn->click();

  // The file name comes from the chosen shape and divider, triangle and 64, and the load uses the
  // default gap 255, loop_1 and trig_auto.
  EXPECT_EQ(Journal_After(3, 1), Lines({"load_wfm data_fun_triangle_64.txt 255 loop_1 trig_auto"}));
  EXPECT_EQ(window().GET_WFM_Edit->text(), "data_fun_triangle_64.txt");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 2048");
  const std::string local = Read_Bytes(work() / "data_fun_triangle_64.txt");
  // Each sample ends with a newline, so the 2048 selected by the memory size give 2048 newlines.
  EXPECT_EQ(std::count(local.begin(), local.end(), '\n'), 2048);
  EXPECT_EQ(Read_Bytes(share() / "data_fun_triangle_64.txt"), local);
  EXPECT_TRUE(simulator().Printed(
      "load_wfm: loaded data_fun_triangle_64.txt, 2048 samples, gap 255, loop_1, trig_auto"));
}

TEST_F(OperatorSession, FileChosenInAnotherFolderIsTheFileSent) {
  Start_Up();
  const fs::path elsewhere = work().parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  Write_Bytes(elsewhere / "pulse.txt", "0\r\n511\r\n0\r\n");
  // With a file of the same name in the work folder, the checks below show that the file picked in
  // the dialog is the one copied, not the local one.
  Write_Bytes(work() / "pulse.txt", "1\r\n1\r\n1\r\n1\r\n1\r\n");  // same name, other samples
  // The dialog runner is replaced so that no real dialog opens; it returns the path in the other
  // folder as if the operator had chosen it.
  Set_File_Dialog_Runner([&](QFileDialog&) { return QString::fromStdString((elsewhere / "pulse.txt").string()); });
  window().Load_Waveform_BitBtn->click();

  EXPECT_EQ(Journal_After(3, 1), Lines({"load_wfm pulse.txt 255 loop_1 trig_auto"}));
  EXPECT_EQ(Read_Bytes(share() / "pulse.txt"), "0\r\n511\r\n0\r\n");
  EXPECT_EQ(window().GET_WFM_Edit->text(), "pulse.txt");
  // The size comes from the chosen file's three samples, not from the five-sample local file.
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 3");
  // The status bar shows the full chosen path with the platform's native separators.
  EXPECT_EQ(window().Path_StatusBar->currentMessage(),
            QDir::toNativeSeparators(QString::fromStdString((elsewhere / "pulse.txt").string())));
}

TEST_F(OperatorSession, ReconnectAfterTheControllerWasStoppedAndStartedAgain) {
  Start_Up();
  Stop_Simulator();
  window().RUN_BitBtn->click();  // handed over, but nobody takes it
  // With the simulator stopped, the run command stays in the share as command.txt because nothing
  // takes it.
  EXPECT_TRUE(fs::exists(share() / "command.txt"));
  window().RUN_BitBtn->click();  // dropped after a second: the mailbox is full
  // The second command cannot be placed while command.txt is still occupied, so the log reports it
  // as not sent.
  EXPECT_TRUE(window().Log_Lines().last().startsWith("Not sent: \"stop\""));

  Start_Simulator();
  window().Retry_Connect_BitBtn->click();
  // The restarted controller first takes the run left in the mailbox, then the restart sequence of
  // stop, set_clock and the initial load. The dropped stop never appears.
  EXPECT_EQ(Journal_After(3, 4), Lines({"run", "stop", "set_clock 1.500e9", Initial_Load}));
  const QStringList log = window().Log_Lines();
  // Ten startup lines plus the entries from the two clicks place the restart banner at index 14
  // and the connection line at 16.
  EXPECT_EQ(log[14], "===> Restart Initialization");
  EXPECT_EQ(log[16], "==> Connection ACTIVE <==  [0 msec]");
  EXPECT_EQ(log.last(), QString::fromStdString(Initial_Load));
}

}  // namespace
}  // namespace korvane
