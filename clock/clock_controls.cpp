/*
 * Defines four TFMain members with empty bodies; each ignores its arguments and returns without
 * any effect.
 */
#include "app/korvane_main.h"

namespace korvane {

void TFMain::Preset_ComboBoxChange(QObject*) {}
void TFMain::Set_Custom_ButtonClick(QObject*) {}
void TFMain::Show_Synth_Values() {}
void TFMain::Preset_ComboBoxDrawItem(QPainter*, QComboBox*, int, const QRect&, QStyle::State) {}

}  // namespace korvane
