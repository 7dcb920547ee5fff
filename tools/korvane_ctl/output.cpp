/*
 * Writes what korvane_ctl reports through one Printer, whose json_ flag chooses between a compact
 * JSON object and plain text lines for each result. Text passes through Printable line by line,
 * and JSON through Terminal_Safe_Json, before it reaches std::cout. An error always goes to
 * standard error, shortened by Message_Limit, and with --json is repeated on standard output as an
 * object carrying the exit status and, for a Line_Error, its script line.
 */
#include "tools/korvane_ctl/output.h"

#include <QJsonDocument>
#include <iostream>

#include "link/share_contract.h"
#include "tools/korvane_ctl/terminal_text.h"

namespace korvane::ctl {

namespace {

// Each line of the text made terminal-safe, its line ends kept.
std::string Safe_Lines(const std::string& text) {
  std::string safe;
  std::size_t start = 0;
  // For "a\nb" the loop writes Printable("a") and "\n", and the return adds Printable("b"); each
  // line is made printable alone and its "\n" added back, so line ends survive.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    safe += Printable(std::string_view(text).substr(start, end - start)) + "\n";
  }
  return safe + Printable(std::string_view(text).substr(start));
}

void Print_Json(const QJsonObject& object) {
  std::cout << Terminal_Safe_Json(QJsonDocument(object).toJson(QJsonDocument::Compact)) << "\n";
}

}  // namespace

void Printer::Result(const QJsonObject& object, const std::string& text) const {
  if (json_) {
    Print_Json(object);
  } else {
    std::cout << Safe_Lines(text);
  }
  // Flushed after each result, so output keeps pace with the commands as they are carried out.
  std::cout.flush();
}

void Printer::Error(const std::string& command, const std::exception& error,
                    Exit_Status exit_status) const {
  const std::string message = Message_Shown(error.what(), Message_Limit);
  std::cerr << "korvane_ctl: " << message << "\n";
  if (!json_) return;
  // A command not yet known becomes JSON null rather than an empty string.
  QJsonObject object{{"command", command.empty() ? QJsonValue() : Json_Text(command)},
                     {"error", Json_Text(message)},
                     {"exit", exit_status}};
  // Only a Line_Error adds "line"; every other exception leaves the object without it.
  if (const auto* line_error = dynamic_cast<const Line_Error*>(&error)) {
    object["line"] = line_error->Line();
  }
  Print_Json(object);
  std::cout.flush();
}

void Printer::Note(const std::string& message) {
  // Static and independent of json_: a note goes to standard error alone even with --json.
  std::cerr << "korvane_ctl: " << Message_Shown(message, Message_Limit) << "\n";
}

}  // namespace korvane::ctl
