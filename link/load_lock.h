#pragma once
// A waveform on the share must not be replaced while a load of that name,
// from any tester, may still be waiting for the controller: the controller
// would load the other tester's samples. Each load therefore holds its
// name's lock on the share, a file created only where none is, from before
// the copy until its command is taken, dropped or given up.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "link/epik_timer.h"

namespace korvane {

class Load_Lock {
 public:
  // A lock not renewed for this long by the share's clock is taken to be
  // left by a tester that stopped, and is broken.
  static constexpr std::chrono::seconds Stale_Age{10};

  // Takes the lock of the waveform name, waiting for another tester's load
  // until Handover_Limit_Ms have passed since `start` on the running timer.
  // Nothing when it is still held then. A lock of this process that the
  // server would not let it remove is taken over.
  static std::optional<Load_Lock> Acquire(const std::string& name, const TEpikTimer& timer,
                                          std::uint32_t start);

  // Stamps the lock anew on the share, at most once a second, so that a long
  // copy never lets it look stale.
  void Renew();

  // Releases the lock, unless it was broken and is another tester's now;
  // a removal that the server refuses is tried again for up to
  // Handover_Limit_Ms.
  ~Load_Lock();
  Load_Lock(Load_Lock&& other) noexcept;
  Load_Lock(const Load_Lock&) = delete;
  Load_Lock& operator=(const Load_Lock&) = delete;
  Load_Lock& operator=(Load_Lock&&) = delete;

 private:
  explicit Load_Lock(std::string path);
  bool Still_Mine() const;

  std::string path_;
  std::chrono::steady_clock::time_point renewed_;
};

// The lock's name in the share root for a waveform name: the same for every
// letter case of the name, as the share compares names.
std::string Load_Lock_Name(const std::string& waveform_name);

}  // namespace korvane
