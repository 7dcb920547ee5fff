#pragma once
// The instrument server's reading of SCPI program messages (IEEE 488.2): pure,
// bytes in and parsed messages out.
//
// A message ends at LF outside a definite-length block (#<n><length><bytes>,
// whose bytes may hold LF); a CR before the LF is white space. A message
// holds commands separated by ";", each a header and its parameters. A header
// without a leading ":" continues the path of the command before it, less its
// last node; ";:" starts again from the root; common commands (*IDN?) leave
// the path as it is. Bytes after a block that are neither "," nor ";" nor the
// end are the rest of a client's block longer than it announced: they are
// read as a message of their own, from the root.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ctl::scpi {

// The most a message may hold outside its blocks, and in all its blocks: a
// client's unfinished message never takes more than the two together.
inline constexpr std::size_t Max_Text_Bytes = std::size_t{1} << 20;
inline constexpr std::size_t Max_Block_Bytes = std::size_t{32} << 20;

// One whole message as received, without its LF. An overrun message passed
// one of the limits: its bytes were dropped as they came, up to its LF.
struct Received_Message {
  std::string bytes;
  bool overrun = false;
};

// Cuts a client's byte stream into messages. A block's announced length is
// believed: its bytes, LF included, are waited for, and whatever follows
// them belongs to the rest of the message.
class Message_Splitter {
 public:
  // The messages that these bytes complete, in order.
  std::vector<Received_Message> Add(std::string_view bytes);
  // Bytes held of the message not yet complete.
  std::size_t Held() const { return message_.bytes.size(); }

 private:
  enum class State { Text, Quoted, Hash, Length, Block };
  void Keep(char byte);
  void Overrun();

  Received_Message message_;
  State state_ = State::Text;
  char quote_ = 0;
  int length_digits_ = 0;       // digits of the block length still to come
  std::size_t block_left_ = 0;  // block bytes still to come
  std::size_t text_bytes_ = 0;
  std::size_t block_bytes_ = 0;
};

struct Parameter {
  enum class Type { Number, Word, String, Block };
  Type type = Type::Word;
  // Number: the decimal number as written, less its suffix ("-1.5e3");
  // Word: the character data as written ("INFinite"); String: the text
  // between the quotes, doubled quotes made single; Block: its bytes.
  std::string text;
  std::string suffix;  // Number: the unit or multiplier as written ("GHz"), or empty
};

struct Command {
  // The mnemonics from the root, upper case: {"SOUR", "FREQ"}; a common
  // command is one mnemonic with its "*": {"*IDN"}.
  std::vector<std::string> path;
  bool query = false;
  std::vector<Parameter> parameters;

  bool Common() const { return path.size() == 1 && path[0].starts_with('*'); }
  // "SOUR:FREQ?" or "*IDN?": for messages.
  std::string Header() const;
};

// An IEEE 488.2 / SCPI error number and the standard text, with a detail
// for the error queue after ";" where there is one.
struct Error {
  int code = 0;
  std::string detail;
};

// The commands read before the first syntax error, and that error if any.
struct Parsed_Message {
  std::vector<Command> commands;
  std::optional<Error> error;
};

Parsed_Message Parse_Message(std::string_view message);

// The text with its ASCII letters in upper case, as headers and character
// data compare.
std::string Upper_Case(std::string_view text);

// The standard text of an error number: "Undefined header" for -113.
std::string Error_Text(int code);

// Standard error numbers.
inline constexpr int No_Error = 0;
inline constexpr int Command_Error = -100;
inline constexpr int Invalid_Character = -101;
inline constexpr int Syntax_Error = -102;
inline constexpr int Data_Type_Error = -104;
inline constexpr int Parameter_Not_Allowed = -108;
inline constexpr int Missing_Parameter = -109;
inline constexpr int Mnemonic_Too_Long = -112;
inline constexpr int Undefined_Header = -113;
inline constexpr int Numeric_Data_Error = -120;
inline constexpr int Invalid_Suffix = -131;
inline constexpr int String_Data_Error = -150;
inline constexpr int Invalid_Block_Data = -161;
inline constexpr int Execution_Error = -200;
inline constexpr int Data_Out_Of_Range = -222;
inline constexpr int Illegal_Parameter_Value = -224;
inline constexpr int Queue_Overflow = -350;
inline constexpr int Input_Buffer_Overrun = -363;

}  // namespace korvane::ctl::scpi
