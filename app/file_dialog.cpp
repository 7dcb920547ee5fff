/*
 * Holds one replaceable runner in a function-local static; Run_File_Dialog calls whichever runner
 * is current, and the modal default returns the first selected file or an empty text.
 */
#include "app/file_dialog.h"

namespace korvane {

namespace {

QString Run_Modal_Dialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

File_Dialog_Runner& Runner() {
  static File_Dialog_Runner runner = Run_Modal_Dialog;
  return runner;
}

}  // namespace

QString Run_File_Dialog(QFileDialog& dialog) { return Runner()(dialog); }

void Set_File_Dialog_Runner(File_Dialog_Runner runner) {
  Runner() = runner ? std::move(runner) : File_Dialog_Runner(Run_Modal_Dialog);
}

}  // namespace korvane
