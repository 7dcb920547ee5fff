// A second tester on one share, for the tests.
//
//   korvane_channel_driver SHARE TAG COUNT
// hands COUNT commands "set_clock TAG.i" to the controller through the
// command channel and prints one line for each: "handed" and the command when
// it was handed over, "dropped" and the command when it was dropped, and
// "unreported" and the command for a drop that was not reported.
//
//   korvane_channel_driver SHARE TAG COUNT WAVEFORM
// loads the local file WAVEFORM COUNT times, taking back a load the
// controller did not take in time, and prints one line for each: "taken",
// "not-sent", "withdrawn" or "failed", then the load's line count.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/command_channel.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "playback/load_command.h"

namespace {

void Hand_Over_Commands(const std::string& tag, int count) {
  bool reported = false;
  korvane::Set_Drop_Report([&](const std::string&) { reported = true; });
  for (int i = 0; i < count; ++i) {
    const std::string command = korvane::Set_Clock_Command + tag + "." + std::to_string(i);
    reported = false;
    const bool handed = korvane::Send_Command(command);
    const char* outcome = handed ? "handed" : reported ? "dropped" : "unreported";
    std::printf("%s %s\n", outcome, command.c_str());
  }
}

void Load_Waveforms(const std::string& waveform, int count) {
  const std::string name = korvane::Utf8_Path(korvane::Native_Path(waveform).filename());
  for (int i = 0; i < count; ++i) {
    korvane::TEpikTimer response_timer;
    const korvane::Load_Outcome outcome = korvane::Load_Waveform(
        waveform, name, korvane::Load_Settings{}, response_timer, korvane::Untaken_Load::Withdraw);
    const char* result = !outcome.not_sent.empty() || !outcome.handed_over ? "not-sent"
                         : outcome.response_ms                               ? "taken"
                         : outcome.withdrawn                                 ? "withdrawn"
                                                                             : "failed";
    std::printf("%s %lld\n", result, static_cast<long long>(outcome.lines));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: korvane_channel_driver SHARE TAG COUNT [WAVEFORM]\n");
    return 2;
  }
  korvane::Share_Path = argv[1];
  const int count = std::atoi(argv[3]);
  if (argc == 5) {
    Load_Waveforms(argv[4], count);
  } else {
    Hand_Over_Commands(argv[2], count);
  }
  return 0;
}
