#pragma once
// Text from outside (model.sn on the share, the command line, a script) on
// its way to the terminal or into JSON. A terminal acts on control
// characters: escaped, they cannot clear the screen, retitle the window or
// recolour it. Bounded, a huge text still gives a short message.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::ctl {

// The most bytes of one outside text that a message quotes.
inline constexpr std::size_t Quote_Limit = 200;

// Outside text is made safe for the terminal by Printable (link/share_contract.h):
// control characters, C1 controls, line separators and bytes that are not
// UTF-8 are escaped.

// Printable of at most the first Quote_Limit bytes (cut between two
// characters), followed, when that is not all, by "..." and the whole length:
// abc... (104857600 bytes).
std::string Shown(std::string_view text);

// The same in double quotation marks, the note on the length outside them:
// "abc"... (104857600 bytes).
std::string Quoted(std::string_view text);
// The same for a text of which only the beginning, `text`, is at hand.
std::string Quoted(std::string_view text, std::size_t whole_length);

// Printable of a message of at most about `limit` bytes; of a longer
// one only its beginning and its end, with how much was left out between
// them: a message quoting a huge text still says what it is about and why.
std::string Message_Shown(std::string_view message, std::size_t limit);

// The bytes as a JSON string value: valid UTF-8 as it is, and each byte that
// is not part of valid UTF-8 as the text \xNN, so that the value shows what
// was sent rather than a replacement character.
QString Json_Text(std::string_view bytes);

// A JSON text in UTF-8, with DEL and the C1 control characters inside its
// strings written as \u escapes (JSON writes only the C0 ones so).
std::string Terminal_Safe_Json(const QByteArray& json);

}  // namespace korvane::ctl
