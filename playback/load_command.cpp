#include "playback/load_command.h"

#include <stdexcept>
#include <vector>

#include "link/command_channel.h"
#include "link/load_lock.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "playback/integer_text.h"
#include "playback/line_count.h"
#include "playback/waveform_check.h"

namespace korvane {

namespace {

const char* Trigger_Word(Trigger_Mode trigger) {
  switch (trigger) {
    case Trigger_Mode::Auto: return "trig_auto";
    case Trigger_Mode::Once: return "trig_once";
    case Trigger_Mode::External: break;
  }
  return "trig_ext";
}

std::int32_t Reading_Ms(const TEpikTimer& timer) {
  return static_cast<std::int32_t>(timer.Elapsed_Milliseconds());
}

// The lock of the name, waited for within the hand-over limit. A share that
// cannot hold it cannot take the copy either: that is told in `copy_error`.
std::optional<Load_Lock> Take_Load_Lock(const std::string& name, const TEpikTimer& timer,
                                        std::string& copy_error) {
  try {
    return Load_Lock::Acquire(name, timer, 0);
  } catch (const std::runtime_error& error) {
    copy_error = "the share cannot hold the lock of " + name + ": " + error.what();
    return std::nullopt;
  }
}

}  // namespace

std::string Load_Command_Text(const std::string& name, const Load_Settings& settings) {
  return std::string(Load_Command_Word) + " " + name + " " + settings.gap_level + " " +
         (settings.loop_once ? "loop_1" : "loop_INF") + " " + Trigger_Word(settings.trigger);
}

std::int32_t Read_WFM_Line_Count(const std::string& file_name) {
  Regular_File_Reader reader(file_name);
  WFM_Line_Counter counter;
  std::vector<char> block(Copy_Block_Size);
  for (std::size_t got; (got = reader.Read(block.data(), block.size())) > 0;) {
    counter.Add(block.data(), got);
  }
  return static_cast<std::int32_t>(counter.Lines());
}

std::int32_t Count_WFM_Lines(const std::string& file_name) {
  return Regular_File_Present(file_name) ? Read_WFM_Line_Count(file_name) : 0;
}

void Check_Gap_Level(const std::string& text) {
  const std::int32_t level = Parse_Integer(text);
  if (level < Lowest_Gap_Level || level > Highest_Gap_Level) {
    throw std::runtime_error("\"" + text + "\" is not a gap level from " +
                             std::to_string(Lowest_Gap_Level) + " to " +
                             std::to_string(Highest_Gap_Level));
  }
}

void Refuse_Unsendable_Waveform(const std::string& name, const Load_Settings& settings) {
  std::string reason = Waveform_Name_Refusal(name);
  if (reason.empty()) {
    const std::size_t length = Load_Command_Text(name, settings).size();
    if (length > Max_Text_Length) {
      reason = "its load command would be " + std::to_string(length) +
               " characters long, and the controller takes at most " +
               std::to_string(Max_Text_Length);
    }
  }
  if (!reason.empty()) {
    throw std::runtime_error("Waveform \"" + Printable(name) +
                             "\" cannot be sent to the controller: " + reason + ".");
  }
}

Load_Outcome Load_Waveform(const std::string& local_file, const std::string& name,
                           const Load_Settings& settings, TEpikTimer& response_timer,
                           Untaken_Load untaken) {
  Load_Outcome outcome;
  const std::string command = Load_Command_Text(name, settings);
  // Nothing is copied or sent; the size shown is still the file's.
  const auto not_sent = [&](const std::string& reason) {
    outcome.not_sent = reason;
    Report_Not_Sent(command, reason);
    outcome.lines = Read_WFM_Line_Count(local_file);
    return outcome;
  };
  TEpikTimer& wait_timer = Handover_Timer();
  wait_timer.Clear();
  wait_timer.Start();
  std::optional<Load_Lock> lock = Take_Load_Lock(name, wait_timer, outcome.copy_error);
  if (!outcome.copy_error.empty()) return outcome;
  if (!lock) {
    return not_sent("another tester's load of " + name + " was still waiting after " +
                    std::to_string(Handover_Limit_Ms) + " ms");
  }
  // A command still in the mailbox may be another tester's load of this
  // name, sent before this lock was taken: its file stays until it is taken.
  if (!Wait_Command_Taken(Command_File_Path())) {
    return not_sent("the controller did not take the previous command within " +
                    std::to_string(Handover_Limit_Ms) + " ms");
  }
  // A waveform that did not reach the share must not be loaded: the
  // controller would take an older file of the same name. The lines are
  // counted and judged as the copy streams the file, so it is read once.
  Waveform_Checker checker(Waveform_Checker::Samples::Drop);
  try {
    Copy_To_Share(local_file, Share_File_Path(name), [&](const char* block, std::size_t size) {
      checker.Add(block, size);
      lock->Renew();
    });
  } catch (const std::runtime_error& error) {
    outcome.copy_error = error.what();
    return outcome;
  }
  const Waveform_Check check = checker.Finish();
  outcome.lines = check.count;
  outcome.invalid_lines = check.invalid_count;
  outcome.invalid_lines_report = Invalid_Lines_Report(name, check);

  response_timer.Clear();
  response_timer.Start();
  const std::int32_t t0 = Reading_Ms(response_timer);
  outcome.handed_over = Send_Command(command);
  // A dropped load has no response, even when the mailbox empties later.
  const bool taken = Wait_Command_Taken(Command_File_Path());
  if (taken && outcome.handed_over) outcome.response_ms = Reading_Ms(response_timer) - t0;
  if (!taken && outcome.handed_over && untaken == Untaken_Load::Withdraw) {
    outcome.withdrawn = Withdraw_Command(command);
    if (!outcome.withdrawn) outcome.response_ms = Reading_Ms(response_timer) - t0;
  }
  return outcome;
}

}  // namespace korvane
