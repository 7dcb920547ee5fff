// The instrument server's SCPI reading: messages cut from a byte stream, and
// each message read into commands, paths, parameters and syntax errors.

#include <gtest/gtest.h>

#include "tools/korvane_ctl/scpi_parser.h"

namespace korvane::ctl::scpi {
namespace {

// A parsed message written out: commands joined by " ; ", each its header
// and parameters (numbers as text|suffix, w: words, s: strings, b: blocks),
// then " !CODE" for a syntax error.
std::string Shown(const Parsed_Message& parsed) {
  std::string shown;
  for (const Command& command : parsed.commands) {
    if (!shown.empty()) shown += " ; ";
    shown += command.Header();
    for (std::size_t i = 0; i < command.parameters.size(); ++i) {
      const Parameter& parameter = command.parameters[i];
      shown += i == 0 ? " " : ",";
      switch (parameter.type) {
        case Parameter::Type::Number:
          shown += parameter.text + (parameter.suffix.empty() ? "" : "|" + parameter.suffix);
          break;
        case Parameter::Type::Word: shown += "w:" + parameter.text; break;
        case Parameter::Type::String: shown += "s:" + parameter.text; break;
        case Parameter::Type::Block: shown += "b:" + parameter.text; break;
      }
    }
  }
  if (parsed.error) shown += " !" + std::to_string(parsed.error->code);
  return shown;
}

TEST(ScpiParserTest, ReadsEachMessageAsItsCommands) {
  struct Case {
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Forms, letter case and optional nodes are the command tree's: the
      // parser keeps the mnemonics as written, in upper case.
      {"SOURce:FREQuency 1.2GHz", "SOURCE:FREQUENCY 1.2|GHz"},
      {"sour:freq 500MHZ", "SOUR:FREQ 500|MHZ"},
      {":FREQ:CW 1.2e9", "FREQ:CW 1.2e9"},
      {"FREQ +1.5 E +3 Hz", "FREQ +1.5e+3|Hz"},
      {"FREQ .5e-9", "FREQ .5e-9"},
      {"FREQ 1 GHZ", "FREQ 1|GHZ"},
      {"FREQ 1e", "FREQ 1|e"},
      {"FREQ MAX", "FREQ w:MAX"},
      {"FREQ? MIN", "FREQ? w:MIN"},
      {"  *idn?  \r", "*IDN?"},
      {"", ""},
      {" \r", ""},
      // A header without a leading colon continues the previous path less its
      // last node; ";:" goes back to the root; common commands leave it.
      {"SOUR:FREQ 1e9;SYNT?;:OUTP ON", "SOUR:FREQ 1e9 ; SOUR:SYNT? ; OUTP w:ON"},
      {"TRAC:GAP 7;*OPC;LOOP INF", "TRAC:GAP 7 ; *OPC ; TRAC:LOOP w:INF"},
      {"TRAC:GAP 7; :OUTP 1;STAT?", "TRAC:GAP 7 ; OUTP 1 ; STAT?"},
      {"OUTP:STAT 1;STAT?", "OUTP:STAT 1 ; OUTP:STAT?"},
      {"OUTP ON;", "OUTP w:ON"},
      // Strings in either quote, a doubled quote standing for one.
      {"MMEM:LOAD:TRAC \"a\"\"b\",'c''d'", "MMEM:LOAD:TRAC s:a\"b,s:c'd"},
      {"X 'say \"hi\"'", "X s:say \"hi\""},
      // Blocks: their bytes as announced, LF and ";" included.
      {"TRAC:DATA 'x',#15ab\n;d;*WAI", "TRAC:DATA s:x,b:ab\n;d ; *WAI"},
      {"TRAC:DATA #203123", "TRAC:DATA b:123"},
      {"TRAC:DATA #10", "TRAC:DATA b:"},
      {std::string("X #14\0\xff\r\n", 9), std::string("X b:\0\xff\r\n", 8)},
      {"TRAC:DATA 'w',1, 2 ,511", "TRAC:DATA s:w,1,2,511"},
      // Bytes after a block beyond its announced length: a message of their own.
      {"TRAC:DATA #12abXY", "TRAC:DATA b:ab ; XY"},
      {"TRAC:DATA #12ab XY Z;GAP 1", "TRAC:DATA b:ab ; XY w:Z ; GAP 1"},
      {"TRAC:DATA #12ab;GAP 1", "TRAC:DATA b:ab ; TRAC:GAP 1"},
      {"TRAC:DATA #12ab\x01", "TRAC:DATA b:ab"},  // a control character is white space
      {"TRAC:DATA #12ab\xff", "TRAC:DATA b:ab !-101"},
      // Syntax errors: the commands before the error stand, the rest goes.
      {"OUTP ON;FREQ 1.2.3;OUTP OFF", "OUTP w:ON !-102"},
      {"FREQ 1,,2", " !-102"},
      {"FREQ 1;;OUTP", "FREQ 1 !-102"},
      {"FREQ:", " !-102"},
      {"FREQ -", " !-120"},
      {"FREQ 1 2", " !-102"},
      {"FREQ,1", " !-102"},
      {"TRAC:DATA 'abc", " !-150"},
      {"TRAC:DATA #3ab", " !-161"},
      {"TRAC:DATA #15ab", " !-161"},
      {"TRAC:DATA #0abc", " !-161"},
      {"TRAC:DATA #Habc", " !-161"},
      {"\x01\xff\xfe", " !-101"},
      {"FREQ \x80", " !-101"},
      {"ABCDEFGHIJKLM 1", " !-112"},
      {"ABCDEFGHIJKL 1", "ABCDEFGHIJKL 1"},
      {"*", " !-102"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(Parse_Message(c.message)), c.expected) << c.message;
  }
}

// The messages that chunks complete, overrun ones as "<overrun>".
std::vector<std::string> Split(const std::vector<std::string>& chunks, Message_Splitter& splitter) {
  std::vector<std::string> messages;
  for (const std::string& chunk : chunks) {
    for (const Received_Message& message : splitter.Add(chunk)) {
      messages.push_back(message.overrun ? "<overrun>" : message.bytes);
    }
  }
  return messages;
}

TEST(ScpiParserTest, CutsTheStreamAtLineFeedsOutsideBlocks) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> messages;
  };
  const std::string text_overrun(Max_Text_Bytes + 1, 'A');
  // More block bytes than a message may hold, all of them LF: skipped as
  // block bytes, none of them ends the message.
  const std::string too_long = std::to_string(Max_Block_Bytes + 1);
  const std::string block_overrun = "X #" + std::to_string(too_long.size()) + too_long;
  const std::vector<Case> cases = {
      {{"A\nB\r\n"}, {"A", "B\r"}},
      {{"A", "B", "\n", "C"}, {"AB"}},
      {{"X #15a\nb\nc\nY\n"}, {"X #15a\nb\nc", "Y"}},
      {{"X #1", "5a\n", "bcd", "\n"}, {"X #15a\nbcd"}},
      {{"X #", "2", "0", "3a\nb", "\n"}, {"X #203a\nb"}},
      // A quote hides a "#"; LF ends even an unclosed string.
      {{"S '#15'\nT\n"}, {"S '#15'", "T"}},
      {{"S \"#1\n", "T\n"}, {"S \"#1", "T"}},
      {{"S 'abc\nT\n"}, {"S 'abc", "T"}},
      {{"X #0ab\nY\n", "#H1\n"}, {"X #0ab", "Y", "#H1"}},
      // A block announcing more than comes before an LF takes that LF, and
      // what follows its last byte is the rest of the message.
      {{"X #210ab\n", "cdefghi\nZ\n"}, {"X #210ab\ncdefghi", "Z"}},
      {{"X #13abcdef\n"}, {"X #13abcdef"}},
      {{text_overrun, "\nOK\n"}, {"<overrun>", "OK"}},
      {{"Y " + text_overrun + "\n"}, {"<overrun>"}},
      {{block_overrun, std::string(Max_Block_Bytes + 1, '\n'), "\nOK\n"}, {"<overrun>", "OK"}},
  };
  for (const Case& c : cases) {
    Message_Splitter splitter;
    EXPECT_EQ(Split(c.chunks, splitter), c.messages) << c.chunks.front().substr(0, 20);
  }
}

TEST(ScpiParserTest, HoldsNoMoreThanTheLimitsOfAnUnfinishedMessage) {
  Message_Splitter splitter;
  const std::string megabyte(std::size_t{1} << 20, 'A');
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(splitter.Add(megabyte).empty());
    EXPECT_LE(splitter.Held(), Max_Text_Bytes);
  }
  Message_Splitter with_block;
  with_block.Add("X #8" + std::to_string(Max_Block_Bytes));
  const std::string block_megabyte(std::size_t{1} << 20, '\n');
  for (std::size_t i = 0; i < (Max_Block_Bytes >> 20); ++i) EXPECT_TRUE(with_block.Add(block_megabyte).empty());
  EXPECT_EQ(with_block.Held(), 4 + 8 + Max_Block_Bytes);
  const std::vector<Received_Message> whole = with_block.Add("\n");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_FALSE(whole[0].overrun);
  EXPECT_EQ(with_block.Held(), 0u);
}

}  // namespace
}  // namespace korvane::ctl::scpi
