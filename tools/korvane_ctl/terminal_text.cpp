/*
 * Shortens and escapes outside text on its way to messages and JSON. Cut_Point keeps each cut on a
 * UTF-8 character boundary, and Shown, Quoted and Message_Shown pass the kept part through
 * Printable and note any lost length. Json_Text and Terminal_Safe_Json instead rewrite single
 * bytes as hex escapes.
 */
#include "tools/korvane_ctl/terminal_text.h"

#include <cstdint>

#include "link/share_contract.h"

namespace korvane::ctl {

namespace {

void Append_Hex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
  static const char Hex_Digits[] = "0123456789ABCDEF";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += Hex_Digits[(value >> shift) & 15];
}

// Where to cut the text to keep at most `limit` bytes: never inside a
// character, so that the cut leaves no stray bytes to escape.
std::size_t Cut_Point(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Steps back over continuation bytes (10xxxxxx), so the cut falls before a character's first
  // byte: a limit of 200 landing on the second byte of a two-byte character cuts at 199.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string Length_Note(std::size_t cut, std::size_t whole_length) {
  if (cut == whole_length) return {};
  return "... (" + std::to_string(whole_length) + " bytes)";
}

}  // namespace

std::string Shown(std::string_view text) {
  const std::size_t cut = Cut_Point(text, Quote_Limit);
  return Printable(text.substr(0, cut)) + Length_Note(cut, text.size());
}

std::string Quoted(std::string_view text) { return Quoted(text, text.size()); }

std::string Quoted(std::string_view text, std::size_t whole_length) {
  const std::size_t cut = Cut_Point(text, Quote_Limit);
  return "\"" + Printable(text.substr(0, cut)) + "\"" + Length_Note(cut, whole_length);
}

std::string Message_Shown(std::string_view message, std::size_t limit) {
  if (message.size() <= limit) return Printable(message);
  // Head keeps about two thirds of the limit and tail the last third: 1000 bytes at limit 300 keep
  // 200 and 100, noting 700 left out. Tail moves forward past continuation bytes.
  const std::size_t head = Cut_Point(message, limit * 2 / 3);
  std::size_t tail = message.size() - limit / 3;
  while ((static_cast<unsigned char>(message[tail]) & 0xC0) == 0x80) ++tail;
  return Printable(message.substr(0, head)) + " [... " + std::to_string(tail - head) +
         " bytes left out ...] " + Printable(message.substr(tail));
}

QString Json_Text(std::string_view bytes) {
  std::string faithful;
  faithful.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8_Character character = Decode_Utf8(bytes, at);
    // A length of 0 means no valid character starts here: that byte alone becomes \xNN and
    // decoding resumes at the next.
    if (character.length == 0) {
      Append_Hex(faithful, "\\x", static_cast<unsigned char>(bytes[at]), 2);
      ++at;
    } else {
      faithful.append(bytes.substr(at, character.length));
      at += character.length;
    }
  }
  return QString::fromStdString(faithful);
}

std::string Terminal_Safe_Json(const QByteArray& json) {
  std::string safe;
  safe.reserve(static_cast<std::size_t>(json.size()));
  for (qsizetype at = 0; at < json.size(); ++at) {
    const auto byte = static_cast<unsigned char>(json[at]);
    const auto next = at + 1 < json.size() ? static_cast<unsigned char>(json[at + 1]) : 0;
    if (byte == 0x7F) {
      Append_Hex(safe, "\\u", byte, 4);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      Append_Hex(safe, "\\u", next, 4);  // U+0080 to U+009F are C2 80 to C2 9F
      ++at;
    } else {
      safe += static_cast<char>(byte);
    }
  }
  return safe;
}

}  // namespace korvane::ctl
