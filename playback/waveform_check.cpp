#include "playback/waveform_check.h"

#include <bit>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {

namespace {

constexpr std::size_t Chunk_Bytes = Sample_Store::Chunk_Size * sizeof(std::uint16_t);

}  // namespace

void Sample_Store::Chunk_Release::operator()(std::uint16_t* chunk) const {
  ::operator delete(chunk, std::align_val_t{Chunk_Bytes});
}

void Sample_Store::Add_Chunk() {
  // Aligned to its size, so that it can be one huge page; left uninitialised,
  // so that pages not yet written take no memory.
  void* chunk = ::operator new(Chunk_Bytes, std::align_val_t{Chunk_Bytes});
#ifdef __linux__
  madvise(chunk, Chunk_Bytes, MADV_HUGEPAGE);
#endif
  chunks_.emplace_back(static_cast<std::uint16_t*>(chunk));
}

void Sample_Store::Append(const std::uint16_t* codes, std::size_t count) {
  while (count > 0) {
    if (size_ % Chunk_Size == 0) Add_Chunk();
    const std::size_t offset = size_ % Chunk_Size;
    const std::size_t length = std::min(count, Chunk_Size - offset);
    std::copy_n(codes, length, chunks_.back().get() + offset);
    codes += length;
    count -= length;
    size_ += length;
  }
}

namespace {

// Lines are judged a stretch of bytes at a time where they can be: each byte
// that ends a line is judged by the four bytes before it, which hold the
// whole line when it is a sample. The loops have a fixed length, no branch
// and no aliasing, so that the compiler turns them into vector operations;
// 8-bit counts of a stretch cannot overflow.
constexpr std::size_t Stretch = 224;
constexpr std::size_t Lookback = 4;

// The stretch loops in wider vectors where the processor has them, chosen
// when the program loads.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define KORVANE_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define KORVANE_WIDE_VECTORS
#endif

unsigned char Is_Line_End(unsigned char c) { return (c == '\r') | (c == '\n'); }

// 1 when p[j] ends a line: an LF after a CR completes the pair the CR ended.
unsigned char Ends_Line(const unsigned char* p, std::size_t j) {
  return (p[j] == '\r') | ((p[j] == '\n') & (p[j - 1] != '\r'));
}

struct Stretch_Summary {
  std::uint8_t ends = 0;     // lines ended in the stretch
  std::uint8_t invalid = 0;  // ... that are not samples
};

// Judges the lines ended in p[0, Stretch); p[-Lookback, 0) is readable.
KORVANE_WIDE_VECTORS Stretch_Summary Judge_Stretch(const unsigned char* p) {
  std::uint8_t ends = 0, invalid = 0;
  for (std::size_t j = 0; j < Stretch; ++j) {
    // Digit values; a byte that is no digit gives 10 or more.
    const unsigned char v1 = p[j - 1] - '0', v2 = p[j - 2] - '0', v3 = p[j - 3] - '0';
    const unsigned char d1 = v1 < 10, d2 = v2 < 10, d3 = v3 < 10;
    const unsigned char up_to_511 = (v3 < 5) | ((v3 == 5) & ((v2 == 0) | ((v2 == 1) & (v1 < 2))));
    // One digit; two without a leading zero; three without one, up to 511.
    const unsigned char sample =
        d1 & (Is_Line_End(p[j - 2]) |
              (d2 & ((Is_Line_End(p[j - 3]) & (v2 != 0)) |
                     (d3 & Is_Line_End(p[j - 4]) & (v3 != 0) & up_to_511))));
    const unsigned char end = Ends_Line(p, j);
    ends += end;
    invalid += end & !sample;
  }
  return {ends, invalid};
}

// The code of the sample line ended at each byte of p[0, Stretch) of a
// stretch without invalid lines, and where its lines end.
KORVANE_WIDE_VECTORS void Read_Codes(const unsigned char* __restrict p,
                                     std::uint16_t* __restrict codes, std::uint8_t* __restrict ends) {
  for (std::size_t j = 0; j < Stretch; ++j) {
    const std::uint16_t v1 = static_cast<unsigned char>(p[j - 1] - '0');
    const std::uint16_t v2 = static_cast<unsigned char>(p[j - 2] - '0');
    const std::uint16_t v3 = static_cast<unsigned char>(p[j - 3] - '0');
    const std::uint16_t tens = v2 < 10, hundreds = (v2 < 10) & (v3 < 10);
    codes[j] = static_cast<std::uint16_t>(v1 + tens * (v2 * 10 + hundreds * v3 * 100));
    ends[j] = Ends_Line(p, j);
  }
}

// Bit k of the result is ends[k], for 64 flags of 0 or 1: eight at a time,
// each multiplied into its place in the top byte.
std::uint64_t End_Mask(const std::uint8_t* ends) {
  std::uint64_t mask = 0;
  for (int byte = 0; byte < 8; ++byte) {
    std::uint64_t eight;
    std::memcpy(&eight, ends + 8 * byte, 8);
    mask |= ((eight * 0x0102040810204080ULL) >> 56) << (8 * byte);
  }
  return mask;
}

}  // namespace

void Waveform_Checker::Add(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < size) {
    // A stretch that starts a line, with the bytes before it at hand.
    if (!line_open_ && i >= Lookback && size - i >= Stretch) {
      std::size_t taken = Take_Sample_Lines(bytes + i);
      if (taken == 0) {
        Scan(bytes + i, Stretch);
        taken = Stretch;
      }
      i += taken;
      after_cr_ = bytes[i - 1] == '\r';
    } else {
      Scan(bytes + i, 1);
      ++i;
    }
  }
}

std::size_t Waveform_Checker::Take_Sample_Lines(const unsigned char* stretch) {
  const Stretch_Summary summary = Judge_Stretch(stretch);
  if (summary.invalid > 0 || summary.ends == 0) return 0;
  check_.count += summary.ends;
  std::size_t taken = Stretch;
  while (!Ends_Line(stretch, taken - 1)) --taken;
  if (!keep_) return taken;

  alignas(16) std::uint16_t codes[Stretch];
  alignas(16) std::uint8_t ends[Stretch + 64 - Stretch % 64] = {};
  Read_Codes(stretch, codes, ends);
  std::uint16_t minimum = check_.minimum, maximum = check_.maximum;
  for (std::size_t j = 0; j < Stretch; ++j) {
    const auto end = static_cast<std::uint16_t>(-ends[j]);  // all ones or zero
    minimum = std::min<std::uint16_t>(minimum, codes[j] | static_cast<std::uint16_t>(~end));
    maximum = std::max<std::uint16_t>(maximum, codes[j] & end);
  }
  check_.minimum = minimum;
  check_.maximum = maximum;
  std::uint16_t samples[Stretch];
  std::size_t count = 0;
  for (std::size_t base = 0; base < Stretch; base += 64) {
    for (std::uint64_t mask = End_Mask(ends + base); mask != 0; mask &= mask - 1) {
      samples[count++] = codes[base + static_cast<std::size_t>(std::countr_zero(mask))];
    }
  }
  check_.samples.Append(samples, count);
  return taken;
}

void Waveform_Checker::Scan(const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = bytes[i];
    if (byte == '\n') {
      if (!after_cr_) End_Line();
      after_cr_ = false;
      continue;
    }
    if (byte == '\r') {
      End_Line();
      after_cr_ = true;
      continue;
    }
    after_cr_ = false;
    if (invalid_) {
      if (quoting_ && check_.first_invalid.back().text.size() < Invalid_Text_Length) {
        check_.first_invalid.back().text.push_back(static_cast<char>(byte));
      }
      continue;
    }
    const std::uint32_t digit = byte - static_cast<std::uint32_t>('0');
    const std::uint32_t next = value_ * 10 + digit;
    // A non-digit, a digit after a leading zero or a value past the highest
    // sample (so any fourth digit) makes the line no sample.
    if (digit > 9 || (line_open_ && value_ == 0) || next > Highest_Sample) {
      Turn_Invalid(byte);
    } else {
      value_ = next;
    }
    line_open_ = true;
  }
}

void Waveform_Checker::Turn_Invalid(unsigned char first_bad) {
  invalid_ = true;
  quoting_ = check_.first_invalid.size() < Reported_Invalid_Lines;
  if (!quoting_) return;
  // The bytes before the bad one were a sample's digits: they are its value.
  std::string text = line_open_ ? std::to_string(value_) : std::string();
  text.push_back(static_cast<char>(first_bad));
  check_.first_invalid.push_back({check_.count + 1, std::move(text)});
}

void Waveform_Checker::End_Line() {
  std::uint16_t code = Not_A_Sample;
  if (!line_open_) {  // an empty line
    invalid_ = true;
    if (check_.first_invalid.size() < Reported_Invalid_Lines) {
      check_.first_invalid.push_back({check_.count + 1, {}});
    }
  } else if (invalid_) {
    if (quoting_) check_.first_invalid.back().text = Printable(check_.first_invalid.back().text);
  } else {
    code = static_cast<std::uint16_t>(value_);
  }
  check_.invalid_count += invalid_ ? 1 : 0;
  if (keep_) {
    check_.samples.Push_Back(code);
    if (code != Not_A_Sample) {
      check_.minimum = std::min(check_.minimum, code);
      check_.maximum = std::max(check_.maximum, code);
    }
  }
  ++check_.count;
  line_open_ = invalid_ = quoting_ = false;
  value_ = 0;
}

Waveform_Check Waveform_Checker::Finish() {
  if (line_open_) End_Line();
  return std::move(check_);
}

Waveform_Check Check_Waveform_File(const std::string& path, Waveform_Checker::Samples samples) {
  Regular_File_Reader reader(path);
  Waveform_Checker checker(samples);
  std::vector<char> block(Copy_Block_Size);
  for (std::size_t got; (got = reader.Read(block.data(), block.size())) > 0;) {
    checker.Add(block.data(), got);
  }
  return checker.Finish();
}

std::string Invalid_Lines_Report(const std::string& name, const Waveform_Check& check) {
  if (check.invalid_count == 0) return {};
  const std::string first = std::to_string(check.first_invalid.front().number);
  if (check.invalid_count == 1) {
    return "Waveform " + name + ": 1 line is not a sample from 0 to 511, at line " + first;
  }
  return "Waveform " + name + ": " + std::to_string(check.invalid_count) +
         " lines are not samples from 0 to 511, the first at line " + first;
}

}  // namespace korvane
