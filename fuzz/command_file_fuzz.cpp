// The simulator's reading of a command file. The input is the file: its
// first line, once complete, is carried out on a fresh controller state
// against a scratch share that holds the file itself as command.txt and
// whatever follows the first line as wave.txt. An input without a complete
// first line is carried out whole, as the eager simulator takes it.
//  - Complete_First_Line gives exactly the text before the first line end;
//  - Check_Waveform counts the lines of wave.txt as the plain count does and
//    lists exactly the lines that are not a sample (decimal digits alone,
//    no leading zero, from 0 to 511);
//  - Execute reports on the command it was given, and loads only a file
//    inside the share, with that file's line count as its samples.

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/controller_sim/controller.h"

namespace {

namespace fs = std::filesystem;
using korvane::fuzz::Check;

bool Is_Line_End(char c) { return c == '\r' || c == '\n'; }

std::string Read_File(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// What follows the first line end, a CR LF taken as one.
std::string_view After_First_Line(std::string_view bytes, std::size_t line_size) {
  std::size_t start = line_size + 1;
  if (bytes[line_size] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  return bytes.substr(start);
}

void Check_First_Line(const std::string& bytes, const std::optional<std::string>& line) {
  const std::size_t end = bytes.find_first_of("\r\n");
  if (!line) {
    Check(end == std::string::npos, "Complete_First_Line missed a line end");
    return;
  }
  Check(end == line->size() && bytes.compare(0, end, *line) == 0,
        "Complete_First_Line gave other text than the first line");
}

// Line numbers (from 1) of the lines that are not a sample.
std::vector<std::int64_t> Plain_Bad_Lines(std::string_view bytes) {
  static const std::regex sample("0|[1-9][0-9]{0,2}");
  std::vector<std::int64_t> bad;
  std::int64_t number = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && !Is_Line_End(bytes[end])) ++end;
    const std::string line(bytes.substr(start, end - start));
    ++number;
    if (!std::regex_match(line, sample) || std::stoi(line) > 511) bad.push_back(number);
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return bad;
}

void Check_Waveform_Report(std::string_view waveform) {
  const korvane::sim::Waveform_Report report = korvane::sim::Check_Waveform(std::string(waveform));
  Check(report.samples == korvane::fuzz::Plain_Line_Count(waveform), "Check_Waveform miscounted the lines");
  Check(report.bad_lines == Plain_Bad_Lines(waveform), "Check_Waveform listed the wrong lines");
}

// The field after the first space, up to the next one.
std::string Second_Field(const std::string& line) {
  const std::size_t start = line.find(' ');
  if (start == std::string::npos) return "";
  return line.substr(start + 1, line.find(' ', start + 1) - start - 1);
}

void Check_Execute(const std::string& line, const fs::path& share) {
  korvane::sim::Controller_State state;
  const std::string report = korvane::sim::Execute(state, line, share.string());
  const std::string verb = line.substr(0, line.find(' '));
  Check(report == "error: unknown command: " + line || report.starts_with(verb + ": "),
        "Execute reported on another command: " + report);
  if (!report.starts_with("load_wfm: loaded ")) return;
  const std::string name = Second_Field(line);
  const fs::path file = share / name;
  std::error_code error;
  Check(fs::is_regular_file(file, error) && fs::canonical(file, error).parent_path() == fs::canonical(share),
        "Execute loaded \"" + name + "\", which is not a file on the share");
  Check(state.waveform == name, "Execute loaded another waveform name");
  Check(state.samples == korvane::fuzz::Plain_Line_Count(Read_File(file)), "Execute miscounted the samples");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path& share = korvane::fuzz::Scratch_Folder();
  const std::optional<std::string> line = korvane::sim::Complete_First_Line(bytes);
  Check_First_Line(bytes, line);
  const std::string_view waveform = line ? After_First_Line(bytes, line->size()) : std::string_view();
  Check_Waveform_Report(waveform);

  korvane::fuzz::Write_File(share / "command.txt", bytes);
  korvane::fuzz::Write_File(share / "wave.txt", waveform);
  Check_Execute(line.value_or(bytes), share);
  return 0;
}
