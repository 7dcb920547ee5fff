#pragma once
// What korvane_ctl prints: each result as text lines or as one JSON object on
// standard output, and each error as a message on standard error and, with
// --json, as one JSON object on standard output too. Whatever it prints is
// terminal-safe (terminal_text.h).

#include <QJsonObject>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvane::ctl {

enum Exit_Status { Done = 0, Not_Carried_Out = 1, Bad_Input = 2 };

// An error about one line of a script, which the JSON error object names.
class Line_Error : public std::runtime_error {
 public:
  Line_Error(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

// About the most bytes of an error message printed: a message may quote
// outside text through the core's own wording, unbounded.
inline constexpr std::size_t Message_Limit = 1000;

class Printer {
 public:
  explicit Printer(bool json) : json_(json) {}

  // One result: the JSON object, or the text (lines each ended by "\n").
  void Result(const QJsonObject& object, const std::string& text) const;

  // An error of `command` (empty while none is known) that ends the call with
  // `exit_status`.
  void Error(const std::string& command, const std::exception& error, Exit_Status exit_status) const;

  // A message on standard error alone.
  static void Note(const std::string& message);

 private:
  bool json_;
};

}  // namespace korvane::ctl
