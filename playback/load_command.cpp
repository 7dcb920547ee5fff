#include "playback/load_command.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "app/korvane_main.h"
#include "link/command_channel.h"
#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {

namespace {

// The load command while it is built; every step keeps it bounded.
std::string Command_Line;

std::string Current_Waveform_Folder;

const char* Loop_Word(const QString& loop_text) {
  return loop_text == QStringLiteral("Once") ? "loop_1" : "loop_INF";
}

const char* Trigger_Word(const TFMain& window) {
  if (window.Auto_Trigger_RadioButton->isChecked()) return "trig_auto";
  if (window.Trigger_Once_RadioButton->isChecked()) return "trig_once";
  return "trig_ext";
}

}  // namespace

const std::string& Waveform_Folder() { return Current_Waveform_Folder; }

void Set_Waveform_Folder(const std::string& folder) { Current_Waveform_Folder = folder; }

std::string Waveform_File_Path(const std::string& name) {
  if (Current_Waveform_Folder.empty()) return name;
  const std::u8string joined = (Native_Path(Current_Waveform_Folder) / Native_Path(name)).u8string();
  return std::string(joined.begin(), joined.end());
}

std::int32_t Read_WFM_Line_Count(const std::string& file_name) {
  std::ifstream in(Native_Path(file_name), std::ios::binary);
  if (!in) {
    throw std::runtime_error("Unable to open file \"" + file_name + "\": " + std::strerror(errno));
  }
  std::int32_t lines = 0;
  bool open_line = false;  // text after the last line end
  bool after_cr = false;   // an LF right after a CR ends no further line
  std::array<char, 64 * 1024> block;
  while (in) {
    in.read(block.data(), block.size());
    if (in.bad()) throw std::runtime_error("Unable to read file \"" + file_name + "\"");
    for (std::streamsize at = 0; at < in.gcount(); ++at) {
      const char c = block[static_cast<std::size_t>(at)];
      if (c == '\n' && after_cr) {
        after_cr = false;
      } else if (c == '\n' || c == '\r') {
        ++lines;
        after_cr = c == '\r';
        open_line = false;
      } else {
        after_cr = false;
        open_line = true;
      }
    }
  }
  return open_line ? lines + 1 : lines;
}

std::int32_t Count_WFM_Lines(const std::string& file_name) {
  return File_Exists(file_name) ? Read_WFM_Line_Count(file_name) : 0;
}

void Send_Load_WFM() {
  TFMain& window = *FMain;
  const std::string name = window.GET_WFM_Edit->text().toStdString();
  const std::string local_file = Waveform_File_Path(name);

  Command_Line = Bounded(std::string(Load_Command_Word) + " " + name);
  if (!File_Exists(local_file)) return;

  const QString full_path = QFileInfo(QString::fromStdString(local_file)).absoluteFilePath();
  window.Path_StatusBar->showMessage(QDir::toNativeSeparators(full_path));

  // A waveform that did not reach the share must not be loaded: the
  // controller would take an older file of the same name.
  try {
    Copy_To_Share(local_file, Share_File_Path(name));
  } catch (const std::runtime_error& error) {
    Log_Line(std::string("Waveform not loaded: ") + error.what());
    return;
  }

  Command_Line = Bounded(Command_Line + " " + window.Gap_Level_Edit->text().toStdString());
  Command_Line = Bounded(Command_Line + " " + Loop_Word(window.Loop_ComboBox->currentText()));
  Command_Line = Bounded(Command_Line + " " + Trigger_Word(window));

  window.EpikTimer3.Clear();
  window.EpikTimer3.Start();
  const std::int32_t t0 = static_cast<std::int32_t>(window.EpikTimer3.Elapsed_Milliseconds());
  Send_Command(Command_Line);
  if (Wait_Command_Taken(Command_File_Path())) {
    const std::int32_t t1 = static_cast<std::int32_t>(window.EpikTimer3.Elapsed_Milliseconds());
    window.Response_Label->setText(QStringLiteral("Response = %1 ms").arg(t1 - t0));
  }
  window.WFM_Size_Label->setText(QStringLiteral("WFM_Size = %1").arg(Count_WFM_Lines(local_file)));
  window.Trunc_Label->setText(QStringLiteral("Truncate = n/a"));
}

}  // namespace korvane
