// Two testers on one share: each command that a tester handed over reaches
// the controller exactly once, and each other one was reported as dropped.

#include <QProcess>
#include <gtest/gtest.h>
#include <map>

#include "support/simulator.h"

namespace korvane {
namespace {

class TwoTesters : public testing::Simulator_Window_Test {};

TEST_F(TwoTesters, NoCommandIsLostOrTakenTwice) {
  Start_Simulator({.poll_ms = 0});
  constexpr int Commands_Each = 300;
  QProcess testers[2];
  const char* tags[2] = {"A", "B"};
  for (int i = 0; i < 2; ++i) {
    testers[i].start(QStringLiteral(KORVANE_CHANNEL_DRIVER_PATH),
                     {QString::fromStdString(share().string()), tags[i],
                      QString::number(Commands_Each)});
  }
  std::map<std::string, std::string> outcome;  // command: handed, dropped or unreported
  for (QProcess& tester : testers) {
    ASSERT_TRUE(tester.waitForFinished(120000));
    ASSERT_EQ(tester.exitCode(), 0);
    for (const QByteArray& line : tester.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      const qsizetype space = line.indexOf(' ');
      outcome[line.mid(space + 1).toStdString()] = line.left(space).toStdString();
    }
  }
  ASSERT_EQ(outcome.size(), 2u * Commands_Each);
  ASSERT_TRUE(Wait_Mailbox_Empty());

  std::map<std::string, int> delivered;
  for (const std::string& line : Journal_Lines(0)) ++delivered[line];
  int handed = 0, dropped = 0;
  for (const auto& [command, result] : outcome) {
    SCOPED_TRACE(command);
    EXPECT_NE(result, "unreported");
    if (result == "handed") {
      ++handed;
      EXPECT_EQ(delivered[command], 1);
    } else {
      ++dropped;
      EXPECT_EQ(delivered[command], 0);
    }
  }
  for (const auto& [line, times] : delivered) EXPECT_EQ(outcome.count(line), 1u) << line;
  EXPECT_GT(handed, Commands_Each);  // both testers got through, most of the time
  std::printf("two testers: %d commands sent, %d delivered, %d reported as dropped\n",
              2 * Commands_Each, handed, dropped);
}

}  // namespace
}  // namespace korvane
