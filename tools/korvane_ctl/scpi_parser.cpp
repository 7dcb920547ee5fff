/*
 * Turns the bytes a client sends into messages and those messages into commands.
 * Message_Splitter::Add keeps its state between calls, so a message can arrive in pieces. It cuts
 * the stream at each line feed that is not inside a definite-length block's data, and caps the
 * text and block bytes of a message by marking it overrun. Parse_Message then reads one message
 * with a Reader cursor into commands: each has a header path, a query flag and typed parameters. A
 * later header without a leading ':' continues the path of the command before it. The first syntax
 * error ends the parse and keeps the commands already read.
 */
#include "tools/korvane_ctl/scpi_parser.h"

#include <algorithm>
#include <map>

namespace korvane::ctl::scpi {

namespace {

// The bytes where the plain-text fast path in Message_Splitter::Add must stop: the line feed that
// ends a message, either quote, and the '#' that may open a block.
constexpr std::string_view Text_Specials = "\n\"'#";

// IEEE 488.2 white space: every control character but LF, and the blank.
bool Is_Space(char c) { return (c >= 0 && c <= 32 && c != '\n'); }
bool Is_Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Is_Digit(char c) { return c >= '0' && c <= '9'; }
bool Is_Mnemonic_Character(char c) { return Is_Letter(c) || Is_Digit(c) || c == '_'; }

// The longest mnemonic SCPI allows.
constexpr std::size_t Max_Mnemonic_Length = 12;

// A forward-only cursor over one message; every Read_ function below advances the same cursor.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool End() const { return at_ >= text_.size(); }
  // Past the end this gives '\0', which is no letter, digit or punctuation, so callers can test a
  // byte without checking End first. Is_Space takes '\0' as white space, though, which is why the
  // look-ahead scans also test More.
  char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  bool More(std::size_t ahead) const { return at_ + ahead < text_.size(); }
  char Next() { return text_[at_++]; }
  void Skip_Space() {
    while (!End() && Is_Space(Peek())) ++at_;
  }
  std::string_view Take_While(bool (*accept)(char)) {
    const std::size_t from = at_;
    while (!End() && accept(Peek())) ++at_;
    return text_.substr(from, at_ - from);
  }
  // substr clamps count to what is left, so the cursor moves only by the bytes actually taken.
  std::string_view Take(std::size_t count) {
    const std::string_view taken = text_.substr(at_, count);
    at_ += taken.size();
    return taken;
  }
  std::size_t Left() const { return text_.size() - at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Why the byte where something else was expected is wrong: a byte that is no
// printable ASCII is an invalid character, anything else a syntax error.
Error Unexpected(const Reader& reader, const char* expected) {
  // Running out of text where something was expected counts as a syntax error, not an invalid
  // character.
  if (reader.End()) return {Syntax_Error, std::string(expected) + ", not the end"};
  const char c = reader.Peek();
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 32 || byte >= 127) return {Invalid_Character, expected};
  return {Syntax_Error, std::string(expected) + ", not '" + c + "'"};
}

// A mnemonic starts with a letter and may go on with letters, digits and '_'. It is stored
// upper-cased, so later matching ignores case: "freq" becomes "FREQ".
std::optional<Error> Read_Mnemonic(Reader& reader, std::string& mnemonic) {
  if (!Is_Letter(reader.Peek())) return Unexpected(reader, "a header");
  const std::string_view taken = reader.Take_While(Is_Mnemonic_Character);
  if (taken.size() > Max_Mnemonic_Length) return Error{Mnemonic_Too_Long, std::string(taken)};
  mnemonic = Upper_Case(taken);
  return std::nullopt;
}

// A "*" header stands alone as one node. Otherwise a leading ':' starts at the root, and without
// it the header continues current_path. For example, after "SOUR:FREQ 1", the header "VOLT" reads
// as {"SOUR","VOLT"}.
std::optional<Error> Read_Header(Reader& reader, const std::vector<std::string>& current_path,
                                 Command& command) {
  if (reader.Peek() == '*') {
    reader.Next();
    std::string mnemonic;
    if (auto error = Read_Mnemonic(reader, mnemonic)) return error;
    command.path = {"*" + mnemonic};
  } else {
    const bool from_root = reader.Peek() == ':';
    if (from_root) reader.Next();
    if (!from_root) command.path = current_path;
    while (true) {
      std::string mnemonic;
      if (auto error = Read_Mnemonic(reader, mnemonic)) return error;
      command.path.push_back(mnemonic);
      if (reader.Peek() != ':') break;
      reader.Next();
    }
  }
  if (reader.Peek() == '?') {
    reader.Next();
    command.query = true;
  }
  return std::nullopt;
}

// [sign] digits [. digits] [E [sign] digits], white space allowed around the
// E, then an optional suffix of letters.
std::optional<Error> Read_Number(Reader& reader, Parameter& parameter) {
  // The text is kept in a normalized form with 'e' for the exponent. For example, "1.5 E -3 V"
  // yields text "1.5e-3" and suffix "V". A bare "+" or "." has no digits and is refused.
  parameter.type = Parameter::Type::Number;
  std::string& text = parameter.text;
  if (reader.Peek() == '+' || reader.Peek() == '-') text += reader.Next();
  const std::string_view whole = reader.Take_While(Is_Digit);
  text += whole;
  std::size_t digits = whole.size();
  if (reader.Peek() == '.') {
    text += reader.Next();
    const std::string_view fraction = reader.Take_While(Is_Digit);
    text += fraction;
    digits += fraction.size();
  }
  if (digits == 0) return Error{Numeric_Data_Error, "no digits in " + text};
  // An exponent only when digits follow the E; otherwise the E starts a suffix.
  std::size_t ahead = 0;
  while (Is_Space(reader.Peek(ahead)) && reader.More(ahead)) ++ahead;
  // The E is looked at without being consumed, so "2E" leaves the E for the suffix test below and
  // ends up with suffix "E".
  if (reader.Peek(ahead) == 'E' || reader.Peek(ahead) == 'e') {
    std::size_t digit_at = ahead + 1;
    while (Is_Space(reader.Peek(digit_at)) && reader.More(digit_at)) ++digit_at;
    if (reader.Peek(digit_at) == '+' || reader.Peek(digit_at) == '-') ++digit_at;
    if (Is_Digit(reader.Peek(digit_at))) {
      text += 'e';
      reader.Take(ahead + 1);
      reader.Skip_Space();
      if (reader.Peek() == '+' || reader.Peek() == '-') text += reader.Next();
      text += reader.Take_While(Is_Digit);
    }
  }
  // White space may sit between the number and a letter suffix, as in "10 MHZ".
  std::size_t suffix_at = 0;
  while (Is_Space(reader.Peek(suffix_at)) && reader.More(suffix_at)) ++suffix_at;
  if (Is_Letter(reader.Peek(suffix_at))) {
    reader.Take(suffix_at);
    parameter.suffix = reader.Take_While(Is_Letter);
  }
  return std::nullopt;
}

// Either quote kind opens a string, and only the same kind closes it. A doubled quote stands for
// one, so 'it''s' reads as it's, and the other kind of quote is kept as an ordinary character.
std::optional<Error> Read_String(Reader& reader, Parameter& parameter) {
  parameter.type = Parameter::Type::String;
  const char quote = reader.Next();
  while (!reader.End()) {
    const char c = reader.Next();
    if (c != quote) {
      parameter.text += c;
    } else if (reader.Peek() == quote && reader.More(0)) {
      parameter.text += reader.Next();  // a doubled quote stands for one
    } else {
      return std::nullopt;
    }
  }
  return Error{String_Data_Error, "no closing quote"};
}

// Only "#" followed by a digit 1–9, then that many length digits, then the bytes. For example,
// "#15hello" has one length digit, 5, and takes "hello". The block's bytes are taken raw,
// including ';' and line feeds.
std::optional<Error> Read_Block(Reader& reader, Parameter& parameter) {
  parameter.type = Parameter::Type::Block;
  reader.Next();  // '#'
  const char count = reader.Peek();
  if (count < '1' || count > '9') {
    return Error{Invalid_Block_Data, "only definite-length blocks, #1 to #9, are taken"};
  }
  reader.Next();
  std::size_t length = 0;
  for (int digit = count - '0'; digit > 0; --digit) {
    if (!Is_Digit(reader.Peek())) return Error{Invalid_Block_Data, "length digits missing"};
    length = length * 10 + static_cast<std::size_t>(reader.Next() - '0');
  }
  if (reader.Left() < length) return Error{Invalid_Block_Data, "fewer bytes than the length announced"};
  parameter.text = reader.Take(length);
  return std::nullopt;
}

// The first byte picks the type. Unlike mnemonics, words are not upper-cased here.
std::optional<Error> Read_Parameter(Reader& reader, Parameter& parameter) {
  const char c = reader.Peek();
  if (c == '"' || c == '\'') return Read_String(reader, parameter);
  if (c == '#') return Read_Block(reader, parameter);
  if (Is_Digit(c) || c == '+' || c == '-' || c == '.') return Read_Number(reader, parameter);
  if (Is_Letter(c)) {
    parameter.type = Parameter::Type::Word;
    parameter.text = reader.Take_While(Is_Mnemonic_Character);
    return std::nullopt;
  }
  return Unexpected(reader, "a parameter");
}

// `after_block` is set when a block is followed by more than its message
// allows: its announced length was short, and the bytes after it are read as
// a message of their own.
std::optional<Error> Read_Command(Reader& reader, const std::vector<std::string>& current_path,
                                  Command& command, bool& after_block) {
  if (auto error = Read_Header(reader, current_path, command)) return error;
  if (reader.End() || reader.Peek() == ';') return std::nullopt;
  // A header must be followed by the end, ';' or white space before any parameters.
  if (!Is_Space(reader.Peek())) return Unexpected(reader, "white space after the header");
  reader.Skip_Space();
  if (reader.End() || reader.Peek() == ';') return std::nullopt;
  while (true) {
    Parameter parameter;
    if (auto error = Read_Parameter(reader, parameter)) return error;
    command.parameters.push_back(std::move(parameter));
    const bool block = command.parameters.back().type == Parameter::Type::Block;
    reader.Skip_Space();
    if (reader.End() || reader.Peek() == ';') return std::nullopt;
    // A block's length decides where it ends, so anything after it other than ',' or ';' cannot
    // belong to it. The caller then reads those bytes as a message of its own.
    if (block && reader.Peek() != ',') {
      after_block = true;
      return std::nullopt;
    }
    if (reader.Peek() != ',') return Unexpected(reader, "\",\" or \";\"");
    reader.Next();
    reader.Skip_Space();
    // A comma at the very end is refused. A comma followed by ';' fails in Read_Parameter instead.
    if (reader.End()) return Error{Syntax_Error, "a parameter after the comma"};
  }
}

}  // namespace

// Only ASCII a–z change; every other byte is kept as it is.
std::string Upper_Case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

// For example, {"SOUR","FREQ"} with query set gives "SOUR:FREQ?", and a "*" command gives its
// single node.
std::string Command::Header() const {
  std::string header;
  for (const std::string& node : path) header += (header.empty() ? "" : ":") + node;
  return query ? header + "?" : header;
}

// Counts each text byte. Once past Max_Text_Bytes, the message is marked overrun and takes no more
// bytes, but it is still delivered at its line feed.
void Message_Splitter::Keep(char byte) {
  if (message_.overrun) return;
  if (++text_bytes_ > Max_Text_Bytes) return Overrun();
  message_.bytes += byte;
}

void Message_Splitter::Overrun() {
  message_.overrun = true;
  std::string().swap(message_.bytes);  // the memory goes, not only the bytes
}

// The state carries across calls, so a quote, a block header or block data may be split between
// reads. Bytes after the last line feed stay in message_ until a later call completes them.
std::vector<Received_Message> Message_Splitter::Add(std::string_view bytes) {
  std::vector<Received_Message> complete;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Block data is counted against block_left_ and never scanned. A line feed inside it therefore
    // does not end the message, even when an overrun drops the bytes.
    if (state_ == State::Block) {
      const std::size_t take = std::min(block_left_, bytes.size() - at);
      if (!message_.overrun) message_.bytes.append(bytes.substr(at, take));
      block_left_ -= take;
      at += take;
      if (block_left_ == 0) state_ = State::Text;
      continue;
    }
    if (state_ == State::Text) {
      // Plain text up to the next byte that matters, in one go.
      const std::size_t special = std::min(bytes.find_first_of(Text_Specials, at), bytes.size());
      const std::size_t run = special - at;
      if (!message_.overrun && text_bytes_ + run > Max_Text_Bytes) {
        Overrun();
      } else if (!message_.overrun) {
        message_.bytes.append(bytes.substr(at, run));
      }
      // The counter still advances after an overrun; Keep and the test above stop adding once the
      // message is overrun.
      text_bytes_ += run;
      at = special;
      if (at == bytes.size()) break;
    }
    const char byte = bytes[at];
    // A line feed ends the message in every state except block data, including inside a quoted
    // string.
    if (byte == '\n') {
      complete.push_back(std::move(message_));
      message_ = {};
      state_ = State::Text;
      text_bytes_ = block_bytes_ = 0;
      ++at;
      continue;
    }
    switch (state_) {
      case State::Text:
        // A '#' inside quotes must not start a block, which is all the Quoted state is for.
        if (byte == '"' || byte == '\'') {
          quote_ = byte;
          state_ = State::Quoted;
        } else {
          state_ = State::Hash;
        }
        break;
      case State::Quoted:
        if (byte == quote_) state_ = State::Text;
        break;
      case State::Hash:
        // "#0" or "#x" is no definite block, so the byte goes back to be read as text without
        // advancing.
        if (byte < '1' || byte > '9') {
          state_ = State::Text;
          continue;  // the byte is read again as text
        }
        length_digits_ = byte - '0';
        block_left_ = 0;
        state_ = State::Length;
        break;
      case State::Length:
        if (!Is_Digit(byte)) {
          state_ = State::Text;
          continue;
        }
        block_left_ = block_left_ * 10 + static_cast<std::size_t>(byte - '0');
        if (--length_digits_ == 0) {
          // block_bytes_ adds up all blocks of one message against Max_Block_Bytes. A zero length,
          // as in "#10", opens no block.
          block_bytes_ += block_left_;
          if (block_bytes_ > Max_Block_Bytes && !message_.overrun) Overrun();
          state_ = block_left_ > 0 ? State::Block : State::Text;
        }
        break;
      case State::Block:
        break;
    }
    // The '#' and length digits are counted as text bytes, while the block data is not.
    Keep(byte);
    ++at;
  }
  return complete;
}

// Empty or all-white-space input gives no commands and no error.
Parsed_Message Parse_Message(std::string_view message) {
  Parsed_Message parsed;
  Reader reader(message);
  std::vector<std::string> current_path;
  reader.Skip_Space();
  while (!reader.End()) {
    Command command;
    bool after_block = false;
    if (auto error = Read_Command(reader, current_path, command, after_block)) {
      parsed.error = std::move(error);
      return parsed;
    }
    // Unless Common() holds for the command, the next header's base becomes this header without
    // its last node.
    if (!command.Common()) current_path.assign(command.path.begin(), command.path.end() - 1);
    parsed.commands.push_back(std::move(command));
    // The bytes after a block start a new message, so the path goes back to the root and no ';' is
    // expected before them.
    if (after_block) {
      current_path.clear();
      continue;
    }
    reader.Skip_Space();
    if (reader.End()) break;
    // Read_Command returned without an error and without after_block, so the byte here can only be
    // ';'.
    reader.Next();  // the ";" that Read_Command stopped at
    reader.Skip_Space();
  }
  return parsed;
}

std::string Error_Text(int code) {
  // The table is built once, on the first call. A code not listed gives an empty text.
  static const std::map<int, std::string> texts = {
      {No_Error, "No error"},
      {Command_Error, "Command error"},
      {Invalid_Character, "Invalid character"},
      {Syntax_Error, "Syntax error"},
      {Data_Type_Error, "Data type error"},
      {Parameter_Not_Allowed, "Parameter not allowed"},
      {Missing_Parameter, "Missing parameter"},
      {Mnemonic_Too_Long, "Program mnemonic too long"},
      {Undefined_Header, "Undefined header"},
      {Numeric_Data_Error, "Numeric data error"},
      {Invalid_Suffix, "Invalid suffix"},
      {String_Data_Error, "String data error"},
      {Invalid_Block_Data, "Invalid block data"},
      {Execution_Error, "Execution error"},
      {Data_Out_Of_Range, "Data out of range"},
      {Illegal_Parameter_Value, "Illegal parameter value"},
      {Queue_Overflow, "Queue overflow"},
      {Input_Buffer_Overrun, "Input buffer overrun"},
  };
  const auto found = texts.find(code);
  return found == texts.end() ? std::string() : found->second;
}

}  // namespace korvane::ctl::scpi
