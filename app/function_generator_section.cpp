// The function generator's button: the samples are computed, written to a
// waveform file in the working folder, and that file is loaded.

#include "app/korvane_main.h"
#include "app/playback_pause.h"
#include "app/waveform_section.h"
#include "playback/function_generator.h"
#include "playback/integer_text.h"

namespace korvane {

void TFMain::Load_Function_BitBtnClick(QObject* Sender) {
  const int shape = Type_RadioGroup->ItemIndex();
  const double samples_per_cycle = Samples_Per_Cycle(Divide_RadioGroup->ItemIndex());
  const std::int32_t count = Parse_Integer(Memory_Size_ComboBox->currentText().toStdString());
  const std::vector<int> samples = Compute_Function_Samples(shape, samples_per_cycle, count);

  const std::string file_name = Function_File_Name(shape, samples_per_cycle);
  Write_Waveform_File(file_name, samples);
  GET_WFM_Edit->setText(QString::fromStdString(file_name));
  Set_Waveform_Folder({});

  WFM_Size_Label->setText(QStringLiteral("WFM_Size = %1").arg(samples.size()));
  Trunc_Label->setText(QStringLiteral("Truncate = n/a"));
  Waveform_Changed();
  Playback_Pause();
  Reload_Playback(Sender);
}

}  // namespace korvane
