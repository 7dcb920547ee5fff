/*
 * Turns command lines and waveform files into changes of Controller_State and one-line reports.
 * Take_Command splits a line into space-separated words. For a well-formed load_wfm whose name is
 * a plain file on the share, it also opens that file at once. Execute then matches the verb and
 * the exact word count, updates the state and builds the report; for a load it reads the
 * already-open stream through Check_Waveform. Complete_First_Line and Check_Waveform both treat CR
 * LF, LF or CR as a line end.
 */
#include "tools/controller_sim/controller.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace korvane::sim {

namespace {

// Always returns at least one word, even for an empty line, so callers may read words[0] without a
// check. Example: "a  b" gives "a", "" and "b", and a trailing space adds an empty last word.
std::vector<std::string> Split_Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Fields are separated by single spaces; an empty field stays a field.
  while (true) {
    const std::size_t space = line.find(' ', start);
    // On the last field space is npos, and npos - start still reaches past the end, so substr
    // takes the rest of the line.
    words.push_back(line.substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return words;
}

// A sample is written in decimal digits alone: no sign ("-0" is not one) and
// no leading zero.
bool Is_Sample(const std::string& text) {
  // At most three digits covers 511 and keeps from_chars far from overflowing int; a sign or blank
  // fails the first-character test.
  if (text.empty() || text.size() > 3 || text[0] < '0' || text[0] > '9') return false;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Examples: "0" and "511" pass; "512", "07" and "5x" fail (from_chars stops before the x, so end
  // falls short).
  return error == std::errc() && end == text.data() + text.size() && value <= 511 &&
         (text.size() == 1 || text[0] != '0');
}

// The controller loads only a file lying directly on its share: a name with
// a folder part, or with a NUL at which the file system would cut it short,
// names something else.
bool Is_Share_File(const std::string& share, const std::string& name) {
  std::error_code error;
  // The view spans three characters so the NUL is searched for too; the literal alone would end at
  // it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos &&
         std::filesystem::is_regular_file(Utf8_Path(share) / Utf8_Path(name), error);
}

}  // namespace

std::filesystem::path Utf8_Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::optional<std::string> Complete_First_Line(const std::string& bytes) {
  // Only the first CR or LF counts, so "run\r\n" gives "run" and "\n" a complete empty line; text
  // with no line end, an empty file included, gives nothing.
  const std::size_t end = bytes.find_first_of("\r\n");
  if (end == std::string::npos) return std::nullopt;
  return bytes.substr(0, end);
}

Waveform_Report Check_Waveform(const std::string& bytes) {
  Waveform_Report report;
  std::size_t start = 0;
  // A final line end adds no empty line because the loop stops once start reaches the size, but
  // "1\n\n" counts two lines, the empty one bad.
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    const std::string line = bytes.substr(start, end == std::string::npos ? end : end - start);
    // Every line counts as a sample, bad ones included. Example: "5\r\n600\n" gives 2 samples and
    // bad_lines {2}.
    ++report.samples;
    if (!Is_Sample(line)) report.bad_lines.push_back(report.samples);
    if (end == std::string::npos) break;
    // CR LF is one line end; LF CR and each lone CR end lines of their own.
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return report;
}

Taken_Command Take_Command(const std::string& line, const std::string& share) {
  Taken_Command taken{line, nullptr};
  const std::vector<std::string> words = Split_Words(line);
  // Any other command, or a load with the wrong word count or a name off the share, carries a null
  // stream, which Execute reports as not on the share.
  if (words[0] == "load_wfm" && words.size() == 5 && Is_Share_File(share, words[1])) {
    taken.waveform = std::make_shared<std::ifstream>(Utf8_Path(share) / Utf8_Path(words[1]), std::ios::binary);
    if (!taken.waveform->is_open()) taken.waveform.reset();
  }
  return taken;
}

std::string Execute(Controller_State& state, const std::string& line, const std::string& share) {
  return Execute(state, Take_Command(line, share));
}

std::string Execute(Controller_State& state, const Taken_Command& command) {
  const std::string& line = command.line;
  const std::vector<std::string> words = Split_Words(line);
  const std::string& verb = words[0];
  // Word counts are exact, so "run " with a trailing space splits into two words and falls through
  // to the unknown-command report.
  if (verb == "run" && words.size() == 1) {
    state.running = true;
    return "run: playback running";
  }
  if (verb == "stop" && words.size() == 1) {
    state.running = false;
    return "stop: playback stopped";
  }
  if (verb == "set_clock" && words.size() >= 2) {
    // Takes everything after the first space verbatim: "set_clock 1e9 x" sets the clock to "1e9
    // x", and "set_clock " sets it to an empty text.
    state.clock = line.substr(std::string("set_clock ").size());
    return "set_clock: clock " + state.clock;
  }
  if (verb == "set_mux" && words.size() == 2 && words[1].size() == 1 && words[1][0] >= '0' &&
      words[1][0] <= '3') {
    state.mux = words[1][0] - '0';
    return "set_mux: multiplexer " + words[1];
  }
  if (verb == "load_wfm" && words.size() == 5) {
    // The state is left untouched when no stream was opened.
    if (!command.waveform) return "load_wfm: error: " + words[1] + " is not on the share";
    std::ostringstream contents;
    contents << command.waveform->rdbuf();
    const Waveform_Report report = Check_Waveform(contents.str());
    // The new waveform is kept even when some lines are not samples; their count only goes into
    // the report.
    state.waveform = words[1];
    state.gap_level = words[2];
    state.loop = words[3];
    state.trigger = words[4];
    state.samples = report.samples;
    std::string text = "load_wfm: loaded " + words[1] + ", " + std::to_string(report.samples) +
                       " samples, gap " + words[2] + ", " + words[3] + ", " + words[4];
    if (!report.bad_lines.empty()) {
      text += "; " + std::to_string(report.bad_lines.size()) +
              " lines not a sample from 0 to 511, first at line " +
              std::to_string(report.bad_lines.front());
    }
    return text;
  }
  return "error: unknown command: " + line;
}

}  // namespace korvane::sim
