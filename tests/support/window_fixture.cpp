/*
 * Builds and dismantles the window test fixtures around a scratch folder. SetUp makes the share,
 * journal and work folder, copies data_sample.txt in, moves the working folder there, points
 * Share_Path at the tester side, starts the simulator, and only then creates the window and routes
 * error reports into `errors`. TearDown clears the hooks, destroys the window before the
 * simulator, and restores the saved share path and working folder. The startup fixture runs the
 * base SetUp first and then overrides Connected and First_Start, so its values win. The helpers
 * poll the journal or the mailbox file until a timeout.
 */
#include "support/window_fixture.h"

#include <QElapsedTimer>
#include <QThread>

#include "app/error_report.h"
#include "app/file_dialog.h"
#include "app/waveform_section.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"

namespace korvane::testing {

namespace fs = std::filesystem;

void Simulator_Window_Test::SetUp() {
  previous_working_folder_ = fs::current_path();
  previous_share_ = Share_Path;
  ASSERT_TRUE(scratch_.isValid());
  const fs::path root = scratch_.path().toStdString();
  share_ = Make_Share(root);
  journal_ = root / "share.journal";
  work_ = root / "work";
  fs::create_directories(work_);
  fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "data_sample.txt", work_ / "data_sample.txt");
  fs::current_path(work_);

  Set_Waveform_Folder({});
  Share_Path = share_.tester_side.string();
  Start_Simulator();

  window_ = std::make_unique<TFMain>();
  Connected = true;
  Set_Error_Report_Hook([this](const QString& message) { errors.push_back(message); });
}

void Simulator_Window_Test::TearDown() {
  // The hook lambda captures `this`, so it is removed first, before the fixture's members go away.
  Set_Error_Report_Hook(nullptr);
  Set_File_Dialog_Runner(nullptr);
  Set_Waveform_Folder({});
  window_.reset();
  simulator_.reset();
  Connected = false;
  Share_Path = previous_share_;
  fs::current_path(previous_working_folder_);
}

void Simulator_Window_Test::Start_Simulator(Simulator_Options options) {
  // The old simulator is destroyed before the new one is made, so two never serve the controller
  // side at once; journal_ stays the same path, so earlier lines are kept.
  simulator_.reset();
  simulator_ = std::make_unique<Simulator>(share_.controller_side, journal_, options);
}

void Simulator_Window_Test::Stop_Simulator() { simulator_.reset(); }

Share_Folders Simulator_Window_Test::Make_Share(const fs::path& scratch_root) {
  // Both views name the same folder below the scratch root; an override can return different
  // tester and controller paths.
  return {scratch_root / "share", scratch_root / "share"};
}

void Startup_Window_Test::SetUp() {
  Simulator_Window_Test::SetUp();
  previous_host_ = Host_Name;
  Host_Name = "localhost";
  // Undoes the Connected = true that the base SetUp set.
  Connected = false;
  First_Start = true;
}

void Startup_Window_Test::TearDown() {
  Host_Name = previous_host_;
  Simulator_Window_Test::TearDown();
}

std::vector<std::string> Simulator_Window_Test::Journal_Lines(std::size_t at_least, int timeout_ms) {
  return Wait_For_Journal(journal_, at_least, timeout_ms);
}

bool Simulator_Window_Test::Wait_Mailbox_Empty(int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  // Polls every 2 ms until command.txt is gone from the controller's side; with the default 3000
  // ms that is at most about 1500 polls before false is returned.
  while (fs::exists(share_.controller_side / "command.txt")) {
    if (clock.elapsed() >= timeout_ms) return false;
    QThread::msleep(2);
  }
  return true;
}

std::string Simulator_Window_Test::Window_Triangle_File() {
  window().Type_RadioGroup->Set_Item_Index(2);        // Triangle
  window().Divide_RadioGroup->Set_Item_Index(5);      // 8
  window().Memory_Size_ComboBox->setCurrentIndex(7);  // 16000
  window().Load_Function_BitBtn->click();
  // Read from work_, the working folder since SetUp, then removed so that a later call or another
  // writer can produce a file of the same name.
  const std::string written = Read_Bytes(work_ / "data_fun_triangle_8.txt");
  fs::remove(work_ / "data_fun_triangle_8.txt");
  return written;
}

QStringList Clock_Section_Shown(const TFMain& window) {
  QStringList shown;
  // Three entries per label (text, colour name, weight), then the three displays: nine entries in
  // all.
  for (const QLabel* label : {window.Preset_Label, window.Custom_Label}) {
    shown << label->text() << Font_Color(label).name()
          << (label->font().bold() ? "bold" : "regular");
  }
  shown << window.Target_Edit->text() << window.Actual_Edit->text()
        << window.Synth_Values_Label->text();
  return shown;
}

}  // namespace korvane::testing
