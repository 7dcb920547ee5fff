/*
 * Checks Parse_Integer on whole strings: an optional sign and decimal digits within the 32-bit
 * range are read, leading zeros and -0 included, and anything else throws runtime_error quoting
 * the text as an invalid integer.
 */
#include "playback/integer_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvane {
namespace {

TEST(IntegerText, ReadsOptionalSignAndDecimalDigits) {
  // The lowest value is written -2147483647 - 1 because 2147483648 on its own does not fit an int.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0", 0},         {"255", 255},   {"511", 511}, {"-1", -1},
      {"+7", 7},        {"007", 7},     {"-0", 0},    {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(Parse_Integer(text), value) << text;
}

TEST(IntegerText, RefusesAnythingElseWithTheInvalidIntegerMessage) {
  for (const char* text : {"", "-", "+", "abc", "3a", " 1", "1 ", "1.5", "--1", "+-1", "0x10",
                           "2147483648", "-2147483649", "99999999999999999999999"}) {
    try {
      Parse_Integer(text);
      ADD_FAILURE() << "accepted \"" << text << "\"";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "\"" + std::string(text) + "\" is an invalid integer");
    }
  }
}

}  // namespace
}  // namespace korvane
