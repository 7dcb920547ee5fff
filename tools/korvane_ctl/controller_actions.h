#pragma once
// Commands carried out on the controller, for the subcommands and the
// instrument server alike: a command not taken within the hand-over limit is
// withdrawn, so that "not carried out" is never followed by the controller
// carrying it out after all.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "playback/load_command.h"

namespace korvane::ctl {

// A command that the controller did not carry out, and why.
class Command_Not_Carried_Out : public std::runtime_error {
 public:
  enum class Kind {
    Not_Sent,   // refused or dropped before the hand-over: the reason says why
    Not_Copied, // the waveform file did not reach the share: nothing was sent
    Withdrawn,  // handed over, not taken in time, taken back untaken
  };
  Command_Not_Carried_Out(Kind kind, std::string command, std::string reason);
  Kind What_Happened() const { return kind_; }
  const std::string& Command() const { return command_; }
  const std::string& Reason() const { return reason_; }

 private:
  Kind kind_;
  std::string command_;
  std::string reason_;
};

// Hands the command over and waits until the controller has taken it; one
// taken just as it was being withdrawn counts as taken. Throws
// Command_Not_Carried_Out, or std::runtime_error when the command file
// cannot be written.
void Carry_Out(const std::string& command);

// A load the controller took.
struct Load_Taken {
  std::string command;
  std::int32_t response_ms = 0;
  std::int64_t lines = 0;
  std::int64_t invalid_lines = 0;    // lines that are not samples 0 to 511
  std::string invalid_lines_report;  // set when there are some
};

// Copies the local file to the share under `name` and loads it with the
// settings (Load_Waveform), withdrawing a load not taken in time. Throws as
// Carry_Out. The checks of Check_Load come first.
Load_Taken Carry_Out_Load(const std::string& file, const std::string& name,
                          const Load_Settings& settings);

}  // namespace korvane::ctl
