// The instrument server's reading of a client's bytes. The input less its
// first byte is the stream, handed over in pieces of 1 to 256 bytes as the
// first byte gives, so that a CR LF, a block's length or its bytes fall
// across two pieces:
//  - the messages do not depend on how the stream was cut: the pieces give
//    the same messages, overruns included, as the whole stream at once;
//  - an unfinished message never holds more than the two limits together;
//  - every message that was not dropped parses, into commands that each name
//    a header, with any syntax error among the standard ones.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/korvane_ctl/scpi_parser.h"

namespace {

using korvane::fuzz::Check;
namespace scpi = korvane::ctl::scpi;

bool Same(const std::vector<scpi::Received_Message>& a, const std::vector<scpi::Received_Message>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.bytes == y.bytes && x.overrun == y.overrun;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  scpi::Message_Splitter whole;
  const std::vector<scpi::Received_Message> at_once = whole.Add(stream);

  scpi::Message_Splitter pieces;
  std::vector<scpi::Received_Message> piecewise;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    for (scpi::Received_Message& message : pieces.Add(stream.substr(at, piece))) {
      piecewise.push_back(std::move(message));
    }
    Check(pieces.Held() <= scpi::Max_Text_Bytes + scpi::Max_Block_Bytes,
          "an unfinished message holds more than the limits");
  }
  Check(Same(at_once, piecewise), "the messages depend on how the stream was cut");
  Check(whole.Held() == pieces.Held(), "the unfinished message depends on how the stream was cut");

  for (const scpi::Received_Message& message : at_once) {
    if (message.overrun) continue;
    const scpi::Parsed_Message parsed = scpi::Parse_Message(message.bytes);
    for (const scpi::Command& command : parsed.commands) {
      Check(!command.path.empty(), "a command without a header");
    }
    if (parsed.error) {
      Check(parsed.error->code <= scpi::Command_Error && parsed.error->code > scpi::Execution_Error,
            "a syntax error outside the command errors");
      Check(!scpi::Error_Text(parsed.error->code).empty(), "an error without its standard text");
    }
  }
  return 0;
}
