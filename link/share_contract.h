#pragma once
// What the tester relies on from the controller: the host, its share and the
// fixed names of the files and commands exchanged through it.

#include <string>

namespace korvane {

// A bounded text holds at most this many characters; longer values are cut.
inline constexpr std::size_t Max_Text_Length = 255;
std::string Bounded(std::string text);

// Fixed for a run: set once at start-up by Load_Deployment_Values.
extern std::string Host_Name;
extern std::string Share_Path;
extern std::string Command_File_Name;  // "command.txt"
extern std::string Serial_File_Name;   // "model.sn"

// The platform's separator between the share and a name in its root.
#ifdef _WIN32
inline constexpr char Share_Separator = '\\';
#else
inline constexpr char Share_Separator = '/';
#endif

// Share_Path, the separator and a name in the share root, cut to 255 characters.
std::string Share_File_Path(const std::string& name);
std::string Command_File_Path();
std::string Serial_File_Path();

// Built-in values, replaced by KORVANE_HOST and KORVANE_SHARE when set.
inline constexpr const char* Default_Host_Name = "KORVANE-LAN";
#ifdef _WIN32
inline constexpr const char* Default_Share_Path = "\\\\KORVANE-LAN\\Ramdisk_Share";
#else
inline constexpr const char* Default_Share_Path = "/mnt/KORVANE-LAN/Ramdisk_Share";
#endif

// True for a plain host name (letters, digits, hyphens and dots) or an IPv4
// or IPv6 address: anything else could change what the probe runs.
bool Is_Plain_Host_Name(const std::string& host);

// Reads the deployment values from the environment. Returns an empty text on
// success, otherwise the message that explains why the values were refused.
std::string Load_Deployment_Values();

// Command words understood by the controller.
inline constexpr const char* Load_Command_Word = "load_wfm";
inline constexpr const char* Set_Clock_Command = "set_clock ";
inline constexpr const char* Run_Command = "run";
inline constexpr const char* Stop_Command = "stop";
inline constexpr const char* Set_Mux_Command = "set_mux ";

}  // namespace korvane
