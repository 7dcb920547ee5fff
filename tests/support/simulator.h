#pragma once
// The controller simulator as a real process on a scratch share, and the
// window test fixture built on it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/qt_print.h"

namespace korvane::testing {

struct Simulator_Options {
  std::string program = KORVANE_SIMULATOR_PATH;
  int poll_ms = 1;
  int hold_ms = 0;
  bool stall = false;
  bool eager = false;
  bool model_file = true;
  std::string model = "Korvane-LAN AWG-1500 Rev B";
  std::string serial = "KLN-2026-0042";
};

// A korvane_controller_sim process serving a folder. Started by the
// constructor (which waits until it is ready) and stopped with SIGTERM.
class Simulator {
 public:
  Simulator(std::filesystem::path share, std::filesystem::path journal,
            Simulator_Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void Stop();
  // Everything the simulator printed so far, one report per line.
  QStringList Output();
  // Waits until the simulator has printed this line (so many times); false
  // when it has not within the time.
  bool Printed(const QString& line, int timeout_ms = 3000, int times = 1);

 private:
  QProcess process_;
  QString output_;
};

// The lines of a journal file (each the first line of a command file taken).
std::vector<std::string> Read_Journal(const std::filesystem::path& journal);
// The same once it holds at least `at_least` lines, or when the time is up.
std::vector<std::string> Wait_For_Journal(const std::filesystem::path& journal,
                                          std::size_t at_least, int timeout_ms = 3000);

// Every byte of a file; empty when it cannot be read.
std::string Read_Bytes(const std::filesystem::path& file);
void Write_Bytes(const std::filesystem::path& file, const std::string& bytes);

// A waveform file's bytes: `count` samples from 0 to 511, each ended by CR LF.
std::string Sample_Lines(int count);

// One share seen from both ends: the tester writes through `tester_side`, the
// controller (the simulator) serves `controller_side`. On a local folder the
// two are the same folder.
struct Share_Folders {
  std::filesystem::path tester_side;
  std::filesystem::path controller_side;
};

}  // namespace korvane::testing
