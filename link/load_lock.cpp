#include "link/load_lock.h"

#include <QString>
#include <cstdio>
#include <utility>

#include "link/command_channel.h"
#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {

namespace {

constexpr std::chrono::seconds Renew_Interval{1};

std::uint32_t Reading_Ms(const TEpikTimer& timer) {
  return static_cast<std::uint32_t>(timer.Elapsed_Milliseconds());
}

// A lock whose holder has not stamped it for Stale_Age, as the share's own
// clock tells, is moved aside and removed. True when the lock may be free now.
bool Break_If_Stale(const std::string& path) {
  const auto modified = Modified_On_Share(path);
  if (!modified) return true;
  if (Share_Clock_Now(path) - *modified < Load_Lock::Stale_Age) return false;
  std::optional<Staged_Share_File> stale = Staged_Share_File::Take_Back(path);
  if (!stale) return true;
  // Another tester broke the same lock first and has taken it anew: that one
  // goes back.
  if (stale->Modified() != *modified) {
    stale->Publish_If_Free();
    return false;
  }
  return true;  // removed with the staged file
}

bool Held_By_This_Process(const std::string& path) {
  try {
    return Read_First_Lines(path, 1, Process_Token().size() + 1, 64) ==
           std::vector<std::string>{Process_Token()};
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

std::string Load_Lock_Name(const std::string& waveform_name) {
  // 64-bit FNV-1a of the case-folded name: a fixed length, whatever the name.
  const QByteArray folded = QString::fromStdString(waveform_name).toCaseFolded().toUtf8();
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char byte : folded) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(Load_Lock_Prefix) + digits + std::string(Temporary_Name_Suffix);
}

Load_Lock::Load_Lock(std::string path)
    : path_(std::move(path)), renewed_(std::chrono::steady_clock::now()) {}

Load_Lock::Load_Lock(Load_Lock&& other) noexcept
    : path_(std::exchange(other.path_, {})), renewed_(other.renewed_) {}

std::optional<Load_Lock> Load_Lock::Acquire(const std::string& name, const TEpikTimer& timer,
                                            std::uint32_t start) {
  const std::string path = Share_File_Path(Load_Lock_Name(name));
  bool looked_at_age = false;
  Poll_Pause pause;
  for (;;) {
    if (Create_Exclusive(path, Process_Token())) return Load_Lock(path);
    // This process loads one waveform at a time: a lock with its own token
    // is one whose release the server refused, and it is taken over.
    if (Held_By_This_Process(path)) {
      Rewrite_Existing(path, Process_Token());
      return Load_Lock(path);
    }
    // The age is looked at once a wait: a lock goes stale only after many.
    if (!looked_at_age) {
      looked_at_age = true;
      if (Break_If_Stale(path)) continue;
    }
    if (Reading_Ms(timer) - start > Handover_Limit_Ms) return std::nullopt;
    pause.Wait();
  }
}

bool Load_Lock::Still_Mine() const { return Held_By_This_Process(path_); }

void Load_Lock::Renew() {
  const auto now = std::chrono::steady_clock::now();
  if (now - renewed_ < Renew_Interval) return;
  renewed_ = now;
  // A lock that cannot be stamped only risks being broken late: the load goes on.
  if (Still_Mine()) Rewrite_Existing(path_, Process_Token());
}

Load_Lock::~Load_Lock() {
  if (path_.empty() || !Still_Mine()) return;
  // A server refuses to remove a file for a moment while it still closes a
  // handle to it (a busy file): left there, the lock would hold every load
  // of the name until it went stale.
  Poll_Pause pause;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(Handover_Limit_Ms);
  while (!Remove_File(path_) && Regular_File_Present(path_) &&
         std::chrono::steady_clock::now() < give_up) {
    pause.Wait();
  }
}

}  // namespace korvane
