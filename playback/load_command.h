#pragma once
// The waveform load from plain values: a local waveform file goes into the
// share root and the controller is told to load it with a gap level, a loop
// and a trigger mode. The window and the command-line companion both load
// through here, so the command reads the same from either.

#include <cstdint>
#include <optional>
#include <string>

#include "link/epik_timer.h"

namespace korvane {

enum class Trigger_Mode { Auto, Once, External };

// What the trigger section sets for a load.
struct Load_Settings {
  std::string gap_level = "255";
  bool loop_once = true;
  Trigger_Mode trigger = Trigger_Mode::Auto;
};

// "load_wfm", the name, the gap level, "loop_1" or "loop_INF", and
// "trig_auto", "trig_once" or "trig_ext", joined by single spaces.
std::string Load_Command_Text(const std::string& name, const Load_Settings& settings);

// The gap levels that the controller accepts.
inline constexpr std::int32_t Lowest_Gap_Level = 0;
inline constexpr std::int32_t Highest_Gap_Level = 511;

// Throws the invalid-integer error for a text that is not a whole number,
// and an error naming the range for a number outside it.
void Check_Gap_Level(const std::string& text);

// Throws std::runtime_error naming the file and the reason when a waveform of
// this bare name cannot reach the controller as meant: its name is not one
// plain field (Waveform_Name_Refusal), or its load command with these
// settings would pass 255 characters.
void Refuse_Unsendable_Waveform(const std::string& name, const Load_Settings& settings);

// What a load does with its command when the controller has not taken it
// within the limit: leave it in the mailbox, where the controller may still
// take it, or take it back, so that not taken means not carried out.
enum class Untaken_Load { Leave, Withdraw };

// What became of one load.
struct Load_Outcome {
  std::string not_sent;                     // set when nothing was copied or sent, with the reason
                                            // (lines still counted)
  std::string copy_error;                   // set when the copy failed: nothing was sent
  bool handed_over = false;                 // the command went into the mailbox
  std::optional<std::int32_t> response_ms;  // the controller took it, this long after the start
  bool withdrawn = false;                   // not taken in time, and taken back untaken
  std::int64_t lines = 0;                   // lines of the file as it was copied
  std::int64_t invalid_lines = 0;           // of them, lines that are not samples 0 to 511
  std::string invalid_lines_report;         // set when some lines are not samples 0 to 511
};

// Copies the local file to the share under its bare name, counting and
// judging its lines on the way (the controller decides what to make of lines
// that are not samples: the load goes out all the same), hands over the load
// command and waits for the controller to take it, timed on `response_timer`
// from before the hand-over. The checks above come first: call them before
// anything is shown. Throws when the command file cannot be written.
//
// The share's file of that name is replaced only while this load holds the
// name's lock and no command is waiting in the mailbox: a load of the same
// name by another tester is then neither waiting nor about to be sent. When
// either does not come about within the hand-over limit, nothing is copied
// or sent, and the drop report says why.
Load_Outcome Load_Waveform(const std::string& local_file, const std::string& name,
                           const Load_Settings& settings, TEpikTimer& response_timer,
                           Untaken_Load untaken = Untaken_Load::Leave);

// Number of text lines in the file (ended by CR LF, LF or CR; a final line
// end does not start another line); 0 when no such file exists. Throws
// std::runtime_error when the file exists but cannot be read or is not a
// regular file.
std::int32_t Count_WFM_Lines(const std::string& file_name);

// As Count_WFM_Lines, but a file that cannot be opened, a missing one
// included, throws std::runtime_error.
std::int32_t Read_WFM_Line_Count(const std::string& file_name);

}  // namespace korvane
