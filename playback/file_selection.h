#pragma once
// How the waveform file dialog is shown. Tests put the operator's choice in
// place of the modal dialog.

#include <QFileDialog>
#include <QString>
#include <functional>

namespace korvane {

// Shows the dialog and returns the full path of the confirmed file, or an
// empty text when the operator cancelled.
using Open_Dialog_Runner = std::function<QString(QFileDialog&)>;

// Replaces the runner; an empty one brings back the modal dialog.
void Set_Open_Dialog_Runner(Open_Dialog_Runner runner);

}  // namespace korvane
