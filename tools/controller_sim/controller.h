#pragma once
// The simulated controller: what it makes of a command file and of the
// waveform files it is told to load. Free of any I/O loop, so that tests and
// fuzzers can drive it directly.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

// A path from UTF-8 text: the command file's waveform names and the
// simulator's own arguments are UTF-8 on every system.
std::filesystem::path Utf8_Path(const std::string& text);

// The first line of a command file, without its line end, once that line is
// complete (ended by CR LF, LF or CR); nothing while the line is still open.
std::optional<std::string> Complete_First_Line(const std::string& bytes);

// What a waveform file holds: its samples, and the lines (numbered from 1)
// that are not whole numbers from 0 to 511.
struct Waveform_Report {
  std::int64_t samples = 0;
  std::vector<std::int64_t> bad_lines;
};
Waveform_Report Check_Waveform(const std::string& bytes);

// The generator's state as the commands leave it.
struct Controller_State {
  std::string clock = "1.500e9";
  bool running = false;
  int mux = 0;
  std::string waveform;
  std::string gap_level;
  std::string loop;
  std::string trigger;
  std::int64_t samples = 0;
};

// A command as the controller takes it: the line, and for a load the
// waveform file opened there and then. The file is opened before the command
// file is deleted, so the load reads the very file the command named, even
// when another copy replaces it on the share while it is being read.
struct Taken_Command {
  std::string line;
  std::shared_ptr<std::ifstream> waveform;  // open when the load's file is on the share
};
Taken_Command Take_Command(const std::string& line, const std::string& share);

// Carries out one taken command on the state. Returns the one-line report
// that the simulator prints.
std::string Execute(Controller_State& state, const Taken_Command& command);

// Takes and carries out one command line at once.
std::string Execute(Controller_State& state, const std::string& line, const std::string& share);

}  // namespace korvane::sim
