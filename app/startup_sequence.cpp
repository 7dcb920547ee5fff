// Bringing the tester and the generator into a known state, at start and on
// each reconnect: banner, timed probe, model line and serial number, then
// stop, the selected clock preset (shown in the clock section once handed
// over) and the current waveform.

#include <stdexcept>

#include "app/korvane_main.h"
#include "app/waveform_section.h"
#include "clock/rate_text.h"
#include "clock/synth_search.h"
#include "link/command_channel.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "link/share_files.h"

namespace korvane {

bool First_Start = true;

namespace {

const std::string Rule_Line(60, '-');

void Log_Banner(const char* title) {
  Log_Line("");
  Log_Line(Rule_Line);
  Log_Line(title);
  Log_Line(Rule_Line);
}

// The indicator after a probe, with the time read off the probe's stopwatch;
// returns its caption.
std::string Show_Probe_Result(bool reachable, const TEpikTimer& probe_timer) {
  const auto milliseconds = static_cast<std::int32_t>(probe_timer.Elapsed_Milliseconds());
  QLabel* indicator = FMain->Connected_Label;
  const std::string time = "  [" + std::to_string(milliseconds) + " msec]";
  const std::string caption =
      (reachable ? Connection_Active_Caption : No_Connection_Caption) + time;
  indicator->setText(QString::fromStdString(caption));
  Set_Font_Color(indicator, reachable ? colors::Green : colors::Red);
  Set_Font_Style(indicator, !reachable, false);
  return caption;
}

}  // namespace

void TFMain::FormShow(QObject* Sender) {
  if (First_Start) {
    Clear_MemoClick(Sender);
    Log_Banner("===> Begin Startup Initialization");
    First_Start = false;
  } else {
    Log_Banner("===> Restart Initialization");
  }
  Exerciser_TabMouseDown(Sender, Qt::LeftButton, Qt::NoModifier, 0, 0);

  EpikTimer1.Clear();
  EpikTimer1.Start();
  // The reconnect handler has just probed: a rerun from it skips its own probe.
  const bool reachable = Sender == Retry_Connect_BitBtn || Check_Connection();
  Log_Line(Show_Probe_Result(reachable, EpikTimer1));
  if (!reachable) return;

  const std::string serial_file = Serial_File_Path();
  if (Regular_File_Present(serial_file)) {
    // Only the head of the file is read: whatever lies on the share, the
    // start-up stays quick and small.
    const std::vector<std::string> lines = Read_Model_File();
    if (lines.size() < 2) {
      throw std::runtime_error("\"" + serial_file + "\" holds no serial number on its second line");
    }
    // Escaped as every outside text is: a control or line separator in the
    // file would split the log's line, and the saved log would not replay.
    const std::string model = Printable(lines[0]) + " (S/N: " + Printable(lines[1]) + ")";
    Title_Label->setText(QString::fromStdString(model));
    Log_Line(model);
    Log_Line("");
  }

  const std::string preset = Preset_ComboBox->currentText().toStdString();
  Send_Command(Stop_Command);
  // Only a handed-over preset is in force: after a dropped one the clock
  // section and the synthesizer values keep the rate last handed over.
  if (Send_Command(Set_Clock_Command + preset)) {
    Compute_Synth_Values(Parse_Rate(preset));
    Show_Preset_In_Force();
  }
  Send_Load_WFM();
}

void TFMain::Retry_Connect_BitBtnClick(QObject* Sender) {
  Connected = false;
  Exerciser_TabMouseDown(Sender, Qt::LeftButton, Qt::NoModifier, 0, 0);
  EpikTimer1.Clear();
  EpikTimer1.Start();
  const bool reachable = Check_Connection();
  Show_Probe_Result(reachable, EpikTimer1);
  if (reachable) FormShow(Sender);
}

}  // namespace korvane
