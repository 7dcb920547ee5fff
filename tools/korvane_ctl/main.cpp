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
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "clock/rate_text.h"
#include "clock/synth_search.h"
#include "link/command_channel.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "playback/function_generator.h"
#include "playback/load_command.h"
#include "tools/korvane_ctl/command_checks.h"
#include "tools/korvane_ctl/command_line.h"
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

// Probes as the window does; refuses to go on without an answer.
void Require_Controller() {
  Talking_To_Controller = true;
  if (!Ping_Controller(Host_Name, Share_Path, 10000)) {
    throw Error("the controller " + Quoted(Host_Name) +
                " is not reachable: no ping reply, or no share folder at " + Quoted(Share_Path));
  }
}

int Execute(const Clock_Options& options, const Printer& printer) {
  const std::string command = Clock_Command(options.rate);
  const std::string rate = command.substr(std::string(Set_Clock_Command).size());
  if (!options.dry_run) {
    Require_Controller();
    Carry_Out(command);
  }
  const double error_ppm = (Actual_Rate - Target_Rate) / Target_Rate * 1e6;
  QJsonObject result{{"command", "clock"},
                     {"rate", Json_Text(rate)},
                     {"sent", !options.dry_run},
                     {"target_hz", Target_Rate},
                     {"actual_hz", Actual_Rate},
                     {"error_ppm", error_ppm},
                     {"D", static_cast<qint64>(Synth_D)},
                     {"N", static_cast<qint64>(Synth_N)},
                     {"F", static_cast<qint64>(Synth_F)},
                     {"M", static_cast<qint64>(Synth_M)}};
  std::ostringstream text;
  text << (options.dry_run ? "not sent (dry run): " : "sent: ") << command << "\n"
       << "target " << Format_Rate(Target_Rate) << " Hz, actual " << Format_Rate(Actual_Rate)
       << " Hz, error " << error_ppm << " ppm\n"
       << "D=" << Synth_D << ", N=" << Synth_N << ", F=" << Synth_F << ", M=" << Synth_M << "\n";
  printer.Result(result, text.str());
  return Done;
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

int Execute(const Load_Options& options, const Printer& printer) {
  Check_Load(options.file, Bare_Name(options.file), options.loading.settings);
  Require_Controller();
  Load(options.file, options.loading.settings, options.loading.run, printer);
  return Done;
}

int Send(const std::string& command, const std::string& line, const Printer& printer) {
  Require_Controller();
  Carry_Out(line);
  printer.Result({{"command", Json_Text(command)}, {"sent", Json_Text(line)}}, "sent: " + line + "\n");
  return Done;
}

int Execute(const Run_Options&, const Printer& printer) { return Send("run", Run_Command, printer); }
int Execute(const Stop_Options&, const Printer& printer) { return Send("stop", Stop_Command, printer); }
int Execute(const Mux_Options& options, const Printer& printer) {
  return Send("mux", Mux_Command(options.input), printer);
}

int Execute(const Generate_Options& options, const Printer& printer) {
  const std::string file = Function_File_Name(options.shape, options.samples_per_cycle);
  if (options.load) Refuse_Unsendable_Waveform(file, options.load->settings);

  Write_Waveform_File(file, Compute_Function_Samples(options.shape, options.samples_per_cycle, options.size));
  printer.Result({{"command", "generate"}, {"file", Json_Text(file)}, {"samples", options.size}},
                 "wrote " + file + ", " + std::to_string(options.size) + " samples\n");
  if (options.load) {
    Require_Controller();
    Load(file, options.load->settings, options.load->run, printer);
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

int Execute(const Script_Options& options, const Printer& printer) {
  const std::vector<Script_Step> steps = Read_Script_Source(options.source);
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

int Execute(const Status_Options&, const Printer& printer) {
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

int Execute(const Serve_Options& options, const Printer&) {
  Talking_To_Controller = true;  // from here on, what fails is not bad input
  return scpi::Serve(options.address, options.port);
}

int Run(const Command_Line& line, const Printer& printer) {
  if (const std::string refusal = Load_Deployment_Values(line.host, line.share); !refusal.empty()) {
    throw Error(refusal);
  }
  Set_Drop_Report(Printer::Note);
  return std::visit([&printer](const auto& options) { return Execute(options, printer); }, line.options);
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
  const Command_Line line = Read_Command_Line(Command_Words(argc, argv));
  const Printer printer(line.json);
  if (!line.help.empty()) {
    std::cout << line.help;
    return Done;
  }
  try {
    if (line.refusal) throw std::runtime_error(*line.refusal);
    return Run(line, printer);
  } catch (const std::exception& error) {
    const Exit_Status status = Talking_To_Controller ? Not_Carried_Out : Bad_Input;
    printer.Error(line.command, error, status);
    return status;
  }
}
