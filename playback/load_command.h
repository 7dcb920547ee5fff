#pragma once
// The waveform load: the current waveform file goes into the share root and
// the controller is told to load it with the gap level, loop and trigger
// settings of the window.

#include <cstdint>
#include <string>

namespace korvane {

// Copies the waveform named in GET_WFM_Edit to the share, hands over the
// load_wfm command, times the controller's taking of it on EpikTimer3 and
// refreshes the response, size and truncate labels. Does nothing when the
// file does not exist. Throws std::runtime_error, with nothing copied or
// sent, for a file that is not a regular file, a gap level that is not a
// level, and a waveform that Refuse_Unsendable_Waveform refuses. When the
// copy fails it logs why and sends nothing.
void Send_Load_WFM();

// The gap levels that the controller accepts.
inline constexpr std::int32_t Lowest_Gap_Level = 0;
inline constexpr std::int32_t Highest_Gap_Level = 511;

// Throws the invalid-integer error for a text that is not a whole number,
// and an error naming the range for a number outside it.
void Check_Gap_Level(const std::string& text);

// Throws std::runtime_error naming the file and the reason when a waveform of
// this bare name cannot reach the controller as meant: its name is not one
// plain field (Waveform_Name_Refusal), or its load command with the window's
// settings would pass 255 characters.
void Refuse_Unsendable_Waveform(const std::string& name);

// Number of text lines in the file (ended by CR LF, LF or CR; a final line
// end does not start another line); 0 when no such file exists. Throws
// std::runtime_error when the file exists but cannot be read or is not a
// regular file.
std::int32_t Count_WFM_Lines(const std::string& file_name);

// As Count_WFM_Lines, but a file that cannot be opened, a missing one
// included, throws std::runtime_error.
std::int32_t Read_WFM_Line_Count(const std::string& file_name);

// The folder of the current waveform file, whose bare name is in
// GET_WFM_Edit; empty for the working folder.
const std::string& Waveform_Folder();
void Set_Waveform_Folder(const std::string& folder);

// Where the waveform file of that bare name lies: in Waveform_Folder.
std::string Waveform_File_Path(const std::string& name);

}  // namespace korvane
