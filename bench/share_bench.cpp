// The command hand-over and a long waveform load through the mounted Samba
// share, each beside the same figure on a folder of this machine or beside
// the plain copy tool. Run by bench/share_measure.sh, which sets up the share.

#include <QProcess>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

#include "app/waveform_section.h"
#include "bench/bench_session.h"
#include "link/command_channel.h"
#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds_Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value below which `share` of the sorted samples lie.
double Quantile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1))];
}

// How the tester learns that the controller took the command: the program's
// own hand-over wait, or, for reference, a busy poll of the existence test
// with no pause at all.
enum class Wait { Handover_Wait, Busy_Poll };

bool Seen_Taken(Wait wait, const std::string& command_file) {
  if (wait == Wait::Handover_Wait) return Wait_Command_Taken(command_file);
  const Clock::time_point start = Clock::now();
  while (File_Exists(command_file)) {
    if (Milliseconds_Since(start) > 1000) return false;
  }
  return true;
}

// The median and the 95th percentile of samples in milliseconds.
struct Spread {
  std::vector<double> samples;
  void Report(benchmark::State& state, const std::string& name) const {
    state.counters[name + "_median_ms"] = Quantile(samples, 0.5);
    state.counters[name + "_p95_ms"] = Quantile(samples, 0.95);
  }
};

// Commands handed over to a controller that takes each the instant it sees
// it, until the tester has seen it taken: the round trip, and its part after
// the publication (the wait). Each iteration hands over one command with the
// program's wait and one with a busy poll, so that both see the same load on
// the machine.
void Handover_Round_Trip(benchmark::State& state, bench::Place place) {
  const auto session = bench::Open_Session(state, place, {.poll_ms = 0, .eager = true});
  if (!session) return;
  const std::string command_file = Command_File_Path();
  Spread round_trip, wait_part, busy_round_trip, busy_wait_part;
  std::int64_t dropped = 0, unseen = 0;
  auto hand_over = [&](Wait wait, Spread& whole, Spread& part) {
    const Clock::time_point start = Clock::now();
    if (!Send_Command("set_mux 2")) ++dropped;
    const Clock::time_point published = Clock::now();
    if (!Seen_Taken(wait, command_file)) ++unseen;
    whole.samples.push_back(Milliseconds_Since(start));
    part.samples.push_back(Milliseconds_Since(published));
  };
  for (auto _ : state) {
    hand_over(Wait::Handover_Wait, round_trip, wait_part);
    state.SetIterationTime(round_trip.samples.back() / 1000);
    hand_over(Wait::Busy_Poll, busy_round_trip, busy_wait_part);
  }
  round_trip.Report(state, "round_trip");
  wait_part.Report(state, "wait");
  busy_round_trip.Report(state, "busy_poll_round_trip");
  busy_wait_part.Report(state, "busy_poll_wait");
  state.counters["dropped"] = static_cast<double>(dropped);
  state.counters["not_seen_taken"] = static_cast<double>(unseen);
}
BENCHMARK_CAPTURE(Handover_Round_Trip, local_folder, bench::Place::Local_Folder)
    ->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Handover_Round_Trip, mounted_share, bench::Place::Mounted_Share)
    ->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);

// A waveform of ten million lines: the whole load (copy to the share, the
// command, the controller taking it, the line count), against `cp` of the
// same file to the same share.
enum class Transfer { Load, Copy_Tool };

void Ten_Million_Lines(benchmark::State& state, bench::Place place, Transfer transfer) {
  const auto session = bench::Open_Session(state, place, {.poll_ms = 0});
  if (!session) return;
  testing::Write_Bytes(session->work() / "long.txt", testing::Sample_Lines(10'000'000));
  session->window().GET_WFM_Edit->setText("long.txt");
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (transfer == Transfer::Load) {
      Send_Load_WFM();
    } else if (QProcess::execute(QStringLiteral("cp"),
                                 {QString::fromStdString((session->work() / "long.txt").string()),
                                  QString::fromStdString((session->share().tester_side / "copy.txt").string())}) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
    state.SetIterationTime(Milliseconds_Since(start) / 1000);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(session->work() / "long.txt")) / 1e6;
}
BENCHMARK_CAPTURE(Ten_Million_Lines, mounted_share_load, bench::Place::Mounted_Share, Transfer::Load)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ten_Million_Lines, mounted_share_cp, bench::Place::Mounted_Share, Transfer::Copy_Tool)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
