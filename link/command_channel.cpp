#include "link/command_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {

namespace {

std::function<void(const std::string&)>& Command_Log() {
  static std::function<void(const std::string&)> log_line;
  return log_line;
}

std::function<void(const std::string&)>& Drop_Report() {
  static std::function<void(const std::string&)> report;
  return report;
}

std::uint32_t Reading_Ms(const TEpikTimer& timer) {
  return static_cast<std::uint32_t>(timer.Elapsed_Milliseconds());
}

// Clears and starts the hand-over stopwatch; returns its first reading.
std::uint32_t Restart_Handover_Timer() {
  TEpikTimer& timer = Handover_Timer();
  timer.Clear();
  timer.Start();
  return Reading_Ms(timer);
}

// Polls until no file exists at the path or more than Handover_Limit_Ms have
// passed since `start` on the running stopwatch.
bool Wait_Until_Absent(const std::string& path, const TEpikTimer& timer, std::uint32_t start) {
  std::uint32_t waited = 0;
  Poll_Pause pause;
  for (;;) {
    try {
      // The existence test comes before the clock reading, so a time-out is
      // declared only after a test that still found the file.
      if (!File_Exists(path)) {
        waited = 0;
        break;
      }
      waited = Reading_Ms(timer) - start;
      if (waited > Handover_Limit_Ms) break;
    } catch (...) {
      // A failed poll is only one poll: the next one looks again.
    }
    pause.Wait();
  }
  return waited < Handover_Limit_Ms;
}

void Report_Drop(const std::string& command) {
  Report_Not_Sent(command, "the controller did not take the previous command within " +
                               std::to_string(Handover_Limit_Ms) + " ms");
}

// Publishes the staged command file once the mailbox is free, within the
// limit counted from `start`: whatever lies at the name, the wait ends then.
bool Publish_In_Turn(Staged_Share_File& staged, const std::string& path, std::uint32_t start) {
  // Another tester on the share may fill the mailbox between the wait and
  // the publication: its command stays, and this one waits its turn.
  while (!staged.Publish_If_Free()) {
    if (Reading_Ms(Handover_Timer()) - start > Handover_Limit_Ms ||
        !Wait_Until_Absent(path, Handover_Timer(), start)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void Poll_Pause::Wait() {
  std::this_thread::sleep_for(next_);
  next_ = std::min(next_ * 3 / 2, std::chrono::microseconds{1000});
}

TEpikTimer& Handover_Timer() {
  static TEpikTimer timer;
  return timer;
}

void Set_Command_Log(std::function<void(const std::string&)> log_line) {
  Command_Log() = std::move(log_line);
}

void Set_Drop_Report(std::function<void(const std::string&)> report) {
  Drop_Report() = std::move(report);
}

std::string Command_Text_Refusal(const std::string& command) {
  if (Has_Control_Character(command)) {
    return "the command \"" + Printable(command) +
           "\" holds a control character, which would split it into more than one line";
  }
  if (command.size() > Max_Text_Length) {
    return "the command is " + std::to_string(command.size()) +
           " characters long, and the controller takes at most " + std::to_string(Max_Text_Length);
  }
  return {};
}

void Report_Not_Sent(const std::string& command, const std::string& reason) {
  if (Drop_Report()) Drop_Report()("Not sent: \"" + command + "\" (" + reason + ")");
}

std::string Command_File_Contents(const std::string& command) {
  std::string contents = command;
  for (int i = 0; i < Command_File_Line_Ends; ++i) contents += "\r\n";
  return contents;
}

bool Wait_Command_Taken(const std::string& path) {
  const std::uint32_t start = Restart_Handover_Timer();
  return Wait_Until_Absent(path, Handover_Timer(), start);
}

bool Send_Command(const std::string& command) {
  if (const std::string refusal = Command_Text_Refusal(command); !refusal.empty()) {
    throw std::runtime_error("Command not sent: " + refusal);
  }
  const std::string path = Command_File_Path();
  const std::uint32_t start = Restart_Handover_Timer();
  if (!Wait_Until_Absent(path, Handover_Timer(), start)) {
    Report_Drop(command);
    return false;
  }
  // Logged before the write, so the log shows the command even when the
  // write then fails.
  if (Command_Log()) Command_Log()(command);
  Staged_Share_File staged(path, Command_File_Contents(command));
  if (!Publish_In_Turn(staged, path, start)) {
    Report_Drop(command);
    return false;
  }
  return true;
}

bool Withdraw_Command(const std::string& command) {
  const std::string path = Command_File_Path();
  // Moved aside in one step, so the controller cannot take it half-way.
  std::optional<Staged_Share_File> taken_back = Staged_Share_File::Take_Back(path);
  if (!taken_back) return false;
  if (taken_back->Holds(Command_File_Contents(command))) return true;  // removed with it
  // Another tester's command: ours was taken, and theirs goes back in turn.
  if (!Publish_In_Turn(*taken_back, path, Restart_Handover_Timer())) {
    throw std::runtime_error("Another tester's command was taken out of the mailbox and could not be put back within " +
                             std::to_string(Handover_Limit_Ms) + " ms");
  }
  return false;
}

}  // namespace korvane
