#pragma once
// Two tester processes (korvane_channel_driver) handing commands over through
// one share at the same time, and what became of each command.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvane::testing {

class Simulator;

// Each command's outcome as its tester printed it: "handed", "dropped" (and
// reported) or "unreported" (dropped without a report).
using Tester_Outcomes = std::map<std::string, std::string>;

// Starts two testers on the share (as the tester sees it), each handing over
// `commands_each` commands of its own, and waits for both. Throws
// std::runtime_error when a tester fails.
Tester_Outcomes Run_Two_Testers(const std::filesystem::path& share, int commands_each);

// The outcomes set against what the controller journaled.
struct Two_Tester_Tally {
  int handed = 0;
  int dropped = 0;
  int unreported = 0;
  int delivered_once = 0;    // handed over and journaled once
  int delivered_twice = 0;   // journaled more than once
  int lost = 0;              // handed over, never journaled
  int dropped_yet_delivered = 0;
  int stray = 0;             // journaled, yet sent by neither tester
};
Two_Tester_Tally Tally(const Tester_Outcomes& outcomes, const std::vector<std::string>& journal);

// Two testers loading a waveform of one name, wave.txt, each its own file (10
// samples for the first, 20 for the second, written below `work`), through
// one share at the same time, `loads_each` times each; a load the controller
// did not take in time is taken back. What each tester saw taken, and what
// the controller reported loading.
struct Same_Name_Loads {
  int first_taken = 0;
  int second_taken = 0;
  int loaded_first_file = 0;   // the controller loaded 10 samples
  int loaded_second_file = 0;  // the controller loaded 20 samples
};
Same_Name_Loads Load_One_Name_From_Two_Testers(const std::filesystem::path& share,
                                               const std::filesystem::path& work,
                                               Simulator& simulator, int loads_each);

}  // namespace korvane::testing
