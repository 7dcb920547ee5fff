#include "link/share_files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace korvane {

namespace fs = std::filesystem;

fs::path Native_Path(const std::string& utf8_path) {
  return fs::path(std::u8string(utf8_path.begin(), utf8_path.end()));
}

bool File_Exists(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(Native_Path(path), error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

std::string Partial_File_Path(const std::string& destination) {
  const fs::path target = Native_Path(destination);
  const std::u8string name = u8"." + target.filename().u8string() + u8".partial";
  const std::u8string partial = (target.parent_path() / name).u8string();
  return std::string(partial.begin(), partial.end());
}

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::string& reason) {
  throw std::runtime_error(what + " \"" + path + "\": " + reason);
}

// Streams the source into the temporary file, then renames it into place.
template <typename Fill>
void Write_Through_Partial(const std::string& destination, Fill fill) {
  const std::string partial = Partial_File_Path(destination);
  {
    std::ofstream out(Native_Path(partial), std::ios::binary | std::ios::trunc);
    if (!out) Fail("Unable to create file", destination, std::strerror(errno));
    std::string reason;
    if (!fill(out, reason) || !out.flush()) {
      out.close();
      std::error_code ignored;
      fs::remove(Native_Path(partial), ignored);
      Fail("Unable to write file", destination, reason.empty() ? std::strerror(errno) : reason);
    }
  }
  std::error_code error;
  fs::rename(Native_Path(partial), Native_Path(destination), error);
  if (error) {
    std::error_code ignored;
    fs::remove(Native_Path(partial), ignored);
    Fail("Unable to create file", destination, error.message());
  }
}

}  // namespace

void Write_Share_File(const std::string& destination, const std::string& bytes) {
  Write_Through_Partial(destination, [&](std::ofstream& out, std::string&) {
    return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
  });
}

void Copy_To_Share(const std::string& source, const std::string& destination) {
  std::ifstream in(Native_Path(source), std::ios::binary);
  if (!in) Fail("Unable to open file", source, std::strerror(errno));
  Write_Through_Partial(destination, [&](std::ofstream& out, std::string& reason) {
    std::array<char, 64 * 1024> block;
    while (in) {
      in.read(block.data(), block.size());
      if (in.bad()) {
        reason = "reading the source failed";
        return false;
      }
      if (!out.write(block.data(), in.gcount())) return false;
    }
    return true;
  });
}

}  // namespace korvane
