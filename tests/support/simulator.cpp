/*
 * Runs the controller simulator as a child process and collects what it prints, alongside file and
 * journal helpers. The constructor builds the arguments from the options, starts the process and
 * waits up to five seconds for a "ready:" line. Output appends any new standard output to output_,
 * and Printed polls Output. Stop ends the process and is also called by the destructor.
 * Wait_For_Journal re-reads the whole journal until it has enough lines.
 */
#include "support/simulator.h"

#include <QElapsedTimer>
#include <QThread>
#include <fstream>
#include <sstream>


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
  // The simulator's standard error goes straight to the test's own; only standard output is
  // collected.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Text mode: a Windows program's CR LF line ends are read as LF.
  process_.start(QString::fromStdString(options.program), arguments, QIODevice::ReadWrite | QIODevice::Text);
  if (!process_.waitForStarted(5000)) throw std::runtime_error("the simulator did not start");
  QElapsedTimer clock;
  clock.start();
  // Reads in waits of up to 100 ms until "ready:" appears or five seconds pass. Start-up text
  // stays in output_, so later Output calls still include it.
  while (!output_.contains(QStringLiteral("ready:")) && clock.elapsed() < 5000) {
    process_.waitForReadyRead(100);
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
  }
  if (!output_.contains(QStringLiteral("ready:"))) throw std::runtime_error("the simulator is not ready");
}

Simulator::~Simulator() { Stop(); }

void Simulator::Stop() {
  // A second Stop, for example from the destructor, returns here.
  if (process_.state() == QProcess::NotRunning) return;
#ifdef _WIN32
  // A console program has no window to be asked to close: it is ended. Each
  // journal line is flushed as it is written, so nothing is lost.
  process_.kill();
  process_.waitForFinished(5000);
  return;
#endif
  // Asks the process to end first; it is killed only if it has not finished within five seconds.
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QStringList Simulator::Output() {
  output_ += QString::fromUtf8(process_.readAllStandardOutput());
  // Each call adds only new output to what was kept, so line counts cover everything since
  // start-up. SkipEmptyParts drops blank lines.
  return output_.split(u'\n', Qt::SkipEmptyParts);
}

bool Simulator::Printed(const QString& line, int timeout_ms, int times) {
  QElapsedTimer clock;
  clock.start();
  // Counts lines equal to the given one, polling every 20 ms. With times at 0, it returns true at
  // once.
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
  // i % 512 repeats 0 to 511; a count of 3 gives "0\r\n1\r\n2\r\n".
  for (int i = 0; i < count; ++i) bytes += std::to_string(i % 512) + "\r\n";
  return bytes;
}

std::vector<std::string> Read_Journal(const fs::path& journal) {
  std::vector<std::string> lines;
  std::istringstream in(Read_Bytes(journal));
  // A file that cannot be read gives empty bytes and so no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Wait_For_Journal(const fs::path& journal, std::size_t at_least,
                                          int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  std::vector<std::string> lines = Read_Journal(journal);
  // Re-reads the whole file every 2 ms. When time runs out, it returns whatever lines it has,
  // which may be fewer than asked.
  while (lines.size() < at_least && clock.elapsed() < timeout_ms) {
    QThread::msleep(2);
    lines = Read_Journal(journal);
  }
  return lines;
}

}  // namespace korvane::testing
