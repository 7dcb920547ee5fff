#pragma once
// The window's default error report: every handler that the platform calls
// runs inside Run_Guarded, which catches whatever error ends the handler and
// shows its message in an error box. No exception reaches Qt's event loop.

#include <QString>
#include <functional>

namespace korvane {

void Run_Guarded(const std::function<void()>& handler);

// Shows the message: in the error box, from which the operator carries on or
// ends the program, or through the hook when one is set.
void Show_Error_Report(const QString& message);

// Replaces the error box (tests read the message through it); an empty hook
// brings the box back.
void Set_Error_Report_Hook(std::function<void(const QString&)> hook);

// The exit status of a program that refused to start.
inline constexpr int Refused_Start_Status = 2;

// Tells why the program does not start: on standard error, and in a message
// box (or through the hook when one is set) for an operator who started it
// from a desktop menu. Qt's offscreen and minimal platforms get no box, as
// nobody could close it there. Returns Refused_Start_Status.
int Refuse_Start(const QString& message);

}  // namespace korvane
