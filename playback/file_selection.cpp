// Choosing a waveform file on disk: its path, name and size are shown and
// the file is loaded through the reload sequence.

#include "playback/file_selection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/korvane_main.h"
#include "playback/load_command.h"
#include "playback/playback_pause.h"

namespace korvane {

namespace {

QString Run_Modal_Dialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

Open_Dialog_Runner Dialog_Runner = Run_Modal_Dialog;

}  // namespace

void Set_Open_Dialog_Runner(Open_Dialog_Runner runner) {
  Dialog_Runner = runner ? std::move(runner) : Open_Dialog_Runner(Run_Modal_Dialog);
}

void TFMain::Load_Waveform_BitBtnClick(QObject* Sender) {
  // The dialog opens in the program's folder every time, never in the last one used.
  OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
  const QString chosen = Dialog_Runner(*OpenDialog1);
  if (!chosen.isEmpty()) {
    const QFileInfo file(chosen);
    // Refused before any control shows it: it could not be loaded as meant.
    Refuse_Unsendable_Waveform(file.fileName().toStdString());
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
