/*
 * Holds the deployment values that every share path is built from, and the rules for text that
 * reaches the controller, the log or a Windows share. Load_Deployment_Values replaces the default
 * host and share folder from the arguments or the environment, refusing a value before it is
 * stored, so it has to run before the first path is built. Share_File_Path and
 * Waveform_Name_Refusal read those globals and keep every path within Max_Text_Length. Decode_Utf8
 * reads one character, and both Printable, which escapes text for messages, and the waveform name
 * checks are built on it.
 */
#include "link/share_contract.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <stdexcept>

namespace korvane {

// These start at the defaults and change only in Load_Deployment_Values, and only for a non-empty
// value that passed its check.
std::string Host_Name = Default_Host_Name;
std::string Share_Path = Default_Share_Path;
std::string Command_File_Name = "command.txt";
std::string Serial_File_Name = "model.sn";

namespace {

// An environment variable in UTF-8. Windows keeps the environment in UTF-16,
// and its narrow copy holds only the characters of the ANSI code page; on
// other systems the bytes are taken as they are.
std::string Environment_Text(const char* name) {
#ifdef _WIN32
  // qEnvironmentVariable reads the UTF-16 environment, so characters outside the ANSI code page
  // survive, and toStdString gives UTF-8.
  return qEnvironmentVariable(name).toStdString();
#else
  return qgetenv(name).toStdString();
#endif
}

// Names in the share root that belong to the controller or to the tester.
bool Is_Own_Share_File_Name(const QString& name) {
  return name.compare(QString::fromStdString(Command_File_Name), Qt::CaseInsensitive) == 0 ||
         name.compare(QString::fromStdString(Serial_File_Name), Qt::CaseInsensitive) == 0 ||
         (name.startsWith(u'.') &&
          name.endsWith(QLatin1String(Temporary_Name_Suffix.data(), Temporary_Name_Suffix.size()),
                       Qt::CaseInsensitive));
}

// The longest name the tester puts in the share root, so a share folder checked against it leaves
// room for every file of its own.
std::size_t Longest_Own_Name() {
  return std::max({Command_File_Name.size(), Serial_File_Name.size(), Temporary_Name_Length,
                   Load_Lock_Name_Length});
}

}  // namespace

std::string Share_File_Path(const std::string& name) {
  // Throws rather than cutting the path short, so no path the controller would receive truncated
  // is ever built.
  std::string path = Share_Path + Share_Separator + name;
  if (path.size() > Max_Text_Length) {
    throw std::runtime_error("The path \"" + Printable(path) + "\" on the share is " +
                             std::to_string(path.size()) + " characters long; at most " +
                             std::to_string(Max_Text_Length) + " reach the controller");
  }
  return path;
}

std::string Command_File_Path() { return Share_File_Path(Command_File_Name); }

std::string Serial_File_Path() { return Share_File_Path(Serial_File_Name); }

bool Is_Plain_Host_Name(const std::string& host) {
  // A name longer than 253 characters is never a valid DNS name. IPv4 and IPv6 literals are
  // accepted whole before any label is looked at.
  if (host.empty() || host.size() > 253) return false;
  const QString text = QString::fromStdString(host);
  QHostAddress address;
  if (address.setAddress(text)) return true;
  // RFC 1123 labels: letters, digits and inner hyphens, joined by dots.
  static const QRegularExpression label_pattern(
      QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  // An empty label, as in "a..b" or a trailing dot, fails the pattern, so such names are refused.
  for (const QString& label : text.split(u'.')) {
    if (!label_pattern.match(label).hasMatch()) return false;
  }
  return true;
}

std::string Load_Deployment_Values(const std::string& given_host, const std::string& given_share) {
  // A given argument wins over the environment; host_source names the source that was used, for
  // the message.
  const std::string host = given_host.empty() ? Environment_Text("KORVANE_HOST") : given_host;
  const char* const host_source = given_host.empty() ? "KORVANE_HOST" : "--host";
  if (!host.empty()) {
    if (!Is_Plain_Host_Name(host)) {
      return std::string(host_source) + " \"" + Printable(host) +
             "\" is not a plain host name or address; the tester does not start.";
    }
    Host_Name = host;
  }
  std::string path = given_share.empty() ? Environment_Text("KORVANE_SHARE") : given_share;
  const char* const share_source = given_share.empty() ? "KORVANE_SHARE" : "--share";
  if (!path.empty()) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    // One character for the separator. For example, a 240-character folder and a 20-character own
    // name give 261.
    const std::size_t longest = path.size() + 1 + Longest_Own_Name();
    if (longest > Max_Text_Length) {
      return std::string(share_source) + " \"" + Printable(path) +
             "\" is too long: the paths of the share's own files would be up to " + std::to_string(longest) +
             " characters, and the controller takes at most " + std::to_string(Max_Text_Length) +
             "; the tester does not start.";
    }
    Share_Path = path;
  }
  // An empty text means both values were accepted, or were left at their defaults.
  return {};
}

bool Has_Control_Character(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    // Only C0 controls and DEL count; bytes of 128 and above pass, so UTF-8 letters are not
    // refused here.
    return code < 32 || code == 127;
  });
}

Utf8_Character Decode_Utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  // Lead bytes C0, C1, F5 to FF and continuation bytes 80 to BF give length 0: they never start a
  // character.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  // A zero length tells the callers that no character starts at this byte.
  if (length == 0 || at + length > text.size()) return {};
  // Keeps the payload bits of the lead byte. For C3 A9 the lead gives C3 & 1F = 3, and the loop
  // then gives 3 << 6 | 29 = E9, which is é.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = at + 1; i < at + length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (E0 80 80 decodes to 0, below 800), values past U+10FFFF and
  // surrogates.
  if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

namespace {

// Characters the log would not show as one line of the name: C1 controls
// (U+0085 among them ends a line), the line and paragraph separators, and the
// byte-order mark, which shows as nothing.
bool Is_Unshowable(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || code == 0xFEFF;
}

enum class Utf8_Text { Invalid, Unshowable, Showable };

Utf8_Text Judge_Utf8(const std::string& text) {
  bool showable = true;
  // Returns at the first bad sequence, so Invalid wins over Unshowable; an unshowable character
  // only marks the text and the scan goes on.
  for (std::size_t at = 0; at < text.size();) {
    const Utf8_Character character = Decode_Utf8(text, at);
    if (character.length == 0) return Utf8_Text::Invalid;
    showable = showable && !Is_Unshowable(character.code);
    at += character.length;
  }
  return showable ? Utf8_Text::Showable : Utf8_Text::Unshowable;
}

}  // namespace

std::string Printable(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, length] = Decode_Utf8(text, at);
    // Each byte that does not start a character is shown alone, and decoding starts again at the
    // next one: "a", FF, "b" is shown as a\xFFb.
    if (length == 0) {  // not UTF-8: the byte itself
      const auto byte = static_cast<unsigned char>(text[at++]);
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
      continue;
    }
    if (code == '\n') shown += "\\n";
    else if (code == '\r') shown += "\\r";
    else if (code == '\t') shown += "\\t";
    else if (code < 32 || code == 127) {
      shown += "\\x";
      shown += digits[code >> 4];
      shown += digits[code & 15];
    } else if (Is_Unshowable(code)) {
      shown += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) shown += digits[(code >> shift) & 15];
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}

namespace {

// Names a Windows share gives to devices, whatever extension follows.
bool Is_Windows_Device_Name(const QString& name) {
  // The superscript digits ¹ ² ³ also name COM and LPT devices, and any extension after the name
  // keeps it a device.
  static const QRegularExpression device(
      QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9\u00B9\u00B2\u00B3]|LPT[1-9\u00B9\u00B2\u00B3])(\\..*)?$"),
      QRegularExpression::CaseInsensitiveOption);
  return device.match(name).hasMatch();
}

// The 8.3 aliases a Windows share gives long names: up to six characters, a
// tilde and a number, and an extension of up to three.
bool Is_Windows_Short_Name(const QString& name) {
  // The text before the tilde, a tilde, one to six digits and an extension of up to three
  // characters, twelve characters at most: COMMAN~1.TXT has twelve and matches.
  static const QRegularExpression short_name(QStringLiteral("^[^.~]{1,7}~[0-9]{1,6}(\\.[^.]{0,3})?$"));
  return short_name.match(name).hasMatch() && name.size() <= 12;
}

}  // namespace

// The control character, blank and separator tests come before the UTF-8 test, so a name with any
// of them gets that more specific reason.
std::string Waveform_Name_Refusal(const std::string& name) {
  if (Has_Control_Character(name)) {
    return "its name holds a control character, which would end the load command's line";
  }
  if (name.find(' ') != std::string::npos) {
    return "its name holds a blank, which would split it into more than one field of the load command";
  }
  if (name.find_first_of("/\\") != std::string::npos) {
    return "its name holds a folder separator, so it names no file in the share's root";
  }
  switch (Judge_Utf8(name)) {
    case Utf8_Text::Invalid:
      return "its name is not UTF-8 text, which neither the log nor a Windows share can hold as it is";
    case Utf8_Text::Unshowable:
      return "its name holds a line or paragraph separator, a C1 control or a byte-order mark, which the log would not show as one line";
    case Utf8_Text::Showable: break;
  }
  // Built only after the name proved to be UTF-8, so the conversion loses no bytes.
  const QString text = QString::fromStdString(name);
  if (name.find_first_of("<>:\"|?*") != std::string::npos) {
    return "its name holds one of < > : \" | ? *, which a Windows share refuses";
  }
  if (!name.empty() && name.back() == '.') {
    return "its name ends with a dot, which a Windows share drops, so that it would name another file";
  }
  if (Is_Windows_Device_Name(text)) {
    return "its name is that of a device on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9), "
           "which a Windows share does not store as a file";
  }
  if (Is_Windows_Short_Name(text)) {
    return "its name has the form of a Windows short name (such as COMMAN~1.TXT), which a Windows "
           "share may take for another file's";
  }
  // Compared without regard to case, so "COMMAND.TXT" is refused like "command.txt".
  if (Is_Own_Share_File_Name(text)) {
    return "its name is that of one of the share's own files, which the copy would replace";
  }
  // The same limit as Share_File_Path, with one character counted for the separator.
  const std::size_t path_length = Share_Path.size() + 1 + name.size();
  if (path_length > Max_Text_Length) {
    return "its path on the share would be " + std::to_string(path_length) +
           " characters long, and the controller takes at most " + std::to_string(Max_Text_Length);
  }
  return {};
}

}  // namespace korvane
