#include "tools/korvane_ctl/script.h"

#include <QRegularExpression>
#include <QString>
#include <map>
#include <stdexcept>
#include <utility>

#include "link/share_contract.h"
#include "tools/korvane_ctl/command_checks.h"
#include "tools/korvane_ctl/output.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace korvane::ctl {

namespace {

using Error = std::runtime_error;

inline constexpr std::size_t Script_Block_Size = 64 * 1024;

// Fields are parted by single blanks, as the controller reads them: two
// blanks make an empty field.
std::vector<std::string> Split_Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t blank; (blank = line.find(' ', start)) != std::string::npos; start = blank + 1) {
    fields.push_back(line.substr(start, blank - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Each command word with the number of fields of its line and that line's form.
struct Command_Form {
  std::size_t fields;
  const char* form;
};
const std::map<std::string, Command_Form> Command_Forms = {
    {Run_Command, {1, "\"run\" alone"}},
    {Stop_Command, {1, "\"stop\" alone"}},
    {"set_mux", {2, "\"set_mux N\" with N from 0 to 3"}},
    {"set_clock", {2, "\"set_clock RATE\""}},
    {Load_Command_Word, {5, "\"load_wfm NAME GAP loop_1|loop_INF trig_auto|trig_once|trig_ext\""}},
};

// The settings whose load command, as the core writes it, is this very line.
Load_Settings Load_Line_Settings(const std::string& line, const std::vector<std::string>& fields) {
  Check_Gap_Level(fields[2]);
  for (const bool loop_once : {true, false}) {
    for (const Trigger_Mode trigger : {Trigger_Mode::Auto, Trigger_Mode::Once, Trigger_Mode::External}) {
      const Load_Settings settings{fields[2], loop_once, trigger};
      if (Load_Command_Text(fields[1], settings) == line) return settings;
    }
  }
  throw Error("the loop is loop_1 or loop_INF, and the trigger trig_auto, trig_once or trig_ext");
}

Script_Step Command_Step(const std::string& line, const std::vector<std::string>& fields,
                         const Command_Form& form, int number) {
  const std::string& word = fields[0];
  if (fields.size() != form.fields) {
    throw Error("a " + word + " line is " + form.form + ", its fields parted by single blanks");
  }
  Script_Step step{number, word, {}, std::nullopt};
  if (word == "set_mux") {
    step.command = Mux_Command(fields[1]);
  } else if (word == "set_clock") {
    step.command = Clock_Command(fields[1], Rate_Range::Replayed);
  } else if (word == Load_Command_Word) {
    step.waveform = fields[1];
    step.load = Load_Line_Settings(line, fields);
    Check_Load(step.waveform, step.waveform, *step.load);
    step.command = line;
  }
  return step;
}

bool Matches(const QRegularExpression& pattern, const QString& line) {
  return pattern.match(line).hasMatch();
}

// The start-up's probe result: "==> Connection ACTIVE <==  [12 msec]" or
// "!! NO CONNECTION !!  [12 msec]".
const QRegularExpression Probe_Result(
    QStringLiteral(R"(^(==> Connection ACTIVE <==|!! NO CONNECTION !!)  \[-?\d+ msec\]$)"));

// The lines the window writes to its log besides the commands, the probe
// result and the model line; none starts with a command word.
const QRegularExpression Window_Lines[] = {
    QRegularExpression(QStringLiteral(R"(^$)")),
    QRegularExpression(QStringLiteral(R"(^-+$)")),  // the banner's rules
    QRegularExpression(QStringLiteral(R"(^===> (Begin Startup|Restart) Initialization$)")),
    QRegularExpression(QStringLiteral(R"(^Not sent: ")")),
    QRegularExpression(QStringLiteral(R"(^Waveform not loaded: )")),
    QRegularExpression(QStringLiteral(
        R"(^Waveform [^ ]+: (1 line is not a sample from 0 to 511, at line \d+|)"
        R"(\d+ lines are not samples from 0 to 511, the first at line \d+)$)")),
    QRegularExpression(QStringLiteral(
        R"(^Rate .+ is outside the synthesizer's range \(.+\); the clock stays at .+$)")),
};

// "MODEL (S/N: SERIAL)", which the window writes right after an active probe.
const QRegularExpression Model_Line(QStringLiteral(R"(^.* \(S/N: .*\)$)"));

}  // namespace

Script_Lines::Script_Lines(Read_Block read) : read_(std::move(read)), block_(Script_Block_Size) {}

bool Script_Lines::Fill() {
  if (at_ < size_) return true;
  if (at_end_) return false;
  size_ = read_(block_.data(), block_.size());
  at_ = 0;
  at_end_ = size_ == 0;
  return !at_end_;
}

std::optional<Script_Line> Script_Lines::Next() {
  Script_Line line;
  while (Fill()) {
    const char byte = block_[at_++];
    if (std::exchange(after_cr_, false) && byte == '\n') continue;
    if (byte == '\r' || byte == '\n') {
      after_cr_ = byte == '\r';
      ++number_;
      return line;
    }
    if (line.text.size() < Longest_Script_Line) line.text += byte;
    ++line.length;
  }
  if (line.length == 0) return std::nullopt;
  ++number_;
  return line;
}

std::optional<Script_Step> Log_Reader::Read(const std::string& line, int number) {
  const bool model_line_may_follow = std::exchange(model_line_may_follow_, false);
  const QString text = QString::fromStdString(line);
  // The model line comes from model.sn and may start like a command; no
  // command holds " (S/N: ", as no name or rate holds a blank.
  if (model_line_may_follow && Matches(Model_Line, text)) return std::nullopt;
  const std::vector<std::string> fields = Split_Fields(line);
  if (const auto form = Command_Forms.find(fields[0]); form != Command_Forms.end()) {
    return Command_Step(line, fields, form->second, number);
  }
  if (Matches(Probe_Result, text)) {
    model_line_may_follow_ = text.startsWith(QStringLiteral("==> Connection ACTIVE"));
    return std::nullopt;
  }
  for (const QRegularExpression& window_line : Window_Lines) {
    if (Matches(window_line, text)) return std::nullopt;
  }
  throw Error("not a command the controller takes, nor a line the window writes to its log");
}

std::vector<Script_Step> Read_Script(const std::string& source, const Read_Block& read) {
  Script_Lines lines(read);
  Log_Reader reader;
  std::vector<Script_Step> steps;
  while (const std::optional<Script_Line> line = lines.Next()) {
    const int number = lines.Number();
    const std::string where = Shown(source) + " line " + std::to_string(number) + ": ";
    if (!line->Whole()) {
      throw Line_Error(number, where + Quoted(line->text, line->length) + ": longer than " +
                                   std::to_string(Longest_Script_Line) +
                                   " bytes, and so than any command or line of the window's log");
    }
    try {
      if (auto step = reader.Read(line->text, number)) steps.push_back(std::move(*step));
    } catch (const std::runtime_error& error) {
      throw Line_Error(number, where + Quoted(line->text) + ": " + error.what());
    }
  }
  return steps;
}

}  // namespace korvane::ctl
