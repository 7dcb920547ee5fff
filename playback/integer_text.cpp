/*
 * Turns operator text into a signed 32-bit number: the sign is read by hand, the digits as an
 * unsigned magnitude, and anything else throws.
 */
#include "playback/integer_text.h"

#include <charconv>
#include <stdexcept>

namespace korvane {

std::int32_t Parse_Integer(const std::string& text) {
  const char* first = text.data();
  const char* const last = text.data() + text.size();
  const bool negative = first != last && *first == '-';
  if (first != last && (*first == '+' || *first == '-')) ++first;
  // from_chars takes no sign of its own: read the digits as a magnitude.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(first, last, magnitude);
  // A negative number may reach one further: "-2147483648" passes, "2147483648" throws.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  if (first == last || error != std::errc() || end != last || magnitude > limit) {
    throw std::runtime_error("\"" + text + "\" is an invalid integer");
  }
  // Negated in 64 bits, where 2147483648 still fits, before narrowing.
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

}  // namespace korvane
