#include "playback/waveform_check.h"

#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {

void Sample_Store::Add_Chunk() {
  // Left uninitialised: pages not yet written take no memory.
  chunks_.push_back(std::make_unique_for_overwrite<std::uint16_t[]>(Chunk_Size));
}

void Waveform_Checker::Add(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = bytes[i];
    if (byte == '\n') {
      if (!after_cr_) End_Line();
      after_cr_ = false;
      continue;
    }
    if (byte == '\r') {
      End_Line();
      after_cr_ = true;
      continue;
    }
    after_cr_ = false;
    if (invalid_) {
      if (quoting_ && check_.first_invalid.back().text.size() < Invalid_Text_Length) {
        check_.first_invalid.back().text.push_back(static_cast<char>(byte));
      }
      continue;
    }
    const std::uint32_t digit = byte - static_cast<std::uint32_t>('0');
    const std::uint32_t next = value_ * 10 + digit;
    // A non-digit, a digit after a leading zero or a value past the highest
    // sample (so any fourth digit) makes the line no sample.
    if (digit > 9 || (line_open_ && value_ == 0) || next > Highest_Sample) {
      Turn_Invalid(byte);
    } else {
      value_ = next;
    }
    line_open_ = true;
  }
}

void Waveform_Checker::Turn_Invalid(unsigned char first_bad) {
  invalid_ = true;
  quoting_ = check_.first_invalid.size() < Reported_Invalid_Lines;
  if (!quoting_) return;
  // The bytes before the bad one were a sample's digits: they are its value.
  std::string text = line_open_ ? std::to_string(value_) : std::string();
  text.push_back(static_cast<char>(first_bad));
  check_.first_invalid.push_back({check_.count + 1, std::move(text)});
}

void Waveform_Checker::End_Line() {
  std::uint16_t code = Not_A_Sample;
  if (!line_open_) {  // an empty line
    invalid_ = true;
    if (check_.first_invalid.size() < Reported_Invalid_Lines) {
      check_.first_invalid.push_back({check_.count + 1, {}});
    }
  } else if (invalid_) {
    if (quoting_) check_.first_invalid.back().text = Printable(check_.first_invalid.back().text);
  } else {
    code = static_cast<std::uint16_t>(value_);
    check_.minimum = std::min(check_.minimum, code);
    check_.maximum = std::max(check_.maximum, code);
  }
  check_.invalid_count += invalid_ ? 1 : 0;
  if (keep_) check_.samples.Push_Back(code);
  ++check_.count;
  line_open_ = invalid_ = quoting_ = false;
  value_ = 0;
}

Waveform_Check Waveform_Checker::Finish() {
  if (line_open_) End_Line();
  return std::move(check_);
}

Waveform_Check Check_Waveform_File(const std::string& path, Waveform_Checker::Samples samples) {
  Regular_File_Reader reader(path);
  Waveform_Checker checker(samples);
  std::vector<char> block(Copy_Block_Size);
  for (std::size_t got; (got = reader.Read(block.data(), block.size())) > 0;) {
    checker.Add(block.data(), got);
  }
  return checker.Finish();
}

std::string Invalid_Lines_Report(const std::string& name, const Waveform_Check& check) {
  if (check.invalid_count == 0) return {};
  const std::string first = std::to_string(check.first_invalid.front().number);
  if (check.invalid_count == 1) {
    return "Waveform " + name + ": 1 line is not a sample from 0 to 511, at line " + first;
  }
  return "Waveform " + name + ": " + std::to_string(check.invalid_count) +
         " lines are not samples from 0 to 511, the first at line " + first;
}

}  // namespace korvane
