// korvane_ctl: the tester's command-line companion, for scripted and
// multi-generator work. It speaks to a controller through its share exactly
// as the window does, with the same refusals, on the core library alone.
// Exit status: 0 done, every command taken by the controller; 1 a command not
// carried out (not sent, or not taken in time and withdrawn) or the
// controller unreachable; 2 bad input (nothing sent).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock/rate_text.h"
#include "clock/synth_search.h"
#include "link/command_channel.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "playback/function_generator.h"
#include "playback/integer_text.h"
#include "playback/load_command.h"
#include "tools/korvane_ctl/command_checks.h"
#include "tools/korvane_ctl/controller_actions.h"
#include "tools/korvane_ctl/output.h"
#include "tools/korvane_ctl/scpi_server.h"
#include "tools/korvane_ctl/script.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace korvane::ctl {
namespace {

// Every input is checked before the controller is first asked anything, so
// an error before that point is bad input and one after it is a command not
// carried out or a controller out of reach.
bool Talking_To_Controller = false;

using Error = std::runtime_error;

const char* const Usage =
    R"(usage: korvane_ctl [--host HOST] [--share SHARE] [--json] COMMAND [ARGUMENTS]

Drives a Korvane-LAN generator's controller through its share, as the tester's
window does. HOST and SHARE default to KORVANE_HOST and KORVANE_SHARE.

commands:
  status                         probe the controller; print its model and serial number
  clock RATE [--dry-run]         send "set_clock RATE"; print the synthesizer settings
  load FILE [--gap N] [--loop once|inf] [--trigger auto|once|ext] [--run]
                                 copy FILE to the share and load it
  run | stop                     start or stop playback
  mux 0..3                       select the multiplexer
  generate sine|square|triangle|sawtooth --samples-per-cycle N --size N [--load [load options]]
                                 write the function generator's file; load it if asked
  serve [--port N] [--listen ADDRESS]
                                 serve the controller as a SCPI instrument over TCP
  script FILE|-                  run commands written as the window's log shows them

--json prints one JSON object per result, and one for an error (with "error"
and "exit"). An option may be given once. COMMAND --help says more.
exit status: 0 done, every command taken by the controller; 1 a command not
carried out (not sent, or not taken within 1000 ms and withdrawn) or the
controller unreachable; 2 bad input, nothing sent
)";

// A command's help, and the options it takes with and without a value.
struct Command_Entry {
  const char* help;
  std::vector<std::string> valued;
  std::vector<std::string> flags;
};

const std::vector<std::string> Load_Options = {"--gap", "--loop", "--trigger"};

const std::map<std::string, Command_Entry> Commands = {
    {"status",
     {"usage: korvane_ctl status\n"
      "Pings the controller's host and looks for its share, as the window does at\n"
      "start-up, and prints the model line and serial number from model.sn.\n",
      {},
      {}}},
    {"clock",
     {"usage: korvane_ctl clock RATE [--dry-run]\n"
      "Sends \"set_clock RATE\" (RATE as written, e.g. 1e9 or 500e6; 25e6 to 2e9 Hz) and\n"
      "prints the target, the rate reached, its error in ppm and D, N, F, M.\n"
      "--dry-run computes and prints only.\n",
      {},
      {"--dry-run"}}},
    {"load",
     {"usage: korvane_ctl load FILE [--gap N] [--loop once|inf] [--trigger auto|once|ext] [--run]\n"
      "Copies FILE into the share root under its bare name and sends\n"
      "\"load_wfm NAME GAP LOOP TRIGGER\" (defaults: gap 255, once, auto). --run sends\n"
      "\"stop\" before and \"run\" after the load. Prints the response time, the lines\n"
      "of the file and how many of them are not samples from 0 to 511.\n",
      Load_Options,
      {"--run"}}},
    {"run", {"usage: korvane_ctl run\nSends \"run\".\n", {}, {}}},
    {"stop", {"usage: korvane_ctl stop\nSends \"stop\".\n", {}, {}}},
    {"mux", {"usage: korvane_ctl mux 0..3\nSends \"set_mux N\".\n", {}, {}}},
    {"generate",
     {"usage: korvane_ctl generate sine|square|triangle|sawtooth --samples-per-cycle N --size N\n"
      "                            [--load [--gap N] [--loop once|inf] [--trigger auto|once|ext] "
      "[--run]]\n"
      "Writes data_fun_SHAPE_N.txt in the current folder, byte for byte as the window's\n"
      "function generator does (N samples per cycle: 256, 128, 64, 32, 16, 8, 4 or 2),\n"
      "and with --load loads it; --gap, --loop, --trigger and --run go with --load only.\n",
      {"--gap", "--loop", "--trigger", "--samples-per-cycle", "--size"},
      {"--load", "--run"}}},
    {"serve",
     {"usage: korvane_ctl serve [--port N] [--listen ADDRESS]\n"
      "Serves the controller as a SCPI instrument on a raw TCP socket (port 5025 unless\n"
      "--port says otherwise, 0 for any free one) on 127.0.0.1 unless --listen names\n"
      "another address; prints \"listening on ADDRESS:PORT\" and serves until ended\n"
      "(exit status 1 when it cannot listen there).\n"
      "docs/korvane_ctl.md lists its commands.\n",
      {"--port", "--listen"},
      {}}},
    {"script",
     {"usage: korvane_ctl script FILE|-\n"
      "Runs one command a line, written as the window's log shows them: \"stop\", \"run\",\n"
      "\"set_clock RATE\", \"set_mux N\", \"load_wfm NAME GAP loop_1|loop_INF "
      "trig_auto|trig_once|trig_ext\"\n"
      "(NAME in the current folder); lines end with CR LF, LF or CR. A line that starts\n"
      "with one of these command words is always a command. The lines the window writes\n"
      "besides commands are skipped: empty lines, banners, the probe result, the model\n"
      "line right after it, and its reports on commands not sent, waveforms not loaded,\n"
      "lines that are not samples and rates out of range. Any other line is refused, with\n"
      "its number, before anything is sent. The log saved from the window replays this way.\n",
      {},
      {}}},
};

// The arguments after the command: positional ones, and options with or
// without a value.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--gap" -> "7"; flags -> ""

  bool Has(const std::string& option) const { return options.count(option) > 0; }
  std::string Value(const std::string& option, const std::string& fallback) const {
    const auto found = options.find(option);
    return found == options.end() ? fallback : found->second;
  }
};

bool Is_Option(const std::string& word) { return word.rfind("--", 0) == 0; }

// Refuses an option given a second time: which of the two was meant is
// anybody's guess.
void Refuse_Repeat(const std::set<std::string>& given, const std::string& option) {
  if (given.count(option) > 0) throw Error(option + " is given twice");
}

Arguments Parse_Arguments(const std::vector<std::string>& words,
                          const std::vector<std::string>& valued,
                          const std::vector<std::string>& flags, std::set<std::string>& given) {
  Arguments arguments;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!Is_Option(word)) {
      arguments.positional.push_back(word);
      continue;
    }
    const bool takes_value = std::find(valued.begin(), valued.end(), word) != valued.end();
    if (!takes_value && std::find(flags.begin(), flags.end(), word) == flags.end()) {
      throw Error("unknown option " + Quoted(word));
    }
    Refuse_Repeat(given, word);
    given.insert(word);
    if (takes_value && i + 1 >= words.size()) throw Error(word + " needs a value");
    arguments.options[word] = takes_value ? words[++i] : "";
  }
  return arguments;
}

void Expect_Positional(const Arguments& arguments, std::size_t count, const std::string& command) {
  if (arguments.positional.size() != count) {
    throw Error(command + " takes " + std::to_string(count) + " argument" +
                (count == 1 ? "" : "s") + "; see korvane_ctl " + command + " --help");
  }
}

// Probes as the window does; refuses to go on without an answer.
void Require_Controller() {
  Talking_To_Controller = true;
  if (!Ping_Controller(Host_Name, Share_Path, 10000)) {
    throw Error("the controller " + Quoted(Host_Name) +
                " is not reachable: no ping reply, or no share folder at " + Quoted(Share_Path));
  }
}

int Clock(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "clock");
  const std::string command = Clock_Command(arguments.positional[0]);
  const std::string rate = command.substr(std::string(Set_Clock_Command).size());
  const bool dry_run = arguments.Has("--dry-run");
  if (!dry_run) {
    Require_Controller();
    Carry_Out(command);
  }
  const double error_ppm = (Actual_Rate - Target_Rate) / Target_Rate * 1e6;
  QJsonObject result{{"command", "clock"},
                     {"rate", Json_Text(rate)},
                     {"sent", !dry_run},
                     {"target_hz", Target_Rate},
                     {"actual_hz", Actual_Rate},
                     {"error_ppm", error_ppm},
                     {"D", static_cast<qint64>(Synth_D)},
                     {"N", static_cast<qint64>(Synth_N)},
                     {"F", static_cast<qint64>(Synth_F)},
                     {"M", static_cast<qint64>(Synth_M)}};
  std::ostringstream text;
  text << (dry_run ? "not sent (dry run): " : "sent: ") << command << "\n"
       << "target " << Format_Rate(Target_Rate) << " Hz, actual " << Format_Rate(Actual_Rate)
       << " Hz, error " << error_ppm << " ppm\n"
       << "D=" << Synth_D << ", N=" << Synth_N << ", F=" << Synth_F << ", M=" << Synth_M << "\n";
  printer.Result(result, text.str());
  return Done;
}

Load_Settings Parse_Load_Settings(const Arguments& arguments) {
  Load_Settings settings;
  settings.gap_level = arguments.Value("--gap", "255");
  Check_Gap_Level(settings.gap_level);
  const std::string loop = arguments.Value("--loop", "once");
  if (loop != "once" && loop != "inf") throw Error("--loop is once or inf, not " + Quoted(loop));
  settings.loop_once = loop == "once";
  const std::string trigger = arguments.Value("--trigger", "auto");
  if (trigger == "auto")
    settings.trigger = Trigger_Mode::Auto;
  else if (trigger == "once")
    settings.trigger = Trigger_Mode::Once;
  else if (trigger == "ext")
    settings.trigger = Trigger_Mode::External;
  else
    throw Error("--trigger is auto, once or ext, not " + Quoted(trigger));
  return settings;
}

std::string Bare_Name(const std::string& file) { return Utf8_Path(Native_Path(file).filename()); }

std::string Counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "1024 samples" when every line is one, else "10 lines, 3 of them not samples".
std::string Lines_Text(std::int64_t lines, std::int64_t invalid_lines) {
  if (invalid_lines == 0) return Counted(lines, "sample", "samples");
  return Counted(lines, "line", "lines") + ", " + std::to_string(invalid_lines) + " of them not " +
         (invalid_lines == 1 ? "a sample" : "samples");
}

// The load as the window runs it, stopping before and running after when asked.
void Load(const std::string& file, const Load_Settings& settings, bool run,
          const Printer& printer) {
  const std::string name = Bare_Name(file);
  if (run) Carry_Out(Stop_Command);
  const Load_Taken outcome = Carry_Out_Load(file, name, settings);
  const std::int32_t response_ms = outcome.response_ms;
  const std::string& command = outcome.command;
  if (run) Carry_Out(Run_Command);
  const std::int64_t invalid_lines = outcome.invalid_lines;
  QJsonObject result{{"command", "load"},
                     {"file", Json_Text(name)},
                     {"sent", Json_Text(command)},
                     {"response_ms", response_ms},
                     {"lines", static_cast<qint64>(outcome.lines)},
                     {"invalid_lines", static_cast<qint64>(invalid_lines)},
                     {"running", run}};
  std::string text = "loaded " + name + ": response " + std::to_string(response_ms) +
                     " ms, " + Lines_Text(outcome.lines, invalid_lines) + "\n";
  // The controller decides about lines that are not samples; they are told.
  if (!outcome.invalid_lines_report.empty()) {
    result["invalid_lines_report"] = Json_Text(outcome.invalid_lines_report);
    text += outcome.invalid_lines_report + "\n";
  }
  printer.Result(result, text);
}

int Load_Command(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "load");
  const Load_Settings settings = Parse_Load_Settings(arguments);
  const std::string& file = arguments.positional[0];
  Check_Load(file, Bare_Name(file), settings);
  Require_Controller();
  Load(file, settings, arguments.Has("--run"), printer);
  return Done;
}

int Simple_Command(const std::string& command, const Arguments& arguments, const Printer& printer) {
  std::string line = command == "run" ? Run_Command : Stop_Command;
  if (command == "mux") {
    Expect_Positional(arguments, 1, command);
    line = Mux_Command(arguments.positional[0]);
  } else {
    Expect_Positional(arguments, 0, command);
  }
  Require_Controller();
  Carry_Out(line);
  printer.Result({{"command", Json_Text(command)}, {"sent", Json_Text(line)}}, "sent: " + line + "\n");
  return Done;
}

int Generate(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "generate");
  static const std::map<std::string, int> shapes = {
      {"sine", Sine}, {"square", Square}, {"triangle", Triangle}, {"sawtooth", SawTooth}};
  const auto shape = shapes.find(arguments.positional[0]);
  if (shape == shapes.end()) throw Error("unknown shape " + Quoted(arguments.positional[0]));
  if (!arguments.Has("--samples-per-cycle") || !arguments.Has("--size")) {
    throw Error("generate needs --samples-per-cycle and --size");
  }
  const bool load = arguments.Has("--load");
  for (const char* load_option : {"--gap", "--loop", "--trigger", "--run"}) {
    if (!load && arguments.Has(load_option)) {
      throw Error(std::string(load_option) + " goes with --load only: nothing is loaded without it");
    }
  }
  const std::string cycle_text = arguments.Value("--samples-per-cycle", "");
  std::optional<double> samples_per_cycle;
  for (int index = 0; index < 8; ++index) {
    if (std::to_string(static_cast<int>(Samples_Per_Cycle(index))) == cycle_text) {
      samples_per_cycle = Samples_Per_Cycle(index);
    }
  }
  if (!samples_per_cycle) {
    throw Error("--samples-per-cycle is 256, 128, 64, 32, 16, 8, 4 or 2, not " + Quoted(cycle_text));
  }
  constexpr std::int32_t Largest_Size = 16 * 1024 * 1024;
  const std::int32_t size = Parse_Integer(arguments.Value("--size", ""));
  if (size < 1 || size > Largest_Size) {
    throw Error("--size is a whole number from 1 to " + std::to_string(Largest_Size));
  }
  const Load_Settings settings = Parse_Load_Settings(arguments);
  const std::string file = Function_File_Name(shape->second, *samples_per_cycle);
  if (load) Refuse_Unsendable_Waveform(file, settings);

  Write_Waveform_File(file, Compute_Function_Samples(shape->second, *samples_per_cycle, size));
  printer.Result({{"command", "generate"}, {"file", Json_Text(file)}, {"samples", size}},
                 "wrote " + file + ", " + std::to_string(size) + " samples\n");
  if (load) {
    Require_Controller();
    Load(file, settings, arguments.Has("--run"), printer);
  }
  return Done;
}

// Every step of the script from a file, or from standard input for "-".
std::vector<Script_Step> Read_Script_Source(const std::string& source) {
  if (source == "-") {
    return Read_Script("standard input", [](char* buffer, std::size_t size) {
      const std::size_t got = std::fread(buffer, 1, size, stdin);
      if (got == 0 && std::ferror(stdin)) throw Error("standard input cannot be read");
      return got;
    });
  }
  if (!Regular_File_Present(source)) throw Error("no script file " + Quoted(source));
  Regular_File_Reader reader(source);
  return Read_Script(source, [&reader](char* buffer, std::size_t size) { return reader.Read(buffer, size); });
}

int Script(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "script");
  const std::vector<Script_Step> steps = Read_Script_Source(arguments.positional[0]);
  Require_Controller();
  for (const Script_Step& step : steps) {
    if (step.load) {
      Load(step.waveform, *step.load, false, printer);
    } else {
      Carry_Out(step.command);
      printer.Result({{"command", "script"},
                      {"line", step.line_number},
                      {"sent", Json_Text(step.command)}},
                     "line " + std::to_string(step.line_number) + ": sent " + step.command + "\n");
    }
  }
  return Done;
}

int Status(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 0, "status");
  QElapsedTimer clock;
  clock.start();
  const bool reachable = Ping_Controller(Host_Name, Share_Path, 10000);
  const qint64 probe_ms = clock.elapsed();
  QJsonObject result{{"command", "status"},
                     {"host", Json_Text(Host_Name)},
                     {"share", Json_Text(Share_Path)},
                     {"reachable", reachable},
                     {"probe_ms", probe_ms}};
  std::string text = "controller " + Host_Name + " (" + Shown(Share_Path) +
                     "): " + (reachable ? "reachable" : "NOT reachable") + " [" +
                     std::to_string(probe_ms) + " ms]\n";
  if (reachable && Regular_File_Present(Serial_File_Path())) {
    const std::vector<std::string> lines = Read_Model_File();
    if (lines.size() == 2) {
      result["model"] = Json_Text(lines[0]);
      result["serial"] = Json_Text(lines[1]);
      text += "model " + Shown(lines[0]) + ", serial number " + Shown(lines[1]) + "\n";
    }
  }
  printer.Result(result, text);
  return reachable ? Done : Not_Carried_Out;
}

// The server's own options, read here alone.
int Serve(const Arguments& arguments) {
  Expect_Positional(arguments, 0, "serve");
  const std::string port_text = arguments.Value("--port", "5025");
  const std::int32_t port = Parse_Integer(port_text);
  if (port < 0 || port > 65535) throw Error("--port is 0 to 65535, not " + Quoted(port_text));
  const std::string listen_text = arguments.Value("--listen", "127.0.0.1");
  const QHostAddress address(QString::fromStdString(listen_text));
  if (address.isNull()) throw Error("--listen needs an IP address, not " + Quoted(listen_text));
  Talking_To_Controller = true;  // from here on, what fails is not bad input
  return scpi::Serve(address, static_cast<quint16>(port));
}

int Run(const std::vector<std::string>& words, const Printer& printer, std::string& command) {
  // Options before the command apply to the whole call.
  std::size_t at = 0;
  std::set<std::string> given;
  std::map<std::string, std::string> deployment;  // "--host", "--share" -> value
  for (; at < words.size() && Is_Option(words[at]); ++at) {
    const std::string& option = words[at];
    if (option == "--help") {
      std::cout << Usage;
      return Done;
    }
    Refuse_Repeat(given, option);
    given.insert(option);
    if (option == "--json") continue;
    if (option != "--host" && option != "--share") throw Error("unknown option " + Quoted(option));
    if (at + 1 == words.size()) throw Error(option + " needs a value");
    const std::string& value = words[++at];
    // An empty value would fall back to the built-in default unnoticed.
    if (value.empty()) throw Error(option + " needs a value, not an empty text");
    deployment[option] = value;
  }
  if (at == words.size()) throw Error("no command given");
  const auto entry = Commands.find(words[at]);
  if (entry == Commands.end()) throw Error("unknown command " + Quoted(words[at]));
  command = words[at];
  const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                      words.end());
  if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
    std::cout << entry->second.help;
    return Done;
  }
  if (const std::string refusal = Load_Deployment_Values(deployment["--host"], deployment["--share"]);
      !refusal.empty()) {
    throw Error(refusal);
  }
  std::vector<std::string> flags = entry->second.flags;
  flags.push_back("--json");
  const Arguments arguments = Parse_Arguments(rest, entry->second.valued, flags, given);
  Set_Drop_Report(Printer::Note);

  if (command == "status") return Status(arguments, printer);
  if (command == "clock") return Clock(arguments, printer);
  if (command == "load") return Load_Command(arguments, printer);
  if (command == "generate") return Generate(arguments, printer);
  if (command == "script") return Script(arguments, printer);
  if (command == "serve") return Serve(arguments);
  return Simple_Command(command, arguments, printer);
}

// The words after the program's name, in UTF-8.
std::vector<std::string> Command_Words([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  // The narrow arguments hold only the characters of the ANSI code page.
  const QStringList arguments = QCoreApplication::arguments();
  std::vector<std::string> words;
  for (qsizetype i = 1; i < arguments.size(); ++i) words.push_back(arguments[i].toStdString());
  return words;
#else
  // Taken as they are: a file name need not be valid UTF-8.
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace
}  // namespace korvane::ctl

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);  // for the probe's child process
  using namespace korvane::ctl;
  const std::vector<std::string> words = Command_Words(argc, argv);
  // Known before the words are read, so that an error in reading them is
  // reported as JSON too.
  const Printer printer(std::find(words.begin(), words.end(), "--json") != words.end());
  std::string command;
  try {
    return Run(words, printer, command);
  } catch (const std::exception& error) {
    const Exit_Status status = Talking_To_Controller ? Not_Carried_Out : Bad_Input;
    printer.Error(command, error, status);
    return status;
  }
}
