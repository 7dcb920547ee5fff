/*
 * Builds and vets command lines before anything is sent. Each function throws std::runtime_error
 * with a message for the user when it refuses its input. Otherwise Clock_Command and Mux_Command
 * return the command text.
 */
#include "tools/korvane_ctl/command_checks.h"

#include <stdexcept>

#include "clock/rate_text.h"
#include "clock/synth_search.h"
#include "link/command_channel.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace korvane::ctl {

using Error = std::runtime_error;

void Check_Command_Line(const std::string& command) {
  if (const std::string refusal = Command_Text_Refusal(command); !refusal.empty()) throw Error(refusal);
}

std::string Clock_Command(const std::string& typed_rate, Rate_Range range) {
  const std::string rate = Rate_Command_Text(typed_rate);
  // A rate outside the synthesizer's range is refused only under Rate_Range::Required; a replayed
  // one still becomes a command.
  if (!Compute_Synth_Values(Parse_Rate(rate)) && range == Rate_Range::Required) {
    throw Error("rate " + Quoted(rate) + " is outside the synthesizer's range, 25e6 to 2e9 Hz");
  }
  const std::string command = Set_Clock_Command + rate;
  Check_Command_Line(command);
  return command;
}

std::string Mux_Command(const std::string& digit) {
  // Accepts exactly the single digits 0 to 3 that the controller's set_mux takes.
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '3') {
    throw Error("the multiplexer is 0, 1, 2 or 3, not " + Quoted(digit));
  }
  return Set_Mux_Command + digit;
}

void Check_Load(const std::string& file, const std::string& name, const Load_Settings& settings) {
  // The name and settings are refused first, so a bad name is reported even when the local file is
  // missing too.
  Refuse_Unsendable_Waveform(name, settings);
  if (!Regular_File_Present(file)) throw Error("no waveform file " + Quoted(file));
}

}  // namespace korvane::ctl
