#pragma once
// What the tester relies on from the controller: the host, its share and the
// fixed names of the files and commands exchanged through it.

#include <string>
#include <string_view>

namespace korvane {

// The longest text the controller takes: a command line, or a path on its
// share. A longer one is refused, never cut: a cut one means something else.
inline constexpr std::size_t Max_Text_Length = 255;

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

// Share_Path, the separator and a name in the share root. Throws
// std::runtime_error when the path would pass Max_Text_Length.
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

// Reads the deployment values from the environment; a host or share given
// here (from a command line, in UTF-8) takes the place of its variable.
// Returns an empty text on success, otherwise the message that explains why
// the values were refused: a host that is not plain, or a share path too long
// to hold the share's own file names.
std::string Load_Deployment_Values(const std::string& given_host = {}, const std::string& given_share = {});

// The tester's temporary files on the share: ".korvane-", 16 hexadecimal
// digits of the process, ".partial".
inline constexpr std::string_view Temporary_Name_Prefix = ".korvane-";
inline constexpr std::string_view Temporary_Name_Suffix = ".partial";
inline constexpr std::size_t Temporary_Name_Length =
    Temporary_Name_Prefix.size() + 16 + Temporary_Name_Suffix.size();

// The lock a load holds on its waveform name: ".korvane-load-", 16
// hexadecimal digits of the name, ".partial".
inline constexpr std::string_view Load_Lock_Prefix = ".korvane-load-";
inline constexpr std::size_t Load_Lock_Name_Length =
    Load_Lock_Prefix.size() + 16 + Temporary_Name_Suffix.size();

// Why a waveform of this bare name cannot go to the share as one field of the
// load command, or an empty text when it can: a blank, a control character
// or a folder separator in it, the name of one of the share's own files
// (compared without regard to case, as the share does), or a path on the
// share longer than Max_Text_Length.
std::string Waveform_Name_Refusal(const std::string& name);

// The text with each control character written as \n, \r, \t or \xNN, each
// byte that is not UTF-8 as \xNN, and each character that would end or hide
// a line (C1 controls, U+2028, U+2029, U+FEFF) as \uXXXX: for messages and
// logs that quote outside input.
std::string Printable(std::string_view text);

// One character of UTF-8 text at a place: its code point and its length in
// bytes; a length of 0 when the byte there starts no well-formed character (a
// stray continuation byte, an overlong form, a surrogate, a cut sequence).
struct Utf8_Character {
  char32_t code = 0;
  std::size_t length = 0;
};
Utf8_Character Decode_Utf8(std::string_view text, std::size_t at);

// True when the text holds a character of code 0 to 31 or 127.
bool Has_Control_Character(const std::string& text);

// Command words understood by the controller.
inline constexpr const char* Load_Command_Word = "load_wfm";
inline constexpr const char* Set_Clock_Command = "set_clock ";
inline constexpr const char* Run_Command = "run";
inline constexpr const char* Stop_Command = "stop";
inline constexpr const char* Set_Mux_Command = "set_mux ";

}  // namespace korvane
