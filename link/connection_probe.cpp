#include "link/connection_probe.h"

#include <QProcess>
#include <filesystem>
#include <stdexcept>

#include "link/share_contract.h"
#include "link/share_files.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace korvane {

bool Connected = false;

namespace {

QString& Interpreter_Override() {
  static QString program;
  return program;
}

#ifndef Q_OS_WIN
// Runs ping once and turns each echo reply line into one that carries the
// reply marker. The host and the wait arrive as $1 and $2, never as script text.
const char* const Ping_Script =
    "ping -c 1 -W \"$2\" -- \"$1\" | sed 's/^[0-9][0-9]* bytes from /Reply from /'";
#endif

}  // namespace

void Set_Command_Interpreter(const QString& program) { Interpreter_Override() = program; }

Ping_Command Build_Ping_Command(const std::string& host_name, std::int32_t reply_wait_ms) {
  Ping_Command command;
#ifdef Q_OS_WIN
  command.program = QStringLiteral("cmd.exe");
  // The host name has been checked to be plain, so the line is never cut.
  const std::string line = "ping -n 1 -w " + std::to_string(reply_wait_ms) + " " + host_name;
  command.arguments = {QStringLiteral("/C"), QString::fromStdString(line)};
#else
  command.program = QStringLiteral("/bin/sh");
  const std::int32_t wait_seconds = (reply_wait_ms + 999) / 1000;
  command.arguments = {QStringLiteral("-c"), QString::fromLatin1(Ping_Script),
                       QStringLiteral("korvane-ping"), QString::fromStdString(host_name),
                       QString::number(wait_seconds)};
#endif
  if (!Interpreter_Override().isEmpty()) command.program = Interpreter_Override();
  return command;
}

bool Judge_Ping_Output(const std::string& output, const std::function<bool()>& share_exists) {
  return output.find(Reply_Marker) != std::string::npos && share_exists();
}

bool Ping_Controller(const std::string& host_name, const std::string& share_path,
                     std::int32_t reply_wait_ms) {
  const Ping_Command command = Build_Ping_Command(host_name, reply_wait_ms);
  QProcess child;  // released on every path, the error path included
  child.setProgram(command.program);
  child.setArguments(command.arguments);
  // Standard error goes to a pipe of its own and is never read.
  child.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
  child.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
    arguments->flags |= CREATE_NO_WINDOW;
  });
#endif
  child.start();
  if (!child.waitForStarted(-1)) {
    throw std::runtime_error("Cannot start the command interpreter \"" +
                             command.program.toStdString() + "\": " +
                             child.errorString().toStdString());
  }
  child.closeWriteChannel();
  child.waitForFinished(-1);
  const std::string output = child.readAllStandardOutput().toStdString();
  return Judge_Ping_Output(output, [&] {
    std::error_code error;
    return std::filesystem::is_directory(Native_Path(share_path), error);
  });
}

bool Check_Connection() {
  if (Connected) return true;
  if (!Ping_Controller(Host_Name, Share_Path, 10000)) return false;
  Connected = true;
  return true;
}

}  // namespace korvane
