// Waveform line counts. The input becomes a waveform file, which the tester's
// Count_WFM_Lines and Read_First_Lines and the simulator's Check_Waveform must
// all split into the same number of lines as the plain count. When the first
// byte is odd, the file is the rest of the input behind filler, so that the
// first block read ends after as many bytes of the rest as the second byte
// gives: a CR LF may then fall across two reads.

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "link/share_files.h"
#include "playback/load_command.h"
#include "tools/controller_sim/controller.h"

namespace {

using korvane::fuzz::Check;

constexpr std::size_t Read_Block = korvane::Copy_Block_Size;

std::string File_Bytes(std::string_view input) {
  if (input.size() < 2 || static_cast<unsigned char>(input[0]) % 2 == 0) return std::string(input);
  const std::size_t edge = static_cast<unsigned char>(input[1]);
  return std::string(Read_Block - edge, 'x') + std::string(input.substr(2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = File_Bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string path = (korvane::fuzz::Scratch_Folder() / "wave.txt").string();
  korvane::fuzz::Write_File(path, bytes);

  const std::int64_t lines = korvane::fuzz::Plain_Line_Count(bytes);
  const std::string counts = " lines where the plain count has " + std::to_string(lines);
  const std::int32_t counted = korvane::Count_WFM_Lines(path);
  Check(counted == lines, "Count_WFM_Lines has " + std::to_string(counted) + counts);

  const std::vector<std::string> text_lines =
      korvane::Read_First_Lines(path, SIZE_MAX, SIZE_MAX, bytes.size() + 1);
  Check(static_cast<std::int64_t>(text_lines.size()) == lines,
        "Read_First_Lines has " + std::to_string(text_lines.size()) + counts);
  // The lines are the file less its line ends.
  std::string joined;
  for (const std::string& line : text_lines) {
    Check(line.find_first_of("\r\n") == std::string::npos, "Read_First_Lines kept a line end");
    joined += line;
  }
  std::string without_ends = bytes;
  std::erase_if(without_ends, [](char c) { return c == '\r' || c == '\n'; });
  Check(joined == without_ends, "Read_First_Lines lost or changed text");

  const std::int64_t samples = korvane::sim::Check_Waveform(bytes).samples;
  Check(samples == lines, "Check_Waveform has " + std::to_string(samples) + counts);
  return 0;
}
