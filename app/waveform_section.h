#pragma once
// Section 3 of the Exerciser page, the waveform file: choosing a file on disk
// and the window's part of the load, which reads the trigger section and
// shows what the load did.

#include <string>

#include "playback/load_command.h"

namespace korvane {

class TFMain;

// Loads the waveform named in GET_WFM_Edit with the trigger section's
// settings and refreshes the response, size and truncate labels and the
// status bar. Does nothing when the file does not exist. Throws, with
// nothing copied or sent, for a file that is not a regular file, a gap level
// that is not a level, and a waveform the controller would misread. When the
// copy fails it logs why and sends nothing.
void Send_Load_WFM();

// The trigger section's settings as the load command takes them.
Load_Settings Window_Load_Settings(const TFMain& window);

// The folder of the current waveform file, whose bare name is in
// GET_WFM_Edit; empty for the working folder.
const std::string& Waveform_Folder();
void Set_Waveform_Folder(const std::string& folder);

// Where the waveform file of that bare name lies: in Waveform_Folder.
std::string Waveform_File_Path(const std::string& name);

}  // namespace korvane
