// Stands in for the generator's controller: serves a folder as its share,
// takes each command.txt written there, journals and carries out its first
// line, and deletes the file.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/controller_sim/controller.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void Request_Stop(int) { stop_requested = 1; }

struct Options {
  std::string share;
  std::string journal;
  int poll_ms = 1;
  int hold_ms = 0;
  bool stall = false;
  bool eager = false;
  bool model_file = true;
  std::string model = "Korvane-LAN AWG-1500 Rev B";
  std::string serial = "KLN-2026-0042";
};

const char* Usage =
    "usage: korvane_controller_sim --share DIR [options]\n"
    "  --share DIR       folder served as the controller's share (created if missing)\n"
    "  --journal FILE    where each command line is appended (default: DIR.journal)\n"
    "  --poll-ms N       pause between looks at the share, 0 to 1000 (default 1)\n"
    "  --hold-ms N       slow controller: hold each command file N ms before taking it\n"
    "  --stall           stalled controller: never take a command\n"
    "  --eager           take command.txt the instant it appears, complete or not\n"
    "  --model TEXT      model line written to model.sn\n"
    "  --serial TEXT     serial number written to model.sn\n"
    "  --no-model        write no model.sn\n";

[[noreturn]] void Refuse(const std::string& message) {
  std::cerr << "korvane_controller_sim: " << message << "\n" << Usage;
  std::exit(2);
}

int Parse_Count(const std::string& option, const std::string& text, int high) {
  std::size_t used = 0;
  int value = -1;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < 0 || value > high) {
    Refuse(option + " needs a whole number from 0 to " + std::to_string(high) + ", not \"" + text + "\"");
  }
  return value;
}

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Argument_Words([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  // The narrow arguments hold only the characters of the ANSI code page.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> words;
  for (int i = 1; wide && i < count; ++i) {
    const std::u8string text = fs::path(wide[i]).u8string();
    words.emplace_back(text.begin(), text.end());
  }
  LocalFree(wide);
  return words;
#else
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

Options Parse_Options(const std::vector<std::string>& words) {
  Options options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& option = words[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= words.size()) Refuse(option + " needs a value");
      return words[++i];
    };
    if (option == "--share") options.share = value();
    else if (option == "--journal") options.journal = value();
    else if (option == "--poll-ms") options.poll_ms = Parse_Count(option, value(), 1000);
    else if (option == "--hold-ms") options.hold_ms = Parse_Count(option, value(), 3600000);
    else if (option == "--stall") options.stall = true;
    else if (option == "--eager") options.eager = true;
    else if (option == "--model") options.model = value();
    else if (option == "--serial") options.serial = value();
    else if (option == "--no-model") options.model_file = false;
    else if (option == "--help") {
      std::cout << Usage;
      std::exit(0);
    } else Refuse("unknown option \"" + option + "\"");
  }
  if (options.share.empty()) Refuse("--share is required");
  if (options.journal.empty()) options.journal = options.share + ".journal";
  return options;
}

std::string Read_File(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream contents;
  if (ok) contents << in.rdbuf();
  return contents.str();
}

// Takes a command file off its name, so that its command is never taken
// twice, and deletes it. On Windows a deleted file keeps its name while
// another program (a tester looking whether its command was taken) still has
// it open, and it could be read again; a moved file frees the name at once.
// A move that another program's open file refuses is tried again.
void Take_Off_Share(const fs::path& command_file, const fs::path& taken_file,
                    const volatile std::sig_atomic_t& stop) {
  std::error_code error;
  while (!stop) {
    fs::rename(command_file, taken_file, error);
    if (!error) break;
    if (!fs::exists(command_file, error)) return;
    std::this_thread::sleep_for(milliseconds(1));
  }
  while (!fs::remove(taken_file, error) && fs::exists(taken_file, error) && !stop) {
    std::this_thread::sleep_for(milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse_Options(Argument_Words(argc, argv));
  std::signal(SIGINT, Request_Stop);
  std::signal(SIGTERM, Request_Stop);

  const fs::path share = korvane::sim::Utf8_Path(options.share);
  std::error_code error;
  fs::create_directories(share, error);
  if (!fs::is_directory(share, error)) {
    std::cerr << "korvane_controller_sim: cannot use \"" << options.share << "\" as the share folder\n";
    return 2;
  }
  if (options.model_file) {
    std::ofstream model(share / "model.sn", std::ios::binary | std::ios::trunc);
    model << options.model << "\r\n" << options.serial << "\r\n";
    if (!model.flush()) {
      std::cerr << "korvane_controller_sim: cannot write model.sn in \"" << options.share << "\"\n";
      return 2;
    }
  }
  std::ofstream journal(korvane::sim::Utf8_Path(options.journal), std::ios::binary | std::ios::app);
  if (!journal) {
    std::cerr << "korvane_controller_sim: cannot open the journal \"" << options.journal << "\"\n";
    return 2;
  }

  std::cout << "ready: serving " << options.share << std::endl;
  korvane::sim::Controller_State state;
  const fs::path command_file = share / "command.txt";
  // Each taken file gets a name of its own: one deleted before may still
  // hold its name on Windows.
  std::uint64_t taken_count = 0;
  std::optional<steady_clock::time_point> first_seen;
  while (!stop_requested) {
    if (!options.stall && fs::is_regular_file(command_file, error)) {
      const auto now = steady_clock::now();
      if (!first_seen) first_seen = now;
      if (now - *first_seen >= milliseconds(options.hold_ms)) {
        bool ok = false;
        const std::string bytes = Read_File(command_file, ok);
        std::optional<std::string> line = korvane::sim::Complete_First_Line(bytes);
        if (ok && options.eager && !line) {
          std::cout << "incomplete command file taken (" << bytes.size() << " bytes)" << std::endl;
          line = bytes;
        }
        if (ok && line) {
          // Taken at once, as a controller does: the mailbox is free while
          // the command (a long waveform load, say) is carried out. A load's
          // file is opened before that, so it is the file the command named.
          const korvane::sim::Taken_Command taken = korvane::sim::Take_Command(*line, options.share);
          first_seen.reset();
          // Journalled before the file goes: a command file gone is a command journalled.
          journal << *line << '\n' << std::flush;
          const fs::path taken_file = share / ("command.txt.taken-" + std::to_string(++taken_count));
          Take_Off_Share(command_file, taken_file, stop_requested);
          std::cout << korvane::sim::Execute(state, taken) << std::endl;
          continue;
        }
      }
    }
    if (options.poll_ms > 0) std::this_thread::sleep_for(milliseconds(options.poll_ms));
  }
  std::cout << "stopped" << std::endl;
  return 0;
}
