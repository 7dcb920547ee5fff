#include "link/share_files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace korvane {

namespace fs = std::filesystem;

fs::path Native_Path(const std::string& utf8_path) {
  return fs::path(std::u8string(utf8_path.begin(), utf8_path.end()));
}

// The answer comes from the file system itself, not from a network client's
// cache: a cached answer learns of a deletion on the server only after up to
// a second, the whole time the controller is given to take a command.
bool File_Exists(const std::string& path) {
#ifdef _WIN32
  // An open for attributes goes to the server; a plain attribute read may be
  // answered from the redirector's caches of file information and of files
  // not found. Every sharing mode is granted, so the open never holds up the
  // controller's delete.
  const HANDLE file = CreateFileW(Native_Path(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool is_file = GetFileInformationByHandle(file, &information) &&
                       !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(file);
  return is_file;
#else
  // A forced-sync statx asks the server (FUSE, CIFS) where stat, access and an
  // O_PATH open are answered from cached attributes. It opens nothing, so a
  // FIFO at the path cannot block it.
  struct statx status;
  return statx(AT_FDCWD, Native_Path(path).c_str(), AT_STATX_FORCE_SYNC, STATX_TYPE, &status) == 0 &&
         !S_ISDIR(status.stx_mode);
#endif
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
