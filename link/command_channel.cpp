#include "link/command_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {

namespace {

std::function<void(const std::string&)>& Command_Log() {
  static std::function<void(const std::string&)> log_line;
  return log_line;
}

inline constexpr std::uint32_t Handover_Limit_Ms = 1000;

// Each existence test is a request to the share's server. The pause between
// tests starts short, so a prompt controller is seen at once, and grows while
// the controller takes its time, so a slow one is not flooded with requests.
inline constexpr std::chrono::microseconds First_Poll_Pause{20};
inline constexpr std::chrono::microseconds Longest_Poll_Pause{1000};

}  // namespace

TEpikTimer& Handover_Timer() {
  static TEpikTimer timer;
  return timer;
}

void Set_Command_Log(std::function<void(const std::string&)> log_line) {
  Command_Log() = std::move(log_line);
}

bool Wait_Command_Taken(const std::string& path) {
  TEpikTimer& timer = Handover_Timer();
  timer.Clear();
  timer.Start();
  const std::uint32_t start = static_cast<std::uint32_t>(timer.Elapsed_Milliseconds());
  std::uint32_t waited = 0;
  std::chrono::microseconds pause = First_Poll_Pause;
  for (;;) {
    try {
      // The existence test comes before the clock reading, so a time-out is
      // declared only after a test that still found the file.
      if (!File_Exists(path)) {
        waited = 0;
        break;
      }
      waited = static_cast<std::uint32_t>(timer.Elapsed_Milliseconds()) - start;
      if (waited > Handover_Limit_Ms) break;
    } catch (...) {
      // A failed poll is only one poll: the next one looks again.
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 3 / 2, Longest_Poll_Pause);
  }
  return waited < Handover_Limit_Ms;
}

bool Send_Command(const std::string& command) {
  const std::string text = Bounded(command);
  const std::string path = Command_File_Path();
  if (!Wait_Command_Taken(path)) return false;
  // Logged before the write, so the log shows the command even when the
  // write then fails.
  if (Command_Log()) Command_Log()(text);
  std::string contents = text;
  for (int i = 0; i < Command_File_Line_Ends; ++i) contents += "\r\n";
  Write_Share_File(path, contents);
  return true;
}

}  // namespace korvane
