#include "playback/waveform_check.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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
    const std::span<std::uint16_t> room = Free_Room();
    const std::size_t length = std::min(count, room.size());
    std::copy_n(codes, length, room.data());
    codes += length;
    count -= length;
    Commit(length);
  }
}

std::span<std::uint16_t> Sample_Store::Free_Room() {
  if (Full()) Add_Chunk();
  const std::size_t offset = size_ % Chunk_Size;
  return {chunks_.back().get() + offset, Chunk_Size - offset};
}

namespace {

// The extremes are taken in signed 16-bit lanes, which every x86-64 vector
// unit compares (unsigned 16-bit ones it may not): the minimum of the codes
// offset by 2^15, the maximum of the codes read as signed, where
// Not_A_Sample is -1 and so never wins, and the OR of the codes, above
// Highest_Sample only when one is Not_A_Sample.
struct Extremes_Fold {
  static constexpr std::uint16_t Offset = 0x8000;
  std::int16_t low, high;
  std::uint16_t any = 0;

  // A loop of a fixed length, for the compiler to turn into vector operations.
  template <typename Length>
  void Add(const std::uint16_t* codes, Length length) {
    std::int16_t run_low = low, run_high = high;
    std::uint16_t run_any = any;
    for (std::size_t i = 0; i < length; ++i) {
      run_low = std::min(run_low, static_cast<std::int16_t>(codes[i] ^ Offset));
      run_high = std::max(run_high, static_cast<std::int16_t>(codes[i]));
      run_any |= codes[i];
    }
    low = run_low;
    high = run_high;
    any = run_any;
  }
};

}  // namespace

bool Fold_Extremes(std::span<const std::uint16_t> codes, std::uint16_t& minimum, std::uint16_t& maximum) {
  constexpr std::size_t Run = 256;
  Extremes_Fold fold{static_cast<std::int16_t>(minimum ^ Extremes_Fold::Offset), static_cast<std::int16_t>(maximum)};
  std::size_t at = 0;
  for (; codes.size() - at >= Run; at += Run) {
    fold.Add(codes.data() + at, std::integral_constant<std::size_t, Run>());
  }
  fold.Add(codes.data() + at, codes.size() - at);
  minimum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(fold.low) ^ Extremes_Fold::Offset);
  maximum = static_cast<std::uint16_t>(fold.high);
  return fold.any > Highest_Sample;
}

namespace {

// What a kernel took from bytes that start a line: whole lines, every one a
// sample, up to and with the last line end it took.
struct Lines_Taken {
  std::size_t bytes = 0;
  std::size_t lines = 0;
  bool more = false;  // it stopped only because the codes had no more room
};

// A kernel reads p[0, size), where p[-Lookback, 0) is readable and p[-1]
// ends a line, and stops before the first stretch that holds a line that is
// no sample. With codes, it writes one per line taken, and needs room for
// that many and a stretch's worth more; it may write past the last code
// within that room.
using Lines_Kernel = Lines_Taken (*)(const unsigned char* p, std::size_t size, std::uint16_t* codes,
                                     std::size_t room);

constexpr std::size_t Lookback = 4;

// The portable kernel: lines are judged a stretch of bytes at a time, each
// byte that ends a line by the four bytes before it, which hold the whole
// line when it is a sample. The loops have a fixed length, no branch and no
// aliasing, so that the compiler turns them into vector operations; 8-bit
// counts of a stretch cannot overflow.
constexpr std::size_t Stretch = 224;
// A sample line has a digit before its end, so a stretch ends at most this many.
constexpr std::size_t Most_Lines_In_Stretch = Stretch / 2;

unsigned char Is_Line_End(unsigned char c) { return (c == '\r') | (c == '\n'); }

// 1 when p[j] ends a line: an LF after a CR completes the pair the CR ended.
// Indices are signed, as the bytes before p are read as p[-1] and so on.
unsigned char Ends_Line(const unsigned char* p, std::ptrdiff_t j) {
  return (p[j] == '\r') | ((p[j] == '\n') & (p[j - 1] != '\r'));
}

struct Stretch_Summary {
  std::uint8_t ends = 0;     // lines ended in the stretch
  std::uint8_t invalid = 0;  // ... that are not samples
};

// Judges the lines ended in p[0, Stretch); p[-Lookback, 0) is readable.
Stretch_Summary Judge_Stretch(const unsigned char* p) {
  std::uint8_t ends = 0, invalid = 0;
  for (std::ptrdiff_t j = 0; j < std::ptrdiff_t{Stretch}; ++j) {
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
void Read_Codes(const unsigned char* __restrict p, std::uint16_t* __restrict codes,
                std::uint8_t* __restrict ends) {
  for (std::ptrdiff_t j = 0; j < std::ptrdiff_t{Stretch}; ++j) {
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

// Writes the codes of the lines ended in a stretch of samples to out, in
// order, and returns where they end.
std::uint16_t* Store_Codes(const unsigned char* stretch, std::uint16_t* out) {
  alignas(16) std::uint16_t codes[Stretch];
  alignas(16) std::uint8_t ends[Stretch + 64 - Stretch % 64] = {};
  Read_Codes(stretch, codes, ends);
  for (std::size_t base = 0; base < Stretch; base += 64) {
    for (std::uint64_t mask = End_Mask(ends + base); mask != 0; mask &= mask - 1) {
      *out++ = codes[base + static_cast<std::size_t>(std::countr_zero(mask))];
    }
  }
  return out;
}

Lines_Taken Take_Lines_Portable(const unsigned char* p, std::size_t size, std::uint16_t* codes,
                                std::size_t room) {
  Lines_Taken run;
  std::uint16_t* out = codes;
  while (size - run.bytes >= Stretch) {
    if (codes && room - static_cast<std::size_t>(out - codes) < Most_Lines_In_Stretch) {
      run.more = true;
      break;
    }
    const unsigned char* stretch = p + run.bytes;
    const Stretch_Summary summary = Judge_Stretch(stretch);
    if (summary.invalid > 0 || summary.ends == 0) break;
    std::ptrdiff_t taken = Stretch;
    while (!Ends_Line(stretch, taken - 1)) --taken;
    if (codes) out = Store_Codes(stretch, out);
    run.lines += summary.ends;
    run.bytes += static_cast<std::size_t>(taken);
  }
  return run;
}

#if defined(__GNUC__) && defined(__x86_64__) && \
    (defined(__linux__) || defined(KORVANE_UNALIGNED_VECTOR_MOVES))
// The vector kernels are built where 32- and 64-byte vectors on the stack
// cannot fault: on Linux, where the compiler keeps them aligned, and with GCC
// on 64-bit Windows, which does not, only when the assembler writes every
// aligned vector move as an unaligned one (no slower on aligned data). Both
// judge a block of bytes at once by the rule of Judge_Stretch, with the
// bytes before each byte read from memory again, and pack the codes of the
// block's lines together by the mask of its line ends, with no step per line.
#define KORVANE_VECTOR_KERNELS 1

// 512-bit byte vectors: 64 bytes at a time, each flag a bit of a 64-bit mask.
constexpr std::size_t Block_512 = 64;
constexpr std::size_t Most_Lines_In_Block_512 = Block_512 / 2;

[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,lzcnt,popcnt")]]
Lines_Taken Take_Lines_Avx512(const unsigned char* p, std::size_t size, std::uint16_t* codes,
                              std::size_t room) {
  alignas(64) static constexpr std::uint8_t Times_Ten[64] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  alignas(64) static constexpr std::uint8_t Interleave[64] = {
      0,  64, 1,  65, 2,  66, 3,  67, 4,  68, 5,  69, 6,  70, 7,  71,  //
      8,  72, 9,  73, 10, 74, 11, 75, 12, 76, 13, 77, 14, 78, 15, 79,  //
      16, 80, 17, 81, 18, 82, 19, 83, 20, 84, 21, 85, 22, 86, 23, 87,  //
      24, 88, 25, 89, 26, 90, 27, 91, 28, 92, 29, 93, 30, 94, 31, 95};
  const __m512i digit_zero = _mm512_set1_epi8('0'), nine = _mm512_set1_epi8(9);
  const __m512i cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n');
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi8(1), two = _mm512_set1_epi8(2),
                five = _mm512_set1_epi8(5);
  const __m512i times_ten = _mm512_load_si512(Times_Ten), interleave = _mm512_load_si512(Interleave);
  const __m512i weights = _mm512_set1_epi16(100 << 8 | 1);  // ones and tens, hundreds

  Lines_Taken run;
  std::uint16_t* out = codes;
  for (std::size_t at = 0; size - at >= Block_512; at += Block_512) {
    if (codes && room - static_cast<std::size_t>(out - codes) < Most_Lines_In_Block_512) {
      run.more = true;
      break;
    }
    // vK holds the digit value of the byte K before each byte, 10 or more
    // when it is no digit.
    const unsigned char* q = p + at;
    const __m512i x0 = _mm512_loadu_si512(q), x1 = _mm512_loadu_si512(q - 1);
    const __m512i v0 = _mm512_sub_epi8(x0, digit_zero), v1 = _mm512_sub_epi8(x1, digit_zero);
    const __m512i v2 = _mm512_sub_epi8(_mm512_loadu_si512(q - 2), digit_zero);
    const __m512i v3 = _mm512_sub_epi8(_mm512_loadu_si512(q - 3), digit_zero);
    const __m512i v4 = _mm512_sub_epi8(_mm512_loadu_si512(q - 4), digit_zero);
    const std::uint64_t d0 = _mm512_cmple_epu8_mask(v0, nine), d1 = _mm512_cmple_epu8_mask(v1, nine),
                        d2 = _mm512_cmple_epu8_mask(v2, nine), d3 = _mm512_cmple_epu8_mask(v3, nine),
                        d4 = _mm512_cmple_epu8_mask(v4, nine);
    const std::uint64_t cr0 = _mm512_cmpeq_epi8_mask(x0, cr), lf0 = _mm512_cmpeq_epi8_mask(x0, lf);
    const std::uint64_t ends = cr0 | (lf0 & ~_mm512_cmpeq_epi8_mask(x1, cr));
    const std::uint64_t zero2 = _mm512_cmpeq_epi8_mask(v2, zero), zero3 = _mm512_cmpeq_epi8_mask(v3, zero);
    const std::uint64_t up_to_511 =
        _mm512_cmplt_epu8_mask(v3, five) |
        (_mm512_cmpeq_epi8_mask(v3, five) &
         (zero2 | (_mm512_cmpeq_epi8_mask(v2, one) & _mm512_cmplt_epu8_mask(v1, two))));
    // One digit; two without a leading zero; three without one, up to 511.
    const std::uint64_t sample = d1 & (~d2 | (d2 & ~d3 & ~zero2) | (d2 & d3 & ~d4 & ~zero3 & up_to_511));
    // A byte that is neither digit nor line end is in a line that is no sample.
    if ((~(d0 | cr0 | lf0) | (ends & ~sample)) != 0) break;
    if (ends == 0) continue;  // the line goes on into the next block

    const auto lines = static_cast<std::size_t>(std::popcount(ends));
    if (codes) {
      const __m512i tens = _mm512_maskz_permutexvar_epi8(d2, v2, times_ten);
      const __m512i hundreds = _mm512_maskz_mov_epi8(d2 & d3, v3);
      const __m512i ones_and_tens = _mm512_add_epi8(v1, tens);
      const __m512i pairs = _mm512_permutex2var_epi8(_mm512_maskz_compress_epi8(ends, ones_and_tens), interleave,
                                                     _mm512_maskz_compress_epi8(ends, hundreds));
      _mm512_storeu_si512(out, _mm512_maddubs_epi16(pairs, weights));
      out += lines;
    }
    run.lines += lines;
    run.bytes = at + Block_512 - static_cast<std::size_t>(std::countl_zero(ends));
  }
  return run;
}

// 256-bit byte vectors: 32 bytes at a time. Each rule that makes a line no
// sample flags the byte where it shows, judged by that byte and the three
// before it; a byte flagged in a block stops the run before the block.
constexpr std::size_t Block_256 = 32;
// Besides the lines, the last eight codes packed are written whole.
constexpr std::size_t Most_Lines_In_Block_256 = Block_256 / 2 + 8;

// For each mask of eight flags, the byte indices that gather the 16-bit
// lanes it flags to the front of a 128-bit vector.
constexpr auto Pack_Patterns = [] {
  std::array<std::array<std::uint8_t, 16>, 256> patterns{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    std::size_t next = 0;
    for (std::uint8_t lane = 0; lane < 8; ++lane) {
      if (((mask >> lane) & 1) == 0) continue;
      patterns[mask][next++] = static_cast<std::uint8_t>(2 * lane);
      patterns[mask][next++] = static_cast<std::uint8_t>(2 * lane + 1);
    }
  }
  return patterns;
}();

[[gnu::target("avx2,popcnt")]]
std::uint16_t* Pack_Codes(__m128i codes, unsigned mask, std::uint16_t* out) {
  const __m128i pattern = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pack_Patterns[mask].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(codes, pattern));
  return out + std::popcount(mask);
}

[[gnu::target("avx2")]]
__m256i Load_256(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// All ones where a digit value is one of a digit.
[[gnu::target("avx2")]]
__m256i Digit_256(__m256i value) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(value, _mm256_set1_epi8(9)), value);
}

[[gnu::target("avx2,popcnt")]]
Lines_Taken Take_Lines_Avx2(const unsigned char* p, std::size_t size, std::uint16_t* codes,
                            std::size_t room) {
  const __m256i digit_zero = _mm256_set1_epi8('0');
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  // Ten times a digit value; CR and LF, whose values have the top bit set,
  // give 0.
  const __m256i times_ten = _mm256_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0,  //
                                             0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
  const __m256i weights = _mm256_set1_epi16(100 << 8 | 1);  // ones and tens, hundreds
  const __m256i highest = _mm256_set1_epi16(Highest_Sample);

  Lines_Taken run;
  std::uint16_t* out = codes;
  for (std::size_t at = 0; size - at >= Block_256; at += Block_256) {
    if (codes && room - static_cast<std::size_t>(out - codes) < Most_Lines_In_Block_256) {
      run.more = true;
      break;
    }
    // vK holds the digit value of the byte K before each byte, and dK is
    // all ones where that byte is a digit.
    const unsigned char* q = p + at;
    const __m256i x0 = Load_256(q), x1 = Load_256(q - 1);
    const __m256i v0 = _mm256_sub_epi8(x0, digit_zero), v1 = _mm256_sub_epi8(x1, digit_zero),
                  v2 = _mm256_sub_epi8(Load_256(q - 2), digit_zero), v3 = _mm256_sub_epi8(Load_256(q - 3), digit_zero);
    const __m256i d0 = Digit_256(v0), d1 = Digit_256(v1), d2 = Digit_256(v2), d3 = Digit_256(v3);
    const __m256i cr0 = _mm256_cmpeq_epi8(x0, cr), lf0 = _mm256_cmpeq_epi8(x0, lf);
    const __m256i ends = _mm256_or_si256(cr0, _mm256_andnot_si256(_mm256_cmpeq_epi8(x1, cr), lf0));

    // The code of the digits right before each byte, up to three, in 16-bit
    // lanes: ones and tens paired byte by byte with the hundreds. The
    // pairing keeps each 128-bit half apart, so the lanes come as bytes 0-7
    // and 16-23 of the block, then 8-15 and 24-31.
    const __m256i three_digits = _mm256_and_si256(d1, _mm256_and_si256(d2, d3));
    const __m256i ones_and_tens = _mm256_and_si256(d1, _mm256_add_epi8(v1, _mm256_shuffle_epi8(times_ten, v2)));
    const __m256i hundreds = _mm256_and_si256(three_digits, v3);
    const __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(ones_and_tens, hundreds), weights);
    const __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(ones_and_tens, hundreds), weights);

    // Flagged: a byte that is neither digit nor line end (its digit value
    // is not 0 there); a line end without a digit before it; a fourth digit;
    // a digit after a line's leading zero; more than 511 before a byte (a
    // line end, or else a byte flagged already).
    const __m256i other = _mm256_andnot_si256(_mm256_or_si256(d0, _mm256_or_si256(cr0, lf0)), v0);
    const __m256i empty = _mm256_andnot_si256(d1, ends);
    const __m256i fourth = _mm256_and_si256(d0, three_digits);
    const __m256i after_zero = _mm256_and_si256(_mm256_andnot_si256(d2, d0), _mm256_cmpeq_epi8(x1, digit_zero));
    const __m256i over_511 = _mm256_or_si256(_mm256_cmpgt_epi16(low, highest), _mm256_cmpgt_epi16(high, highest));
    const __m256i flagged = _mm256_or_si256(_mm256_or_si256(other, empty),
                                            _mm256_or_si256(fourth, _mm256_or_si256(after_zero, over_511)));
    if (!_mm256_testz_si256(flagged, flagged)) break;
    const auto end_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(ends));
    if (end_mask == 0) continue;  // the line goes on into the next block

    if (codes) {
      out = Pack_Codes(_mm256_castsi256_si128(low), end_mask & 0xFF, out);
      out = Pack_Codes(_mm256_castsi256_si128(high), (end_mask >> 8) & 0xFF, out);
      out = Pack_Codes(_mm256_extracti128_si256(low, 1), (end_mask >> 16) & 0xFF, out);
      out = Pack_Codes(_mm256_extracti128_si256(high, 1), end_mask >> 24, out);
    }
    run.lines += static_cast<std::size_t>(std::popcount(end_mask));
    run.bytes = at + Block_256 - static_cast<std::size_t>(std::countl_zero(end_mask));
  }
  return run;
}
#endif

Lines_Kernel Kernel_For(Waveform_Checker::Kernel kernel) {
#ifdef KORVANE_VECTOR_KERNELS
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                             __builtin_cpu_supports("bmi2");
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  if (kernel == Waveform_Checker::Kernel::Fastest && avx512) return Take_Lines_Avx512;
  if (kernel != Waveform_Checker::Kernel::Portable && avx2) return Take_Lines_Avx2;
#endif
  (void)kernel;
  return Take_Lines_Portable;
}

// Codes a kernel writes at least at a time: at the end of a chunk, fewer
// places than this are written through a buffer of this size.
constexpr std::size_t Staged_Codes = 8192;
static_assert(Staged_Codes >= Most_Lines_In_Stretch, "a kernel must always have room for a stretch");
constexpr std::size_t Codes_Per_Call = 4 * Staged_Codes;

}  // namespace

Waveform_Checker::Waveform_Checker(Samples samples, Kernel kernel)
    : kernel_(kernel), keep_(samples == Samples::Keep) {}

void Waveform_Checker::Add(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < size) {
    // Bytes that start a line, with the bytes before them at hand.
    if (!line_open_ && i >= Lookback && size - i >= Stretch) {
      std::size_t taken = Take_Sample_Lines(bytes + i, size - i);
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

std::size_t Waveform_Checker::Take_Sample_Lines(const unsigned char* bytes, std::size_t size) {
  const Lines_Kernel kernel = Kernel_For(kernel_);
  std::size_t taken = 0;
  for (bool more = true; more;) {
    // The codes go straight into the samples, except near the end of a
    // chunk, where they are staged and then spread over it and the next.
    // A call writes few enough for their extremes to be taken while they
    // are still in the cache.
    alignas(64) std::uint16_t staged[Staged_Codes];
    std::span<std::uint16_t> room;
    if (keep_) {
      room = check_.samples.Free_Room();
      room = room.size() < Staged_Codes ? std::span(staged) : room.first(std::min(room.size(), Codes_Per_Call));
    }
    const Lines_Taken run = kernel(bytes + taken, size - taken, room.data(), room.size());
    check_.count += static_cast<std::int64_t>(run.lines);
    if (keep_) {
      Fold_Extremes(room.first(run.lines), check_.minimum, check_.maximum);
      if (room.data() == staged) {
        check_.samples.Append(staged, run.lines);
      } else {
        check_.samples.Commit(run.lines);
      }
    }
    taken += run.bytes;
    more = run.more;
  }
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

Waveform_Check Check_Waveform_File(const std::string& path, Waveform_Checker::Samples samples,
                                   Waveform_Checker::Kernel kernel) {
  Regular_File_Reader reader(path);
  Waveform_Checker checker(samples, kernel);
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
