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

}  // namespace korvane
