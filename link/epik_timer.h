#pragma once
// A high-resolution stopwatch on the monotonic clock, with the three
// operations the tester's timings use: Clear, Start and Elapsed.

#include <chrono>
#include <cmath>
#include <cstdint>

namespace korvane {

class TEpikTimer {
 public:
  // Back to zero and stopped.
  void Clear() { running_ = false; }
  void Start() {
    start_ = std::chrono::steady_clock::now();
    running_ = true;
  }
  // Seconds since Start; zero while stopped.
  double Elapsed() const {
    if (!running_) return 0.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  // Elapsed as whole milliseconds, the nearest one, a half going to the even
  // neighbour (the default rounding mode).
  std::int64_t Elapsed_Milliseconds() const {
    return static_cast<std::int64_t>(std::nearbyint(Elapsed() * 1000.0));
  }

 private:
  std::chrono::steady_clock::time_point start_{};
  bool running_ = false;
};

}  // namespace korvane
