#pragma once
// The one-slot command mailbox: each command is handed to the controller as
// command.txt in the share root, and the controller deletes the file once it
// has taken the command.

#include <chrono>
#include <functional>
#include <string>

#include "link/epik_timer.h"

namespace korvane {

// Waits, by polling, until no file exists at the path. True when the file
// was seen absent before 1000 ms had passed; false when it was still there.
bool Wait_Command_Taken(const std::string& path);

// Hands one command to the controller: waits for an empty mailbox, logs the
// command, then publishes the command file, never over a command file that
// another tester put there meanwhile (the wait then goes on, within the same
// 1000 ms). False when the mailbox did not become free in time: the command
// is dropped and the drop reported. Throws std::runtime_error, with nothing
// written, for a command the controller could not take as one line (a
// control character in it, or more than 255 characters), and when the command
// file cannot be written.
bool Send_Command(const std::string& command);

// Why the controller could not take the text as one command line of at most
// 255 characters (a control character in it, or more characters), or an
// empty text when it can.
std::string Command_Text_Refusal(const std::string& command);

// Takes this process's command back out of the mailbox when the controller
// has not taken it: true when it was withdrawn untaken, false when the
// controller took it (late, or just now). A controller that has read the
// command but not yet deleted the file cannot be told apart from one that has
// not read it: the command is then withdrawn, and carried out all the same.
bool Withdraw_Command(const std::string& command);

// The bytes of the command file: the command, then Command_File_Line_Ends
// CR LF pairs.
std::string Command_File_Contents(const std::string& command);

// Tells the drop report that a command was not sent, and why:
// "Not sent: \"COMMAND\" (REASON)".
void Report_Not_Sent(const std::string& command, const std::string& reason);

// Where Send_Command logs each command it hands over (the window's log).
void Set_Command_Log(std::function<void(const std::string&)> log_line);

// Where Send_Command reports a command that it dropped, with the reason.
void Set_Drop_Report(std::function<void(const std::string&)> report);

// The stopwatch of the hand-over wait (the window's EpikTimer2).
TEpikTimer& Handover_Timer();

// The pause between two requests to the share's server while waiting on it:
// short at first, so that a prompt answer is seen at once, growing while the
// other side takes its time, so that it is not flooded with requests.
class Poll_Pause {
 public:
  void Wait();

 private:
  std::chrono::microseconds next_{20};
};

// Number of CR LF pairs that follow the command in the command file.
inline constexpr int Command_File_Line_Ends = 31;

// The longest the controller may take to take a command, in milliseconds.
inline constexpr std::uint32_t Handover_Limit_Ms = 1000;

}  // namespace korvane
