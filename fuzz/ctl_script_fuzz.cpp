// korvane_ctl's reading of a script. The input less its first byte is the
// script, handed over in blocks of 1 to 256 bytes as the first byte gives,
// so that a CR LF may fall across two blocks; a scratch folder with one
// waveform, w.txt, is the current folder.
//  - Script_Lines gives the lines of the plain split at CR LF, LF or CR: each
//    line whole up to Longest_Script_Line bytes, else its beginning, and its
//    length either way;
//  - Read_Script either refuses one of those lines with a Line_Error whose
//    message is terminal-safe once shown, and bounded, or gives steps of
//    lines in order, each sending its line's very text, which the controller
//    takes as one line;
//  - Printable leaves no control character and no invalid UTF-8.

#include <QString>
#include <QUtf8StringView>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "link/share_contract.h"
#include "tools/korvane_ctl/output.h"
#include "tools/korvane_ctl/script.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace {

using korvane::fuzz::Check;
namespace ctl = korvane::ctl;

// The lines by the plain split, as the tester reads line ends everywhere.
std::vector<std::string> Plain_Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back(std::exchange(line, {}));
    } else {
      line += bytes[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool Is_Terminal_Safe(const std::string& text) {
  if (!QUtf8StringView(text).isValidUtf8()) return false;
  const QString decoded = QString::fromStdString(text);
  return std::none_of(decoded.begin(), decoded.end(), [](QChar c) {
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
  });
}

ctl::Read_Block Blocks_Of(std::string_view script, std::size_t block_size) {
  return [script, block_size, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t count = std::min({size, block_size, script.size() - at});
    std::memcpy(buffer, script.data() + at, count);
    at += count;
    return count;
  };
}

void Check_Lines(std::string_view script, std::size_t block_size,
                 const std::vector<std::string>& plain) {
  ctl::Script_Lines lines(Blocks_Of(script, block_size));
  std::size_t index = 0;
  while (const auto line = lines.Next()) {
    Check(index < plain.size(), "Script_Lines gave more lines than the plain split");
    const std::string& expected = plain[index++];
    Check(line->length == expected.size(), "Script_Lines gave another length");
    Check(line->text == expected.substr(0, ctl::Longest_Script_Line), "Script_Lines gave other text");
    Check(lines.Number() == static_cast<int>(index), "Script_Lines numbered a line wrongly");
  }
  Check(index == plain.size(), "Script_Lines gave fewer lines than the plain split");
}

void Check_Steps(std::string_view script, std::size_t block_size, const std::vector<std::string>& plain) {
  std::vector<ctl::Script_Step> steps;
  try {
    steps = ctl::Read_Script("script", Blocks_Of(script, block_size));
  } catch (const ctl::Line_Error& error) {
    Check(error.Line() >= 1 && static_cast<std::size_t>(error.Line()) <= plain.size(),
          "Read_Script refused a line that is not in the script");
    const std::string shown = ctl::Message_Shown(error.what(), ctl::Message_Limit);
    Check(Is_Terminal_Safe(shown), "a refusal is not terminal-safe");
    Check(shown.size() <= 4 * ctl::Message_Limit + 64, "a refusal is not bounded");
    return;
  }
  int previous = 0;
  for (const ctl::Script_Step& step : steps) {
    Check(step.line_number > previous, "Read_Script gave steps out of order");
    previous = step.line_number;
    Check(step.command == plain[static_cast<std::size_t>(step.line_number) - 1],
          "a step sends other text than its line");
    Check(step.command.size() <= korvane::Max_Text_Length && !korvane::Has_Control_Character(step.command),
          "a step sends a command that is not one line of at most 255 characters");
  }
}

// The scratch folder as the current folder for one input: libFuzzer itself
// names the corpus by paths relative to the folder it was started in.
class In_Scratch_Folder {
 public:
  In_Scratch_Folder() : previous_(std::filesystem::current_path()) {
    static const bool waveform_written = [] {
      korvane::fuzz::Write_File(korvane::fuzz::Scratch_Folder() / "w.txt", "1\r\n");
      return true;
    }();
    (void)waveform_written;
    std::filesystem::current_path(korvane::fuzz::Scratch_Folder());
  }
  ~In_Scratch_Folder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const In_Scratch_Folder scratch;
  const std::size_t block_size = std::size_t{data[0]} + 1;
  const std::string_view script(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> plain = Plain_Lines(script);
  Check_Lines(script, block_size, plain);
  Check_Steps(script, block_size, plain);
  Check(Is_Terminal_Safe(korvane::Printable(script)), "Printable left a control character or invalid UTF-8");
  return 0;
}
