#pragma once
// Scripts: one command a line, in the form the window's log shows them, so
// that a log saved from the window replays what it sent. The whole script is
// read and every line checked before the first command is sent.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "playback/load_command.h"

namespace korvane::ctl {

// The longest script line held: far above the longest command (255
// characters) and the longest line the window writes to its log (the model
// line, two lines of model.sn of at most 4096 characters each). A longer line
// is refused without being held.
inline constexpr std::size_t Longest_Script_Line = 16 * 1024;

// Fills the buffer with up to `size` bytes of the script; 0 at its end.
using Read_Block = std::function<std::size_t(char* buffer, std::size_t size)>;

// A line of a script without its line end: all of it, or for a line longer
// than Longest_Script_Line only its beginning.
struct Script_Line {
  std::string text;
  std::size_t length = 0;  // of the whole line, in bytes
  bool Whole() const { return text.size() == length; }
};

// The lines of a script, ended by CR LF, LF or CR (text after the last line
// end is one more line), read block by block.
class Script_Lines {
 public:
  explicit Script_Lines(Read_Block read);

  // The next line, or nothing after the last.
  std::optional<Script_Line> Next();
  // The number of the line Next gave last, counted from 1.
  int Number() const { return number_; }

 private:
  bool Fill();

  Read_Block read_;
  std::vector<char> block_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool at_end_ = false;
  bool after_cr_ = false;  // the last line ended with a CR: an LF next belongs to it
  int number_ = 0;
};

// One command of a script, as it stands on its line and is sent.
struct Script_Step {
  int line_number = 0;
  std::string command;
  // For load_wfm: the waveform, a file of that name in the current folder,
  // and the load's settings.
  std::string waveform;
  std::optional<Load_Settings> load;
};

// What each line of the window's log is. A line whose first word is a
// command word (load_wfm, set_clock, run, stop, set_mux) is always a command
// and must be one the controller takes as meant. Any other line is skipped
// when it is one the window writes itself (the banners, the probe result,
// the model line right after an active probe, the reports on commands not
// sent, waveforms not loaded, lines that are not samples and rates out of
// range, empty lines); anything else is refused.
class Log_Reader {
 public:
  // The command on this line, or nothing for a line skipped. Throws
  // std::runtime_error saying why the line is refused.
  std::optional<Script_Step> Read(const std::string& line, int number);

 private:
  bool model_line_may_follow_ = false;
};

// Every step of a script, each line checked; `source` names the script in
// messages. Throws a Line_Error naming the line and quoting it for the first
// line refused.
std::vector<Script_Step> Read_Script(const std::string& source, const Read_Block& read);

}  // namespace korvane::ctl
