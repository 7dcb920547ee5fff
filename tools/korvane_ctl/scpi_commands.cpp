/*
 * Serves an SCPI instrument over the controller commands: Instrument::Execute walks a parsed
 * message, finds each command's handler in a fixed tree of header patterns and runs it with a
 * Context joining the command, the client's status, the instrument's settings and what this server
 * has told the generator. Handlers report trouble by throwing Failure, which Execute turns into an
 * entry of the client's error queue and an event status bit; a command error ends the message,
 * other failures skip only that command. Trigger, loop, gap, shape and points stay in the settings
 * until a load uses them, while clock, output and mux are sent at once and remembered only once
 * taken.
 */
#include "tools/korvane_ctl/scpi_commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "clock/rate_text.h"
#include "clock/synth_search.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "playback/function_generator.h"
#include "playback/waveform_check.h"
#include "tools/korvane_ctl/command_checks.h"
#include "tools/korvane_ctl/controller_actions.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace korvane::ctl::scpi {
namespace {

// A command that cannot be carried out, as the error it queues.
struct Failure {
  // An SCPI error number: negative ones fall in the standard ranges that Event_Bit sorts, positive
  // ones count as device errors.
  int code;
  // Appended after "; " in the queue entry, shortened to Detail_Limit; empty adds nothing.
  std::string detail;
};

// About the most bytes of a detail in the error queue: SCPI allows an error
// text of 255 characters.
constexpr std::size_t Detail_Limit = 200;

// Only the three device-specific codes are worded here; every other code takes Error_Text's
// wording.
std::string Device_Error_Text(int code) {
  switch (code) {
    case Not_Taken_In_Time: return "Command not taken in time";
    case Not_Sent: return "Command not sent";
    case Not_Reachable: return "Controller not reachable";
  }
  return Error_Text(code);
}

// 101,"Command not taken in time; set_mux 2": a quote inside doubled, as a
// SCPI string writes it.
std::string Queue_Entry(int code, const std::string& detail) {
  std::string text = Device_Error_Text(code);
  if (!detail.empty()) text += "; " + Message_Shown(detail, Detail_Limit);
  std::string entry = std::to_string(code) + ",\"";
  // Each '"' is doubled, so a detail of say "hi" ends up as say ""hi"" inside the quotes; the
  // doubling comes after the detail is shortened.
  for (const char c : text) entry += c == '"' ? std::string("\"\"") : std::string(1, c);
  return entry + "\"";
}

int Event_Bit(int code) {
  // Ranges by sign and hundreds: -100 to -199 command, -200 to -299 execution, -300 to -399 and
  // positive codes device; any other code, such as -410, sets the query bit.
  if (code > 0 || (code <= -300 && code > -400)) return Client_Status::Device_Error_Bit;
  if (code <= -100 && code > -200) return Client_Status::Command_Error_Bit;
  if (code <= -200 && code > -300) return Client_Status::Execution_Error_Bit;
  return Client_Status::Query_Error_Bit;
}

// Execute stops the rest of a message after an error in this range.
bool Is_Command_Error(int code) { return code <= -100 && code > -200; }

// One node of a header pattern: "FREQuency" is FREQ or FREQUENCY.
struct Node {
  // The mnemonic's characters other than lowercase letters: "FREQ" from "FREQuency", "*IDN" from
  // "*IDN".
  std::string short_form;
  std::string long_form;
  bool optional = false;

  // Compares exactly, so the caller passes uppercase text, and an abbreviation between the two
  // forms, such as FREQU, does not match.
  bool Matches(const std::string& upper) const { return upper == short_form || upper == long_form; }
};

Node Make_Node(std::string_view mnemonic, bool optional) {
  Node node{{}, Upper_Case(mnemonic), optional};
  for (const char c : mnemonic) {
    if (!(c >= 'a' && c <= 'z')) node.short_form += c;
  }
  return node;
}

// "[SOURce:]FREQuency[:CW]": nodes separated by ":", optional ones in brackets.
std::vector<Node> Make_Nodes(std::string_view pattern) {
  std::vector<Node> nodes;
  bool optional = false;
  std::string mnemonic;
  const auto end_node = [&] {
    if (!mnemonic.empty()) nodes.push_back(Make_Node(mnemonic, optional));
    mnemonic.clear();
  };
  for (const char c : pattern) {
    // Each of '[', ']' and ':' ends a mnemonic; only the brackets change the flag.
    // "[SOURce:]FREQuency[:CW]" gives SOURce optional, FREQuency required, CW optional.
    if (c == '[' || c == ']' || c == ':') {
      end_node();
      if (c != ':') optional = c == '[';
    } else {
      mnemonic += c;
    }
  }
  end_node();
  return nodes;
}

bool Path_Matches(const std::vector<Node>& nodes, std::size_t node, const std::vector<std::string>& path,
                  std::size_t at) {
  // Every node used: a match only when every path word is used too.
  if (node == nodes.size()) return at == path.size();
  // Tries this node against the next path word first and backtracks to skipping it when optional;
  // "FREQ:CW" skips SOURce, then matches FREQuency and CW.
  if (at < path.size() && nodes[node].Matches(path[at]) && Path_Matches(nodes, node + 1, path, at + 1)) {
    return true;
  }
  // A required node that does not match ends this branch as a failure.
  return nodes[node].optional && Path_Matches(nodes, node + 1, path, at);
}

// Built afresh for each command in Execute, holding references into the instrument and the
// client's status for the length of one handler call.
struct Context {
  const Command& command;
  Client_Status& status;
  Instrument_Settings& settings;
  Generator_State& told;
};

// A command's action; for a query, the answer.
using Handler = std::string (*)(Context&);

// ---- Parameters ----

void Expect_Parameters(const Command& command, std::size_t count) {
  // Too many parameters is reported before too few.
  if (command.parameters.size() > count) throw Failure{Parameter_Not_Allowed, command.Header()};
  if (command.parameters.size() < count) throw Failure{Missing_Parameter, command.Header()};
}

const Parameter& Only_Parameter(const Command& command) {
  Expect_Parameters(command, 1);
  return command.parameters[0];
}

// A quoted string or a number never counts as a word, even with the same text.
bool Is_Word(const Parameter& parameter, const char* pattern) {
  return parameter.type == Parameter::Type::Word &&
         Make_Node(pattern, false).Matches(Upper_Case(parameter.text));
}

// Character data, one of the choices in short or long form.
template <typename Value>
Value Choice(const Parameter& parameter, std::initializer_list<std::pair<const char*, Value>> choices) {
  // Not a word is a data type error; a word matching no choice is an illegal value naming the
  // word.
  if (parameter.type != Parameter::Type::Word) throw Failure{Data_Type_Error, "one word is expected"};
  for (const auto& [pattern, value] : choices) {
    if (Is_Word(parameter, pattern)) return value;
  }
  throw Failure{Illegal_Parameter_Value, parameter.text};
}

// A whole number from `lowest` to `highest`, or MINimum, MAXimum, DEFault.
struct Whole_Range {
  // Both bounds are inclusive.
  std::int64_t lowest, highest;
  // Left empty, DEFault is refused, as for Sample_Range.
  std::optional<std::int64_t> fallback;  // for DEFault
};

std::int64_t Whole_Number(const Parameter& parameter, const Whole_Range& range) {
  if (parameter.type == Parameter::Type::Word) {
    // MINimum and MAXimum always give the bounds; DEFault only when a fallback is set.
    if (Is_Word(parameter, "MINimum")) return range.lowest;
    if (Is_Word(parameter, "MAXimum")) return range.highest;
    if (range.fallback && Is_Word(parameter, "DEFault")) return *range.fallback;
    throw Failure{Illegal_Parameter_Value, parameter.text};
  }
  if (parameter.type != Parameter::Type::Number) throw Failure{Data_Type_Error, "a number is expected"};
  // Whole numbers here take no unit, so any suffix is refused.
  if (!parameter.suffix.empty()) throw Failure{Invalid_Suffix, parameter.suffix};
  double value = 0;
  try {
    value = Parse_Rate(parameter.text);
  } catch (const Conversion_Error&) {
    throw Failure{Numeric_Data_Error, parameter.text};
  }
  // Range comes before wholeness: against 0 to 1, "2.5" is out of range while "0.5" is not whole.
  if (value < static_cast<double>(range.lowest) || value > static_cast<double>(range.highest)) {
    throw Failure{Data_Out_Of_Range, parameter.text + " is not from " + std::to_string(range.lowest) +
                                         " to " + std::to_string(range.highest)};
  }
  if (value != std::floor(value)) throw Failure{Illegal_Parameter_Value, parameter.text + " is not whole"};
  // In range and whole, so the cast keeps the value.
  return static_cast<std::int64_t>(value);
}

// The rate as "set_clock" carries it: as written when it has no multiplier,
// else its mantissa with the exponent moved by the multiplier ("1.2GHz" is
// 1.2e9), so that the controller reads the very number meant.
std::string Rate_Text(const Parameter& parameter) {
  if (Is_Word(parameter, "MINimum")) return "25e6";
  if (Is_Word(parameter, "MAXimum")) return "2e9";
  if (Is_Word(parameter, "DEFault")) return "1.50000E+9";  // the window's custom rate at start
  if (parameter.type != Parameter::Type::Number) throw Failure{Data_Type_Error, "a rate is expected"};
  // No suffix and HZ pass the text unchanged; the others add their shift to the exponent, MAHZ
  // like MHZ.
  static const std::vector<std::pair<std::string, int>> multipliers = {
      {"", 0}, {"HZ", 0}, {"KHZ", 3}, {"MHZ", 6}, {"MAHZ", 6}, {"GHZ", 9}};
  const std::string suffix = Upper_Case(parameter.suffix);
  for (const auto& [unit, shift] : multipliers) {
    if (suffix != unit) continue;
    if (shift == 0) return parameter.text;
    const std::size_t e = parameter.text.find('e');
    long long exponent = 0;
    if (e != std::string::npos) {
      // Skips one '+' after the 'e', which from_chars does not accept. "1.5e+2" with MHZ reads 2
      // and gives "1.5e8"; "1.2" with GHZ has no 'e' and gives "1.2e9".
      const char* first = parameter.text.data() + e + 1 + (parameter.text[e + 1] == '+');
      const char* last = parameter.text.data() + parameter.text.size();
      // An exponent that does not read as a long long, including an empty one after a final 'e',
      // is out of range.
      if (std::from_chars(first, last, exponent).ec != std::errc()) {
        throw Failure{Data_Out_Of_Range, parameter.text};
      }
    }
    return parameter.text.substr(0, e) + "e" + std::to_string(exponent + shift);
  }
  throw Failure{Invalid_Suffix, parameter.suffix};
}

// A number as an answer: the shortest text that reads back as the same double.
std::string Number_Answer(double value) {
  // 32 bytes hold the longest shortest form of a double, which is 24 characters.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

const std::string& Name_Parameter(const Parameter& parameter) {
  if (parameter.type != Parameter::Type::String) throw Failure{Data_Type_Error, "a quoted name is expected"};
  return parameter.text;
}

// ---- The controller ----

// Runs an action that reaches the controller, probing first as the window
// does; what the controller did not carry out becomes a device error.
template <typename Action>
void Reaching_Controller(Action&& action) {
  // Probes before anything is sent; an unreachable controller is a device error naming host and
  // share.
  if (!Check_Connection()) throw Failure{Not_Reachable, Host_Name + " " + Share_Path};
  try {
    action();
  } catch (const Command_Not_Carried_Out& not_carried_out) {
    // Only a withdrawn command is "not taken in time", detailed by the command; the other kinds
    // become Not_Sent with the full message.
    if (not_carried_out.What_Happened() == Command_Not_Carried_Out::Kind::Withdrawn) {
      throw Failure{Not_Taken_In_Time, not_carried_out.Command()};
    }
    throw Failure{Not_Sent, not_carried_out.what()};
  } catch (const std::runtime_error& error) {
    throw Failure{Not_Sent, error.what()};
  }
}

void Send(const std::string& command) {
  Reaching_Controller([&] { Carry_Out(command); });
}

// A check of the core before anything is written: its refusal is the reason
// the command is not sent.
template <typename Check>
void Refused_Unless(Check&& check) {
  // Runs before the controller is probed, so a refusal here never reaches the mailbox.
  try {
    check();
  } catch (const std::runtime_error& error) {
    throw Failure{Not_Sent, error.what()};
  }
}

// Writes the samples to the working folder as a waveform file, completely,
// and loads it as korvane_ctl load does.
void Write_And_Load(const std::string& name, const std::vector<int>& samples,
                    const Load_Settings& settings) {
  // The waveform is checked before its file is written, then written, then loaded; a refused one
  // is not written by this call.
  Refused_Unless([&] { Refuse_Unsendable_Waveform(name, settings); });
  Refused_Unless([&] { Write_Waveform_File(name, samples); });
  Reaching_Controller([&] { Carry_Out_Load(name, name, settings); });
}

// ---- Common commands ----

std::string Field(const std::string& text) {
  // Commas and semicolons become spaces, since the *IDN answer is comma-separated and answers are
  // joined with ";"; an empty field reads "0".
  std::string field = Message_Shown(text, Detail_Limit);
  for (char& c : field) c = (c == ',' || c == ';') ? ' ' : c;
  return field.empty() ? "0" : field;
}

std::string Identity(Context& context) {
  // Kept only once a two-line model file was read; a missing or malformed one answers zeros and is
  // read again on the next query.
  if (context.told.identity) return *context.told.identity;
  std::vector<std::string> lines;
  try {
    if (Regular_File_Present(Serial_File_Path())) lines = Read_Model_File();
  } catch (const std::runtime_error&) {
    lines.clear();  // no model.sn to read: the fields say 0, and it is read again next time
  }
  if (lines.size() != 2) return "Korvane-LAN tester,0,0," KORVANE_VERSION;
  context.told.identity = "Korvane-LAN tester," + Field(lines[0]) + "," + Field(lines[1]) + "," KORVANE_VERSION;
  return *context.told.identity;
}

std::string Set_Event_Enable(Context& context) {
  // *ESE takes 0 to 255, DEFault 0.
  context.status.Set_Event_Enable(
      static_cast<int>(Whole_Number(Only_Parameter(context.command), {0, 255, 0})));
  return {};
}

// A handler for a command without parameters.
template <std::string (*Action)(Context&)>
std::string Without_Parameters(Context& context) {
  // Refuses any parameter before running the action, for queries and for set forms like *CLS
  // alike.
  Expect_Parameters(context.command, 0);
  return Action(context);
}

std::string Clear_Status(Context& context) { return context.status.Clear(), std::string(); }
std::string Event_Enable(Context& context) { return std::to_string(context.status.Event_Enable()); }
std::string Event_Status(Context& context) { return std::to_string(context.status.Take_Event_Status()); }
std::string Operation_Complete(Context& context) {
  return context.status.Set_Operation_Complete(), std::string();
}
// Commands are carried out one at a time: each is complete when the next
// one is read.
std::string Complete(Context&) { return "1"; }
std::string Nothing(Context&) { return {}; }
// Only the instrument's settings return to their defaults; what was told to the generator is kept,
// and nothing is sent.
std::string Reset(Context& context) { return context.settings = {}, std::string(); }
std::string Status_Byte(Context& context) { return std::to_string(context.status.Status_Byte()); }
// 0 when the controller answers the probe, 1 when it does not.
std::string Self_Test(Context&) { return Ping_Controller(Host_Name, Share_Path, 10000) ? "0" : "1"; }
// The oldest queued error, or the No_Error entry once the queue is empty.
std::string Next_Error(Context& context) { return context.status.Take_Error(); }

// ---- The clock ----

std::string Set_Frequency(Context& context) {
  // Clock_Command refuses rates it cannot reach; that refusal is an out-of-range error.
  const std::string rate = Rate_Text(Only_Parameter(context.command));
  std::string command;
  try {
    command = Clock_Command(rate);
  } catch (const std::runtime_error& error) {
    throw Failure{Data_Out_Of_Range, error.what()};
  }
  // Clock_Command leaves the synthesizer's values for this rate.
  const Generator_State::Clock reached{Actual_Rate, Synth_D, Synth_N, Synth_F, Synth_M};
  Send(command);
  context.told.clock = reached;
  return {};
}

const Generator_State::Clock& Clock_Told(const Context& context) {
  // Queries answer only what this server set; before that they are execution errors.
  if (!context.told.clock) throw Failure{Execution_Error, "no clock rate set through this server yet"};
  return *context.told.clock;
}

std::string Frequency(Context& context) { return Number_Answer(Clock_Told(context).actual_hz); }

std::string Synthesizer(Context& context) {
  const Generator_State::Clock& clock = Clock_Told(context);
  return std::to_string(clock.d) + "," + std::to_string(clock.n) + "," + std::to_string(clock.f) + "," +
         std::to_string(clock.m);
}

// ---- Output and multiplexer ----

std::string Set_Output(Context& context) {
  const Parameter& parameter = Only_Parameter(context.command);
  // "ON" is true without reading a number; "OFF" is false and skips Whole_Number by short-circuit;
  // otherwise 0, 1, MIN (0), MAX (1) or DEFault (0), and any other word is an illegal value.
  const bool on = Is_Word(parameter, "ON") ||
                  (!Is_Word(parameter, "OFF") && Whole_Number(parameter, {0, 1, 0}) == 1);
  Send(on ? Run_Command : Stop_Command);
  // Recorded only after Send returns, so a refused command leaves the previous answer.
  context.told.running = on;
  return {};
}

std::string Output(Context& context) {
  if (!context.told.running) throw Failure{Execution_Error, "no OUTPut state set through this server yet"};
  return *context.told.running ? "1" : "0";
}

std::string Set_Mux(Context& context) {
  // Mux 0 to 3, DEFault 0, sent as decimal text.
  const auto mux = static_cast<int>(Whole_Number(Only_Parameter(context.command), {0, 3, 0}));
  Send(Mux_Command(std::to_string(mux)));
  context.told.mux = mux;
  return {};
}

std::string Mux(Context& context) {
  if (!context.told.mux) throw Failure{Execution_Error, "no multiplexer set through this server yet"};
  return std::to_string(*context.told.mux);
}

// ---- Load settings ----

std::string Set_Trigger(Context& context) {
  // Stored only; the next load carries it.
  context.settings.load.trigger = Choice<Trigger_Mode>(
      Only_Parameter(context.command),
      {{"IMMediate", Trigger_Mode::Auto}, {"BUS", Trigger_Mode::Once}, {"EXTernal", Trigger_Mode::External}});
  return {};
}

std::string Trigger(Context& context) {
  switch (context.settings.load.trigger) {
    case Trigger_Mode::Auto: return "IMM";
    case Trigger_Mode::Once: return "BUS";
    // External breaks out to "EXT", which is also the answer for any other value.
    case Trigger_Mode::External: break;
  }
  return "EXT";
}

std::string Set_Loop(Context& context) {
  context.settings.load.loop_once =
      Choice<bool>(Only_Parameter(context.command), {{"ONCE", true}, {"INFinite", false}});
  return {};
}

std::string Loop(Context& context) { return context.settings.load.loop_once ? "ONCE" : "INF"; }

std::string Set_Gap(Context& context) {
  // Stored as decimal text, DEFault 255, within Lowest_Gap_Level and Highest_Gap_Level.
  context.settings.load.gap_level = std::to_string(
      Whole_Number(Only_Parameter(context.command), {Lowest_Gap_Level, Highest_Gap_Level, 255}));
  return {};
}

std::string Gap(Context& context) { return context.settings.load.gap_level; }

// ---- Waveforms ----

constexpr Whole_Range Sample_Range{0, Highest_Sample, std::nullopt};

// 16-bit little-endian codes, each a sample from 0 to 511.
std::vector<int> Block_Samples(const std::string& bytes) {
  // Each pair is low byte then high byte: bytes 0x34, 0x01 give 308. An odd count is refused, and
  // a code above Highest_Sample is refused naming its index.
  if (bytes.size() % 2 != 0) throw Failure{Invalid_Block_Data, "an odd number of bytes"};
  std::vector<int> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // << binds tighter than |, so the high byte is shifted before the bytes are joined.
    samples[i] = static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8;
    if (samples[i] > Highest_Sample) {
      throw Failure{Data_Out_Of_Range, "code " + std::to_string(samples[i]) + " at sample " +
                                           std::to_string(i) + " is above " + std::to_string(Highest_Sample)};
    }
  }
  return samples;
}

std::string Trace_Data(Context& context) {
  const std::vector<Parameter>& parameters = context.command.parameters;
  // A block must be the only data after the name; otherwise each parameter is one sample, MIN and
  // MAX allowed.
  if (parameters.size() < 2) throw Failure{Missing_Parameter, "a name and the samples"};
  const std::string& name = Name_Parameter(parameters[0]);
  std::vector<int> samples;
  if (parameters[1].type == Parameter::Type::Block) {
    Expect_Parameters(context.command, 2);
    samples = Block_Samples(parameters[1].text);
  } else {
    for (std::size_t i = 1; i < parameters.size(); ++i) {
      samples.push_back(static_cast<int>(Whole_Number(parameters[i], Sample_Range)));
    }
  }
  // An empty block gives no samples, which is refused here.
  if (samples.empty()) throw Failure{Data_Out_Of_Range, "no samples"};
  Write_And_Load(name, samples, context.settings.load);
  return {};
}

std::string Load_Trace(Context& context) {
  const std::string& name = Name_Parameter(Only_Parameter(context.command));
  // The name is both the local file in the working folder and the name on the share; the load
  // checks run before the controller is probed.
  Refused_Unless([&] { Check_Load(name, name, context.settings.load); });
  Reaching_Controller([&] { Carry_Out_Load(name, name, context.settings.load); });
  return {};
}

// ---- The function generator, limited to the window's choices ----

std::string Set_Shape(Context& context) {
  context.settings.shape = Choice<int>(
      Only_Parameter(context.command),
      {{"SINusoid", Sine}, {"SQUare", Square}, {"TRIangle", Triangle}, {"SAWTooth", SawTooth}});
  return {};
}

std::string Shape(Context& context) {
  static const char* const names[] = {"SIN", "SQU", "TRI", "SAWT"};
  return names[context.settings.shape];
}

std::string Set_Samples_Per_Cycle(Context& context) {
  const Parameter& parameter = Only_Parameter(context.command);
  // Range 2 to 256, DEFault 32, then Samples_Per_Cycle_Written decides; a number in range it
  // refuses, such as 100, is an illegal value.
  const std::int64_t wanted = Whole_Number(parameter, {2, 256, 32});
  if (const std::optional<double> choice = Samples_Per_Cycle_Written(std::to_string(wanted))) {
    context.settings.samples_per_cycle = *choice;
    return {};
  }
  throw Failure{Illegal_Parameter_Value, parameter.text + " is not 256, 128, 64, 32, 16, 8, 4 or 2"};
}

std::string Samples_Per_Cycle_Answer(Context& context) {
  // Stored as a double, answered as a whole number.
  return std::to_string(static_cast<int>(context.settings.samples_per_cycle));
}

std::string Set_Points(Context& context) {
  const Parameter& parameter = Only_Parameter(context.command);
  // MIN and MAX give the first and last memory sizes; a number between them that is not a size,
  // such as 1000, is an illegal value.
  const std::int64_t wanted = Whole_Number(parameter, {Memory_Sizes.front(), Memory_Sizes.back(), 1024});
  if (std::ranges::find(Memory_Sizes, wanted) != Memory_Sizes.end()) {
    context.settings.points = static_cast<std::int32_t>(wanted);
    return {};
  }
  throw Failure{Illegal_Parameter_Value,
                parameter.text + " is not 128, 256, 512, 1024, 2048, 4096, 8192 or 16000"};
}

std::string Points(Context& context) { return std::to_string(context.settings.points); }

std::string Load_Function(Context& context) {
  const Instrument_Settings& settings = context.settings;
  // The file name depends on shape and samples per cycle, not on points, so loads differing only
  // in points use the same name.
  Write_And_Load(Function_File_Name(settings.shape, settings.samples_per_cycle),
                 Compute_Function_Samples(settings.shape, settings.samples_per_cycle, settings.points),
                 settings.load);
  return {};
}

// ---- The tree ----

struct Entry {
  std::vector<Node> nodes;
  Handler set;
  // A null handler means that form is not offered: *CLS has no query, *IDN no set form.
  Handler query;
};

const std::vector<Entry>& Tree() {
  // Built once, on the first call; Find_Handler takes the first entry whose pattern matches.
  static const std::vector<Entry> tree = {
      {Make_Nodes("*CLS"), Without_Parameters<Clear_Status>, nullptr},
      {Make_Nodes("*ESE"), Set_Event_Enable, Without_Parameters<Event_Enable>},
      {Make_Nodes("*ESR"), nullptr, Without_Parameters<Event_Status>},
      {Make_Nodes("*IDN"), nullptr, Without_Parameters<Identity>},
      {Make_Nodes("*OPC"), Without_Parameters<Operation_Complete>, Without_Parameters<Complete>},
      {Make_Nodes("*RST"), Without_Parameters<Reset>, nullptr},
      {Make_Nodes("*STB"), nullptr, Without_Parameters<Status_Byte>},
      {Make_Nodes("*TST"), nullptr, Without_Parameters<Self_Test>},
      {Make_Nodes("*WAI"), Without_Parameters<Nothing>, nullptr},
      {Make_Nodes("SYSTem:ERRor[:NEXT]"), nullptr, Without_Parameters<Next_Error>},
      {Make_Nodes("[SOURce:]FREQuency[:CW]"), Set_Frequency, Without_Parameters<Frequency>},
      {Make_Nodes("[SOURce:]FREQuency:SYNThesizer"), nullptr, Without_Parameters<Synthesizer>},
      {Make_Nodes("OUTPut[:STATe]"), Set_Output, Without_Parameters<Output>},
      {Make_Nodes("ROUTe:MUX"), Set_Mux, Without_Parameters<Mux>},
      {Make_Nodes("TRIGger[:SEQuence]:SOURce"), Set_Trigger, Without_Parameters<Trigger>},
      {Make_Nodes("TRACe:LOOP"), Set_Loop, Without_Parameters<Loop>},
      {Make_Nodes("TRACe:GAP"), Set_Gap, Without_Parameters<Gap>},
      {Make_Nodes("TRACe:DATA"), Trace_Data, nullptr},
      {Make_Nodes("MMEMory:LOAD:TRACe"), Load_Trace, nullptr},
      {Make_Nodes("[SOURce:]FUNCtion:SHAPe"), Set_Shape, Without_Parameters<Shape>},
      {Make_Nodes("[SOURce:]FUNCtion:SPCycle"), Set_Samples_Per_Cycle,
       Without_Parameters<Samples_Per_Cycle_Answer>},
      {Make_Nodes("[SOURce:]FUNCtion:POINts"), Set_Points, Without_Parameters<Points>},
      {Make_Nodes("[SOURce:]FUNCtion:LOAD"), Without_Parameters<Load_Function>, nullptr},
  };
  return tree;
}

Handler Find_Handler(const Command& command) {
  for (const Entry& entry : Tree()) {
    // A match whose handler for this form is null returns nullptr, like no match, and Execute
    // reports an undefined header.
    if (Path_Matches(entry.nodes, 0, command.path, 0)) return command.query ? entry.query : entry.set;
  }
  return nullptr;
}

std::string Joined(const std::vector<std::string>& answers) {
  std::string joined;
  for (const std::string& answer : answers) joined += (joined.empty() ? "" : ";") + answer;
  return joined;
}

}  // namespace

void Client_Status::Push_Error(int code, const std::string& detail) {
  event_status_ |= Event_Bit(code);
  // The queue holds at most Error_Queue_Length entries; when full, the last one is overwritten
  // with Queue_Overflow, so newer errors are lost while their event bits are still set.
  if (errors_.size() < Error_Queue_Length) {
    errors_.push_back(Queue_Entry(code, detail));
  } else {
    errors_.back() = Queue_Entry(Queue_Overflow, {});
    event_status_ |= Event_Bit(Queue_Overflow);
  }
}

std::string Client_Status::Take_Error() {
  if (errors_.empty()) return Queue_Entry(No_Error, {});
  std::string oldest = std::move(errors_.front());
  errors_.pop_front();
  return oldest;
}

// Reading the event status clears it.
int Client_Status::Take_Event_Status() { return std::exchange(event_status_, 0); }

int Client_Status::Status_Byte() const {
  constexpr int Error_Queued_Bit = 1 << 2;
  constexpr int Event_Summary_Bit = 1 << 5;
  // Bit 2 while any error is queued; bit 5 when any enabled event bit is set.
  return (errors_.empty() ? 0 : Error_Queued_Bit) | ((event_status_ & event_enable_) ? Event_Summary_Bit : 0);
}

// The event enable mask is kept.
void Client_Status::Clear() {
  errors_.clear();
  event_status_ = 0;
}

std::string Instrument::Execute(const Parsed_Message& message, Client_Status& status) {
  std::vector<std::string> answers;
  for (const Command& command : message.commands) {
    Context context{command, status, settings_, told_};
    try {
      const Handler handler = Find_Handler(command);
      if (handler == nullptr) throw Failure{Undefined_Header, command.Header()};
      std::string answer = handler(context);
      // Only queries give answers; the empty results of set commands are dropped.
      if (command.query) answers.push_back(std::move(answer));
    } catch (const Failure& failure) {
      status.Push_Error(failure.code, failure.detail);
      // A command error ends the message, returning the answers so far; any other failure lets the
      // next command run.
      if (Is_Command_Error(failure.code)) return Joined(answers);
    } catch (const std::exception& error) {
      // Exceptions other than Failure become execution errors, and the message goes on.
      status.Push_Error(Execution_Error, error.what());
    }
  }
  // A parse error of the message is queued after its commands have run, unless a command error
  // ended it first.
  if (message.error) status.Push_Error(message.error->code, message.error->detail);
  return Joined(answers);
}

}  // namespace korvane::ctl::scpi
