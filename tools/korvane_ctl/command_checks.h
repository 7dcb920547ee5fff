#pragma once
// The checks a command passes before anything is sent, shared by the
// subcommands and the script: whatever the controller could not take as
// meant is refused here, never found out half-way through a run.

#include <string>

#include "playback/load_command.h"

namespace korvane::ctl {

// Throws when the controller could not take the text as one command line:
// a control character in it, or more than Max_Text_Length characters.
void Check_Command_Line(const std::string& command);

// Whether a rate outside the synthesizer's range is refused. The window sends
// one all the same (and then reports it), so a replayed log may hold one.
enum class Rate_Range { Required, Replayed };

// "set_clock RATE" for a rate as typed, RATE as the window sends it (blanks at
// both ends dropped). Throws for a rate that is no number, one outside the
// synthesizer's range unless replayed, or a command too long to send;
// otherwise the synthesizer's values hold the settings for the rate.
std::string Clock_Command(const std::string& typed_rate, Rate_Range range = Rate_Range::Required);

// "set_mux N" for the digit N, 0 to 3; throws for anything else.
std::string Mux_Command(const std::string& digit);

// Throws when the local file cannot be loaded under the bare name with these
// settings: a name the share or the load command cannot carry, a command too
// long, or no regular file there.
void Check_Load(const std::string& file, const std::string& name, const Load_Settings& settings);

}  // namespace korvane::ctl
