// The tester through a real network share: a Samba server on 127.0.0.1 and
// its share mounted with smbnetfs. The window writes through the mount, the
// controller simulator works on the server's folder, so every answer the
// tester gets about the share comes through the network client.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include "app/waveform_section.h"
#include "link/command_channel.h"
#include "link/connection_probe.h"
#include "link/share_files.h"
#include "support/mounted_share.h"
#include "support/two_testers.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Simulator_Options;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

const std::string Initial_Load = "load_wfm data_sample.txt 255 loop_1 trig_auto";

// Waits until the condition holds; false when it did not within the time.
template <typename Condition>
bool Eventually(Condition condition, int timeout_ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() >= timeout_ms) return false;
    QThread::msleep(5);
  }
  return true;
}

class ShareExistenceTest : public ::testing::Test {
 protected:
  testing::Share_Scratch scratch;
  fs::path On_Server(const char* name) const { return scratch.Folders().controller_side / name; }
  std::string Through_Mount(const char* name) const {
    return (scratch.Folders().tester_side / name).string();
  }
};

TEST_F(ShareExistenceTest, DeletionOnTheServerIsSeenAtOnceWhereStatStillSeesTheFile) {
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    Write_Bytes(On_Server("command.txt"), "run\r\n");
    ASSERT_TRUE(Eventually([&] { return File_Exists(Through_Mount("command.txt")); }));
    ASSERT_TRUE(fs::exists(Through_Mount("command.txt")));  // the client now holds its attributes
    fs::remove(On_Server("command.txt"));

    // stat is answered from the client's cache; the existence test is not.
    EXPECT_TRUE(fs::exists(Through_Mount("command.txt")))
        << "the mount answered stat from the server: this check proves nothing on it";
    EXPECT_FALSE(File_Exists(Through_Mount("command.txt")));
  }
}

TEST_F(ShareExistenceTest, OnlyAFileOnTheServerCounts) {
  EXPECT_FALSE(File_Exists(Through_Mount("command.txt")));  // looked at while missing
  Write_Bytes(On_Server("command.txt"), "run\r\n");
  EXPECT_TRUE(Eventually([&] { return File_Exists(Through_Mount("command.txt")); }));
  fs::create_directory(On_Server("folder"));
  EXPECT_TRUE(Eventually([&] { return fs::is_directory(Through_Mount("folder")); }));
  EXPECT_FALSE(File_Exists(Through_Mount("folder")));
  EXPECT_FALSE(File_Exists(Through_Mount("folder/command.txt")));
}

class ShareSession : public testing::Through_Mounted_Share<testing::Simulator_Window_Test> {
 protected:
  // The number in "Response = N ms", or -1 when the label shows no response.
  int Shown_Response_Ms() {
    static const QRegularExpression response(QStringLiteral("^Response = (\\d+) ms$"));
    const QRegularExpressionMatch match = response.match(window().Response_Label->text());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  }
};

class ShareStartup : public testing::Through_Mounted_Share<testing::Startup_Window_Test> {};

TEST_F(ShareStartup, FirstStartBringsTheGeneratorIntoAKnownState) {
  window().show();
  ASSERT_EQ(Journal_Lines(3, 10000), Lines({"stop", "set_clock 1.500e9", Initial_Load}));
  // The probe found the share through the mount, model.sn was read through it
  // and the waveform reached the server whole.
  EXPECT_TRUE(Connected);
  EXPECT_EQ(window().Title_Label->text(), "Korvane-LAN AWG-1500 Rev B (S/N: KLN-2026-0042)");
  EXPECT_EQ(Read_Bytes(server_share() / "data_sample.txt"), Read_Bytes(work() / "data_sample.txt"));
  EXPECT_TRUE(window().Response_Label->text().endsWith(" ms"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ShareSession, PromptControllerGetsEveryCommandAndEveryLoadShowsItsResponse) {
  Start_Simulator(Simulator_Options{.poll_ms = 0, .eager = true});
  const Lines commands = {"run", "stop", "set_mux 2", "set_clock 123.456e6"};
  Lines sent;
  int dropped = 0;
  for (int i = 0; i < 500; ++i) {
    const std::string& command = commands[static_cast<std::size_t>(i) % commands.size()];
    if (Send_Command(command)) sent.push_back(command);
    else ++dropped;
  }
  EXPECT_EQ(dropped, 0);
  ASSERT_EQ(Journal_Lines(500, 10000), sent);

  QStringList unshown;
  for (int i = 0; i < 100; ++i) {
    window().Response_Label->clear();
    Send_Load_WFM();
    if (Shown_Response_Ms() < 0) unshown << window().Log_Lines().last();
  }
  EXPECT_EQ(unshown, QStringList()) << "the log's last line after each load with no response";
  const Lines journal = Journal_Lines(600, 10000);
  ASSERT_EQ(journal.size(), 600u);
  EXPECT_EQ(std::count(journal.begin() + 500, journal.end(), Initial_Load), 100);
  for (const QString& line : simulator().Output()) {
    EXPECT_FALSE(line.startsWith("incomplete")) << line.toStdString();
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(ShareSession, SlowControllerGetsEveryCommandInOrder) {
  Start_Simulator(Simulator_Options{.hold_ms = 400});
  window().RUN_BitBtn->click();
  window().Offset_RadioGroup->Item(3)->click();
  window().Response_Label->clear();
  Send_Load_WFM();
  EXPECT_GE(Shown_Response_Ms(), 400);  // the controller held the load that long
  window().RUN_BitBtn->click();
  EXPECT_EQ(Journal_Lines(4, 5000), Lines({"run", "set_mux 3", Initial_Load, "stop"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ShareSession, WaveformOfTenMillionLinesArrivesWholeAndIsCounted) {
  const std::string bytes = testing::Sample_Lines(10'000'000);
  Write_Bytes(work() / "long.txt", bytes);
  window().GET_WFM_Edit->setText("long.txt");
  Send_Load_WFM();
  EXPECT_EQ(Journal_Lines(1, 10000), Lines({"load_wfm long.txt 255 loop_1 trig_auto"}));
  EXPECT_TRUE(Read_Bytes(server_share() / "long.txt") == bytes);
  EXPECT_EQ(window().WFM_Size_Label->text(), "WFM_Size = 10000000");
  EXPECT_GE(Shown_Response_Ms(), 0);
  EXPECT_TRUE(simulator().Printed(
      "load_wfm: loaded long.txt, 10000000 samples, gap 255, loop_1, trig_auto", 30000));
  EXPECT_TRUE(errors.empty());
}

// Two tester processes on the mount at once. The mount offers neither a
// no-replace rename nor hard links, so a command is published by a check and
// a rename, between which the other tester can publish its own: one of the
// two may then replace the other before the controller took it. What must
// hold even so: nothing is taken twice, nothing dropped arrives, and the
// counts add up; what was lost is printed.
TEST_F(ShareSession, TwoTestersNeverDeliverACommandTwiceAndTheCountsAddUp) {
  Start_Simulator({.poll_ms = 0});
  constexpr int Commands_Each = 200;
  const testing::Tester_Outcomes outcomes = testing::Run_Two_Testers(share(), Commands_Each);
  ASSERT_EQ(outcomes.size(), 2u * Commands_Each);
  ASSERT_TRUE(Wait_Mailbox_Empty(5000));

  const Lines journal = Journal_Lines(0);
  const testing::Two_Tester_Tally tally = testing::Tally(outcomes, journal);
  EXPECT_EQ(tally.unreported, 0);
  EXPECT_EQ(tally.delivered_twice, 0);
  EXPECT_EQ(tally.dropped_yet_delivered, 0);
  EXPECT_EQ(tally.stray, 0);
  EXPECT_EQ(tally.handed, tally.delivered_once + tally.lost);
  EXPECT_EQ(tally.handed + tally.dropped, 2 * Commands_Each);
  EXPECT_EQ(static_cast<int>(journal.size()), tally.delivered_once);
  std::printf("two testers through the share: %d commands sent, %d handed over, %d taken by the "
              "controller, %d lost (replaced before they were taken), %d reported as dropped\n",
              2 * Commands_Each, tally.handed, tally.delivered_once, tally.lost, tally.dropped);
}

// Two testers loading different files of one name through the mount: each
// load the controller takes loads the file of the tester that sent it. The
// name's lock is created exclusively on the server, where the mount passes
// the exclusive create on.
TEST_F(ShareSession, TwoTestersLoadingOneNameEachLoadTheirOwnFile) {
  for (const testing::Same_Name_Case& c : testing::Same_Name_Cases) {
    Start_Simulator({.poll_ms = c.hold_ms ? 1 : 0, .hold_ms = c.hold_ms, .eager = c.hold_ms == 0});
    testing::Expect_Each_Loaded_Its_Own_File(
        testing::Load_One_Name_From_Two_Testers(share(), work(), simulator(), c.loads_each), c,
        "through the share");
  }
}

// The server taken away mid-session, gently or as a crash: the hand-over
// reaches the error report within the client's own time-out, and the session
// goes on once the server is back.
class ServerOutage : public ShareSession, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    testing::Control_Share_Server("start");  // whatever the test left behind
    ShareSession::TearDown();
  }
};

TEST_P(ServerOutage, HandOverReportsTheErrorAndTheSessionGoesOnAfterTheRestart) {
  window().RUN_BitBtn->click();
  ASSERT_EQ(Journal_Lines(1), Lines({"run"}));
  ASSERT_TRUE(Wait_Mailbox_Empty());

  ASSERT_TRUE(testing::Control_Share_Server(GetParam()));
  QElapsedTimer clock;
  clock.start();
  window().RUN_BitBtn->click();
  // smbnetfs gives up on an unanswered request after 20 s; nothing waits longer.
  EXPECT_LT(clock.elapsed(), 25000);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("command.txt")) << errors[0].toStdString();
  EXPECT_EQ(window().Log_Lines().last(), "stop");

  ASSERT_TRUE(testing::Control_Share_Server("start"));
  // smbnetfs fails every request for a few seconds after the server is back,
  // until it has connected again.
  ASSERT_TRUE(Eventually([&] { return !Read_Bytes(share() / "model.sn").empty(); }, 30000));
  window().Offset_RadioGroup->Item(1)->click();
  EXPECT_EQ(Journal_Lines(2, 10000), Lines({"run", "set_mux 1"}));
  EXPECT_EQ(errors.size(), 1u) << errors.back().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Share, ServerOutage, ::testing::Values("stop", "kill"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace korvane
