#include "link/share_files.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "link/share_contract.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvane {

namespace fs = std::filesystem;

fs::path Native_Path(const std::string& utf8_path) {
  return fs::path(std::u8string(utf8_path.begin(), utf8_path.end()));
}

std::string Utf8_Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::string& reason) {
  throw std::runtime_error(what + " \"" + Printable(path) + "\": " + reason);
}

[[noreturn]] void Fail_Not_Regular(const std::string& path) {
  Fail("Unable to read file", path, "it is not a regular file (a FIFO, device or socket is never read)");
}

void Remove_Quietly(const std::string& path) noexcept {
  std::error_code ignored;
  fs::remove(Native_Path(path), ignored);
}

enum class No_Replace { Published, Occupied, Unsupported };

// Renames without replacing, in one step, where the file system can.
No_Replace Rename_No_Replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
  if (MoveFileExW(Native_Path(from).c_str(), Native_Path(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return No_Replace::Published;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return No_Replace::Occupied;
  // A file deleted while another program still has it open keeps its name
  // until that program lets go, and a move onto it fails with another error
  // (access denied; Wine has said "not enough memory"): the name is taken.
  if (File_Exists(to)) return No_Replace::Occupied;
  Fail("Unable to create file", to, std::system_category().message(static_cast<int>(error)));
#else
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, Native_Path(from).c_str(), AT_FDCWD, Native_Path(to).c_str(),
                  RENAME_NOREPLACE) == 0) {
    return No_Replace::Published;
  }
  if (errno == EEXIST) return No_Replace::Occupied;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    Fail("Unable to create file", to, std::strerror(errno));
  }
#endif
  // A hard link is created only where no file has the name.
  if (::link(Native_Path(from).c_str(), Native_Path(to).c_str()) == 0) {
    Remove_Quietly(from);
    return No_Replace::Published;
  }
  if (errno == EEXIST) return No_Replace::Occupied;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS &&
      errno != EXDEV && errno != EMLINK) {
    Fail("Unable to create file", to, std::strerror(errno));
  }
  return No_Replace::Unsupported;
#endif
}

void Rename_Replacing(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(Native_Path(from), Native_Path(to), error);
  if (error) Fail("Unable to create file", to, error.message());
}

}  // namespace

// The answer comes from the file system itself, not from a network client's
// cache: a cached answer learns of a deletion on the server only after up to
// a second, the whole time the controller is given to take a command.
bool File_Exists(const std::string& path) {
#ifdef _WIN32
  // An open for attributes goes to the server; a plain attribute read may be
  // answered from the redirector's caches of file information and of files
  // not found. Every sharing mode is granted, so the open never holds up the
  // controller's delete. The link itself is opened: a link to nothing still
  // holds the name.
  const auto open_attributes = [&](DWORD flags) {
    return CreateFileW(Native_Path(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  };
  const auto is_folder = [](HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    const bool folder = !GetFileInformationByHandle(file, &information) ||
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    return folder;
  };
  const HANDLE entry = open_attributes(FILE_FLAG_OPEN_REPARSE_POINT);
  if (entry == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool is_link = GetFileInformationByHandle(entry, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!is_link) return !is_folder(entry);
  CloseHandle(entry);
  const HANDLE target = open_attributes(0);
  return target == INVALID_HANDLE_VALUE || !is_folder(target);
#else
  // A forced-sync statx asks the server (FUSE, CIFS) where stat, access and an
  // O_PATH open are answered from cached attributes. It opens nothing, so a
  // FIFO at the path cannot block it. The entry itself is looked at first: a
  // link to nothing still holds the name, and nothing can be published there.
  struct statx status;
  const std::filesystem::path native = Native_Path(path);
  if (statx(AT_FDCWD, native.c_str(), AT_STATX_FORCE_SYNC | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &status) != 0) {
    return false;
  }
  if (!S_ISLNK(status.stx_mode)) return !S_ISDIR(status.stx_mode);
  return statx(AT_FDCWD, native.c_str(), AT_STATX_FORCE_SYNC, STATX_TYPE, &status) != 0 ||
         !S_ISDIR(status.stx_mode);
#endif
}

bool Regular_File_Present(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(Native_Path(path), error);
  if (error || !fs::exists(status) || fs::is_directory(status)) return false;
  if (!fs::is_regular_file(status)) Fail_Not_Regular(path);
  return true;
}

#ifdef _WIN32
Regular_File_Reader::Regular_File_Reader(const std::string& path) : path_(path) {
  if (!Regular_File_Present(path)) Fail("Unable to open file", path, "no such file");
  in_.open(Native_Path(path), std::ios::binary);
  if (!in_) Fail("Unable to open file", path, std::strerror(errno));
}

Regular_File_Reader::~Regular_File_Reader() = default;

std::size_t Regular_File_Reader::Read(char* buffer, std::size_t size) {
  in_.read(buffer, static_cast<std::streamsize>(size));
  if (in_.bad()) Fail("Unable to read file", path_, std::strerror(errno));
  return static_cast<std::size_t>(in_.gcount());
}
#else
Regular_File_Reader::Regular_File_Reader(const std::string& path) : path_(path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  descriptor_ = ::open(Native_Path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) Fail("Unable to open file", path, std::strerror(errno));
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor_);
    Fail_Not_Regular(path);
  }
}

Regular_File_Reader::~Regular_File_Reader() { ::close(descriptor_); }

std::size_t Regular_File_Reader::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail("Unable to read file", path_, std::strerror(errno));
  }
}
#endif

std::vector<std::string> Read_First_Lines(const std::string& path, std::size_t count,
                                          std::size_t max_line_length, std::size_t max_bytes) {
  Regular_File_Reader reader(path);
  std::string bytes(max_bytes, '\0');
  std::size_t filled = 0;
  while (filled < max_bytes) {
    const std::size_t got = reader.Read(bytes.data() + filled, max_bytes - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size() && lines.size() < count) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    const std::size_t length = (end == std::string::npos ? bytes.size() : end) - start;
    lines.push_back(bytes.substr(start, std::min(length, max_line_length)));
    if (end == std::string::npos) break;
    start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::vector<std::string> Read_Model_File() {
  constexpr std::size_t Read_Limit = 64 * 1024;
  constexpr std::size_t Line_Limit = 4096;
  return Read_First_Lines(Serial_File_Path(), 2, Line_Limit, Read_Limit);
}

const std::string& Process_Token() {
  static const std::string token = [] {
    std::random_device source;
    std::uniform_int_distribution<std::uint64_t> any;
    std::array<char, 17> digits{};
    std::snprintf(digits.data(), digits.size(), "%016llx",
                  static_cast<unsigned long long>(any(source)));
    return std::string(digits.data(), 16);
  }();
  return token;
}

bool Create_Exclusive(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
  const HANDLE file = CreateFileW(Native_Path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    Fail("Unable to create file", path, std::system_category().message(static_cast<int>(error)));
  }
  DWORD written = 0;
  const bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
  const bool closed = CloseHandle(file) != 0;
#else
  const int file = ::open(Native_Path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) {
    if (errno == EEXIST) return false;
    Fail("Unable to create file", path, std::strerror(errno));
  }
  const bool complete = ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool closed = ::close(file) == 0;
  if (complete && !closed) errno = EIO;
#endif
  if (!complete || !closed) {
    Remove_Quietly(path);
    Fail("Unable to write file", path, std::strerror(errno));
  }
  return true;
}

bool Rewrite_Existing(const std::string& path, const std::string& bytes) {
  if (!Regular_File_Present(path)) return false;
  std::ofstream out(Native_Path(path), std::ios::binary | std::ios::trunc);
  return out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
}

bool Remove_File(const std::string& path) {
  std::error_code error;
  return fs::remove(Native_Path(path), error) && !error;
}

std::string Temporary_Share_Path(const std::string& destination) {
  const std::string name =
      std::string(Temporary_Name_Prefix) + Process_Token() + std::string(Temporary_Name_Suffix);
  return Utf8_Path(Native_Path(destination).parent_path() / Native_Path(name));
}

Staged_Share_File::Staged_Share_File(std::string destination)
    : destination_(std::move(destination)), temporary_(Temporary_Share_Path(destination_)) {}

Staged_Share_File::Staged_Share_File(std::string destination, const std::string& bytes)
    : Staged_Share_File(std::move(destination)) {
  Fill(bytes);
}

Staged_Share_File Staged_Share_File::Copy_Of(const std::string& source, std::string destination,
                                             const Block_Observer& on_block) {
  Staged_Share_File staged(std::move(destination));
  staged.Copy_From(source, on_block);
  return staged;
}

Staged_Share_File::Staged_Share_File(Staged_Share_File&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      staged_(std::exchange(other.staged_, false)) {}

// A temporary file left by a failed write goes with its owner.
Staged_Share_File::~Staged_Share_File() {
  if (staged_) Remove_Quietly(temporary_);
}

std::ofstream Staged_Share_File::Open_Temporary() {
  std::ofstream out(Native_Path(temporary_), std::ios::binary | std::ios::trunc);
  if (!out) Fail("Unable to create file", destination_, std::strerror(errno));
  staged_ = true;
  return out;
}

void Staged_Share_File::Fill(const std::string& bytes) {
  std::ofstream out = Open_Temporary();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Close_Written(out);
}

// A network share may report a full disk or a lost connection only when the
// file is closed: the file is complete only once that has succeeded too.
void Staged_Share_File::Close_Written(std::ofstream& out) {
  if (out) out.close();
  if (!out) Fail("Unable to write file", destination_, std::strerror(errno));
}

void Staged_Share_File::Copy_From(const std::string& source, const Block_Observer& on_block) {
  Regular_File_Reader reader(source);  // refused before anything is written
  std::ofstream out = Open_Temporary();
  std::vector<char> block(Copy_Block_Size);
  for (std::size_t got; (got = reader.Read(block.data(), block.size())) > 0;) {
    if (on_block) on_block(block.data(), got);
    if (!out.write(block.data(), static_cast<std::streamsize>(got))) {
      Fail("Unable to write file", destination_, std::strerror(errno));
    }
  }
  Close_Written(out);
}

bool Staged_Share_File::Publish_If_Free() {
  switch (Rename_No_Replace(temporary_, destination_)) {
    case No_Replace::Published: staged_ = false; return true;
    case No_Replace::Occupied:
      // A folder never goes away as a taken command does.
      if (std::error_code ignored; fs::is_directory(Native_Path(destination_), ignored)) {
        Fail("Unable to create file", destination_, "a folder of that name is in the way");
      }
      return false;
    case No_Replace::Unsupported: break;
  }
  if (File_Exists(destination_)) return false;
  Publish_Replacing();
  return true;
}

void Staged_Share_File::Publish_Replacing() {
  Rename_Replacing(temporary_, destination_);
  staged_ = false;
}

std::optional<Staged_Share_File> Staged_Share_File::Take_Back(std::string destination) {
  Staged_Share_File taken(std::move(destination));
  std::error_code error;
  fs::rename(Native_Path(taken.destination_), Native_Path(taken.temporary_), error);
  if (error) {
    if (!File_Exists(taken.destination_)) return std::nullopt;
    Fail("Unable to move file", taken.destination_, error.message());
  }
  taken.staged_ = true;
  return taken;
}

bool Staged_Share_File::Holds(const std::string& bytes) const {
  Regular_File_Reader reader(temporary_);
  std::string held(bytes.size() + 1, '\0');  // one byte more shows a longer file
  std::size_t filled = 0;
  for (std::size_t got; filled < held.size() &&
                        (got = reader.Read(held.data() + filled, held.size() - filled)) > 0;) {
    filled += got;
  }
  return filled == bytes.size() && held.compare(0, filled, bytes) == 0;
}

fs::file_time_type Staged_Share_File::Modified() const {
  const std::optional<fs::file_time_type> time = Modified_On_Share(temporary_);
  if (!time) Fail("Unable to read file", temporary_, "its time of modification cannot be read");
  return *time;
}

std::optional<fs::file_time_type> Modified_On_Share(const std::string& path) {
#ifdef _WIN32
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(Native_Path(path), error);
  if (error) return std::nullopt;
  return time;
#else
  // Forced sync, as for the existence test: a cached time may be the client's.
  struct statx status;
  if (statx(AT_FDCWD, Native_Path(path).c_str(), AT_STATX_FORCE_SYNC, STATX_MTIME, &status) != 0) {
    return std::nullopt;
  }
  const auto since_epoch = std::chrono::seconds(status.stx_mtime.tv_sec) +
                           std::chrono::nanoseconds(status.stx_mtime.tv_nsec);
  return fs::file_time_type::clock::from_sys(
      std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>(since_epoch));
#endif
}

fs::file_time_type Share_Clock_Now(const std::string& destination) {
  return Staged_Share_File(destination, "clock").Modified();
}

void Copy_To_Share(const std::string& source, const std::string& destination,
                   const Block_Observer& on_block) {
  Staged_Share_File::Copy_Of(source, destination, on_block).Publish_Replacing();
}

}  // namespace korvane
