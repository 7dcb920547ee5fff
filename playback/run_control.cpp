// Run and stop, and the trigger section's settings: every change of them
// reloads the waveform, stopping playback around the load when it runs.

#include <string>

#include "app/korvane_main.h"
#include "link/command_channel.h"
#include "link/share_contract.h"
#include "playback/integer_text.h"
#include "playback/load_command.h"
#include "playback/playback_pause.h"

namespace korvane {

namespace {

// The reload proper, once the connection is known to be there.
void Reload_Waveform(TFMain& window, QObject* sender) {
  if (window.RUN_BitBtn->text() == QStringLiteral("STOP")) {
    window.RUN_BitBtnClick(sender);
    Send_Load_WFM();
    window.RUN_BitBtnClick(sender);
  } else {
    Send_Load_WFM();
  }
}

}  // namespace

void TFMain::RUN_BitBtnClick(QObject*) {
  if (!Show_Connection_State()) return;
  if (RUN_BitBtn->text() == QStringLiteral("RUN")) {
    Set_Font_Color(RUN_BitBtn, colors::Red);
    RUN_BitBtn->setText(QStringLiteral("STOP"));
    Send_Command(Run_Command);
  } else {
    Set_Font_Color(RUN_BitBtn, colors::Green);
    RUN_BitBtn->setText(QStringLiteral("RUN"));
    Send_Command(Stop_Command);
  }
}

void TFMain::Reload_Playback(QObject* Sender) {
  if (!Show_Connection_State()) return;
  Reload_Waveform(*this, Sender);
}

void TFMain::Loop_ComboBoxChange(QObject* Sender) { Reload_Playback(Sender); }

void TFMain::Trigger_Once_RadioButtonClick(QObject* Sender) { Reload_Playback(Sender); }

void TFMain::External_Trigger_RadioButtonClick(QObject* Sender) { Reload_Playback(Sender); }

void TFMain::Auto_Trigger_RadioButtonClick(QObject* Sender) {
  Playback_Pause();
  Reload_Playback(Sender);
}

// Acts on every change of the text, so a level being typed is loaded at
// each keystroke that leaves a level in range.
void TFMain::Gap_Level_EditChange(QObject* Sender) {
  if (!Show_Connection_State()) return;
  const std::string text = Gap_Level_Edit->text().toStdString();
  if (text.empty()) return;
  const std::int32_t level = Parse_Integer(text);
  if (level > Highest_Gap_Level || level < Lowest_Gap_Level) return;
  Reload_Waveform(*this, Sender);
}

void TFMain::Offset_RadioGroupClick(QObject*) {
  if (!Show_Connection_State()) return;
  Send_Command(Set_Mux_Command + std::to_string(Offset_RadioGroup->ItemIndex()));
}

}  // namespace korvane
