// The controller simulator: its reading of command and waveform files, and
// the process as tests and operators use it.

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/simulator.h"
#include "tools/controller_sim/controller.h"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;
using korvane::testing::Read_Bytes;
using korvane::testing::Read_Journal;
using korvane::testing::Write_Bytes;

// Complete_First_Line yields a line only once a line end closes it: "" and "run" give nullopt,
// while "run\r" shows that a lone CR ends a line as well as LF or CR LF. Only the first line comes
// back, so the empty lines after it and "second" are ignored, and "\r\n" is one line end giving an
// empty line. The NUL case builds its strings with explicit lengths so that the byte after 'a'
// stays in and the comparison covers it.
TEST(SimulatorCommandFile, FirstLineIsTakenOnlyOnceComplete) {
  struct Case {
    std::string bytes;
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"run", std::nullopt},
      {"run\r", "run"},
      {"run\r\n\r\n", "run"},
      {"set_clock 1e9\nsecond\n", "set_clock 1e9"},
      {"\r\n", ""},
      {std::string("a\0b\n", 4), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Complete_First_Line(c.bytes), c.line);
  }
}

TEST(SimulatorWaveform, CountsSamplesAndNamesLinesThatAreNotSamples) {
  struct Case {
    std::string bytes;
    std::int64_t samples;
    std::vector<std::int64_t> bad;
  };
  // The last case is bad on all five lines: 512 is past 511, "-1" is negative, "007" has leading
  // zeros, "x" is no number and " 5" starts with a blank.
  const std::vector<Case> cases = {
      {"", 0, {}},
      {"0\r\n511\r\n", 2, {}},
      {"1\r\n2", 2, {}},
      {"1\n\n2", 3, {2}},
      {"1\r2\r", 2, {}},
      {"512\r\n-1\r\n007\r\nx\r\n 5\r\n", 5, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Waveform_Report report = Check_Waveform(c.bytes);
    EXPECT_EQ(report.samples, c.samples);
    EXPECT_EQ(report.bad_lines, c.bad);
  }
}

// Execute applies one command line to the Controller_State and returns its reply text. load_wfm
// looks its file up in the folder passed as the third argument.
TEST(SimulatorCommands, CarryOutEachCommandOnTheState) {
  QTemporaryDir share;
  // Three sample lines, so the later load_wfm must report and store 3 samples.
  Write_Bytes(fs::path(share.path().toStdString()) / "w.txt", "1\r\n2\r\n3\r\n");
  Controller_State state;
  EXPECT_EQ(Execute(state, "set_clock 900e6", share.path().toStdString()), "set_clock: clock 900e6");
  EXPECT_EQ(state.clock, "900e6");
  Execute(state, "run", share.path().toStdString());
  EXPECT_TRUE(state.running);
  Execute(state, "set_mux 2", share.path().toStdString());
  EXPECT_EQ(state.mux, 2);
  EXPECT_EQ(Execute(state, "load_wfm w.txt 255 loop_INF trig_ext", share.path().toStdString()),
            "load_wfm: loaded w.txt, 3 samples, gap 255, loop_INF, trig_ext");
  EXPECT_EQ(state.samples, 3);
  EXPECT_EQ(state.loop, "loop_INF");
  Execute(state, "stop", share.path().toStdString());
  EXPECT_FALSE(state.running);
  // Each refusal must still return a reply, and the test only asks that the reply holds "error".
  // The set cover a mux input past 3, a file missing from the share, a misspelled command word and
  // an empty line.
  for (const char* refused : {"set_mux 4", "load_wfm absent.txt 255 loop_1 trig_auto", "runn", ""}) {
    SCOPED_TRACE(refused);
    EXPECT_NE(Execute(state, refused, share.path().toStdString()).find("error"), std::string::npos);
  }
}

// Each test gets its own scratch folder, which QTemporaryDir deletes when the fixture is
// destroyed.
class SimulatorProcessTest : public ::testing::Test {
 protected:
  fs::path root() const { return scratch.path().toStdString(); }
  QTemporaryDir scratch;
};

// A console program on Windows cannot be asked to end, only ended.
#ifndef _WIN32
TEST_F(SimulatorProcessTest, ServesAShareUntilTerminated) {
  // The share sits two folders below root(), and neither folder exists beforehand, so the share
  // path must be created before model.sn can appear in it.
  const fs::path share = root() / "new" / "share";
  const fs::path journal = root() / "journal";
  korvane::testing::Simulator simulator(share, journal, {.model = "AWG model", .serial = "SN 7"});
  // model.sn holds the model and then the serial, each ended by CR LF.
  EXPECT_EQ(Read_Bytes(share / "model.sn"), "AWG model\r\nSN 7\r\n");

  // The empty second line must be ignored: the journal later holds only the first line.
  Write_Bytes(share / "command.txt", "set_clock 25e6\r\n\r\n");
  // Polls for up to about two seconds (2000 rounds of 1 ms) until the controller has taken the
  // command file away.
  for (int i = 0; i < 2000 && fs::exists(share / "command.txt"); ++i) QThread::msleep(1);
  EXPECT_FALSE(fs::exists(share / "command.txt"));
  EXPECT_EQ(Read_Journal(journal), std::vector<std::string>({"set_clock 25e6"}));
  // The output is read only after Stop, so that its last line is the "stopped" written on ending.
  simulator.Stop();
  const QStringList output = simulator.Output();
  EXPECT_TRUE(output.contains("set_clock: clock 25e6"));
  EXPECT_EQ(output.last(), "stopped");
}
#endif

// An unfinished first line must stay in the mailbox untouched. Once the file is rewritten with a
// line end, it is taken and journaled.
TEST_F(SimulatorProcessTest, LeavesAnOpenFirstLineUntilItIsComplete) {
  const fs::path share = root() / "share";
  korvane::testing::Simulator simulator(share, root() / "journal", {.model_file = false});
  EXPECT_FALSE(fs::exists(share / "model.sn"));
  Write_Bytes(share / "command.txt", "ru");
  // Gives the polling process time to see "ru"; the file must still be there afterwards.
  QThread::msleep(50);
  EXPECT_TRUE(fs::exists(share / "command.txt"));
  Write_Bytes(share / "command.txt", "run\r\n");
  for (int i = 0; i < 2000 && fs::exists(share / "command.txt"); ++i) QThread::msleep(1);
  EXPECT_EQ(Read_Journal(root() / "journal"), std::vector<std::string>({"run"}));
}

// Every argument list here must make the simulator exit with status 2 and write something to
// standard error. The lists are no arguments, --share without a value, a non-numeric --poll-ms, an
// unknown option, and a share that is an ordinary file.
TEST_F(SimulatorProcessTest, RefusesBadOptionsAndUnusableFolders) {
  Write_Bytes(root() / "a_file", "x");
  const std::vector<QStringList> refused = {
      {},
      {"--share"},
      {"--share", QString::fromStdString((root() / "s").string()), "--poll-ms", "fast"},
      {"--share", QString::fromStdString((root() / "s").string()), "--bogus"},
      {"--share", QString::fromStdString((root() / "a_file").string())},
  };
  for (const QStringList& arguments : refused) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    QProcess process;
    process.start(QStringLiteral(KORVANE_SIMULATOR_PATH), arguments);
    // ASSERT rather than EXPECT, so a process that hangs past 5 s ends the test instead of reading
    // an unfinished process's exit code.
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_FALSE(process.readAllStandardError().isEmpty());
  }
}

}  // namespace
}  // namespace korvane::sim
