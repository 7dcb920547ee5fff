// Names and texts from outside, as messages quote them and as the share
// would hold them.

#include <gtest/gtest.h>

#include "link/load_lock.h"
#include "link/share_contract.h"

namespace korvane {
namespace {

TEST(Printable, QuotesEveryByteAsItIsAndNothingThatWouldEndOrHideALine) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"\x7f", "\\x7F"},
      {"caf\xE9", "caf\\xE9"},                                   // Latin-1, not UTF-8
      {"\xC3\xBC\xF0\x9F\x98\x80", "\xC3\xBC\xF0\x9F\x98\x80"},  // ü and an emoji stay
      {"\xC2\x85", "\\u0085"},
      {"\xC2\x9B" "2J", "\\u009B2J"},  // a C1 control sequence introducer
      {"a\xE2\x80\xA8z", "a\\u2028z"},
      {"\xE2\x80\xA9", "\\u2029"},
      {"\xEF\xBB\xBF", "\\uFEFF"},
      {"\xC0\xAF", "\\xC0\\xAF"},                  // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},          // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xE2\x80", "\\xE2\\x80"},                  // cut short
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Printable(text), shown) << shown;
}

TEST(WaveformNameRefusal, NameThatIsNotUtf8IsRefused) {
  for (const std::string name : {"caf\xE9.txt", "\xC0\xAF.txt", "cut\xE2\x80.txt"}) {
    EXPECT_NE(Waveform_Name_Refusal(name).find("not UTF-8"), std::string::npos) << Printable(name);
  }
  EXPECT_EQ(Waveform_Name_Refusal("caf\xC3\xA9.txt"), "");
}

TEST(LoadLockName, OneLockForEveryLetterCaseOfANameAndNoneAWaveformCouldHave) {
  const std::string lock = Load_Lock_Name("Wave.txt");
  EXPECT_EQ(lock.size(), Load_Lock_Name_Length);
  EXPECT_EQ(Load_Lock_Name("WAVE.TXT"), lock);
  EXPECT_EQ(Load_Lock_Name("wave.txt"), lock);
  EXPECT_NE(Load_Lock_Name("wave2.txt"), lock);
  EXPECT_NE(Waveform_Name_Refusal(lock).find("share's own files"), std::string::npos);
}

}  // namespace
}  // namespace korvane
