#pragma once
// Files on the controller's share. Whatever is written there appears under
// its final name only when complete: the controller polls the share and may
// take a file the instant it shows up.

#include <filesystem>
#include <string>
#include <vector>

namespace korvane {

// A path given as UTF-8 text, in the file system's own form.
std::filesystem::path Native_Path(const std::string& utf8_path);

// True when a file (not a folder) exists at the path; false also when the
// path cannot be looked at.
bool File_Exists(const std::string& path);

// Writes the bytes under a temporary name beside the destination, then renames
// the file over it. Throws std::runtime_error naming the file when either step
// fails; no temporary file is left behind.
void Write_Share_File(const std::string& destination, const std::string& bytes);

// Copies a local file to the destination in the same way, replacing an
// existing file of that name.
void Copy_To_Share(const std::string& source, const std::string& destination);

// The lines of a text file, split at CR LF, LF or CR; a line end at the very
// end starts no further line. Throws std::runtime_error when the file cannot
// be read.
std::vector<std::string> Read_Text_Lines(const std::string& path);

// The temporary name used beside a destination while it is being written.
std::string Partial_File_Path(const std::string& destination);

}  // namespace korvane
