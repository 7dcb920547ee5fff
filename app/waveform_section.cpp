// Section 3 of the Exerciser page: choosing a waveform file on disk, whose
// path, name and size are shown before it is loaded through the reload
// sequence, and the load as the window runs it.

#include "app/waveform_section.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/file_dialog.h"
#include "app/korvane_main.h"
#include "app/playback_pause.h"
#include "link/share_files.h"

namespace korvane {

namespace {

std::string Current_Waveform_Folder;

Trigger_Mode Chosen_Trigger(const TFMain& window) {
  if (window.Auto_Trigger_RadioButton->isChecked()) return Trigger_Mode::Auto;
  if (window.Trigger_Once_RadioButton->isChecked()) return Trigger_Mode::Once;
  return Trigger_Mode::External;
}

}  // namespace

const std::string& Waveform_Folder() { return Current_Waveform_Folder; }

void Set_Waveform_Folder(const std::string& folder) { Current_Waveform_Folder = folder; }

std::string Waveform_File_Path(const std::string& name) {
  if (Current_Waveform_Folder.empty()) return name;
  return Utf8_Path(Native_Path(Current_Waveform_Folder) / Native_Path(name));
}

Load_Settings Window_Load_Settings(const TFMain& window) {
  return {window.Gap_Level_Edit->text().toStdString(),
          window.Loop_ComboBox->currentText() == QStringLiteral("Once"), Chosen_Trigger(window)};
}

void Send_Load_WFM() {
  TFMain& window = *FMain;
  const std::string name = window.GET_WFM_Edit->text().toStdString();
  const std::string local_file = Waveform_File_Path(name);
  if (!Regular_File_Present(local_file)) return;

  // Nothing is copied or sent that the controller would take for something else.
  const Load_Settings settings = Window_Load_Settings(window);
  Check_Gap_Level(settings.gap_level);
  Refuse_Unsendable_Waveform(name, settings);

  const QString full_path = QFileInfo(QString::fromStdString(local_file)).absoluteFilePath();
  window.Path_StatusBar->showMessage(QDir::toNativeSeparators(full_path));

  const Load_Outcome outcome = Load_Waveform(local_file, name, settings, window.EpikTimer3);
  if (!outcome.copy_error.empty()) {
    Log_Line("Waveform not loaded: " + outcome.copy_error);
    return;
  }
  if (outcome.response_ms) {
    window.Response_Label->setText(QStringLiteral("Response = %1 ms").arg(*outcome.response_ms));
  }
  // The controller judges the samples; invalid lines are told, not refused.
  if (outcome.handed_over && !outcome.invalid_lines_report.empty()) {
    Log_Line(outcome.invalid_lines_report);
    window.Path_StatusBar->showMessage(QString::fromStdString(outcome.invalid_lines_report));
  }
  window.WFM_Size_Label->setText(QStringLiteral("WFM_Size = %1").arg(outcome.lines));
  window.Trunc_Label->setText(QStringLiteral("Truncate = n/a"));
  window.Waveform_Changed();
}

void TFMain::Load_Waveform_BitBtnClick(QObject* Sender) {
  // The dialog opens in the program's folder every time, never in the last one used.
  OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
  const QString chosen = Run_File_Dialog(*OpenDialog1);
  if (!chosen.isEmpty()) {
    const QFileInfo file(chosen);
    // Refused before any control shows it: it could not be loaded as meant.
    Refuse_Unsendable_Waveform(file.fileName().toStdString(), Window_Load_Settings(*this));
    Path_StatusBar->showMessage(QDir::toNativeSeparators(file.absoluteFilePath()));
    // The bare name is what the share and the command know; the folder is
    // kept so that the load sends this very file.
    GET_WFM_Edit->setText(file.fileName());
    Set_Waveform_Folder(file.absolutePath().toStdString());
    const std::int32_t lines = Read_WFM_Line_Count(chosen.toStdString());
    WFM_Size_Label->setText(QStringLiteral("WFM Size = %1").arg(lines));
    Waveform_Changed();
  }
  Playback_Pause();
  Reload_Playback(Sender);
}

}  // namespace korvane
