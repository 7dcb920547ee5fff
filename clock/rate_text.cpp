#include "clock/rate_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "link/share_contract.h"

namespace korvane {

namespace {

constexpr std::size_t Max_Rate_Text_Length = 255;
constexpr int Significant_Digits = 7;

bool Is_Blank_Or_Control(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code <= 0x20 || code == 0x7F;
}

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

bool Is_Word(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// The pieces of a number that passed the grammar check.
struct Decimal_Text {
  std::string_view integer_digits;
  std::string_view fraction_digits;
  long exponent = 0;  // saturated far beyond the range of a double
};

// Splits an unsigned number "digits[.digits][e[sign]digits]", false when the
// text is not of that form.
bool Split_Decimal(std::string_view text, Decimal_Text& number) {
  std::size_t i = 0;
  const auto take_digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && Is_Digit(text[i])) ++i;
    return text.substr(start, i - start);
  };
  number.integer_digits = take_digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    number.fraction_digits = take_digits();
  }
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i == text.size()) return false;  // the exponent needs one more character
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  constexpr long saturation = 1'000'000;
  for (const char digit : take_digits()) {
    number.exponent = std::min(saturation, number.exponent * 10 + (digit - '0'));
  }
  if (negative) number.exponent = -number.exponent;
  return i == text.size();
}

// Power of ten of the leading nonzero digit (0 for 5, -1 for 0.5); only its
// sign matters, to tell an overflow from an underflow.
long Leading_Digit_Exponent(const Decimal_Text& number) {
  const std::size_t integer_start = number.integer_digits.find_first_not_of('0');
  if (integer_start != std::string_view::npos) {
    return number.exponent + static_cast<long>(number.integer_digits.size() - integer_start) - 1;
  }
  const std::size_t fraction_start = number.fraction_digits.find_first_not_of('0');
  return number.exponent - static_cast<long>(fraction_start) - 1;
}

}  // namespace

Conversion_Error::Conversion_Error(const std::string& text)
    : std::runtime_error("\"" + text + "\" is an invalid float") {}

double Parse_Rate(const std::string& text) {
  if (text.find(',') != std::string::npos) throw Conversion_Error(text);

  std::string_view body(text);
  while (!body.empty() && Is_Blank_Or_Control(body.front())) body.remove_prefix(1);
  while (!body.empty() && Is_Blank_Or_Control(body.back())) body.remove_suffix(1);
  if (body.empty() || body.size() > Max_Rate_Text_Length) throw Conversion_Error(text);

  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (Is_Word(body, "inf")) return negative ? -infinity : infinity;
  if (Is_Word(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  Decimal_Text number;
  if (!Split_Decimal(body, number)) throw Conversion_Error(text);
  const double sign = negative ? -1.0 : 1.0;
  if (number.integer_digits.empty() && number.fraction_digits.empty()) return sign * 0.0;

  // from_chars rounds correctly and ignores the locale; an incomplete exponent
  // such as "e+" is left unread, which reads it as zero.
  double magnitude = 0.0;
  const auto [end, error] =
      std::from_chars(body.data(), body.data() + body.size(), magnitude, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    magnitude = Leading_Digit_Exponent(number) >= 0 ? infinity : 0.0;
  } else if (error != std::errc()) {
    throw Conversion_Error(text);
  }
  return sign * magnitude;
}

std::string Format_Rate(double value) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0.0) return "0.000000E+0";

  // A double's exact decimal expansion has at most 767 significant digits, so
  // at this precision to_chars rounds nothing away and the digit after the
  // seventh is the true first dropped digit.
  constexpr int exact_precision = 766;
  char expansion[exact_precision + 16];
  char* end = std::to_chars(expansion, expansion + sizeof expansion, std::fabs(value),
                            std::chars_format::scientific, exact_precision)
                  .ptr;
  // expansion: "d.ddd...de[+-]x"
  std::string digits;
  digits += expansion[0];
  digits.append(expansion + 2, Significant_Digits - 1);
  const char first_dropped = expansion[1 + Significant_Digits];
  const char* exponent_text = std::find(expansion, end, 'e') + 1;
  if (*exponent_text == '+') ++exponent_text;
  int exponent = 0;
  std::from_chars(exponent_text, end, exponent);

  if (first_dropped >= '5') {
    int i = Significant_Digits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {  // 9.9999995 and up become 1.000000 of the next power
      digits[0] = '1';
      ++exponent;
    }
  }

  char exponent_digits[8];
  const auto exponent_end =
      std::to_chars(exponent_digits, exponent_digits + sizeof exponent_digits, std::abs(exponent)).ptr;
  std::string text = value < 0 ? "-" : "";
  text += digits[0];
  text += '.';
  text.append(digits, 1);
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  text.append(exponent_digits, exponent_end);
  return text;
}

std::string Rate_Command_Text(const std::string& typed) {
  const std::size_t first = typed.find_first_not_of(' ');
  const std::string rate =
      first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(' ') - first + 1);
  if (Has_Control_Character(rate) || rate.find(' ') != std::string::npos) throw Conversion_Error(typed);
  return rate;
}

}  // namespace korvane
