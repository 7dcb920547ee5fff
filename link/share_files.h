#pragma once
// Files on the controller's share and the local files sent to it. Whatever is
// written to the share appears under its final name only when complete: the
// controller polls the share and may take a file the instant it shows up.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// A path given as UTF-8 text, in the file system's own form, and back.
std::filesystem::path Native_Path(const std::string& utf8_path);
std::string Utf8_Path(const std::filesystem::path& path);

// True when a file (not a folder) exists at the path, a link to nothing
// included (it holds the name); false also when the path cannot be looked at.
bool File_Exists(const std::string& path);

// True when a regular file lies at the path, false when nothing or a folder
// does. Anything else (a FIFO, a device, a socket) throws std::runtime_error
// naming the path: reading it could block the program or never end.
bool Regular_File_Present(const std::string& path);

// A regular file opened for reading. Anything else at the path is refused
// without being waited on: opening a FIFO does not block.
class Regular_File_Reader {
 public:
  // Throws std::runtime_error naming the path when it cannot be opened or is
  // not a regular file.
  explicit Regular_File_Reader(const std::string& path);
  ~Regular_File_Reader();
  Regular_File_Reader(const Regular_File_Reader&) = delete;
  Regular_File_Reader& operator=(const Regular_File_Reader&) = delete;

  // Up to `size` bytes; 0 at the end of the file. Throws on a read error.
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::string path_;
#ifdef _WIN32
  std::ifstream in_;
#else
  int descriptor_ = -1;
#endif
};

// The first `count` lines of a text file (split at CR LF, LF or CR), reading
// no more than `max_bytes` of it and keeping at most `max_line_length`
// characters of each line: whatever the file holds, the cost stays bounded.
// Fewer lines come back when the file has fewer within that reach. Throws
// std::runtime_error naming the path when it is not a readable regular file.
std::vector<std::string> Read_First_Lines(const std::string& path, std::size_t count,
                                          std::size_t max_line_length, std::size_t max_bytes);

// Sees each block of a file as it is copied.
using Block_Observer = std::function<void(const char* block, std::size_t size)>;

// The size of the blocks in which files are read and copied.
inline constexpr std::size_t Copy_Block_Size = 1024 * 1024;

// The first two lines of model.sn on the share, the model line and the
// serial number: at most 64 KiB of it read and 4096 characters of each line
// kept, whatever lies there. Fewer lines when it has fewer. Throws as
// Read_First_Lines.
std::vector<std::string> Read_Model_File();

// A file being written to the share under this process's temporary name,
// published under its final name once complete. The temporary file is
// removed again when the object goes without having been published.
class Staged_Share_File {
 public:
  // Writes the bytes; throws std::runtime_error naming the destination when
  // the temporary file cannot be created or written (none is left behind).
  Staged_Share_File(std::string destination, const std::string& bytes);
  // Copies a local regular file in the same way, handing each block read to
  // `on_block` on its way.
  static Staged_Share_File Copy_Of(const std::string& source, std::string destination,
                                   const Block_Observer& on_block = {});
  ~Staged_Share_File();
  Staged_Share_File(Staged_Share_File&& other) noexcept;
  Staged_Share_File(const Staged_Share_File&) = delete;
  Staged_Share_File& operator=(const Staged_Share_File&) = delete;
  Staged_Share_File& operator=(Staged_Share_File&&) = delete;

  // Publishes only into a free name: false, still staged, when a file of the
  // destination's name exists. Atomic where the file system can rename or
  // link without replacing; elsewhere the name is looked at just before the
  // rename, which leaves a short window in which a file that appears there
  // is replaced. Throws std::runtime_error when the share refuses the file.
  bool Publish_If_Free();

  // Publishes over an existing file of the destination's name.
  void Publish_Replacing();

  // Moves the file at `destination` aside under this process's temporary
  // name, in one step, so that nobody else can take it meanwhile; it is then
  // staged as if written here. Nothing when no file is there.
  static std::optional<Staged_Share_File> Take_Back(std::string destination);

  // True when the staged file holds exactly these bytes.
  bool Holds(const std::string& bytes) const;

  // When the share last modified the staged file, by the share's own clock.
  std::filesystem::file_time_type Modified() const;

 private:
  explicit Staged_Share_File(std::string destination);
  std::ofstream Open_Temporary();
  void Fill(const std::string& bytes);
  void Close_Written(std::ofstream& out);
  void Copy_From(const std::string& source, const Block_Observer& on_block);

  std::string destination_;
  std::string temporary_;
  bool staged_ = false;
};

// When the file at the path was last modified, by the share's own clock (the
// server's, on a network share). Nothing when it cannot be looked at.
std::optional<std::filesystem::file_time_type> Modified_On_Share(const std::string& path);

// The share's clock now: the time the share stamps on a file written to the
// folder of `destination` under this process's temporary name.
std::filesystem::file_time_type Share_Clock_Now(const std::string& destination);

// This process's mark on the share: 16 hexadecimal digits, drawn at random
// once, in its temporary names and in the locks it holds.
const std::string& Process_Token();

// Creates a file holding the bytes only where no file has the name, in one
// step: false, with nothing written, when one has. Throws
// std::runtime_error naming the path when the share refuses it otherwise.
bool Create_Exclusive(const std::string& path, const std::string& bytes);

// Replaces what an existing file holds; false when no file is there or it
// cannot be written.
bool Rewrite_Existing(const std::string& path, const std::string& bytes);

// Removes the file; false when it could not be removed.
bool Remove_File(const std::string& path);

// The temporary name this process writes under in the folder of a destination.
std::string Temporary_Share_Path(const std::string& destination);

// Copies a local regular file to the destination on the share, replacing an
// existing file of that name, and hands each block read to `on_block`.
void Copy_To_Share(const std::string& source, const std::string& destination,
                   const Block_Observer& on_block = {});

}  // namespace korvane
