#pragma once
// Whether the controller can be reached: one ping of its host, whose output
// must show a reply line, and its share folder, which must exist.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

// Set by a successful probe; cleared only by the reconnect action.
extern bool Connected;

// True when the controller counts as reachable. Probes only while Connected
// is clear, and sets it on success.
bool Check_Connection();

// Runs one ping of the host through the command interpreter, waiting until it
// has ended, and judges its output. Throws std::runtime_error when the
// command interpreter cannot be started.
bool Ping_Controller(const std::string& host_name, const std::string& share_path,
                     std::int32_t reply_wait_ms);

// The reply marker that the output of a successful ping contains.
inline constexpr const char* Reply_Marker = "Reply from";

// The child process of a probe: the command interpreter and its arguments.
// The host name is an argument of its own on every platform but Windows,
// where it has been checked to be a plain host name or address.
struct Ping_Command {
  QString program;
  QStringList arguments;
};
Ping_Command Build_Ping_Command(const std::string& host_name, std::int32_t reply_wait_ms);

// Success needs the marker (case-sensitive) and then the share folder; the
// share is not looked at without the marker.
bool Judge_Ping_Output(const std::string& output, const std::function<bool()>& share_exists);

// Replaces the command interpreter (tests point it at a program that does
// not exist); an empty text brings back the system's own.
void Set_Command_Interpreter(const QString& program);

}  // namespace korvane
