// korvane_ctl's reading of its command line into each command's options:
// the forms an option takes, values that start with a dash, bytes that are
// not UTF-8, and the refusals of what cannot be read.

#include <gtest/gtest.h>

#include "playback/load_command.h"
#include "tools/korvane_ctl/command_line.h"

namespace korvane::ctl {
namespace {

// Gathers the lambdas given to it into one visitor. The using-declaration brings every operator()
// into scope, so std::visit picks the overload that matches the active alternative.
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

// An empty text when nothing is to be loaded. Otherwise it gives the load command in brackets with
// the placeholder file name NAME, and ", run" when the load is to be followed by run. Default
// settings give " [load_wfm NAME 255 loop_1 trig_auto]".
std::string Shown(const std::optional<Loading>& loading) {
  if (!loading) return "";
  return " [" + Load_Command_Text("NAME", loading->settings) + (loading->run ? ", run]" : "]");
}

// What was read, written out: the refusal, the help's first line, or the
// command, the call's options and the command's own.
std::string Shown(const Command_Line& line) {
  // A refusal is checked before help. The cases where --help follows a bad option or a missing
  // value, and still show help, therefore prove that Read_Command_Line sets no refusal then.
  if (line.refusal) return "refused: " + *line.refusal;
  // Only the help's first line is kept; when there is no '\n', find returns npos and substr takes
  // the whole text.
  if (!line.help.empty()) return "help: " + line.help.substr(0, line.help.find('\n'));
  // json, host and share are shown only when set, so "status" alone reads as just the command.
  std::string shown = line.command + (line.json ? " json" : "");
  if (!line.host.empty()) shown += " host=" + line.host;
  if (!line.share.empty()) shown += " share=" + line.share;
  // Appends the command's own options. Any alternative not named below falls to the generic lambda
  // and adds nothing.
  return shown + std::visit(
                     Overloaded{
                         [](const Clock_Options& o) { return " " + o.rate + (o.dry_run ? " dry" : ""); },
                         [](const Load_Options& o) { return " " + o.file + Shown(o.loading); },
                         [](const Mux_Options& o) { return " " + o.input; },
                         [](const Generate_Options& o) {
                           // Shape and samples per cycle are shown as numbers, so "square" reads
                           // as 1 and "sawtooth" as 3. Samples per cycle is cast to int so that
                           // std::to_string can print it.
                           return " " + std::to_string(o.shape) + "/" +
                                  std::to_string(static_cast<int>(o.samples_per_cycle)) + "/" +
                                  std::to_string(o.size) + Shown(o.load);
                         },
                         [](const Serve_Options& o) {
                           // The address is shown as QHostAddress writes it, without brackets, so
                           // "::1" on port 0 reads "serve ::1:0".
                           return " " + o.address.toString().toStdString() + ":" + std::to_string(o.port);
                         },
                         [](const Script_Options& o) { return " " + o.source; },
                         [](const auto&) { return std::string(); },
                     },
                     line.options);
}

// Each case is the words after the program name and the expected Shown text. The cases show that
// "--" ends the options, that a value split at the first "=" keeps any later "=", that a bare
// "-1e9" or "-w.txt" is taken as a value, and that bytes that are not UTF-8 pass through
// unchanged.
TEST(CtlCommandLineTest, EachFormOfTheCommandLineReadsAsMeant) {
  using Words = std::vector<std::string>;
  const std::vector<std::pair<Words, std::string>> cases = {
      {{"status"}, "status"},
      {{"--json", "--host", "h", "--share", "/s", "run"}, "run json host=h share=/s"},
      {{"--host=h", "--share=/s=t", "stop", "--json"}, "stop json host=h share=/s=t"},
      {{"clock", "1e9", "--dry-run"}, "clock 1e9 dry"},
      {{"clock", "--dry-run", "--", "-1e9"}, "clock -1e9 dry"},
      {{"clock", "-1e9"}, "clock -1e9"},  // a value, refused later as out of range
      {{"load", "w.txt"}, "load w.txt [load_wfm NAME 255 loop_1 trig_auto]"},
      {{"load", "--gap=7", "-w.txt", "--loop", "inf", "--trigger=ext", "--run"},
       "load -w.txt [load_wfm NAME 7 loop_INF trig_ext, run]"},
      {{"load", "caf\xe9.txt", "--gap", "0"}, "load caf\xe9.txt [load_wfm NAME 0 loop_1 trig_auto]"},
      {{"--share", "/m\xfft", "mux", "3"}, "mux share=/m\xfft 3"},
      {{"mux", "--", "--2"}, "mux --2"},
      {{"generate", "square", "--size=8", "--samples-per-cycle", "4"}, "generate 1/4/8"},
      {{"generate", "sawtooth", "--samples-per-cycle", "2", "--size", "16777216", "--load", "--trigger", "once"},
       "generate 3/2/16777216 [load_wfm NAME 255 loop_1 trig_once]"},
      {{"serve"}, "serve 127.0.0.1:5025"},
      {{"serve", "--listen=::1", "--port", "0"}, "serve ::1:0"},
      {{"script", "-"}, "script -"},
      {{"script", "--json", "s.txt"}, "script json s.txt"},
      // Help wins over anything else after its command, or before it.
      {{"--help"}, "help: usage: korvane_ctl [--host HOST] [--share SHARE] [--json] COMMAND [ARGUMENTS]"},
      {{"--json", "--help", "bogus"}, "help: usage: korvane_ctl [--host HOST] [--share SHARE] [--json] COMMAND [ARGUMENTS]"},
      {{"mux", "9", "--bogus", "--help"}, "help: usage: korvane_ctl mux 0..3"},
      {{"serve", "--help", "--port"}, "help: usage: korvane_ctl serve [--port N] [--listen ADDRESS]"},
      // Refusals, the first that applies.
      {{}, "refused: no command given"},
      {{"--json"}, "refused: no command given"},
      {{"bogus", "--gap"}, "refused: unknown command \"bogus\""},
      {{"-h"}, "refused: unknown command \"-h\""},
      {{"--verbose", "run"}, "refused: unknown option \"--verbose\""},
      {{"run", "--host", "h"}, "refused: unknown option \"--host\""},
      {{"load", "w.txt", "--speed=9", "--gap"}, "refused: unknown option \"--speed\""},
      {{"load", "w.txt", "--gap"}, "refused: --gap needs a value"},
      {{"--host"}, "refused: --host needs a value"},
      {{"--share="}, "refused: --share needs a value, not an empty text"},
      {{"--host", "", "run"}, "refused: --host needs a value, not an empty text"},
      {{"--host=h", "--host", "h", "run"}, "refused: --host is given twice"},
      {{"load", "w.txt", "--run", "--gap=1", "--run"}, "refused: --run is given twice"},
      {{"--json", "run", "--json"}, "refused: --json is given twice"},
      {{"clock", "1e9", "--dry-run=yes"}, "refused: Unexpected value after '--dry-run'."},
      {{"run", "now"}, "refused: run takes 0 arguments; see korvane_ctl run --help"},
      {{"load"}, "refused: load takes 1 argument; see korvane_ctl load --help"},
      {{"load", "w.txt", "--gap", "-1"}, "refused: \"-1\" is not a gap level from 0 to 511"},
      {{"load", "w.txt", "--loop", "twice"}, "refused: --loop is once or inf, not \"twice\""},
      {{"load", "w.txt", "--trigger=now"}, "refused: --trigger is auto, once or ext, not \"now\""},
      {{"generate", "noise", "--samples-per-cycle", "4", "--size", "8"}, "refused: unknown shape \"noise\""},
      {{"generate", "sine", "--size", "8"}, "refused: generate needs --samples-per-cycle and --size"},
      {{"generate", "sine", "--samples-per-cycle", "4", "--size", "8", "--loop", "inf"},
       "refused: --loop goes with --load only: nothing is loaded without it"},
      {{"generate", "sine", "--samples-per-cycle", "3", "--size", "8"},
       "refused: --samples-per-cycle is 256, 128, 64, 32, 16, 8, 4 or 2, not \"3\""},
      {{"generate", "sine", "--samples-per-cycle", "4", "--size", "16777217"},
       "refused: --size is a whole number from 1 to 16777216"},
      {{"serve", "--port", "65536"}, "refused: --port is 0 to 65535, not \"65536\""},
      {{"serve", "--listen", "nowhere"}, "refused: --listen needs an IP address, not \"nowhere\""},
  };
  for (const auto& [words, expected] : cases) {
    std::string call;
    // Brackets each word, so empty words and words holding blanks can be seen in a failure's
    // trace.
    for (const std::string& word : words) call += " [" + word + "]";
    SCOPED_TRACE(call);
    EXPECT_EQ(Shown(Read_Command_Line(words)), expected);
  }
}

// The error object of a refused call is JSON when --json is given anywhere,
// and names the command once the command is known.
TEST(CtlCommandLineTest, RefusalKnowsTheCommandAndJsonWhereTheyAreGiven) {
  // command is the command the refused line names, empty while it is unknown; json is whether
  // --json was taken.
  struct Case {
    std::vector<std::string> words;
    std::string command;
    bool json;
  };
  // Reading goes on past an unknown global option ("--bogus run --json" still sees --json) but
  // stops at an unknown command ("bogus --json" leaves json false). A command is named only once
  // it has been recognised.
  const std::vector<Case> cases = {
      {{"--host", "", "run", "--json"}, "", true},
      {{"--bogus", "run", "--json"}, "", true},
      {{"bogus", "--json"}, "", false},
      {{"run", "--bogus"}, "run", false},
      {{"--json", "load", "w.txt", "--gap", "x"}, "load", true},
      {{"load", "w.txt", "--json", "--gap", "x"}, "load", true},
  };
  for (const Case& c : cases) {
    // Traces the first two words; every case has at least two.
    SCOPED_TRACE(c.words.front() + " " + c.words[1]);
    const Command_Line line = Read_Command_Line(c.words);
    // Every case must be refused; the test checks only which command and JSON setting the refusal
    // carries.
    EXPECT_TRUE(line.refusal.has_value());
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.json, c.json);
  }
}

}  // namespace
}  // namespace korvane::ctl
