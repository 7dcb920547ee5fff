#pragma once
// Reading a waveform data file line by line and judging each line as a
// sample, streaming: the file is never held whole, only its samples at two
// bytes each.
//
// Lines end at CR LF, LF or CR, and a final line end starts no line, as for
// the line count of the load: there is one sample (or invalid line) per line
// counted. A line is a sample when it is written in the strict form the
// tester writes itself: 1 to 3 decimal digits with the value 0 to 511, no
// sign, no leading zero ("0" itself is the zero), no blanks. Anything else,
// an empty line included, is an invalid line; it keeps its place in the
// waveform.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korvane {

inline constexpr std::uint16_t Highest_Sample = 511;
// What stands in the samples for a line that is not a sample.
inline constexpr std::uint16_t Not_A_Sample = 0xFFFF;

// Samples in chunks of a fixed size: the store grows without moving or
// doubling, so it takes two bytes a sample plus at most one chunk. A chunk
// is one huge page where the system offers them, so that filling it costs
// one page fault rather than hundreds.
class Sample_Store {
 public:
  static constexpr std::size_t Chunk_Size = std::size_t{1} << 20;

  void Push_Back(std::uint16_t code) {
    if (Full()) Add_Chunk();
    chunks_.back()[size_ % Chunk_Size] = code;
    ++size_;
  }
  void Append(const std::uint16_t* codes, std::size_t count);
  // Room for codes written in place: the free end of the last chunk, or a
  // whole new chunk when that is full. Commit(count) makes the first count
  // codes written there samples.
  std::span<std::uint16_t> Free_Room();
  void Commit(std::size_t count) { size_ += count; }
  std::size_t Size() const { return size_; }
  std::uint16_t operator[](std::size_t index) const {
    return chunks_[index / Chunk_Size][index % Chunk_Size];
  }
  // Calls visit(const std::uint16_t* run, std::size_t length) for the
  // samples [first, last) in order, one call per stretch within a chunk.
  template <typename Visit>
  void For_Each_Run(std::size_t first, std::size_t last, Visit&& visit) const {
    while (first < last) {
      const std::size_t offset = first % Chunk_Size;
      const std::size_t length = std::min(last - first, Chunk_Size - offset);
      visit(chunks_[first / Chunk_Size].get() + offset, length);
      first += length;
    }
  }

 private:
  // Whether the last chunk, if any, has no room left. Not the size alone:
  // a chunk added for room that was then left unused is empty, and another
  // one would put the next codes where indexing does not look.
  bool Full() const { return size_ == chunks_.size() * Chunk_Size; }
  void Add_Chunk();

  struct Chunk_Release {
    void operator()(std::uint16_t* chunk) const;
  };
  std::vector<std::unique_ptr<std::uint16_t[], Chunk_Release>> chunks_;
  std::size_t size_ = 0;
};

// Folds the extremes of the valid codes among codes into minimum and maximum
// (minimum > maximum while there is none), and returns whether any code is
// Not_A_Sample.
bool Fold_Extremes(std::span<const std::uint16_t> codes, std::uint16_t& minimum, std::uint16_t& maximum);

struct Invalid_Line {
  std::int64_t number = 0;  // counted from 1
  std::string text;         // its first Invalid_Text_Length bytes, control characters escaped
  bool operator==(const Invalid_Line&) const = default;
};

inline constexpr std::size_t Reported_Invalid_Lines = 5;
inline constexpr std::size_t Invalid_Text_Length = 40;

struct Waveform_Check {
  Sample_Store samples;  // one code per line, Not_A_Sample for an invalid line
  std::int64_t count = 0;  // lines, by the line count of the load
  // Extremes of the valid samples; minimum > maximum when there is none.
  std::uint16_t minimum = Not_A_Sample;
  std::uint16_t maximum = 0;
  std::int64_t invalid_count = 0;
  std::vector<Invalid_Line> first_invalid;  // the first Reported_Invalid_Lines of them
};

// Judges a waveform handed over block by block in order; a line, even a
// CR LF pair, may fall across blocks.
class Waveform_Checker {
 public:
  // Drop keeps neither the samples nor their extremes: only the count and
  // the invalid lines.
  enum class Samples { Keep, Drop };
  // How runs of sample lines are taken: Fastest in the widest vectors the
  // processor has (512 bits, else 256, else as Portable); Avx2 in 256-bit
  // ones where the processor has them, else as Portable; Portable in loops
  // that any compiler may vectorise. All give the same result.
  enum class Kernel { Fastest, Avx2, Portable };
  explicit Waveform_Checker(Samples samples = Samples::Keep, Kernel kernel = Kernel::Fastest);

  void Add(const char* data, std::size_t size);
  // The result, with the text after the last line end taken as one more line.
  Waveform_Check Finish();

 private:
  // Takes the lines of a run of sample lines that starts a line, up to the
  // last line end before the first line that is no sample, and returns how
  // many bytes that is; 0 when it takes nothing.
  std::size_t Take_Sample_Lines(const unsigned char* bytes, std::size_t size);
  void Scan(const unsigned char* bytes, std::size_t size);
  void End_Line();
  void Turn_Invalid(unsigned char first_bad);

  Waveform_Check check_;
  Kernel kernel_;
  bool keep_;
  bool after_cr_ = false;   // an LF now completes a CR LF pair
  bool line_open_ = false;  // the current line has a byte
  bool invalid_ = false;    // ... and is not a sample
  bool quoting_ = false;    // ... whose text is being kept
  std::uint32_t value_ = 0;  // the digits so far, while valid
};

// Reads and judges the file in large blocks. Throws std::runtime_error naming
// the path when it cannot be opened or read, or is not a regular file.
Waveform_Check Check_Waveform_File(const std::string& path,
                                   Waveform_Checker::Samples samples = Waveform_Checker::Samples::Keep,
                                   Waveform_Checker::Kernel kernel = Waveform_Checker::Kernel::Fastest);

// "Waveform NAME: 3 lines are not samples from 0 to 511, the first at line 7"
// (or its singular form); empty when every line is a sample.
std::string Invalid_Lines_Report(const std::string& name, const Waveform_Check& check);

}  // namespace korvane
