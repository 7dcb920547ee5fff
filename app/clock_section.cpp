// Section 1 of the Exerciser page: the clock rate, from a preset or typed in.
// Either way the controller is told the rate's text as it stands, the labels
// mark which source is in force, and the synthesizer settings that reach the
// rate are shown.

#include <QPainter>
#include <string>

#include "app/korvane_main.h"
#include "clock/rate_text.h"
#include "clock/synth_search.h"
#include "link/command_channel.h"
#include "link/share_contract.h"

namespace korvane {

namespace {

void Mark_Source(QLabel* label, const char* caption, bool in_force) {
  label->setText(QString::fromLatin1(caption));
  Set_Font_Color(label, in_force ? colors::Blue : colors::Teal);
  Set_Font_Style(label, in_force, false);
}

void Show_Source_In_Force(TFMain& window, bool preset) {
  Mark_Source(window.Preset_Label, preset ? "PRESET" : "Preset", preset);
  Mark_Source(window.Custom_Label, preset ? "Custom" : "CUSTOM", !preset);
}

// The controller has been sent the typed rate, but the synthesizer cannot
// reach it and the displays keep the previous one: the operator is told so in
// the log and on the status bar.
void Report_Rate_Outside_Range(TFMain& window, const QString& typed) {
  const QString report =
      QStringLiteral("Rate %1 is outside the synthesizer's range (%2 to %3 MHz); the clock stays at %4")
          .arg(typed.trimmed(), QString::number(Lowest_Synth_Target / 1e6),
               QString::number(Highest_Synth_Target / 1e6),
               QString::fromStdString(Format_Rate(Target_Rate)));
  Log_Line(report.toStdString());
  window.Path_StatusBar->showMessage(report);
}

}  // namespace

void TFMain::Preset_ComboBoxChange(QObject*) {
  if (!Show_Connection_State()) return;
  // A new clock stops playback, except while the debug view shows the
  // multiplexer group.
  if (RUN_BitBtn->text() != QStringLiteral("RUN") && Offset_RadioGroup->isHidden()) {
    Set_Font_Color(RUN_BitBtn, colors::Green);
    RUN_BitBtn->setText(QStringLiteral("RUN"));
    Send_Command(Stop_Command);
  }
  const std::string item = Preset_ComboBox->currentText().toStdString();
  // The section shows only a rate handed over: a dropped one was told in the
  // log and on the status bar, and the clock stays as shown.
  if (!Send_Command(Set_Clock_Command + item)) return;
  Show_Source_In_Force(*this, true);
  Compute_Synth_Values(Parse_Rate(item));
  Show_Synth_Values();
}

void TFMain::Set_Custom_ButtonClick(QObject*) {
  if (!Show_Connection_State()) return;
  // The controller gets the text as typed, less surrounding blanks, and before
  // it is read as a number; a text it would split into two fields or lines
  // is refused first.
  if (!Send_Command(Set_Clock_Command + Rate_Command_Text(Target_Edit->text().toStdString()))) return;
  Show_Source_In_Force(*this, false);
  if (!Compute_Synth_Values(Parse_Rate(Target_Edit->text().toStdString()))) {
    Report_Rate_Outside_Range(*this, Target_Edit->text());
  }
  Show_Synth_Values();
}

// What a preset change shows, for the preset whose rate the synthesizer
// values already hold; nothing is sent.
void TFMain::Show_Preset_In_Force() {
  Show_Source_In_Force(*this, true);
  Show_Synth_Values();
}

void TFMain::Show_Synth_Values() {
  Target_Edit->setText(QString::fromStdString(Format_Rate(Target_Rate)));
  Actual_Edit->setText(QString::fromStdString(Format_Rate(Actual_Rate)));
  Synth_Values_Label->setText(QStringLiteral("D=%1, N=%2, F=%3, M=%4")
                                  .arg(Synth_D)
                                  .arg(Synth_N)
                                  .arg(Synth_F)
                                  .arg(Synth_M));
}

// The delegate has set the font and pen for the item; only the background
// and the alignment are this handler's.
void TFMain::Preset_ComboBoxDrawItem(QPainter* Canvas, QComboBox* Control, int Index,
                                     const QRect& ARect, QStyle::State State) {
  const QPalette::ColorRole fill =
      State.testFlag(QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base;
  Canvas->fillRect(ARect, Control->palette().color(fill));
  Canvas->drawText(ARect, Qt::AlignHCenter | Qt::AlignTop, Control->itemText(Index));
}

}  // namespace korvane
