// Figures of whole sessions against the controller simulator: the time from
// the program's start until its start-up sequence is done, the program's
// peak memory through that start-up, and the response time that a load shows.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <filesystem>

#include "app/korvane_main.h"
#include "app/waveform_section.h"
#include "bench/bench_session.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "support/simulator.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The peak resident memory of a running process, in KiB (Linux).
double Peak_Memory_KiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QRegularExpression peak(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
  const QRegularExpressionMatch match = peak.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

void Startup_Until_Loaded(benchmark::State& state) {
  QTemporaryDir scratch;
  const fs::path root = scratch.path().toStdString();
  fs::create_directories(root / "work");
  fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "data_sample.txt", root / "work" / "data_sample.txt");
  double peak_kib = 0;
  for (auto _ : state) {
    fs::remove_all(root / "share");
    fs::remove(root / "journal");
    testing::Simulator simulator(root / "share", root / "journal");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVANE_HOST", "localhost");
    environment.insert("KORVANE_SHARE", QString::fromStdString((root / "share").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString((root / "work").string()));
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(KORVANE_PROGRAM_PATH), {});
    // The start-up is done when the controller has taken its third command,
    // the waveform load.
    while (testing::Read_Journal(root / "journal").size() < 3 && clock.elapsed() < 20000) {
      QThread::usleep(200);
    }
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    peak_kib = std::max(peak_kib, Peak_Memory_KiB(program.processId()));
    program.kill();
    program.waitForFinished(5000);
  }
  state.counters["peak_rss_MiB"] = peak_kib / 1024.0;
}
BENCHMARK(Startup_Until_Loaded)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The response time a load shows, with the controller taking each command
// the instant it sees it; `shown` counts the loads whose response was shown.
void Load_Response(benchmark::State& state, bench::Place place) {
  const auto session = bench::Open_Session(state, place, {.poll_ms = 0});
  if (!session) return;
  double shown_ms = 0;
  std::int64_t shown = 0;
  const QRegularExpression response(QStringLiteral("^Response = (\\d+) ms$"));
  for (auto _ : state) {
    session->window().Response_Label->clear();
    Send_Load_WFM();
    const QRegularExpressionMatch match = response.match(session->window().Response_Label->text());
    if (!match.hasMatch()) continue;
    shown_ms += match.captured(1).toDouble();
    ++shown;
  }
  state.counters["shown"] = static_cast<double>(shown);
  state.counters["shown_response_ms"] = shown ? shown_ms / static_cast<double>(shown) : 0;
}
BENCHMARK_CAPTURE(Load_Response, local_folder, bench::Place::Local_Folder)
    ->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load_Response, mounted_share, bench::Place::Mounted_Share)
    ->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
