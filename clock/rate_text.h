#pragma once
// Clock rates written as text: the operator's input and the display form.
// The number format is fixed, whatever the user's locale: the full stop is
// the decimal separator and the comma the thousands separator.

#include <stdexcept>
#include <string>

namespace korvane {

// The invalid-number error: its message is the text as passed in, in double
// quotation marks, followed by " is an invalid float".
class Conversion_Error : public std::runtime_error {
 public:
  explicit Conversion_Error(const std::string& text);
};

// Reads a rate. Blanks and control characters (codes 0 to 32 and 127) are
// trimmed at both ends; what is left, at most 255 characters, must be
//   [sign] digits [. digits] [exponent]   or   [sign] Inf   or   [sign] Nan
// where the digits on either side of the full stop may be missing (a mantissa
// without any digit reads as zero: ".", "-" and "e5" are all zero), the
// exponent is "E" or "e" followed by at least one character, an optional sign
// and digits ("1e+" is 1), and "Inf" and "Nan" may be in any letter case.
// The result is the double nearest to the decimal written; a magnitude too
// large for a double gives an infinity and one too small a zero, both signed.
// Any comma, an empty text or anything else throws Conversion_Error.
double Parse_Rate(const std::string& text);

// Writes a rate in exponent form with seven significant digits, e.g.
// 1.500000E+9 or 1.000000E-5: the value's exact decimal expansion rounded
// with a first dropped digit of 5 or more going up (25078125 gives
// 2.507813E+7). Zero of either sign gives "0.000000E+0"; negatives carry a
// leading "-"; infinities give "Inf" and "-Inf", and not-a-number "Nan",
// all of which Parse_Rate reads back.
std::string Format_Rate(double value);

// The rate text as a "set_clock" command carries it: the typed text less
// blanks at both ends. A text with a control character or an inner blank,
// which the controller would read as more than one line or field, throws
// Conversion_Error.
std::string Rate_Command_Text(const std::string& typed);

}  // namespace korvane
