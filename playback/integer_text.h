#pragma once
// Whole numbers typed or chosen by the operator (the gap level, the memory
// size of the function generator).

#include <cstdint>
#include <string>

namespace korvane {

// The text as a signed 32-bit number: an optional sign and decimal digits,
// nothing else. Anything else, including a value out of range, throws an
// error whose message is the text in double quotes and " is an invalid integer".
std::int32_t Parse_Integer(const std::string& text);

}  // namespace korvane
