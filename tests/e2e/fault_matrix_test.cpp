// What the tester does when the controller, the share or the files it reads
// misbehave: each case checks what is promised and that nothing is lost.

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/waveform_section.h"
#include "link/command_channel.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Simulator_Options;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

class FaultMatrix : public testing::Simulator_Window_Test {
 protected:
  // QComboBox::setCurrentIndex does not emit activated, which Qt sends only for a user's choice,
  // so the signal is emitted by hand to run the window's handler as a real choice would.
  void Choose_Loop(int index) {
    window().Loop_ComboBox->setCurrentIndex(index);
    emit window().Loop_ComboBox->activated(index);
  }
};

TEST_F(FaultMatrix, StalledControllerDropsEachCommandAfterAboutOneSecond) {
  // With stall set, the controller never takes the mailbox, so after the first command every later
  // send must time out and be dropped.
  Start_Simulator(Simulator_Options{.stall = true});
  window().Clear_Memo->click();
  window().RUN_BitBtn->click();  // the mailbox is empty: written, never taken
  // Kept to prove that the dropped commands below never overwrite the command still waiting in
  // command.txt.
  const std::string pending = Read_Bytes(share() / "command.txt");

  QElapsedTimer clock;
  clock.start();
  window().RUN_BitBtn->click();  // "stop" dropped
  const qint64 dropped_after = clock.elapsed();
  // The send waits about 1000 ms before it gives up; the upper bound of 1600 leaves room for a
  // busy test machine but fails a send that waits much longer or never returns.
  EXPECT_GE(dropped_after, 1000);
  EXPECT_LT(dropped_after, 1600);

  clock.restart();
  // Set by hand so the check below can show that a dropped load leaves the response text as it
  // was.
  window().Response_Label->setText("Response = 7 ms");
  Send_Load_WFM();  // waits for the pending file and drops the load: nothing is copied
  const qint64 load_took = clock.elapsed();
  EXPECT_GE(load_took, 1000);
  EXPECT_LT(load_took, 1600);
  EXPECT_FALSE(fs::exists(share() / "data_sample.txt"));
  EXPECT_EQ(window().Response_Label->text(), "Response = 7 ms");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 1024");

  const QString not_taken = "\" (the controller did not take the previous command within 1000 ms)";
  // Each dropped command is logged as one line that quotes it, and the status bar repeats the last
  // of them.
  EXPECT_EQ(window().Log_Lines(),
            QStringList({"run", "Not sent: \"stop" + not_taken,
                         "Not sent: \"load_wfm data_sample.txt 255 loop_1 trig_auto" + not_taken}));
  EXPECT_EQ(window().Path_StatusBar->currentMessage(), window().Log_Lines().last());
  EXPECT_EQ(Read_Bytes(share() / "command.txt"), pending);
  // Asks for no lines, so an empty result means the controller recorded no command at all.
  EXPECT_TRUE(Journal_Lines(0).empty());
}

TEST_F(FaultMatrix, SlowControllerReceivesEveryCommandInOrder) {
  // hold_ms makes the controller slow to take each command; every send must wait for it rather
  // than drop or reorder anything.
  Start_Simulator(Simulator_Options{.hold_ms = 400});
  window().RUN_BitBtn->click();
  Choose_Loop(1);
  window().Offset_RadioGroup->Item(3)->click();
  window().RUN_BitBtn->click();
  // A reload while running shows up as stop, load_wfm, run; loop index 1 is sent as loop_INF.
  const Lines expected = {"run", "stop", "load_wfm data_sample.txt 255 loop_INF trig_auto", "run",
                          "set_mux 3", "stop"};
  // The 5000 ms wait covers six commands held about 400 ms each, about 2400 ms in all.
  EXPECT_EQ(Journal_Lines(expected.size(), 5000), expected);
  // Past the first log line there is one line per command sent.
  EXPECT_EQ(window().Log_Lines().mid(1).size(), static_cast<int>(expected.size()));
  EXPECT_TRUE(window().Response_Label->text().endsWith(" ms"));
}

TEST_F(FaultMatrix, EagerControllerNeverSeesACommandThatIsNotWhole) {
  // poll_ms 0 with eager has the controller read the mailbox as soon as it can, so a command seen
  // before it is fully written would show up as simulator output starting with incomplete.
  Start_Simulator(Simulator_Options{.poll_ms = 0, .eager = true});
  Lines sent;
  for (int i = 0; i < 300; ++i) {
    const std::string command = i % 3 == 0 ? "run" : i % 3 == 1 ? "stop" : "set_clock 123.456e6";
    // ASSERT stops at the first send that fails, so the journal check below only compares commands
    // that were written.
    ASSERT_TRUE(Send_Command(command));
    sent.push_back(command);
  }
  EXPECT_EQ(Journal_Lines(sent.size(), 5000), sent);
  for (const QString& line : simulator().Output()) {
    EXPECT_FALSE(line.startsWith("incomplete")) << line.toStdString();
  }
}

TEST_F(FaultMatrix, ShareRemovedWhileRunningReportsTheWriteErrorAndRecovers) {
  window().RUN_BitBtn->click();
  ASSERT_EQ(Journal_Lines(1), Lines({"run"}));
  // Waiting for the mailbox to empty makes the next write fail only because the folder is gone,
  // not because a command is still pending.
  ASSERT_TRUE(Wait_Mailbox_Empty());
  fs::remove_all(share());

  window().RUN_BitBtn->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("command.txt")) << errors[0].toStdString();
  // The log still ends with the stop even though its write failed.
  EXPECT_EQ(window().Log_Lines().last(), "stop");

  // The window keeps working: a reload with the share gone logs why and sends nothing.
  window().Clear_Memo->click();
  // With the share gone, the reload logs one line naming the waveform and raises no second error.
  Choose_Loop(1);
  EXPECT_EQ(errors.size(), 1u);
  ASSERT_EQ(window().Log_Lines().size(), 1);
  EXPECT_TRUE(window().Log_Lines()[0].contains("data_sample.txt"));

  // Once the share exists again the next command goes through; the journal shows that the failed
  // stop and the reload never arrived.
  fs::create_directories(share());
  window().Offset_RadioGroup->Item(1)->click();
  EXPECT_EQ(Journal_Lines(2), Lines({"run", "set_mux 1"}));
}

TEST_F(FaultMatrix, ShareThatCannotBeWrittenReportsEveryWrite) {
  // The share path names a file: nothing can be created below it.
  const fs::path not_a_folder = work() / "share-file";
  // The share path names a regular file, so every file the tester writes below it fails.
  Write_Bytes(not_a_folder, "x");
  Share_Path = not_a_folder.string();
  window().RUN_BitBtn->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("command.txt"));
  window().Clear_Memo->click();
  Send_Load_WFM();
  const QStringList log = window().Log_Lines();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains("data_sample.txt")) << log[0].toStdString();
  EXPECT_EQ(window().Response_Label->text(), "Response = 0");
  // The file standing where the share should be is left untouched.
  EXPECT_EQ(Read_Bytes(not_a_folder), "x");
}

// One start-up case: the bytes written to model.sn, whether the window reports the file, and the
// title it must show.
struct Model_Case {
  const char* name;
  std::string bytes;
  bool reported;
  QString title;
};

// Prints only the case name, so failure messages stay readable whatever bytes the case holds.
void PrintTo(const Model_Case& c, std::ostream* out) { *out << c.name; }

class ModelFileFaults : public testing::Startup_Window_Test,
                        public ::testing::WithParamInterface<Model_Case> {};

TEST_P(ModelFileFaults, StartUpShowsTheModelOrReportsTheFile) {
  const Model_Case& c = GetParam();
  Write_Bytes(share() / "model.sn", c.bytes);
  window().show();
  EXPECT_EQ(errors.size(), c.reported ? 1u : 0u);
  EXPECT_EQ(window().Title_Label->text(), c.title);
  // The log holds the model line whole, on one line.
  if (!c.reported) {
    EXPECT_TRUE(window().Log_Lines().contains(c.title)) << window().Log_Lines().join('|').toStdString();
  }
  // A model file that is read leads to three start-up commands in the journal; one that is
  // reported leads to none.
  EXPECT_EQ(Journal_Lines(c.reported ? 0 : 3).size(), c.reported ? 0u : 3u);
}

// Cases are named by their name field, as gtest wants names made of letters, digits and
// underscores. The binary bytes are given with length 8 because they hold a zero byte that would
// end a plain literal, and the separator case splits its literal because a hex escape would
// otherwise swallow the following B. An LF alone also ends a line, and lines past the second are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Faults, ModelFileFaults,
    ::testing::Values(
        Model_Case{"empty", "", true, "Korvane-LAN Tester"},
        Model_Case{"one_line", "AWG-1500\r\n", true, "Korvane-LAN Tester"},
        Model_Case{"binary", std::string("\x01\xff\x00M\r\n\x7f\xfe", 8), false,
                   "\\x01\\xFF\\x00M (S/N: \\x7F\\xFE)"},
        Model_Case{"line_separators", "AWG\xE2\x80\xA8" "B\x1b[2J\r\nSN\xC2\x85\r\n", false,
                   "AWG\\u2028B\\x1B[2J (S/N: SN\\u0085)"},
        Model_Case{"lf_only", "AWG\nSN1\nextra\n", false, "AWG (S/N: SN1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// One waveform case: the bytes of the file and the line count the window must show for it.
struct Waveform_Case {
  const char* name;
  std::string bytes;
  int lines;
};

void PrintTo(const Waveform_Case& c, std::ostream* out) { *out << c.name; }

class WaveformFileFaults : public FaultMatrix,
                           public ::testing::WithParamInterface<Waveform_Case> {};

TEST_P(WaveformFileFaults, FileIsCopiedWholeAndItsLinesCounted) {
  const Waveform_Case& c = GetParam();
  Write_Bytes(work() / "odd.txt", c.bytes);
  window().GET_WFM_Edit->setText("odd.txt");
  Send_Load_WFM();
  // Whatever the bytes, the usual command is sent, the share copy equals the source byte for byte,
  // and the size label counts the lines.
  EXPECT_EQ(Journal_Lines(1), Lines({"load_wfm odd.txt 255 loop_1 trig_auto"}));
  EXPECT_EQ(Read_Bytes(share() / "odd.txt"), c.bytes);
  EXPECT_EQ(window().WFM_Size_Label->text(), QStringLiteral("WFM_Size = %1").arg(c.lines));
  EXPECT_TRUE(window().Response_Label->text().endsWith(" ms"));
  EXPECT_TRUE(errors.empty());
}

// A last line without a break still counts, a CR alone ends a line, and an empty file has no
// lines; binary is given length 8 because its bytes hold a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Faults, WaveformFileFaults,
    ::testing::Values(Waveform_Case{"empty", "", 0},
                      Waveform_Case{"no_final_break", "1\r\n2\r\n3", 3},
                      Waveform_Case{"cr_only", "1\r2\r3\r", 3},
                      Waveform_Case{"binary", std::string("\x00\x01\r\n\xff\n\n\x80", 8), 4},
                      Waveform_Case{"hundred_thousand_lines", testing::Sample_Lines(100000), 100000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
