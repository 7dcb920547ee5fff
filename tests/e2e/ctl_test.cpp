// The command-line companion against the real simulator: each subcommand
// hands over what the window hands over for the same action, byte for byte,
// and refuses bad input with nothing written to the share.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalBlocker>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "app/file_dialog.h"
#include "app/waveform_section.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Simulator_Options;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

struct Run_Result {
  int exit_code = -1;
  std::string output, errors;
};

class CtlTest : public testing::Simulator_Window_Test {
 protected:
  // korvane_ctl in the working folder, pointed at the simulator's share.
  Run_Result Ctl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess ctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVANE_HOST", "localhost");
    environment.insert("KORVANE_SHARE", QString::fromStdString(share().string()));
    ctl.setProcessEnvironment(environment);
    ctl.setWorkingDirectory(QString::fromStdString(work().string()));
    ctl.start(QStringLiteral(KORVANE_CTL_PATH), arguments);
    ctl.write(input);
    ctl.closeWriteChannel();
    EXPECT_TRUE(ctl.waitForFinished(30000));
    return {ctl.exitCode(), ctl.readAllStandardOutput().toStdString(),
            ctl.readAllStandardError().toStdString()};
  }
  void Set_Gap_Level(const QString& text) {
    const QSignalBlocker quiet(window().Gap_Level_Edit);
    window().Gap_Level_Edit->setText(text);
  }
  // The journal lines from `from` on, once the controller has taken all.
  Lines Journal_From(std::size_t from) {
    EXPECT_TRUE(Wait_Mailbox_Empty());
    const Lines journal = Journal_Lines(0);
    return Lines(journal.begin() + static_cast<std::ptrdiff_t>(std::min(from, journal.size())), journal.end());
  }
};

TEST_F(CtlTest, EachSubcommandSendsWhatTheWindowSendsForTheSameAction) {
  struct Case {
    QStringList arguments;
    std::function<void()> window_action;
  };
  const std::vector<Case> cases = {
      {{"stop"}, [&] { window().RUN_BitBtn->setText("STOP"); window().RUN_BitBtn->click(); }},
      {{"run"}, [&] { window().RUN_BitBtn->click(); }},
      {{"mux", "2"}, [&] { window().Offset_RadioGroup->Item(2)->click(); }},
      {{"clock", " 123.456e6 "},
       [&] { window().Target_Edit->setText(" 123.456e6 "); window().Set_Custom_Button->click(); }},
      {{"load", "data_sample.txt", "--gap", "7", "--loop", "inf", "--trigger", "ext"},
       [&] {
         Set_Gap_Level("7");
         window().Loop_ComboBox->setCurrentIndex(1);
         window().External_Trigger_RadioButton->setChecked(true);
         Send_Load_WFM();
       }},
      {{"load", "data_sample.txt", "--trigger", "once", "--run"},
       [&] {
         Set_Gap_Level("255");
         window().Loop_ComboBox->setCurrentIndex(0);
         window().Trigger_Once_RadioButton->setChecked(true);
         window().RUN_BitBtn->setText("STOP");
         window().Reload_Playback(nullptr);
       }},
  };
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Run_Result result = Ctl(c.arguments);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    const Lines by_ctl = Journal_From(taken);
    taken += by_ctl.size();
    fs::remove(share() / "data_sample.txt");
    c.window_action();
    const Lines by_window = Journal_From(taken);
    taken += by_window.size();
    EXPECT_FALSE(by_ctl.empty());
    EXPECT_EQ(by_ctl, by_window);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(CtlTest, LoadAndClockPrintWhatTheyDidAsTextOrJson) {
  Run_Result load = Ctl({"load", "data_sample.txt"});
  EXPECT_EQ(load.exit_code, 0) << load.errors;
  EXPECT_TRUE(QString::fromStdString(load.output).contains(
      QRegularExpression("^loaded data_sample.txt: response \\d+ ms, 1024 samples\n$")))
      << load.output;
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), Read_Bytes(work() / "data_sample.txt"));

  Run_Result clock = Ctl({"--json", "clock", "123.456e6", "--dry-run"});
  EXPECT_EQ(clock.exit_code, 0) << clock.errors;
  EXPECT_EQ(clock.output,
            "{\"D\":5,\"F\":125,\"M\":2095,\"N\":395,\"actual_hz\":123456145.58472553,"
            "\"command\":\"clock\",\"error_ppm\":1.1792438239450125,\"rate\":\"123.456e6\","
            "\"sent\":false,\"target_hz\":123456000}\n");
  EXPECT_EQ(Journal_Lines(1).size(), 1u);  // the dry run sent nothing

  Run_Result status = Ctl({"status", "--json"});
  EXPECT_EQ(status.exit_code, 0) << status.errors;
  EXPECT_NE(status.output.find("\"model\":\"Korvane-LAN AWG-1500 Rev B\""), std::string::npos);
  EXPECT_NE(status.output.find("\"serial\":\"KLN-2026-0042\""), std::string::npos);
}

TEST_F(CtlTest, GeneratedFileIsByteForByteTheWindowsAndLoads) {
  window().Type_RadioGroup->Set_Item_Index(2);     // Triangle
  window().Divide_RadioGroup->Set_Item_Index(5);   // 8
  window().Memory_Size_ComboBox->setCurrentIndex(7);  // 16000
  window().Load_Function_BitBtn->click();
  const std::string by_window = Read_Bytes(work() / "data_fun_triangle_8.txt");
  fs::remove(work() / "data_fun_triangle_8.txt");

  const Run_Result result =
      Ctl({"generate", "triangle", "--samples-per-cycle", "8", "--size", "16000", "--load"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(Read_Bytes(work() / "data_fun_triangle_8.txt"), by_window);
  EXPECT_EQ(Journal_Lines(2),
            Lines(2, "load_wfm data_fun_triangle_8.txt 255 loop_1 trig_auto"));
}

TEST_F(CtlTest, LogSavedFromTheWindowReplaysToTheSameJournal) {
  window().show();  // the start-up: banner, probe, model line, stop, clock, load
  window().RUN_BitBtn->click();
  window().Preset_ComboBox->setCurrentIndex(6);
  emit window().Preset_ComboBox->activated(6);
  window().External_Trigger_RadioButton->click();
  window().Offset_RadioGroup->Item(3)->click();
  const Lines by_window = Journal_From(0);
  ASSERT_EQ(by_window.size(), 8u);

  const fs::path saved = work() / "session.txt";
  Set_File_Dialog_Runner([&](QFileDialog&) { return QString::fromStdString(saved.string()); });
  window().Save_Log_Button->click();
  const std::string bytes = Read_Bytes(saved);
  EXPECT_EQ(bytes.substr(0, 2), "\r\n");  // the banner's empty line, no byte-order mark
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  const Run_Result replay = Ctl({"script", "session.txt"});
  EXPECT_EQ(replay.exit_code, 0) << replay.errors;
  EXPECT_EQ(Journal_From(8), by_window);
}

TEST_F(CtlTest, BadInputExitsTwoWithNothingWrittenToTheShare) {
  Write_Bytes(work() / "my wave.txt", "1\r\n");
  const std::vector<std::pair<QStringList, std::string>> cases = {
      {{"bogus"}, "unknown command \"bogus\""},
      {{"clock", "abc"}, "\"abc\" is an invalid float"},
      {{"clock", "3e9"}, "outside the synthesizer's range"},
      {{"clock", "1 e9"}, "invalid float"},
      {{"load", "data_sample.txt", "--gap", "512"}, "\"512\" is not a gap level from 0 to 511"},
      {{"load", "data_sample.txt", "--gap", "x"}, "\"x\" is an invalid integer"},
      {{"load", "my wave.txt"}, "its name holds a blank"},
      {{"load", "absent.txt"}, "no waveform file \"absent.txt\""},
      {{"mux", "4"}, "0, 1, 2 or 3"},
      {{"load", "data_sample.txt", "--speed", "9"}, "unknown option \"--speed\""},
      {{"generate", "sine", "--samples-per-cycle", "33", "--size", "8"}, "--samples-per-cycle"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const Run_Result result = Ctl(arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.errors.find(message), std::string::npos) << result.errors;
  }
  const Run_Result script = Ctl({"script", "-"}, "stop\r\nset_clock 1e9\r\nreboot now\r\nrun\r\n");
  EXPECT_EQ(script.exit_code, 2);
  EXPECT_NE(script.errors.find("line 3: \"reboot now\""), std::string::npos) << script.errors;

  EXPECT_EQ(std::distance(fs::directory_iterator(share()), fs::directory_iterator()), 1);  // model.sn
  EXPECT_TRUE(Journal_Lines(0).empty());
}

TEST_F(CtlTest, UnreachableOrStalledControllerExitsOne) {
  Run_Result unreachable = Ctl({"--host", "controller.invalid", "run"});
  EXPECT_EQ(unreachable.exit_code, 1);
  EXPECT_NE(unreachable.errors.find("not reachable"), std::string::npos) << unreachable.errors;
  EXPECT_EQ(Ctl({"--share", (work() / "no-share").string().c_str(), "status"}).exit_code, 1);

  Start_Simulator(Simulator_Options{.stall = true});
  EXPECT_EQ(Ctl({"run"}).exit_code, 0);  // written into the empty mailbox, never taken
  const Run_Result stalled = Ctl({"stop"});
  EXPECT_EQ(stalled.exit_code, 1);
  EXPECT_NE(stalled.errors.find("Not sent: \"stop\""), std::string::npos) << stalled.errors;
  EXPECT_EQ(Ctl({"load", "data_sample.txt"}).exit_code, 1);
  EXPECT_TRUE(Journal_Lines(0).empty());
}

}  // namespace
}  // namespace korvane
