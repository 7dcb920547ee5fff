#pragma once
// The line count of a waveform file, fed block by block as the file streams
// past: line ends are the CR bytes plus the LF bytes less the CR LF pairs,
// and text after the last line end is one more line. No branch per byte.

#include <cstddef>
#include <cstdint>

namespace korvane {

class WFM_Line_Counter {
 public:
  // The next block of the file, in order; a CR LF pair may fall across two.
  void Add(const char* data, std::size_t size);
  std::int64_t Lines() const { return line_ends_ + (open_line_ ? 1 : 0); }

 private:
  std::int64_t line_ends_ = 0;
  bool ends_with_cr_ = false;  // the last block's last byte was a CR
  bool open_line_ = false;     // text after the last line end
};

}  // namespace korvane
