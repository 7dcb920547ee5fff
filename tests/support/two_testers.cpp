#include "support/two_testers.h"

#include <QProcess>
#include <stdexcept>

namespace korvane::testing {

Tester_Outcomes Run_Two_Testers(const std::filesystem::path& share, int commands_each) {
  QProcess testers[2];
  const char* tags[2] = {"A", "B"};
  for (int i = 0; i < 2; ++i) {
    testers[i].start(QStringLiteral(KORVANE_CHANNEL_DRIVER_PATH),
                     {QString::fromStdString(share.string()), tags[i], QString::number(commands_each)});
  }
  Tester_Outcomes outcomes;
  for (QProcess& tester : testers) {
    if (!tester.waitForFinished(120000) || tester.exitCode() != 0) {
      throw std::runtime_error("a tester process failed: " + tester.readAllStandardError().toStdString());
    }
    for (const QByteArray& line : tester.readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      const qsizetype space = line.indexOf(' ');
      outcomes[line.mid(space + 1).toStdString()] = line.left(space).toStdString();
    }
  }
  return outcomes;
}

Two_Tester_Tally Tally(const Tester_Outcomes& outcomes, const std::vector<std::string>& journal) {
  std::map<std::string, int> delivered;
  for (const std::string& line : journal) ++delivered[line];
  Two_Tester_Tally tally;
  for (const auto& [command, result] : outcomes) {
    const int times = delivered.count(command) ? delivered.at(command) : 0;
    if (times > 1) ++tally.delivered_twice;
    if (result == "handed") {
      ++tally.handed;
      if (times == 1) ++tally.delivered_once;
      if (times == 0) ++tally.lost;
    } else {
      ++(result == "dropped" ? tally.dropped : tally.unreported);
      if (times > 0) ++tally.dropped_yet_delivered;
    }
  }
  for (const auto& [line, times] : delivered) tally.stray += outcomes.count(line) ? 0 : times;
  return tally;
}

}  // namespace korvane::testing
