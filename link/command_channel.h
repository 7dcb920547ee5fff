#pragma once
// The one-slot command mailbox: each command is handed to the controller as
// command.txt in the share root, and the controller deletes the file once it
// has taken the command.

#include <functional>
#include <string>

#include "link/epik_timer.h"

namespace korvane {

// Waits, by busy polling, until no file exists at the path. True when the file
// was seen absent before 1000 ms had passed; false when it was still there.
bool Wait_Command_Taken(const std::string& path);

// Hands one command (cut to 255 characters) to the controller: waits for an
// empty mailbox, logs the command, then writes the command file. False, with
// nothing logged or written, when the previous command was not taken in time.
// Throws std::runtime_error when the command file cannot be written.
bool Send_Command(const std::string& command);

// Where Send_Command logs each command it hands over (the window's log).
void Set_Command_Log(std::function<void(const std::string&)> log_line);

// The stopwatch of the hand-over wait (the window's EpikTimer2).
TEpikTimer& Handover_Timer();

// Number of CR LF pairs that follow the command in the command file.
inline constexpr int Command_File_Line_Ends = 31;

}  // namespace korvane
