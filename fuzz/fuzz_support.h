#pragma once
// What the fuzz targets share: a scratch folder of their own, file writes, and
// the plain count of text lines that the line readers are checked against.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace korvane::fuzz {

// Stops the run with a message: libFuzzer takes the abort as a finding and
// keeps the input.
[[noreturn]] inline void Fail(const std::string& what) {
  std::cerr << "fuzz check failed: " << what << std::endl;
  std::abort();
}

inline void Check(bool holds, const std::string& what) {
  if (!holds) Fail(what);
}

// A folder under the temporary folder for this process only, removed when the
// run ends normally.
inline const std::filesystem::path& Scratch_Folder() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("korvane_fuzz." + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

inline void Write_File(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out.flush()), "cannot write " + path.string());
}

// Lines ended by CR LF, LF or CR: every CR ends a line, an LF ends one unless
// a CR came right before it, and text after the last line end is one more.
inline std::int64_t Plain_Line_Count(std::string_view bytes) {
  std::int64_t lines = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) ++lines;
  }
  if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n') ++lines;
  return lines;
}

}  // namespace korvane::fuzz
