// The waveform load and the hand-over wait against their floors, measured
// side by side in one run as CPU time, median of several repetitions:
//   - Count_WFM_Lines of a large waveform against `wc -l` of it;
//   - a whole load through the window (the controller taking the command at
//     once) against `cp` of the same file into the same share folder;
//   - the full wait for a controller that never takes the command, as a
//     share of one core;
//   - reading and checking the waveform against Count_WFM_Lines of it, with
//     the fastest kernel the processor has, and with the 256-bit and the
//     portable one;
//   - drawing the whole of it in a waveform plot 1000 pixels wide against
//     reading and checking it once more;
//   - the memory that the "Waveform" window takes with it open.
//   korvane_load_bench [LINES] [REPETITIONS]   (default 10000000 and 9)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/korvane_main.h"
#include "app/waveform_section.h"
#include "app/waveform_view.h"
#include "link/command_channel.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "playback/load_command.h"
#include "playback/waveform_check.h"
#include "support/simulator.h"

extern char** environ;

namespace korvane {
namespace {

namespace fs = std::filesystem;

double Cpu_Seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of a call in this process.
template <typename Call>
double Cpu_Of(Call call) {
  const double before = Cpu_Seconds(RUSAGE_SELF);
  call();
  return Cpu_Seconds(RUSAGE_SELF) - before;
}

// CPU time of a program run to its end, its output thrown away.
double Cpu_Of_Program(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes of this process in memory now.
double Resident_Bytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Pair {
  std::vector<double> ours, floor;
  void Print(const char* what, const char* floor_name) const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / floor[i]);
    std::printf("%-34s %9.1f ms   %-6s %9.1f ms   ratio %.2f (min %.2f, max %.2f)\n", what,
                Median(ours) * 1e3, floor_name, Median(floor) * 1e3, Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  }
};

void Write_Waveform(const fs::path& file, long lines) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> sample(0, 511);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(lines) * 5);
  for (long i = 0; i < lines; ++i) bytes += std::to_string(sample(random)) + "\r\n";
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  using namespace korvane;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const long lines = argc > 1 ? std::atol(argv[1]) : 10000000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 9;

  QTemporaryDir scratch;
  const fs::path root = scratch.path().toStdString();
  const fs::path share = root / "share", work = root / "work";
  fs::create_directories(work);
  const fs::path wave = work / "wave.txt";
  Write_Waveform(wave, lines);
  std::printf("Waveform of %ld lines, %.1f MB; %d repetitions, medians of CPU time\n", lines,
              static_cast<double>(fs::file_size(wave)) / 1e6, repetitions);

  Pair count;
  for (int r = 0; r < repetitions; ++r) {
    count.ours.push_back(Cpu_Of([&] { Count_WFM_Lines(wave.string()); }));
    count.floor.push_back(Cpu_Of_Program({"wc", "-l", wave.string()}));
  }
  count.Print("Count_WFM_Lines", "wc -l");

  Pair check, avx2, portable, draw;
  {
    Waveform_Plot plot;
    plot.resize(1000 + plot.width() - plot.Plot_Area().width(), 500);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < repetitions; ++r) {
      Waveform_Check waveform;
      check.ours.push_back(Cpu_Of([&] { waveform = Check_Waveform_File(wave.string()); }));
      check.floor.push_back(Cpu_Of([&] { Count_WFM_Lines(wave.string()); }));
      plot.Set_Waveform(&waveform);
      draw.ours.push_back(Cpu_Of([&] { plot.render(&image); }));
      draw.floor.push_back(Cpu_Of([&] { Check_Waveform_File(wave.string()); }));
      plot.Set_Waveform(nullptr);
      for (auto [kernel, pair] : {std::pair{Waveform_Checker::Kernel::Avx2, &avx2},
                                  std::pair{Waveform_Checker::Kernel::Portable, &portable}}) {
        pair->ours.push_back(Cpu_Of([&] { Check_Waveform_File(wave.string(), Waveform_Checker::Samples::Keep, kernel); }));
        pair->floor.push_back(Cpu_Of([&] { Count_WFM_Lines(wave.string()); }));
      }
    }
  }
  check.Print("Check_Waveform_File", "count");
  avx2.Print("  the same, 256-bit kernel", "count");
  portable.Print("  the same, portable kernel", "count");
  draw.Print("Draw 1000 columns (Waveform_Plot)", "check");

  Share_Path = share.string();
  fs::current_path(work);
  Pair load;
  {
    korvane::testing::Simulator simulator(share, root / "journal", {.poll_ms = 0});
    TFMain window;
    Connected = true;
    window.GET_WFM_Edit->setText("wave.txt");
    for (int r = 0; r < repetitions; ++r) {
      fs::remove(share / "wave.txt");
      load.ours.push_back(Cpu_Of([] { Send_Load_WFM(); }));
      fs::remove(share / "copy.txt");
      load.floor.push_back(Cpu_Of_Program({"cp", wave.string(), (share / "copy.txt").string()}));
      if (!window.Response_Label->text().endsWith(" ms")) std::printf("the load was not taken\n");
      // The next load finds the controller idle, as one that takes it at once.
      simulator.Printed(QStringLiteral("load_wfm: loaded wave.txt, %1 samples, gap 255, loop_1, trig_auto").arg(lines), 60000, r + 1);
    }
    load.Print("Whole load (Send_Load_WFM)", "cp");

    const double before = Resident_Bytes();
    window.View_ButtonClick(&window);
    window.Waveform_Form->grab();
    const double growth = Resident_Bytes() - before;
    const double samples = 2.0 * static_cast<double>(lines);
    std::printf("%-34s %9.1f MiB   2 bytes a sample and %.1f MiB besides (%.3f bytes a sample)\n",
                "\"Waveform\" window open, drawn", growth / 1048576, (growth - samples) / 1048576,
                growth / static_cast<double>(lines));
  }

  // No controller: the command file stays, and the wait runs its full second.
  std::ofstream(share / "command.txt") << "stop\r\n";
  std::vector<double> shares;
  for (int r = 0; r < repetitions; ++r) {
    QElapsedTimer clock;
    clock.start();
    const double cpu = Cpu_Of([&] { Wait_Command_Taken(Command_File_Path()); });
    shares.push_back(cpu / (static_cast<double>(clock.nsecsElapsed()) / 1e9));
  }
  std::printf("%-34s %9.1f %% of one core\n", "Full wait on a stalled controller", Median(shares) * 100);
  Connected = false;
  return 0;
}
