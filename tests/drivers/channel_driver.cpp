// A second tester on one share, for the tests: hands COUNT commands
// "set_clock TAG.i" to the controller through the command channel and prints
// one line for each: "handed" and the command when it was handed over,
// "dropped" and the command when it was dropped, and "unreported" and the
// command for a drop that was not reported.
//   korvane_channel_driver SHARE TAG COUNT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/command_channel.h"
#include "link/share_contract.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: korvane_channel_driver SHARE TAG COUNT\n");
    return 2;
  }
  korvane::Share_Path = argv[1];
  const std::string tag = argv[2];
  const int count = std::atoi(argv[3]);
  bool reported = false;
  korvane::Set_Drop_Report([&](const std::string&) { reported = true; });
  for (int i = 0; i < count; ++i) {
    const std::string command = korvane::Set_Clock_Command + tag + "." + std::to_string(i);
    reported = false;
    const bool handed = korvane::Send_Command(command);
    const char* outcome = handed ? "handed" : reported ? "dropped" : "unreported";
    std::printf("%s %s\n", outcome, command.c_str());
  }
  return 0;
}
