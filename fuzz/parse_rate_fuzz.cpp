// Rate texts. The input is read as a rate text, and its first eight bytes as
// a double to be written out:
//  - Parse_Rate reads exactly the texts of its grammar (checked here with a
//    regular expression) to the value strtod gives, and throws
//    Conversion_Error for every other text;
//  - Format_Rate of any double matches printf's %E with the first dropped
//    digit deciding the rounding, reads back without error to within half a
//    unit of its seventh digit, and writing the value read back gives the
//    same text.

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>

#include "clock/rate_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using korvane::fuzz::Check;
using korvane::fuzz::Fail;

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool Fits_Grammar(const std::string& text) {
  static const std::regex grammar(
      R"([+-]?([0-9]*(\.[0-9]*)?([eE]([+-][0-9]*|[0-9]+))?|[iI][nN][fF]|[nN][aA][nN]))");
  const std::string_view body = Trimmed(text);
  return text.find(',') == std::string::npos && !body.empty() && body.size() <= 255 &&
         std::regex_match(body.begin(), body.end(), grammar);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The value read, or nothing when the text was refused.
std::optional<double> Check_Parse(const std::string& text) {
  double value = 0.0;
  try {
    value = korvane::Parse_Rate(text);
  } catch (const korvane::Conversion_Error&) {
    Check(!Fits_Grammar(text), "Parse_Rate refused " + Quoted(text));
    return std::nullopt;
  }
  Check(Fits_Grammar(text), "Parse_Rate read " + Quoted(text));
  const std::string body(Trimmed(text));
  const double expected = std::strtod(body.c_str(), nullptr);
  if (std::isnan(expected)) {
    Check(std::isnan(value), "Parse_Rate missed a Nan in " + Quoted(text));
    return value;
  }
  Check(value == expected, "Parse_Rate read " + Quoted(text) + " as " + std::to_string(value));
  Check(std::signbit(value) == (body.front() == '-'), "wrong sign for " + Quoted(text));
  return value;
}

// The double's exact decimal expansion (at most 767 significant digits) gives
// the first dropped digit; printf then rounds up or cuts off by that digit.
std::string Reference_Format(double value) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  char exact[800];
  std::snprintf(exact, sizeof exact, "%.766e", std::fabs(value));
  const bool up = exact[8] >= '5';  // after "d.dddddd"
  char rounded[32];
  std::fesetround(up ? FE_UPWARD : FE_TOWARDZERO);
  std::snprintf(rounded, sizeof rounded, "%.6E", std::fabs(value));
  std::fesetround(FE_TONEAREST);
  const int exponent = std::atoi(rounded + 9);  // after "d.ddddddE"
  return std::string(value < 0 ? "-" : "") + std::string(rounded, 8) + "E" + (exponent < 0 ? "-" : "+") +
         std::to_string(std::abs(exponent));
}

void Check_Format(double value) {
  const std::string text = korvane::Format_Rate(value);
  Check(text == Reference_Format(value), "Format_Rate wrote " + text + " for " + Reference_Format(value));
  double back = 0.0;
  try {
    back = korvane::Parse_Rate(text);
  } catch (const korvane::Conversion_Error&) {
    Fail("Format_Rate wrote the unreadable " + Quoted(text));
  }
  if (std::isnan(value)) {
    Check(std::isnan(back), text + " did not read back as Nan");
    return;
  }
  // Seven significant digits: within half a unit of the seventh, plus the
  // rounding to a double when reading back.
  Check(std::isinf(value) ? back == value : std::fabs(back - value) <= std::fabs(value) * 5.0000001e-7,
        text + " read back too far from its value");
  Check(korvane::Format_Rate(back) == text, text + " did not write back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<double> value = Check_Parse(text)) Check_Format(*value);
  if (size >= sizeof(double)) {
    double value = 0.0;
    std::memcpy(&value, data, sizeof value);
    Check_Format(value);
  }
  return 0;
}
