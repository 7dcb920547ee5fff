#include "link/share_contract.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <cstdlib>

namespace korvane {

std::string Host_Name = Default_Host_Name;
std::string Share_Path = Default_Share_Path;
std::string Command_File_Name = "command.txt";
std::string Serial_File_Name = "model.sn";

std::string Bounded(std::string text) {
  if (text.size() > Max_Text_Length) text.resize(Max_Text_Length);
  return text;
}

std::string Share_File_Path(const std::string& name) {
  return Bounded(Share_Path + Share_Separator + name);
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
    Host_Name = Bounded(host);
  }
  if (const char* share = std::getenv("KORVANE_SHARE"); share && *share) {
    std::string path = share;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    Share_Path = Bounded(path);
  }
  return {};
}

}  // namespace korvane
