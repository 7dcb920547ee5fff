#include "playback/load_command.h"

#include <QDir>
#include <QFileInfo>
#include <vector>
#include <stdexcept>

#include "app/korvane_main.h"
#include "link/command_channel.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "playback/integer_text.h"
#include "playback/line_count.h"
#include "playback/waveform_check.h"

namespace korvane {

namespace {

// The load command last built.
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

// The five fields of the load command, joined by single spaces.
std::string Load_Command_Text(const TFMain& window, const std::string& name) {
  return std::string(Load_Command_Word) + " " + name + " " +
         window.Gap_Level_Edit->text().toStdString() + " " +
         Loop_Word(window.Loop_ComboBox->currentText()) + " " + Trigger_Word(window);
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
  Regular_File_Reader reader(file_name);
  WFM_Line_Counter counter;
  std::vector<char> block(Copy_Block_Size);
  for (std::size_t got; (got = reader.Read(block.data(), block.size())) > 0;) {
    counter.Add(block.data(), got);
  }
  return static_cast<std::int32_t>(counter.Lines());
}

std::int32_t Count_WFM_Lines(const std::string& file_name) {
  return Regular_File_Present(file_name) ? Read_WFM_Line_Count(file_name) : 0;
}

void Check_Gap_Level(const std::string& text) {
  const std::int32_t level = Parse_Integer(text);
  if (level < Lowest_Gap_Level || level > Highest_Gap_Level) {
    throw std::runtime_error("\"" + text + "\" is not a gap level from " +
                             std::to_string(Lowest_Gap_Level) + " to " +
                             std::to_string(Highest_Gap_Level));
  }
}

void Refuse_Unsendable_Waveform(const std::string& name) {
  std::string reason = Waveform_Name_Refusal(name);
  if (reason.empty()) {
    const std::size_t length = Load_Command_Text(*FMain, name).size();
    if (length > Max_Text_Length) {
      reason = "its load command would be " + std::to_string(length) +
               " characters long, and the controller takes at most " +
               std::to_string(Max_Text_Length);
    }
  }
  if (!reason.empty()) {
    throw std::runtime_error("Waveform \"" + Printable(name) +
                             "\" cannot be sent to the controller: " + reason + ".");
  }
}

void Send_Load_WFM() {
  TFMain& window = *FMain;
  const std::string name = window.GET_WFM_Edit->text().toStdString();
  const std::string local_file = Waveform_File_Path(name);
  if (!Regular_File_Present(local_file)) return;

  // Nothing is copied or sent that the controller would take for something else.
  Check_Gap_Level(window.Gap_Level_Edit->text().toStdString());
  Refuse_Unsendable_Waveform(name);
  Command_Line = Load_Command_Text(window, name);

  const QString full_path = QFileInfo(QString::fromStdString(local_file)).absoluteFilePath();
  window.Path_StatusBar->showMessage(QDir::toNativeSeparators(full_path));

  // A waveform that did not reach the share must not be loaded: the
  // controller would take an older file of the same name.
  // The lines are counted and judged as the copy streams the file: it is read once.
  Waveform_Checker checker(Waveform_Checker::Samples::Drop);
  try {
    Copy_To_Share(local_file, Share_File_Path(name),
                  [&checker](const char* block, std::size_t size) { checker.Add(block, size); });
  } catch (const std::runtime_error& error) {
    Log_Line(std::string("Waveform not loaded: ") + error.what());
    return;
  }
  const Waveform_Check lines = checker.Finish();

  window.EpikTimer3.Clear();
  window.EpikTimer3.Start();
  const std::int32_t t0 = static_cast<std::int32_t>(window.EpikTimer3.Elapsed_Milliseconds());
  const bool handed_over = Send_Command(Command_Line);
  // A dropped load has no response to show, even when the mailbox empties.
  if (Wait_Command_Taken(Command_File_Path()) && handed_over) {
    const std::int32_t t1 = static_cast<std::int32_t>(window.EpikTimer3.Elapsed_Milliseconds());
    window.Response_Label->setText(QStringLiteral("Response = %1 ms").arg(t1 - t0));
  }
  // The controller judges the samples; invalid lines are told, not refused.
  if (const std::string report = Invalid_Lines_Report(name, lines); handed_over && !report.empty()) {
    Log_Line(report);
    window.Path_StatusBar->showMessage(QString::fromStdString(report));
  }
  window.WFM_Size_Label->setText(QStringLiteral("WFM_Size = %1").arg(static_cast<std::int32_t>(lines.count)));
  window.Trunc_Label->setText(QStringLiteral("Truncate = n/a"));
  window.Waveform_Changed();
}

}  // namespace korvane
