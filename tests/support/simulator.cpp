#include "support/simulator.h"

#include <QElapsedTimer>
#include <QThread>
#include <fstream>
#include <sstream>

#include "app/error_report.h"
#include "app/file_dialog.h"
#include "app/waveform_section.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"

namespace korvane::testing {

namespace fs = std::filesystem;

Simulator::Simulator(fs::path share, fs::path journal, Simulator_Options options) {
  QStringList arguments{"--share", QString::fromStdString(share.string()), "--journal",
                        QString::fromStdString(journal.string()), "--poll-ms",
                        QString::number(options.poll_ms), "--hold-ms",
                        QString::number(options.hold_ms), "--model",
                        QString::fromStdString(options.model), "--serial",
                        QString::fromStdString(options.serial)};
  if (options.stall) arguments << "--stall";
  if (options.eager) arguments << "--eager";
  if (!options.model_file) arguments << "--no-model";
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QString::fromStdString(options.program), arguments);
  if (!process_.waitForStarted(5000)) throw std::runtime_error("the simulator did not start");
  QElapsedTimer clock;
  clock.start();
  while (!output_.contains(QStringLiteral("ready:")) && clock.elapsed() < 5000) {
    process_.waitForReadyRead(100);
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
  }
  if (!output_.contains(QStringLiteral("ready:"))) throw std::runtime_error("the simulator is not ready");
}

Simulator::~Simulator() { Stop(); }

void Simulator::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QStringList Simulator::Output() {
  output_ += QString::fromUtf8(process_.readAllStandardOutput());
  return output_.split(u'\n', Qt::SkipEmptyParts);
}

bool Simulator::Printed(const QString& line, int timeout_ms, int times) {
  QElapsedTimer clock;
  clock.start();
  while (Output().count(line) < times) {
    if (clock.elapsed() >= timeout_ms) return false;
    process_.waitForReadyRead(20);
  }
  return true;
}

std::string Read_Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void Write_Bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Sample_Lines(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::to_string(i % 512) + "\r\n";
  return bytes;
}

std::vector<std::string> Read_Journal(const fs::path& journal) {
  std::vector<std::string> lines;
  std::istringstream in(Read_Bytes(journal));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Simulator_Window_Test::SetUp() {
  previous_working_folder_ = fs::current_path();
  previous_share_ = Share_Path;
  ASSERT_TRUE(scratch_.isValid());
  const fs::path root = scratch_.path().toStdString();
  share_ = Make_Share(root);
  journal_ = root / "share.journal";
  work_ = root / "work";
  fs::create_directories(work_);
  fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "data_sample.txt", work_ / "data_sample.txt");
  fs::current_path(work_);

  Set_Waveform_Folder({});
  Share_Path = share_.tester_side.string();
  Start_Simulator();

  window_ = std::make_unique<TFMain>();
  Connected = true;
  Set_Error_Report_Hook([this](const QString& message) { errors.push_back(message); });
}

void Simulator_Window_Test::TearDown() {
  Set_Error_Report_Hook(nullptr);
  Set_File_Dialog_Runner(nullptr);
  Set_Waveform_Folder({});
  window_.reset();
  simulator_.reset();
  Connected = false;
  Share_Path = previous_share_;
  fs::current_path(previous_working_folder_);
}

void Simulator_Window_Test::Start_Simulator(Simulator_Options options) {
  simulator_.reset();
  simulator_ = std::make_unique<Simulator>(share_.controller_side, journal_, options);
}

void Simulator_Window_Test::Stop_Simulator() { simulator_.reset(); }

Share_Folders Simulator_Window_Test::Make_Share(const fs::path& scratch_root) {
  return {scratch_root / "share", scratch_root / "share"};
}

void Startup_Window_Test::SetUp() {
  Simulator_Window_Test::SetUp();
  previous_host_ = Host_Name;
  Host_Name = "localhost";
  Connected = false;
  First_Start = true;
}

void Startup_Window_Test::TearDown() {
  Host_Name = previous_host_;
  Simulator_Window_Test::TearDown();
}

std::vector<std::string> Wait_For_Journal(const fs::path& journal, std::size_t at_least,
                                          int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  std::vector<std::string> lines = Read_Journal(journal);
  while (lines.size() < at_least && clock.elapsed() < timeout_ms) {
    QThread::msleep(2);
    lines = Read_Journal(journal);
  }
  return lines;
}

std::vector<std::string> Simulator_Window_Test::Journal_Lines(std::size_t at_least, int timeout_ms) {
  return Wait_For_Journal(journal_, at_least, timeout_ms);
}

bool Simulator_Window_Test::Wait_Mailbox_Empty(int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (fs::exists(share_.controller_side / "command.txt")) {
    if (clock.elapsed() >= timeout_ms) return false;
    QThread::msleep(2);
  }
  return true;
}

}  // namespace korvane::testing
