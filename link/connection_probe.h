#pragma once
// Whether the controller can be reached: one ping of its host, whose output
// must show a reply, and its share folder, which must exist.

namespace korvane {

// Set by a successful probe; cleared only by the reconnect action.
extern bool Connected;

}  // namespace korvane
