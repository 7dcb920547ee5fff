// korvane_ctl: the tester's command-line companion, for scripted and
// multi-generator work. It speaks to a controller through its share exactly
// as the window does, with the same refusals, on the core library alone.
// Exit status: 0 done, 1 a command not taken or the controller unreachable,
// 2 bad input (nothing sent).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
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

namespace korvane::ctl {
namespace {

enum Exit_Status { Done = 0, Not_Taken = 1, Bad_Input = 2 };

// Every input is checked before the controller is first asked anything, so
// an error before that point is bad input and one after it is a command not
// taken or a controller out of reach.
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
  script FILE|-                  run commands written as the window's log shows them

--json prints one JSON object per result. COMMAND --help says more.
exit status: 0 done, 1 a command not taken or the controller unreachable, 2 bad input
)";

// A command's help, and the options it takes with and without a value.
struct Command_Spec {
  const char* help;
  std::vector<std::string> valued;
  std::vector<std::string> flags;
};

const std::vector<std::string> Load_Options = {"--gap", "--loop", "--trigger"};

const std::map<std::string, Command_Spec> Commands = {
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
      "\"stop\" before and \"run\" after the load. Prints the response time and samples.\n",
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
      "and with --load loads it.\n",
      {"--gap", "--loop", "--trigger", "--samples-per-cycle", "--size"},
      {"--load", "--run"}}},
    {"script",
     {"usage: korvane_ctl script FILE|-\n"
      "Runs one command a line, written as the window's log shows them: \"stop\", \"run\",\n"
      "\"set_clock RATE\", \"set_mux N\", \"load_wfm NAME GAP loop_1|loop_INF "
      "trig_auto|trig_once|trig_ext\"\n"
      "(NAME in the current folder). Empty lines, banners, probe and model lines and the\n"
      "tester's own reports are skipped; any other line is refused, with its number,\n"
      "before anything is sent. The log saved from the window replays this way.\n",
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

Arguments Parse_Arguments(const std::vector<std::string>& words,
                          const std::vector<std::string>& valued,
                          const std::vector<std::string>& flags) {
  Arguments arguments;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.rfind("--", 0) != 0 || word == "-") {
      arguments.positional.push_back(word);
    } else if (std::find(valued.begin(), valued.end(), word) != valued.end()) {
      if (i + 1 >= words.size()) throw Error(word + " needs a value");
      arguments.options[word] = words[++i];
    } else if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
      arguments.options[word] = "";
    } else {
      throw Error("unknown option \"" + word + "\"");
    }
  }
  return arguments;
}

void Expect_Positional(const Arguments& arguments, std::size_t count, const std::string& command) {
  if (arguments.positional.size() != count) {
    throw Error(command + " takes " + std::to_string(count) + " argument" +
                (count == 1 ? "" : "s") + "; see korvane_ctl " + command + " --help");
  }
}

class Printer {
 public:
  explicit Printer(bool json) : json_(json) {}
  // One result: the JSON object, or the text lines.
  void Result(const QJsonObject& object, const std::string& text) const {
    if (json_) {
      std::cout << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
    } else {
      std::cout << text;
    }
    std::cout.flush();
  }

 private:
  bool json_;
};

QJsonValue Text(const std::string& text) { return QString::fromStdString(text); }

// Probes as the window does; refuses to go on without an answer.
void Require_Controller() {
  Talking_To_Controller = true;
  if (!Ping_Controller(Host_Name, Share_Path, 10000)) {
    throw Error("the controller \"" + Host_Name +
                "\" is not reachable: no ping reply, or no share folder at \"" + Share_Path + "\"");
  }
}

Error Not_Sent(const std::string& command) {
  return Error("\"" + command +
               "\" was not sent: the controller did not take the previous command within " +
               std::to_string(Handover_Limit_Ms) + " ms");
}

void Hand_Over(const std::string& command) {
  if (!Send_Command(command)) throw Not_Sent(command);
}

// The rate text as the window's custom rate sends it, with its search done.
std::string Checked_Rate(const std::string& typed) {
  const std::string rate = Rate_Command_Text(typed);
  const double value = Parse_Rate(rate);
  if (!Compute_Synth_Values(value)) {
    throw Error("rate \"" + rate + "\" is outside the synthesizer's range, 25e6 to 2e9 Hz");
  }
  return rate;
}

int Clock(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "clock");
  const std::string rate = Checked_Rate(arguments.positional[0]);
  const bool dry_run = arguments.Has("--dry-run");
  if (!dry_run) {
    Require_Controller();
    Hand_Over(Set_Clock_Command + rate);
  }
  const double error_ppm = (Actual_Rate - Target_Rate) / Target_Rate * 1e6;
  QJsonObject result{{"command", "clock"},
                     {"rate", Text(rate)},
                     {"sent", !dry_run},
                     {"target_hz", Target_Rate},
                     {"actual_hz", Actual_Rate},
                     {"error_ppm", error_ppm},
                     {"D", static_cast<qint64>(Synth_D)},
                     {"N", static_cast<qint64>(Synth_N)},
                     {"F", static_cast<qint64>(Synth_F)},
                     {"M", static_cast<qint64>(Synth_M)}};
  std::ostringstream text;
  text << (dry_run ? "not sent (dry run): " : "sent: ") << Set_Clock_Command << rate << "\n"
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
  if (loop != "once" && loop != "inf") throw Error("--loop is once or inf, not \"" + loop + "\"");
  settings.loop_once = loop == "once";
  const std::string trigger = arguments.Value("--trigger", "auto");
  if (trigger == "auto")
    settings.trigger = Trigger_Mode::Auto;
  else if (trigger == "once")
    settings.trigger = Trigger_Mode::Once;
  else if (trigger == "ext")
    settings.trigger = Trigger_Mode::External;
  else
    throw Error("--trigger is auto, once or ext, not \"" + trigger + "\"");
  return settings;
}

std::string Bare_Name(const std::string& file) { return Utf8_Path(Native_Path(file).filename()); }

// The checks of a load, before anything is sent.
void Check_Load(const std::string& file, const Load_Settings& settings) {
  if (!Regular_File_Present(file)) throw Error("no waveform file \"" + file + "\"");
  Refuse_Unsendable_Waveform(Bare_Name(file), settings);
}

// The load as the window runs it, stopping before and running after when asked.
void Load(const std::string& file, const Load_Settings& settings, bool run,
          const Printer& printer) {
  const std::string name = Bare_Name(file);
  const std::string command = Load_Command_Text(name, settings);
  if (run) Hand_Over(Stop_Command);
  TEpikTimer response_timer;
  const Load_Outcome outcome = Load_Waveform(file, name, settings, response_timer);
  if (!outcome.copy_error.empty()) throw Error("waveform not loaded: " + outcome.copy_error);
  if (!outcome.handed_over) throw Not_Sent(command);
  if (!outcome.response_ms) {
    throw Error("\"" + command + "\" was not taken within " + std::to_string(Handover_Limit_Ms) + " ms");
  }
  if (run) Hand_Over(Run_Command);
  QJsonObject result{{"command", "load"},
                     {"file", Text(name)},
                     {"sent", Text(command)},
                     {"response_ms", *outcome.response_ms},
                     {"samples", static_cast<qint64>(outcome.lines)},
                     {"running", run}};
  std::string text = "loaded " + name + ": response " + std::to_string(*outcome.response_ms) +
                     " ms, " + std::to_string(outcome.lines) + " samples\n";
  // The controller decides about lines that are not samples; they are told.
  if (!outcome.invalid_lines_report.empty()) {
    result["invalid_lines"] = Text(outcome.invalid_lines_report);
    text += outcome.invalid_lines_report + "\n";
  }
  printer.Result(result, text);
}

int Load_Command(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "load");
  const Load_Settings settings = Parse_Load_Settings(arguments);
  Check_Load(arguments.positional[0], settings);
  Require_Controller();
  Load(arguments.positional[0], settings, arguments.Has("--run"), printer);
  return Done;
}

int Simple_Command(const std::string& command, const Arguments& arguments, const Printer& printer) {
  std::string line = command == "run" ? Run_Command : Stop_Command;
  if (command == "mux") {
    Expect_Positional(arguments, 1, command);
    const std::string& digit = arguments.positional[0];
    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '3') {
      throw Error("the multiplexer is 0, 1, 2 or 3, not \"" + digit + "\"");
    }
    line = Set_Mux_Command + digit;
  } else {
    Expect_Positional(arguments, 0, command);
  }
  Require_Controller();
  Hand_Over(line);
  printer.Result({{"command", Text(command)}, {"sent", Text(line)}}, "sent: " + line + "\n");
  return Done;
}

int Generate(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "generate");
  static const std::map<std::string, int> shapes = {
      {"sine", Sine}, {"square", Square}, {"triangle", Triangle}, {"sawtooth", SawTooth}};
  const auto shape = shapes.find(arguments.positional[0]);
  if (shape == shapes.end()) throw Error("unknown shape \"" + arguments.positional[0] + "\"");
  if (!arguments.Has("--samples-per-cycle") || !arguments.Has("--size")) {
    throw Error("generate needs --samples-per-cycle and --size");
  }
  const std::string cycle_text = arguments.Value("--samples-per-cycle", "");
  std::optional<double> samples_per_cycle;
  for (int index = 0; index < 8; ++index) {
    if (std::to_string(static_cast<int>(Samples_Per_Cycle(index))) == cycle_text) {
      samples_per_cycle = Samples_Per_Cycle(index);
    }
  }
  if (!samples_per_cycle) {
    throw Error("--samples-per-cycle is 256, 128, 64, 32, 16, 8, 4 or 2, not \"" + cycle_text +
                "\"");
  }
  constexpr std::int32_t Largest_Size = 16 * 1024 * 1024;
  const std::int32_t size = Parse_Integer(arguments.Value("--size", ""));
  if (size < 1 || size > Largest_Size) {
    throw Error("--size is a whole number from 1 to " + std::to_string(Largest_Size));
  }
  const bool load = arguments.Has("--load");
  const Load_Settings settings = Parse_Load_Settings(arguments);
  const std::string file = Function_File_Name(shape->second, *samples_per_cycle);
  if (load) Refuse_Unsendable_Waveform(file, settings);

  Write_Waveform_File(file, Compute_Function_Samples(shape->second, *samples_per_cycle, size));
  printer.Result({{"command", "generate"}, {"file", Text(file)}, {"samples", size}},
                 "wrote " + file + ", " + std::to_string(size) + " samples\n");
  if (load) {
    Require_Controller();
    Load(file, settings, arguments.Has("--run"), printer);
  }
  return Done;
}

// One line of a script, checked: what to send, or a load to run.
struct Script_Step {
  int line_number = 0;
  std::string command;                // sent as it stands, unless a load
  std::optional<Load_Settings> load;  // set for load_wfm
  std::string file;
};

std::vector<std::string> Split_Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1) {
    fields.push_back(line.substr(start, space - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Lines of the window's log that are not commands: banners, the probe
// result, the model line and the tester's own reports.
bool Is_Log_Decoration(const std::string& line) {
  const auto starts = [&](const char* prefix) { return line.rfind(prefix, 0) == 0; };
  return line.empty() || line.find_first_not_of('-') == std::string::npos || starts("===> ") ||
         starts("==> Connection ACTIVE <==") || starts("!! NO CONNECTION !!") ||
         starts("Not sent: ") || starts("Waveform not loaded: ") ||
         (line.find(" (S/N: ") != std::string::npos && line.back() == ')');
}

std::optional<Script_Step> Parse_Script_Line(const std::string& line, int number) {
  if (Is_Log_Decoration(line)) return std::nullopt;
  Script_Step step{number, line, std::nullopt, {}};
  const std::vector<std::string> fields = Split_Fields(line);
  const std::string& verb = fields[0];
  if ((verb == "run" || verb == "stop") && fields.size() == 1) return step;
  if (verb == "set_mux" && fields.size() == 2 && fields[1].size() == 1 && fields[1][0] >= '0' &&
      fields[1][0] <= '3') {
    return step;
  }
  if (verb == "set_clock" && fields.size() == 2) {
    Checked_Rate(fields[1]);
    return step;
  }
  if (verb == "load_wfm" && fields.size() == 5) {
    Load_Settings settings;
    settings.gap_level = fields[2];
    Check_Gap_Level(settings.gap_level);
    if (fields[3] != "loop_1" && fields[3] != "loop_INF")
      throw Error("unknown loop word \"" + fields[3] + "\"");
    settings.loop_once = fields[3] == "loop_1";
    static const std::map<std::string, Trigger_Mode> triggers = {
        {"trig_auto", Trigger_Mode::Auto},
        {"trig_once", Trigger_Mode::Once},
        {"trig_ext", Trigger_Mode::External}};
    const auto trigger = triggers.find(fields[4]);
    if (trigger == triggers.end()) throw Error("unknown trigger word \"" + fields[4] + "\"");
    settings.trigger = trigger->second;
    Check_Load(fields[1], settings);
    step.load = settings;
    step.file = fields[1];
    return step;
  }
  throw Error("not a command the controller takes");
}

int Script(const Arguments& arguments, const Printer& printer) {
  Expect_Positional(arguments, 1, "script");
  const std::string& source = arguments.positional[0];
  std::ifstream file;
  if (source != "-") {
    if (!Regular_File_Present(source)) throw Error("no script file \"" + source + "\"");
    file.open(Native_Path(source), std::ios::binary);
  }
  std::istream& in = source == "-" ? std::cin : file;
  std::vector<Script_Step> steps;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      if (auto step = Parse_Script_Line(line, number)) steps.push_back(*step);
    } catch (const std::runtime_error& error) {
      throw Error((source == "-" ? std::string("standard input") : source) + " line " +
                  std::to_string(number) + ": \"" + Printable(line) + "\": " + error.what());
    }
  }
  Require_Controller();
  for (const Script_Step& step : steps) {
    if (step.load) {
      Load(step.file, *step.load, false, printer);
    } else {
      Hand_Over(step.command);
      printer.Result(
          {{"command", "script"}, {"line", step.line_number}, {"sent", Text(step.command)}},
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
                     {"host", Text(Host_Name)},
                     {"share", Text(Share_Path)},
                     {"reachable", reachable},
                     {"probe_ms", probe_ms}};
  std::string text = "controller " + Host_Name + " (" + Share_Path +
                     "): " + (reachable ? "reachable" : "NOT reachable") + " [" +
                     std::to_string(probe_ms) + " ms]\n";
  if (reachable && Regular_File_Present(Serial_File_Path())) {
    const std::vector<std::string> lines = Read_Model_File();
    if (lines.size() == 2) {
      result["model"] = Text(lines[0]);
      result["serial"] = Text(lines[1]);
      text += "model " + lines[0] + ", serial number " + lines[1] + "\n";
    }
  }
  printer.Result(result, text);
  return reachable ? Done : Not_Taken;
}

int Run(const std::vector<std::string>& words) {
  // Options before the command apply to the whole call.
  std::size_t at = 0;
  bool json = false;
  for (; at < words.size() && words[at].rfind("--", 0) == 0; ++at) {
    const std::string& option = words[at];
    if (option == "--help") {
      std::cout << Usage;
      return Done;
    }
    if (option == "--json") {
      json = true;
    } else if ((option == "--host" || option == "--share") && at + 1 < words.size()) {
      qputenv(option == "--host" ? "KORVANE_HOST" : "KORVANE_SHARE",
              QByteArray::fromStdString(words[++at]));
    } else {
      throw Error("unknown option \"" + option + "\" (or one without its value)");
    }
  }
  if (at == words.size()) throw Error("no command given");
  const std::string command = words[at];
  const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                      words.end());
  const auto spec = Commands.find(command);
  if (spec == Commands.end()) throw Error("unknown command \"" + command + "\"");
  if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
    std::cout << spec->second.help;
    return Done;
  }
  if (const std::string refusal = Load_Deployment_Values(); !refusal.empty()) throw Error(refusal);
  std::vector<std::string> flags = spec->second.flags;
  flags.push_back("--json");
  const Arguments arguments = Parse_Arguments(rest, spec->second.valued, flags);
  const Printer printer(json || arguments.Has("--json"));
  Set_Drop_Report(
      [](const std::string& report) { std::cerr << "korvane_ctl: " << report << "\n"; });

  if (command == "status") return Status(arguments, printer);
  if (command == "clock") return Clock(arguments, printer);
  if (command == "load") return Load_Command(arguments, printer);
  if (command == "generate") return Generate(arguments, printer);
  if (command == "script") return Script(arguments, printer);
  return Simple_Command(command, arguments, printer);
}

}  // namespace
}  // namespace korvane::ctl

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);  // for the probe's child process
  const std::vector<std::string> words(argv + 1, argv + argc);
  using namespace korvane::ctl;
  try {
    return Run(words);
  } catch (const std::exception& error) {
    std::cerr << "korvane_ctl: " << error.what() << "\n";
    return Talking_To_Controller ? Not_Taken : Bad_Input;
  }
}
