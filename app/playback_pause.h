#pragma once
// The short pause that the playback handlers take before a reload. It holds
// the window's thread: no events are processed meanwhile.

#include <QThread>

namespace korvane {

inline constexpr unsigned long Playback_Pause_Milliseconds = 50;

inline void Playback_Pause() { QThread::msleep(Playback_Pause_Milliseconds); }

}  // namespace korvane
