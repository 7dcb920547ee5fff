#include "app/korvane_main.h"

namespace korvane {

void TFMain::RUN_BitBtnClick(QObject*) {}
void TFMain::Reload_Playback(QObject*) {}
void TFMain::Loop_ComboBoxChange(QObject*) {}
void TFMain::Gap_Level_EditChange(QObject*) {}
void TFMain::Auto_Trigger_RadioButtonClick(QObject*) {}
void TFMain::Trigger_Once_RadioButtonClick(QObject*) {}
void TFMain::External_Trigger_RadioButtonClick(QObject*) {}
void TFMain::Offset_RadioGroupClick(QObject*) {}
void TFMain::Load_Waveform_BitBtnClick(QObject*) {}
void TFMain::Load_Function_BitBtnClick(QObject*) {}

}  // namespace korvane
