#include "link/connection_probe.h"

namespace korvane {

bool Connected = false;

}  // namespace korvane
