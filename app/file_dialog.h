#pragma once
// How the window's file dialogs are shown. Tests put the operator's choice
// in place of the modal dialog.

#include <QFileDialog>
#include <QString>
#include <functional>

namespace korvane {

// Shows the dialog and returns the full path of the confirmed file, or an
// empty text when the operator cancelled.
using File_Dialog_Runner = std::function<QString(QFileDialog&)>;
QString Run_File_Dialog(QFileDialog& dialog);

// Replaces the runner of every file dialog; an empty one brings back the
// modal dialog.
void Set_File_Dialog_Runner(File_Dialog_Runner runner);

}  // namespace korvane
