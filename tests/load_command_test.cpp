// The waveform load command and the line count of waveform files.

#include "app/waveform_section.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "link/load_lock.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Write_Bytes;

// Line counts.

class WaveformLinesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.isValid()); }
  std::string Path(const std::string& name) const {
    return (fs::path(scratch.path().toStdString()) / name).string();
  }
  QTemporaryDir scratch;
};

// CRLF, LF and CR each end one line, and an unended last line counts; LF then CR makes two ends,
// while CR then LF makes one.
TEST_F(WaveformLinesTest, CountsLinesEndedByCrLfLfOrCr) {
  // Built in place: GCC 12 misreads the concatenation of a long temporary as
  // an out-of-bounds copy (-Warray-bounds).
  std::string block_edge(Copy_Block_Size - 1, 'x');
  block_edge.append("\r\ny");
  const std::pair<std::string, std::int32_t> cases[] = {
      {"", 0},
      {"1\r\n2\r\n", 2},
      {"1\r\n2", 2},
      {"1\n\n2", 3},
      {"1\r2\r", 2},
      {"\n\r", 2},          // LF then CR: two line ends
      {"\r\n\r\n", 2},      // empty lines count
      {"7", 1},
      {block_edge, 2},      // CR and LF split across two reads
  };
  for (const auto& [bytes, lines] : cases) {
    Write_Bytes(Path("wave.txt"), bytes);
    // The lenient counter and the strict one must agree on every file that exists.
    EXPECT_EQ(Count_WFM_Lines(Path("wave.txt")), lines) << ::testing::PrintToString(bytes.substr(0, 16));
    EXPECT_EQ(Read_WFM_Line_Count(Path("wave.txt")), lines);
  }
}

// For an absent file or a folder the count is 0, while Read_WFM_Line_Count throws for the absent
// file.
TEST_F(WaveformLinesTest, MissingFileCountsZeroUnlessItMustBeRead) {
  EXPECT_EQ(Count_WFM_Lines(Path("absent.txt")), 0);
  fs::create_directory(Path("folder.txt"));
  EXPECT_EQ(Count_WFM_Lines(Path("folder.txt")), 0);
  EXPECT_THROW(Read_WFM_Line_Count(Path("absent.txt")), std::runtime_error);
}

// Loads through a simulated controller.

class LoadCommandTest : public testing::Simulator_Window_Test {
 protected:
  // Sets the gap level without running its change handler.
  void Set_Gap_Level(const QString& text) {
    const QSignalBlocker quiet(window().Gap_Level_Edit);
    window().Gap_Level_Edit->setText(text);
  }
  // Joins the four displays a load updates with "|", so one comparison shows whether any of them
  // changed.
  QString Labels() {
    return window().Response_Label->text() + "|" + window().WFM_Size_Label->text() + "|" +
           window().Trunc_Label->text() + "|" + window().Path_StatusBar->currentMessage();
  }
};

TEST_F(LoadCommandTest, InitialSettingsCopyTheSampleAndSendAllFiveFields) {
  // A share file of the same name must be replaced by the working folder's copy.
  Write_Bytes(share() / "data_sample.txt", "an older file of the same name\r\n");
  Send_Load_WFM();

  const auto journal = Journal_Lines(1);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0], "load_wfm data_sample.txt 255 loop_1 trig_auto");
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), Read_Bytes(work() / "data_sample.txt"));
  // No file may remain at the temporary share path once the copy is done.
  EXPECT_FALSE(fs::exists(Temporary_Share_Path(Share_File_Path("data_sample.txt"))));
  // The milliseconds are matched as any digits, so the timing of a run does not matter.
  EXPECT_TRUE(QRegularExpression("^Response = \\d+ ms$").match(window().Response_Label->text()).hasMatch())
      << window().Response_Label->text().toStdString();
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 1024");
  EXPECT_EQ(window().Trunc_Label->text(), "Truncate = n/a");
  const QString full_path = QString::fromStdString((work() / "data_sample.txt").string());
  EXPECT_EQ(window().Path_StatusBar->currentMessage(), QDir::toNativeSeparators(full_path));
}

// Loop index 1 sends loop_INF and index 0 sends loop_1; each trigger button gives its own word;
// the gap text goes unchanged into the third field.
TEST_F(LoadCommandTest, SettingsGiveTheirWordsAndTheGapLevelGoesAsTyped) {
  struct Case {
    int loop;
    // A pointer to a TFMain member picks which trigger button each case checks.
    QRadioButton* TFMain::*trigger;
    QString gap;
    std::string command;
  };
  const Case cases[] = {
      {1, &TFMain::Auto_Trigger_RadioButton, "255", "load_wfm data_sample.txt 255 loop_INF trig_auto"},
      {0, &TFMain::Trigger_Once_RadioButton, "7", "load_wfm data_sample.txt 7 loop_1 trig_once"},
      {0, &TFMain::External_Trigger_RadioButton, "511", "load_wfm data_sample.txt 511 loop_1 trig_ext"},
      {1, &TFMain::Auto_Trigger_RadioButton, "0", "load_wfm data_sample.txt 0 loop_INF trig_auto"},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    window().Loop_ComboBox->setCurrentIndex(c.loop);
    (window().*c.trigger)->setChecked(true);
    Set_Gap_Level(c.gap);
    Send_Load_WFM();
    // Each send adds exactly one journal line, so the count read grows by one per case.
    const auto journal = Journal_Lines(++sent);
    ASSERT_EQ(journal.size(), sent);
    EXPECT_EQ(journal.back(), c.command);
  }
}

// Text that is not an integer, including one with a space or a newline, and integers outside 0 to
// 511 throw from Send_Load_WFM with their own messages.
TEST_F(LoadCommandTest, GapLevelThatIsNoLevelIsNeverSent) {
  const std::pair<QString, const char*> cases[] = {
      {"abc", "\"abc\" is an invalid integer"},
      {"", "\"\" is an invalid integer"},
      {"1 2", "\"1 2\" is an invalid integer"},
      {"12\n3", "\"12\n3\" is an invalid integer"},
      {"512", "\"512\" is not a gap level from 0 to 511"},
      {"-1", "\"-1\" is not a gap level from 0 to 511"},
  };
  const QString before = Labels();
  for (const auto& [gap, message] : cases) {
    SCOPED_TRACE(gap.toStdString());
    errors.clear();
    Set_Gap_Level(gap);
    try {
      Send_Load_WFM();
      ADD_FAILURE() << "sent";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
  // After all cases there is no copy, no command file and no journal line, so the gap level is
  // checked before any work on the share.
  EXPECT_EQ(Labels(), before);
  EXPECT_FALSE(fs::exists(share() / "data_sample.txt"));
  EXPECT_FALSE(fs::exists(share() / "command.txt"));
  EXPECT_TRUE(Journal_Lines(0).empty());
}

// A waveform name with no file behind it returns quietly: no log line, no share file and no
// command.
TEST_F(LoadCommandTest, MissingFileSendsNothingAndChangesNothing) {
  window().GET_WFM_Edit->setText("absent.txt");
  const QString before = Labels();
  const QStringList log_before = window().Log_Lines();
  Send_Load_WFM();
  EXPECT_EQ(Labels(), before);
  EXPECT_EQ(window().Log_Lines(), log_before);
  EXPECT_FALSE(fs::exists(share() / "absent.txt"));
  EXPECT_FALSE(fs::exists(share() / "command.txt"));
}

// The stalled simulator never takes the pending command; the load must give up in under 3 s, keep
// the old response and still show the file's size.
TEST_F(LoadCommandTest, StalledControllerLeavesTheResponseButUpdatesTheSizes) {
  Start_Simulator({.stall = true});
  Write_Bytes(share() / "command.txt", "stop\r\n");  // a command still pending
  window().Response_Label->setText("Response = 3 ms");
  QElapsedTimer clock;
  clock.start();
  Send_Load_WFM();
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_EQ(window().Response_Label->text(), "Response = 3 ms");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 1024");
  EXPECT_EQ(window().Trunc_Label->text(), "Truncate = n/a");
  EXPECT_EQ(Read_Bytes(share() / "command.txt"), "stop\r\n");  // the load was dropped
  // The pending command may be another tester's load of this name: its file
  // is not replaced.
  EXPECT_FALSE(fs::exists(share() / "data_sample.txt"));
}

TEST_F(LoadCommandTest, DroppedLoadShowsNoResponseWhenTheOldCommandGoesLater) {
  // The simulator holds the pending stop for 1500 ms and takes it only after the load has given
  // up; the journal then holds just the stop, and the log reports the load as not sent.
  Start_Simulator({.hold_ms = 1500});
  Write_Bytes(share() / "command.txt", "stop\r\n");  // taken only after the load gave up
  window().Response_Label->setText("Response = 3 ms");
  Send_Load_WFM();
  EXPECT_EQ(Journal_Lines(1), std::vector<std::string>({"stop"}));
  EXPECT_EQ(window().Response_Label->text(), "Response = 3 ms");
  EXPECT_TRUE(window().Log_Lines().last().startsWith("Not sent: \"load_wfm data_sample.txt"));
}

// Another tester's load of the same name holds its lock: the share's file is
// left alone until that load is done, or until its lock has gone stale.
TEST_F(LoadCommandTest, AnotherTestersLoadOfTheNameHoldsTheShareFileUntilItsLockGoesStale) {
  Write_Bytes(share() / "data_sample.txt", "7\r\n");  // the other tester's copy
  // The lock is made from the name in upper case yet holds the load of data_sample.txt, so names
  // that differ only in case share one lock.
  const fs::path lock = share() / Load_Lock_Name("DATA_SAMPLE.TXT");
  // Content other than this process's token marks the lock as another tester's.
  Write_Bytes(lock, "0123456789abcdef");
  // Clearing the log makes the single refusal line below the whole log.
  window().Clear_Memo->click();
  Send_Load_WFM();
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), "7\r\n");
  EXPECT_FALSE(fs::exists(share() / "command.txt"));
  EXPECT_EQ(window().Log_Lines(),
            QStringList({"Not sent: \"load_wfm data_sample.txt 255 loop_1 trig_auto\" (another tester's "
                         "load of data_sample.txt was still waiting after 1000 ms)"}));
  EXPECT_EQ(Read_Bytes(lock), "0123456789abcdef");  // not this tester's to remove

  // Its holder stopped: once the lock is older than the stale age, it goes.
  fs::last_write_time(lock, fs::file_time_type::clock::now() - Load_Lock::Stale_Age - std::chrono::seconds(1));
  Send_Load_WFM();
  EXPECT_EQ(Journal_Lines(1), std::vector<std::string>({"load_wfm data_sample.txt 255 loop_1 trig_auto"}));
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), Read_Bytes(work() / "data_sample.txt"));
  EXPECT_FALSE(fs::exists(lock));
  for (const auto& entry : fs::directory_iterator(share())) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
  }
}

// A lock whose removal the server refused is this tester's own: it holds
// neither this tester's next load nor, once the server lets go, anyone's.
TEST_F(LoadCommandTest, LockThisTesterLeftBehindDoesNotHoldItsNextLoad) {
  // A lock that holds this process's token does not hold the load back, and it is gone afterwards.
  const fs::path lock = share() / Load_Lock_Name("data_sample.txt");
  Write_Bytes(lock, Process_Token());
  Send_Load_WFM();
  EXPECT_EQ(Journal_Lines(1), std::vector<std::string>({"load_wfm data_sample.txt 255 loop_1 trig_auto"}));
  EXPECT_TRUE(window().Response_Label->text().startsWith("Response = "));
  EXPECT_FALSE(fs::exists(lock));
}

#ifdef __linux__
TEST_F(LoadCommandTest, LockIsReleasedOnceTheServerStopsRefusingItsRemoval) {
  const fs::path lock = share() / Load_Lock_Name("data_sample.txt");
  TEpikTimer timer;
  timer.Start();
  // A lock for the name is taken first; what the test watches is its release.
  std::optional<Load_Lock> held = Load_Lock::Acquire("data_sample.txt", timer, 0);
  ASSERT_TRUE(held);
  // A file mounted over the lock makes its removal fail with EBUSY, as a
  // server does while it still has the file open, until it is unmounted.
  const fs::path stand_in = work() / "stand-in";
  Write_Bytes(stand_in, Process_Token());
  // Mounting needs root, so without it the test is skipped rather than failed.
  if (::mount(stand_in.c_str(), lock.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "a file cannot be mounted over " << lock << " (" << std::strerror(errno)
                 << "): mounting needs root";
  }
  // After 300 ms the mount is detached, which stands for the server letting go of the file.
  std::thread server_lets_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::umount2(lock.c_str(), MNT_DETACH);
  });
  // The release runs while the mount still refuses removal, yet the lock must be gone once the
  // unmount is done, so releasing cannot stop at the first refusal.
  held.reset();
  server_lets_go.join();
  EXPECT_FALSE(fs::exists(lock));
}
#endif

// With the remembered folder set, the name in the edit is found there: the command carries only
// the bare name, the share gets that folder's three lines, and the status bar shows its full path.
TEST_F(LoadCommandTest, FileOfTheRememberedFolderIsSentUnderItsBareName) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const fs::path chosen = fs::path(elsewhere.path().toStdString()) / "data_sample.txt";
  Write_Bytes(chosen, "1\r\n2\r\n3\r\n");
  Set_Waveform_Folder(elsewhere.path().toStdString());
  Send_Load_WFM();
  const auto journal = Journal_Lines(1);
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0], "load_wfm data_sample.txt 255 loop_1 trig_auto");
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), "1\r\n2\r\n3\r\n");
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 3");
  EXPECT_EQ(window().Path_StatusBar->currentMessage(),
            QDir::toNativeSeparators(QString::fromStdString(chosen.string())));
}

TEST_F(LoadCommandTest, FailedCopyIsLoggedOnceAndNothingIsLoaded) {
  // A folder at the share's name makes the copy fail.
  fs::create_directory(share() / "data_sample.txt");  // the share cannot take the file
  window().Response_Label->setText("Response = 3 ms");
  const QString before = window().Response_Label->text() + window().WFM_Size_Label->text() +
                         window().Trunc_Label->text();
  const QStringList log_before = window().Log_Lines();
  Send_Load_WFM();

  const QStringList log = window().Log_Lines();
  // The failure adds exactly one log line, naming the file and the directory in the way; it goes
  // to the log, not to the error list, and no command file or temporary file is left.
  ASSERT_EQ(log.size(), log_before.size() + 1);
  EXPECT_TRUE(log.back().contains("data_sample.txt")) << log.back().toStdString();
  EXPECT_TRUE(log.back().contains("directory", Qt::CaseInsensitive)) << log.back().toStdString();
  EXPECT_EQ(window().Response_Label->text() + window().WFM_Size_Label->text() +
                window().Trunc_Label->text(),
            before);
  EXPECT_FALSE(fs::exists(share() / "command.txt"));
  EXPECT_FALSE(fs::exists(Temporary_Share_Path(Share_File_Path("data_sample.txt"))));
  EXPECT_TRUE(errors.empty());
}

TEST_F(LoadCommandTest, InvalidLinesAreToldWhileTheLoadStillGoesOut) {
  const std::string bytes = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nx\r\n8\r\n\r\n512";
  Write_Bytes(work() / "wave.txt", bytes);
  window().GET_WFM_Edit->setText("wave.txt");
  Send_Load_WFM();
  const QString report = "Waveform wave.txt: 3 lines are not samples from 0 to 511, the first at line 7";
  EXPECT_EQ(Journal_Lines(1), std::vector<std::string>{"load_wfm wave.txt 255 loop_1 trig_auto"});
  EXPECT_EQ(Read_Bytes(share() / "wave.txt"), bytes);
  // The log gets the command and then the report, and the status bar shows the report instead of
  // the path.
  EXPECT_EQ(window().Log_Lines().mid(1), (QStringList{"load_wfm wave.txt 255 loop_1 trig_auto", report}));
  EXPECT_EQ(window().Path_StatusBar->currentMessage(), report);
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 10");

  // A waveform of samples only is loaded without a word about its lines.
  ASSERT_TRUE(Wait_Mailbox_Empty());
  window().GET_WFM_Edit->setText("data_sample.txt");
  Send_Load_WFM();
  // For a waveform of samples only, the one new log line is the command, and the status bar goes
  // back to the file's path.
  EXPECT_EQ(window().Log_Lines().mid(3), QStringList{"load_wfm data_sample.txt 255 loop_1 trig_auto"});
  EXPECT_EQ(window().Path_StatusBar->currentMessage(),
            QDir::toNativeSeparators(QString::fromStdString((work() / "data_sample.txt").string())));
}

}  // namespace
}  // namespace korvane
