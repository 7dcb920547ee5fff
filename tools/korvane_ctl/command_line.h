#pragma once
// korvane_ctl's command line: the options before the command, which apply to
// the whole call, then the command with its own arguments and options, each
// part read by a QCommandLineParser and checked into the command's options
// before anything is sent. An option is given once, as "--NAME VALUE" or
// "--NAME=VALUE"; "--" ends the options. Words that start with one dash are
// values ("-" for standard input), since no option is written that way.

#include <QHostAddress>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "playback/load_command.h"

namespace korvane::ctl {

// How a waveform is loaded: by load, and by generate with --load.
struct Loading {
  Load_Settings settings;  // --gap, --loop, --trigger
  bool run = false;        // --run: stop before the load, run after it
};

struct Status_Options {};
struct Clock_Options {
  std::string rate;  // as typed
  bool dry_run = false;
};
struct Load_Options {
  std::string file;
  Loading loading;
};
struct Run_Options {};
struct Stop_Options {};
struct Mux_Options {
  std::string input;  // as typed
};
struct Generate_Options {
  int shape = 0;  // a Function_Shape
  double samples_per_cycle = 0;
  std::int32_t size = 0;
  std::optional<Loading> load;  // with --load
};
struct Serve_Options {
  QHostAddress address;
  quint16 port = 0;
};
struct Script_Options {
  std::string source;  // a file, or "-" for standard input
};

using Command_Options = std::variant<Status_Options, Clock_Options, Load_Options, Run_Options, Stop_Options,
                                     Mux_Options, Generate_Options, Serve_Options, Script_Options>;

// What the command line asks for. Words are taken byte for byte: a file name
// need not be UTF-8.
struct Command_Line {
  bool json = false;     // --json, before or after the command
  std::string command;   // the command word, once it is known to be one
  std::string host;      // --host; empty when not given
  std::string share;     // --share; empty when not given
  std::string help;      // the help asked for with --help, to print and do nothing else
  std::optional<std::string> refusal;  // why the command line is bad input; nothing else holds then
  Command_Options options;
};

// Reads the words after the program's name.
Command_Line Read_Command_Line(const std::vector<std::string>& words);

}  // namespace korvane::ctl
