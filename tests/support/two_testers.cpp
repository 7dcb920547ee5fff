/*
 * Runs two channel-driver processes, tagged A and B, against one share and summarizes what
 * happened. Run_Drivers starts both before waiting for either, so they compete, then splits each
 * output line into result and rest. Run_Two_Testers maps each command to its result.
 * Load_One_Name_From_Two_Testers has both load different files under one name and counts the
 * simulator's reports. Tally compares the drivers' outcomes with the journal the controller kept.
 */
#include "support/two_testers.h"

#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <array>
#include <stdexcept>

#include "support/simulator.h"

namespace korvane::testing {

namespace {

// Runs the two drivers side by side, each with its own last arguments, and
// returns what each printed, a line a result split at its first blank.
using Driver_Lines = std::vector<std::pair<QByteArray, QByteArray>>;
std::array<Driver_Lines, 2> Run_Drivers(const std::filesystem::path& share, int count,
                                        const std::array<QStringList, 2>& extra) {
  QProcess testers[2];
  const char* tags[2] = {"A", "B"};
  for (int i = 0; i < 2; ++i) {
    // Text mode: a Windows driver ends its lines with CR LF.
    testers[i].start(QStringLiteral(KORVANE_CHANNEL_DRIVER_PATH),
                     QStringList{QString::fromStdString(share.string()), tags[i], QString::number(count)} +
                         extra[i],
                     QIODevice::ReadWrite | QIODevice::Text);
  }
  std::array<Driver_Lines, 2> printed;
  for (int i = 0; i < 2; ++i) {
    // Waits up to 120 s for each driver; a timeout or a nonzero exit throws with that driver's
    // standard error.
    if (!testers[i].waitForFinished(120000) || testers[i].exitCode() != 0) {
      throw std::runtime_error("a tester process failed: " + testers[i].readAllStandardError().toStdString());
    }
    for (const QByteArray& line : testers[i].readAllStandardOutput().split('\n')) {
      if (line.isEmpty()) continue;
      // A line without a blank gives -1 here, and then both halves are the whole line.
      const qsizetype space = line.indexOf(' ');
      printed[i].emplace_back(line.left(space), line.mid(space + 1));
    }
  }
  return printed;
}

}  // namespace

Tester_Outcomes Run_Two_Testers(const std::filesystem::path& share, int commands_each) {
  Tester_Outcomes outcomes;
  for (const Driver_Lines& lines : Run_Drivers(share, commands_each, {})) {
    // Both drivers' lines go into one map keyed by command text; a command seen again keeps its
    // later result.
    for (const auto& [result, command] : lines) outcomes[command.toStdString()] = result.toStdString();
  }
  return outcomes;
}

Same_Name_Loads Load_One_Name_From_Two_Testers(const std::filesystem::path& share,
                                               const std::filesystem::path& work,
                                               Simulator& simulator, int loads_each) {
  // Both files are named wave.txt, but they hold 10 and 20 samples, so the simulator's report
  // shows which tester's file it loaded.
  const std::filesystem::path files[2] = {work / "first" / "wave.txt", work / "second" / "wave.txt"};
  const int sizes[2] = {10, 20};
  for (int i = 0; i < 2; ++i) {
    std::filesystem::create_directories(files[i].parent_path());
    Write_Bytes(files[i], Sample_Lines(sizes[i]));
  }
  const auto printed = Run_Drivers(share, loads_each,
                                   {QStringList{QString::fromStdString(files[0].string())},
                                    QStringList{QString::fromStdString(files[1].string())}});
  Same_Name_Loads loads;
  // Each "taken" adds one to that tester's count, and a "failed" result throws.
  int* taken[2] = {&loads.first_taken, &loads.second_taken};
  for (int i = 0; i < 2; ++i) {
    for (const auto& [result, line_count] : printed[i]) {
      if (result == "failed") throw std::runtime_error("a load failed: " + line_count.toStdString());
      *taken[i] += result == "taken";
    }
  }
  // Each load the testers saw taken has been reported by now or shortly.
  const auto report = [](int samples) {
    return QStringLiteral("load_wfm: loaded wave.txt, %1 samples, gap 255, loop_1, trig_auto").arg(samples);
  };
  // Waits up to 3 s for each report to appear as often as loads were taken. The return value is
  // not used; the counts below are read from the output either way.
  simulator.Printed(report(sizes[0]), 3000, loads.first_taken);
  simulator.Printed(report(sizes[1]), 3000, loads.second_taken);
  const QStringList output = simulator.Output();
  loads.loaded_first_file = static_cast<int>(output.count(report(sizes[0])));
  loads.loaded_second_file = static_cast<int>(output.count(report(sizes[1])));
  return loads;
}

void Expect_Each_Loaded_Its_Own_File(const Same_Name_Loads& loads, const Same_Name_Case& c,
                                     const char* where) {
  // Each tester's taken loads must all be reported with its own file's sample count, and at least
  // one load must be taken overall.
  EXPECT_EQ(loads.loaded_first_file, loads.first_taken) << c.controller;
  EXPECT_EQ(loads.loaded_second_file, loads.second_taken) << c.controller;
  EXPECT_GT(loads.first_taken + loads.second_taken, 0) << c.controller;
  std::printf("two testers loading one name %s, %s controller: %d loads each, %d and %d taken, the "
              "controller loaded %d of the first's file and %d of the second's\n",
              where, c.controller, c.loads_each, loads.first_taken, loads.second_taken,
              loads.loaded_first_file, loads.loaded_second_file);
}

// delivered counts how often each line appears in the journal.
Two_Tester_Tally Tally(const Tester_Outcomes& outcomes, const std::vector<std::string>& journal) {
  std::map<std::string, int> delivered;
  for (const std::string& line : journal) ++delivered[line];
  Two_Tester_Tally tally;
  for (const auto& [command, result] : outcomes) {
    // Avoids inserting: a command never delivered counts 0 times.
    const int times = delivered.count(command) ? delivered.at(command) : 0;
    if (times > 1) ++tally.delivered_twice;
    if (result == "handed") {
      ++tally.handed;
      if (times == 1) ++tally.delivered_once;
      if (times == 0) ++tally.lost;
    } else {
      // Any result other than "handed" or "dropped" counts as unreported.
      ++(result == "dropped" ? tally.dropped : tally.unreported);
      if (times > 0) ++tally.dropped_yet_delivered;
    }
  }
  // Journal lines that match no driver's command count as stray, once for each delivery.
  for (const auto& [line, times] : delivered) tally.stray += outcomes.count(line) ? 0 : times;
  return tally;
}

}  // namespace korvane::testing
