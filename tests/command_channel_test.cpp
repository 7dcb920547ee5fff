// Handing commands to the controller through command.txt.

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "link/command_channel.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

using testing::Read_Bytes;
using testing::Simulator_Options;
using testing::Write_Bytes;
namespace fs = std::filesystem;

// Thirty-one CR LF pairs, 62 bytes, that follow the command in the file.
std::string Line_Ends() {
  std::string ends;
  for (int i = 0; i < 31; ++i) ends += "\r\n";
  return ends;
}

// Without a controller the command file stays on the share for inspection.
class CommandFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    previous_share = Share_Path;
    Share_Path = scratch.path().toStdString();
  }
  void TearDown() override { Share_Path = previous_share; }
  fs::path Command_File() const { return fs::path(Share_Path) / "command.txt"; }

  QTemporaryDir scratch;
  std::string previous_share;
  TFMain window;
};

TEST_F(CommandFileTest, FileIsTheCommandFollowedByThirtyOneLineEnds) {
  // Each size is the command length plus 62: 3 + 62 = 65, 0 + 62 = 62, and 255 + 62 = 317 for the
  // longest accepted command.
  const std::pair<std::string, std::size_t> cases[] = {
      {"run", 65}, {"", 62}, {std::string(255, 'a'), 317}};
  for (const auto& [command, size] : cases) {
    SCOPED_TRACE(command.size());
    window.Clear_Memo->click();
    ASSERT_TRUE(Send_Command(command));
    const std::string bytes = Read_Bytes(Command_File());
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(bytes, command + Line_Ends());
    EXPECT_EQ(window.Log_Lines(), QStringList({QString::fromStdString(command)}));
    // Removing the file after each case lets the final check show that no other file was left
    // behind.
    fs::remove(Command_File());
  }
  EXPECT_TRUE(fs::is_empty(Share_Path));
}

TEST_F(CommandFileTest, CommandTheControllerWouldMisreadIsRefusedWithNothingWritten) {
  // 256 characters is one past the longest accepted command; LF, CR, tab and NUL each count as
  // control characters. The NUL case uses the length-taking constructor, since a plain literal
  // would stop at "run".
  const std::pair<std::string, const char*> cases[] = {
      {std::string(256, 'b'), "256 characters"},
      {"set_clock 1e9\nset_mux 3", "control character"},
      {"stop\r", "control character"},
      {"set_mux\t1", "control character"},
      {std::string("run\0x", 5), "control character"},
  };
  window.Clear_Memo->click();
  for (const auto& [command, reason] : cases) {
    SCOPED_TRACE(command);
    try {
      Send_Command(command);
      ADD_FAILURE() << "sent";
    } catch (const std::runtime_error& error) {
      // The message must name the reason for refusal.
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
  // A refused command writes nothing and is not logged.
  EXPECT_TRUE(fs::is_empty(Share_Path));
  EXPECT_EQ(window.Log_Lines(), QStringList());
}

TEST_F(CommandFileTest, StagedFileIsPublishedOnlyIntoAnEmptyMailbox) {
  // The mailbox is occupied before the staged file is created.
  Write_Bytes(Command_File(), "stop\r\n");
  const std::string temporary = Temporary_Share_Path(Command_File().string());
  {
    Staged_Share_File staged(Command_File().string(), "run\r\n");
    // Publishing fails while command.txt exists, and the old file and the staged temporary both
    // stay as they are.
    EXPECT_FALSE(staged.Publish_If_Free());
    EXPECT_EQ(Read_Bytes(Command_File()), "stop\r\n");
    EXPECT_EQ(Read_Bytes(temporary), "run\r\n");
    fs::remove(Command_File());
    // Once the name is free, publishing succeeds.
    EXPECT_TRUE(staged.Publish_If_Free());
  }
  EXPECT_EQ(Read_Bytes(Command_File()), "run\r\n");
  // Publishing moved the temporary onto the name, so no temporary remains.
  EXPECT_FALSE(fs::exists(temporary));
  {
    // A staged file destroyed unpublished removes its temporary and leaves command.txt as it was.
    Staged_Share_File abandoned(Command_File().string(), "stop\r\n");
    EXPECT_TRUE(fs::exists(temporary));
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(Read_Bytes(Command_File()), "run\r\n");
}

TEST_F(CommandFileTest, CommandFileIsNeverSeenIncompleteUnderItsName) {
  // A watcher that reads command.txt whenever it exists, and takes it away,
  // as an eager controller would. It moves the file off its name before
  // deleting it: on Windows a deleted file keeps its name while the sender
  // still has it open, and would be seen again.
  std::atomic<bool> done = false;
  // seen counts files taken whole or not; incomplete counts those whose bytes differ from the full
  // command.
  std::atomic<int> seen = 0, incomplete = 0;
  std::thread watcher([&] {
    const fs::path taken = Command_File().string() + ".taken";
    while (!done) {
      std::error_code error;
      if (fs::exists(Command_File(), error)) {
        // Opening may fail for a moment on Windows, while another program
        // has the file open: that is no sight of it, and it is tried again.
        std::ifstream in(Command_File(), std::ios::binary);
        if (!in) continue;
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        fs::rename(Command_File(), taken, error);
        // A failed rename means the file was not taken, so it is not counted and the loop tries
        // again.
        if (error) continue;
        ++seen;
        if (bytes != "run" + Line_Ends()) ++incomplete;
        fs::remove(taken, error);
      }
    }
  });
  int sent = 0;
  // Every one of the 200 sends must succeed, and the watcher must see each file complete.
  for (int i = 0; i < 200; ++i) sent += Send_Command("run") ? 1 : 0;
  // Waits up to 2 s for the watcher to take the last file before stopping it; otherwise seen could
  // fall short of 200.
  QElapsedTimer clock;
  clock.start();
  while (fs::exists(Command_File()) && clock.elapsed() < 2000) QThread::msleep(1);
  done = true;
  watcher.join();
  EXPECT_EQ(sent, 200);
  EXPECT_EQ(seen.load(), 200);
  EXPECT_EQ(incomplete.load(), 0);
}

TEST_F(CommandFileTest, MissingShareLogsTheCommandThenReportsTheWriteError) {
  // A share folder that does not exist, so writing command.txt must fail.
  Share_Path = (fs::path(scratch.path().toStdString()) / "gone").string();
  window.Clear_Memo->click();
  try {
    Send_Command("stop");
    FAIL() << "the write to a missing share succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("command.txt"), std::string::npos) << error.what();
  }
  // The command is logged before the write fails, and nothing is created in the scratch folder.
  EXPECT_EQ(window.Log_Lines(), QStringList({"stop"}));
  EXPECT_TRUE(fs::is_empty(scratch.path().toStdString()));
}

TEST_F(CommandFileTest, ShareThatCannotTakeTheFileLeavesNoTemporaryFile) {
  // A folder in the way of command.txt: the rename cannot replace it.
  fs::create_directory(Command_File());
  EXPECT_THROW(Send_Command("run"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(Command_File()));
  // The failed rename leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(Temporary_Share_Path(Command_File().string())));
}

TEST_F(CommandFileTest, FolderNamedLikeTheCommandFileDoesNotCountAsPending) {
  const fs::path folder = fs::path(Share_Path) / "pending";
  fs::create_directory(folder);
  QElapsedTimer clock;
  clock.start();
  // A folder at the waited path counts as no pending command, so the wait returns true at once,
  // well under 500 ms.
  EXPECT_TRUE(Wait_Command_Taken(folder.string()));
  EXPECT_LT(clock.elapsed(), 500);
}

#ifndef _WIN32
// Whatever holds the mailbox's name, the wait ends within its limit.
TEST_F(CommandFileTest, LinkToNothingNamedLikeTheCommandFileDropsTheCommandInTime) {
  // A link whose target does not exist occupies the mailbox's name.
  fs::create_symlink(fs::path(Share_Path) / "missing", Command_File());
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(Send_Command("set_mux 1"));
  // The send drops within 1500 ms rather than waiting on the link, which is left as the only entry
  // in the share.
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_TRUE(fs::is_symlink(Command_File()));
  EXPECT_EQ(std::distance(fs::directory_iterator(Share_Path), fs::directory_iterator()), 1);
}
#endif

TEST_F(CommandFileTest, WithdrawTakesBackOnlyThisCommandStillInTheMailbox) {
  // Nothing there: the controller took it.
  EXPECT_FALSE(Withdraw_Command("run"));
  // Still there: taken back untaken.
  Write_Bytes(Command_File(), Command_File_Contents("run"));
  EXPECT_TRUE(Withdraw_Command("run"));
  EXPECT_FALSE(fs::exists(Command_File()));
  // Another command: this one was taken, and the other stays as it was.
  for (const std::string& other : {Command_File_Contents("stop"), Command_File_Contents("run") + "\r\n",
                                   std::string("run")}) {
    // A different command, the same command with an extra line end, and a bare "run" without line
    // ends: none matches exactly, so each stays untouched.
    Write_Bytes(Command_File(), other);
    EXPECT_FALSE(Withdraw_Command("run"));
    EXPECT_EQ(Read_Bytes(Command_File()), other);
    fs::remove(Command_File());
  }
  EXPECT_TRUE(fs::is_empty(Share_Path));
}

// Against the real controller simulator.
class CommandChannelTest : public testing::Simulator_Window_Test {
 protected:
  fs::path Command_File() const { return share() / "command.txt"; }
};

TEST_F(CommandChannelTest, EmptyMailboxTakesTheCommandAtOnce) {
  window().Clear_Memo->click();
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(Wait_Command_Taken(Command_File().string()));
  EXPECT_TRUE(Send_Command("run"));
  EXPECT_LT(clock.elapsed(), 500);
  // The journal holds exactly the one command sent.
  EXPECT_EQ(Journal_Lines(1), std::vector<std::string>({"run"}));
  EXPECT_EQ(window().Log_Lines(), QStringList({"run"}));
}

TEST_F(CommandChannelTest, CommandWaitsForAControllerThatTakesFourHundredMilliseconds) {
  Start_Simulator(Simulator_Options{.hold_ms = 400});
  // A pending stop occupies the mailbox, and the simulator holds each command for 400 ms before
  // taking it.
  Write_Bytes(Command_File(), "stop" + Line_Ends());
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(Send_Command("run"));
  const qint64 waited = clock.elapsed();
  // The send waits roughly the 400 ms hold, with the bounds allowing for timer slack.
  EXPECT_GE(waited, 350);
  EXPECT_LT(waited, 1000);
  EXPECT_EQ(Journal_Lines(2), std::vector<std::string>({"stop", "run"}));
}

TEST_F(CommandChannelTest, StalledControllerMakesTheCommandDropAfterOneSecondAndTellsSo) {
  Start_Simulator(Simulator_Options{.stall = true});
  // A pending command that the stalled simulator never takes.
  const std::string pending = "set_mux 1" + Line_Ends();
  Write_Bytes(Command_File(), pending);
  window().Clear_Memo->click();
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(Send_Command("run"));
  EXPECT_GE(clock.elapsed(), 1000);
  // The send gives up after the 1000 ms limit and within 1500 ms.
  EXPECT_LT(clock.elapsed(), 1500);
  // The pending file is left exactly as it was.
  EXPECT_EQ(Read_Bytes(Command_File()), pending);
  const QString dropped =
      "Not sent: \"run\" (the controller did not take the previous command within 1000 ms)";
  EXPECT_EQ(window().Log_Lines(), QStringList({dropped}));
  EXPECT_EQ(window().Path_StatusBar->currentMessage(), dropped);
  // The journal is empty: the controller took nothing.
  EXPECT_TRUE(Journal_Lines(0).empty());
}

}  // namespace
}  // namespace korvane
