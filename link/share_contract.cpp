#include "link/share_contract.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace korvane {

std::string Host_Name = Default_Host_Name;
std::string Share_Path = Default_Share_Path;
std::string Command_File_Name = "command.txt";
std::string Serial_File_Name = "model.sn";

namespace {

// Names in the share root that belong to the controller or to the tester.
bool Is_Own_Share_File_Name(const QString& name) {
  return name.compare(QString::fromStdString(Command_File_Name), Qt::CaseInsensitive) == 0 ||
         name.compare(QString::fromStdString(Serial_File_Name), Qt::CaseInsensitive) == 0 ||
         (name.startsWith(u'.') &&
          name.endsWith(QLatin1String(Temporary_Name_Suffix.data(), Temporary_Name_Suffix.size()),
                       Qt::CaseInsensitive));
}

std::size_t Longest_Own_Name() {
  return std::max({Command_File_Name.size(), Serial_File_Name.size(), Temporary_Name_Length});
}

}  // namespace

std::string Share_File_Path(const std::string& name) {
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
  if (host.empty() || host.size() > 253) return false;
  const QString text = QString::fromStdString(host);
  QHostAddress address;
  if (address.setAddress(text)) return true;
  // RFC 1123 labels: letters, digits and inner hyphens, joined by dots.
  static const QRegularExpression label_pattern(
      QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  for (const QString& label : text.split(u'.')) {
    if (!label_pattern.match(label).hasMatch()) return false;
  }
  return true;
}

std::string Load_Deployment_Values() {
  if (const char* host = std::getenv("KORVANE_HOST"); host && *host) {
    if (!Is_Plain_Host_Name(host)) {
      return std::string("KORVANE_HOST \"") + host +
             "\" is not a plain host name or address; the tester does not start.";
    }
    Host_Name = host;
  }
  if (const char* share = std::getenv("KORVANE_SHARE"); share && *share) {
    std::string path = share;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    const std::size_t longest = path.size() + 1 + Longest_Own_Name();
    if (longest > Max_Text_Length) {
      return "KORVANE_SHARE \"" + Printable(path) + "\" is too long: the paths of the share's own files would be up to " +
             std::to_string(longest) + " characters, and the controller takes at most " +
             std::to_string(Max_Text_Length) + "; the tester does not start.";
    }
    Share_Path = path;
  }
  return {};
}

bool Has_Control_Character(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
  });
}

std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else if (code < 32 || code == 127) {
      static const char digits[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += digits[code >> 4];
      shown += digits[code & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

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
  if (Is_Own_Share_File_Name(QString::fromStdString(name))) {
    return "its name is that of one of the share's own files, which the copy would replace";
  }
  const std::size_t path_length = Share_Path.size() + 1 + name.size();
  if (path_length > Max_Text_Length) {
    return "its path on the share would be " + std::to_string(path_length) +
           " characters long, and the controller takes at most " + std::to_string(Max_Text_Length);
  }
  return {};
}

}  // namespace korvane
