// Rate texts: what Parse_Rate reads, what it refuses and with which message,
// and what Format_Rate writes, also under a locale with a comma for a decimal
// separator.

#include <gtest/gtest.h>
#include <stdexcept>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>

#include "clock/rate_text.h"

namespace korvane {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Equal as doubles, the sign of zero included; any NaN equals any NaN.
::testing::AssertionResult Same_Double(double actual, double expected) {
  if (std::isnan(expected) ? std::isnan(actual)
                           : actual == expected && std::signbit(actual) == std::signbit(expected)) {
    return ::testing::AssertionSuccess();
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.17g, expected %.17g", actual, expected);
  return ::testing::AssertionFailure() << text;
}

struct Parse_Case {
  std::string text;
  double value;
};

TEST(RateTextParse, ReadsNumbersAndWords) {
  const Parse_Case cases[] = {
      // Presets, display texts and typed rates.
      {"1.500e9", 1.5e9},
      {"900e6", 9e8},
      {"25e6", 25e6},
      {"1.000000E+9", 1e9},
      {"1.234560E+8", 123456000.0},
      {"123.456e6", 123456000.0},
      {"500000000", 5e8},
      {"+1e9", 1e9},
      {"-1e9", -1e9},
      {"1e-5", 1e-5},
      // Blanks and control characters go at both ends only.
      {" 5E8 ", 5e8},
      {"\t\r\n5e8\x7f", 5e8},
      {std::string(" \0 7", 4), 7.0},
      // Digits may be missing on either side of the full stop, or altogether.
      {"7.", 7.0},
      {".25", 0.25},
      {".", 0.0},
      {"-.", -0.0},
      {"+", 0.0},
      {"e5", 0.0},
      {"-e5", -0.0},
      // An exponent of a sign alone is zero.
      {"1e+", 1.0},
      {"2E-", 2.0},
      // The nearest double: ties to even, and any digit past a tie decides.
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.00000000000000001", 9007199254740994.0},
      {"3e-324", std::numeric_limits<double>::denorm_min()},
      // Out of range: signed infinities and zeros.
      {"1e999", Inf},
      {"-1e999", -Inf},
      {"1e99999999999999999999", Inf},
      {"-0.001e312", -Inf},
      {"1e-999", 0.0},
      {"-1e-999", -0.0},
      {"2e-324", 0.0},
      {"1000e-330", 0.0},
      {"0e999999", 0.0},
      // Words in any letter case, with a sign.
      {"Inf", Inf},
      {"inf", Inf},
      {"-INF", -Inf},
      {"+iNf", Inf},
      {"Nan", NaN},
      {"nan", NaN},
      {"-NaN", NaN},
      {" nan ", NaN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_TRUE(Same_Double(Parse_Rate(c.text), c.value));
  }
}

TEST(RateTextParse, LengthLimitAppliesAfterTrimming) {
  const std::string longest = "1" + std::string(254, '0');
  EXPECT_TRUE(Same_Double(Parse_Rate("  " + longest + "  "), 1e254));
  EXPECT_THROW(Parse_Rate(longest + "0"), Conversion_Error);
}

TEST(RateTextParse, RefusesWithTheInvalidNumberMessage) {
  const std::string cases[] = {
      "", "   ", "\t", "abc", "1,000e6", "1,5", ",", " 1,0 ", "1e", "1E", "5e 8", "1 5",
      "1.5.5", "1e5.5", "1e++5", "1e5e5", "++1", "+-1", "--1", "e", "-e", "0x10", "Infinity",
      "infx", "nan1", "in f", "1f", "\xEF\xBC\x91" /* fullwidth one */, "5e8 x",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE("text \"" + text + "\"");
    try {
      Parse_Rate(text);
      ADD_FAILURE() << "accepted";
    } catch (const Conversion_Error& error) {
      EXPECT_EQ(error.what(), "\"" + text + "\" is an invalid float");
    }
  }
}

TEST(RateTextParse, ErrorIsARuntimeError) {
  EXPECT_THROW(Parse_Rate("abc"), std::runtime_error);
}

struct Format_Case {
  double value;
  const char* text;
};

TEST(RateTextFormat, WritesSevenDigitsRoundingTheExactValueHalfUp) {
  const Format_Case cases[] = {
      {1.5e9, "1.500000E+9"},
      {1500001193.3174224, "1.500001E+9"},
      {123456145.58472553, "1.234561E+8"},
      {123456000.0, "1.234560E+8"},
      {25078125.0, "2.507813E+7"},  // an exact tie goes up, not to even
      {1234568.5, "1.234569E+6"},
      {1234567.4999999998, "1.234567E+6"},
      {1.0000015, "1.000001E+0"},  // the double lies just below the tie its text shows
      {1.0000025, "1.000002E+0"},
      {1.0000035, "1.000004E+0"},  // and this one just above
      {9999999.5, "1.000000E+7"},  // the carry reaches the exponent
      {9999999.4999999981, "9.999999E+6"},
      {1.0, "1.000000E+0"},
      {0.1, "1.000000E-1"},
      {1e-5, "1.000000E-5"},
      {-123456000.0, "-1.234560E+8"},
      {-25078125.0, "-2.507813E+7"},
      {0.0, "0.000000E+0"},
      {-0.0, "0.000000E+0"},
      {Inf, "Inf"},
      {-Inf, "-Inf"},
      {NaN, "Nan"},
      {std::numeric_limits<double>::max(), "1.797693E+308"},
      {std::numeric_limits<double>::denorm_min(), "4.940656E-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Format_Rate(c.value), c.text);
  }
}

TEST(RateTextFormat, SpecialValuesReadBack) {
  for (const double value : {0.0, -1.5e9, Inf, -Inf, NaN}) {
    EXPECT_TRUE(Same_Double(Parse_Rate(Format_Rate(value)), value)) << Format_Rate(value);
  }
}

// Switches the C and C++ global locales to one whose decimal separator is a
// comma, and back again at the end.
class Comma_Locale {
 public:
  Comma_Locale() : previous_c_(std::setlocale(LC_ALL, nullptr)) {
    // The last two are Windows' names.
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                  "es_ES.UTF-8", "ru_RU.UTF-8", "German_Germany.1252", "French_France.1252"}) {
      if (std::setlocale(LC_ALL, candidate) && std::string(std::localeconv()->decimal_point) == ",") {
        name_ = candidate;
        // MinGW's C++ library knows no named locale: there only the C one changes.
        try {
          previous_cpp_ = std::locale::global(std::locale(candidate));
        } catch (const std::runtime_error&) {
          previous_cpp_ = std::locale();
        }
        return;
      }
    }
    std::setlocale(LC_ALL, previous_c_.c_str());
  }
  ~Comma_Locale() {
    if (name_.empty()) return;
    std::locale::global(previous_cpp_);
    std::setlocale(LC_ALL, previous_c_.c_str());
  }
  const std::string& name() const { return name_; }

 private:
  std::string previous_c_;
  std::string name_;
  std::locale previous_cpp_;
};

TEST(RateTextLocale, CommaDecimalLocaleChangesNothing) {
  Comma_Locale locale;
  if (locale.name().empty()) {
    GTEST_SKIP() << "no locale with a comma decimal separator is installed (de_DE.UTF-8 is the "
                    "first one tried, German_Germany.1252 on Windows)";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale " << locale.name() << " is not in force";

  EXPECT_EQ(Parse_Rate("1.500e9"), 1.5e9);
  EXPECT_EQ(Parse_Rate("123.456e6"), 123456000.0);
  EXPECT_THROW(Parse_Rate("1,5e9"), Conversion_Error);
  EXPECT_EQ(Format_Rate(25078125.0), "2.507813E+7");
  EXPECT_EQ(Format_Rate(123456145.58472553), "1.234561E+8");
}

}  // namespace
}  // namespace korvane
