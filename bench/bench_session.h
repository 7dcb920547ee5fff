#pragma once
// The window over a share served by a running controller simulator, for the
// session benchmarks. The working folder is a scratch folder holding
// data_sample.txt; Share_Path, Connected and the working folder are restored
// by the destructor.

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

#include "app/korvane_main.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "support/mounted_share.h"
#include "support/simulator.h"

namespace korvane::bench {

// Where the share of a benchmark lives: a folder of this machine, or a fresh
// folder of the Samba share that scripts/share_up.sh mounts.
enum class Place { Local_Folder, Mounted_Share };

class Bench_Session {
 public:
  // Throws std::runtime_error when the mounted share is asked for but not set up.
  Bench_Session(Place place, testing::Simulator_Options options)
      : root_(scratch_.path().toStdString()),
        mounted_(place == Place::Mounted_Share ? std::make_unique<testing::Share_Scratch>() : nullptr),
        share_(mounted_ ? mounted_->Folders() : testing::Share_Folders{root_ / "share", root_ / "share"}),
        previous_folder_(std::filesystem::current_path()),
        previous_share_(Share_Path),
        simulator_(share_.controller_side, root_ / "journal", options) {
    std::filesystem::create_directories(root_ / "work");
    std::filesystem::copy_file(std::filesystem::path(KORVANE_SOURCE_DIR) / "data_sample.txt",
                               root_ / "work" / "data_sample.txt");
    std::filesystem::current_path(root_ / "work");
    Share_Path = share_.tester_side.string();
    Connected = true;
  }
  ~Bench_Session() {
    Connected = false;
    Share_Path = previous_share_;
    std::filesystem::current_path(previous_folder_);
  }
  Bench_Session(const Bench_Session&) = delete;
  Bench_Session& operator=(const Bench_Session&) = delete;

  TFMain& window() { return window_; }
  std::filesystem::path work() const { return root_ / "work"; }
  const testing::Share_Folders& share() const { return share_; }

 private:
  QTemporaryDir scratch_;
  std::filesystem::path root_;
  std::unique_ptr<testing::Share_Scratch> mounted_;
  testing::Share_Folders share_;
  std::filesystem::path previous_folder_;
  std::string previous_share_;
  testing::Simulator simulator_;
  TFMain window_;
};

// The session for one benchmark, or null (the benchmark marked as skipped,
// with the reason) when it cannot be had.
inline std::unique_ptr<Bench_Session> Open_Session(benchmark::State& state, Place place,
                                                   testing::Simulator_Options options) {
  try {
    return std::make_unique<Bench_Session>(place, options);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

}  // namespace korvane::bench
