#pragma once
// The window test fixture: the real window over a scratch share served by a
// real simulator process.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/korvane_main.h"
#include "support/simulator.h"

namespace korvane::testing {

// A window over a scratch share served by the simulator, with the working
// folder moved to a scratch folder that holds data_sample.txt, Connected set
// and every error report captured in `errors`. The waveform folder and the
// file dialog are back to their defaults before and after each test.
class Simulator_Window_Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts (or restarts) the simulator with other options; the journal is kept.
  void Start_Simulator(Simulator_Options options = {});
  void Stop_Simulator();

  // Where the share of this test lives; by default a scratch folder below
  // `scratch_root`.
  virtual Share_Folders Make_Share(const std::filesystem::path& scratch_root);

  TFMain& window() { return *window_; }
  Simulator& simulator() { return *simulator_; }
  // The share as the tester sees it.
  std::filesystem::path share() const { return share_.tester_side; }
  // The share as the controller sees it.
  std::filesystem::path server_share() const { return share_.controller_side; }
  std::filesystem::path work() const { return work_; }

  // Waits until the journal holds at least `at_least` lines (or the time is
  // up) and returns all of them.
  std::vector<std::string> Journal_Lines(std::size_t at_least, int timeout_ms = 3000);

  // Waits until the mailbox is empty: the controller took the last command.
  bool Wait_Mailbox_Empty(int timeout_ms = 3000);

  // Loads a triangle of 8 samples per cycle in 16000 samples through the
  // window's function generator and returns the file it wrote,
  // data_fun_triangle_8.txt, removed from the work folder so that another
  // writer's file can be compared with it.
  std::string Window_Triangle_File();

  std::vector<QString> errors;

 private:
  QTemporaryDir scratch_;
  Share_Folders share_;
  std::filesystem::path journal_;
  std::filesystem::path work_;
  std::filesystem::path previous_working_folder_;
  std::string previous_share_;
  std::unique_ptr<Simulator> simulator_;
  std::unique_ptr<TFMain> window_;
};

// The same before the window is shown: the program as it starts, probing this
// machine (Host_Name "localhost"), with Connected clear and First_Start set.
class Startup_Window_Test : public Simulator_Window_Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::string previous_host_;
};

// What the clock section shows: the source labels' captions, colours and
// weights, and the rate and synthesizer displays.
QStringList Clock_Section_Shown(const TFMain& window);

}  // namespace korvane::testing
