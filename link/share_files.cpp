#include "link/share_files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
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

std::vector<std::string> Read_Text_Lines(const std::string& path) {
  std::ifstream in(Native_Path(path), std::ios::binary);
  if (!in) Fail("Unable to open file", path, std::strerror(errno));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) Fail("Unable to read file", path, std::strerror(errno));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    lines.push_back(bytes.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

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
