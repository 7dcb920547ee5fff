#pragma once
// The tester's one window: every control of the program, and the event
// handlers that carry its behaviour. Plain procedures reach the controls
// through FMain.

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <string>

#include "app/radio_group.h"
#include "link/epik_timer.h"

namespace korvane {

class Waveform_View;

class TFMain : public QWidget {
  Q_OBJECT
 public:
  explicit TFMain(QWidget* parent = nullptr);
  ~TFMain() override;

  // Directly on the window.
  QLabel* Title_Label;
  QPushButton* Exit_Button;
  QLabel* Exerciser_Tab;
  QLabel* Logs_Tab;
  QLabel* Connected_Label;
  QFrame* Logs_Panel;
  QFrame* User_Panel;
  QStatusBar* Path_StatusBar;

  // The Logs page.
  QPushButton* Clear_Memo;
  QPushButton* Save_Log_Button;
  QPlainTextEdit* Logs_Memo;

  // The Exerciser page: top row and loose controls.
  TRadioGroup* Offset_RadioGroup;
  QPushButton* RUN_BitBtn;
  QPushButton* Retry_Connect_BitBtn;
  QFrame* Debug_Panel;
  QPushButton* Soft_Trigger_BitBtn;
  QLabel* Response_Label;
  QLabel* Set_D2A_Clock_Label;
  QLabel* Load_Setup_Label;
  QLabel* Load_WFM_Label;
  QLabel* Functions_Label;
  QFrame* Set_D2A_Clock_Panel;
  QFrame* Set_D2A_Clock_Panel1;
  QFrame* Set_D2A_Clock_Panel3;
  QFrame* Set_D2A_Clock_Panel4;

  // Section 1, clock rate.
  QLabel* Preset_Label;
  QComboBox* Preset_ComboBox;
  QLabel* Custom_Label;
  QPushButton* Set_Custom_Button;
  QLabel* Target_Label;
  QLineEdit* Target_Edit;
  QLabel* Target_desc_Label;
  QLabel* Actual_Label;
  QLineEdit* Actual_Edit;
  QLabel* Actual_desc_Label;
  QLabel* Synth_Values_Label;

  // Section 2, trigger setup.
  QLabel* Loop_Label;
  QComboBox* Loop_ComboBox;
  QLabel* Level_Label;
  QLineEdit* Gap_Level_Edit;
  QRadioButton* Auto_Trigger_RadioButton;
  QRadioButton* Trigger_Once_RadioButton;
  QRadioButton* External_Trigger_RadioButton;

  // Section 3, waveform file.
  QPushButton* Load_Waveform_BitBtn;
  QLineEdit* GET_WFM_Edit;
  QLabel* WFM_Size_Label;
  QLabel* Trunc_Label;
  QPushButton* View_Button;

  // Function generator.
  TRadioGroup* Type_RadioGroup;
  TRadioGroup* Divide_RadioGroup;
  QLabel* Memory_Size_Label;
  QComboBox* Memory_Size_ComboBox;
  QPushButton* Load_Function_BitBtn;

  // Components without a face.
  TEpikTimer EpikTimer1;   // the connection probe
  TEpikTimer& EpikTimer2;  // the command hand-over wait
  TEpikTimer EpikTimer3;   // the controller's response to a load
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;  // where the log is saved
  Waveform_View* Waveform_Form = nullptr;  // the "Waveform" window, made when first opened

  // Event handlers. The sender comes first; a handler may be called by
  // another with a sender of its choosing.
  void FormShow(QObject* Sender);
  void Exit_ButtonClick(QObject* Sender);
  void Exerciser_TabMouseDown(QObject* Sender, Qt::MouseButton Button,
                              Qt::KeyboardModifiers Shift, int X, int Y);
  void Logs_TabMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                         int X, int Y);
  void Clear_MemoClick(QObject* Sender);
  void Save_Log_ButtonClick(QObject* Sender);
  void Debug_PanelClick(QObject* Sender);
  void Retry_Connect_BitBtnClick(QObject* Sender);
  void Preset_ComboBoxChange(QObject* Sender);
  void Preset_ComboBoxDrawItem(QPainter* Canvas, QComboBox* Control, int Index,
                               const QRect& ARect, QStyle::State State);
  void Set_Custom_ButtonClick(QObject* Sender);
  void RUN_BitBtnClick(QObject* Sender);
  void Loop_ComboBoxChange(QObject* Sender);
  void Gap_Level_EditChange(QObject* Sender);
  void Auto_Trigger_RadioButtonClick(QObject* Sender);
  void Trigger_Once_RadioButtonClick(QObject* Sender);
  void External_Trigger_RadioButtonClick(QObject* Sender);
  void Offset_RadioGroupClick(QObject* Sender);
  void Load_Waveform_BitBtnClick(QObject* Sender);
  void Load_Function_BitBtnClick(QObject* Sender);
  void View_ButtonClick(QObject* Sender);

  // Shared steps of the handlers.
  void Show_Synth_Values();
  void Show_Preset_In_Force();
  void Reload_Playback(QObject* Sender);
  // The current waveform changed (GET_WFM_Edit is set): an open view shows it.
  void Waveform_Changed();

  // The log as lines: every entry, the empty ones included.
  QStringList Log_Lines() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build_Window();
  void Build_Logs_Page();
  void Build_Exerciser_Page();
  void Build_Clock_Section();
  void Build_Trigger_Section();
  void Build_Waveform_Section();
  void Build_Function_Generator();
  void Connect_Handlers();
};

extern TFMain* FMain;

// Set at start; the first run of FormShow clears it.
extern bool First_Start;

// Plain procedures of the window.
void Log_Line(const std::string& text);
void Show_No_Connection();
void Show_Connection_Active();
// The first step of every handler that talks to the controller: paints the
// indicator's plain state for the Connected flag and returns the flag.
bool Show_Connection_State();

// Looks of controls: font colour (the palette's foreground role in the active
// and inactive groups; a disabled control draws the style's greyed text),
// font style and the bevel of a panel.
void Set_Font_Color(QWidget* control, const QColor& color);
QColor Font_Color(const QWidget* control);
void Set_Font_Style(QWidget* control, bool bold, bool italic);
enum class Bevel { None, Lowered, Raised };
void Set_Bevel_Inner(QFrame* panel, Bevel bevel);
Bevel Bevel_Inner(const QFrame* panel);

namespace colors {
inline const QColor Black{0x00, 0x00, 0x00};
inline const QColor White{0xFF, 0xFF, 0xFF};
inline const QColor Red{0xFF, 0x00, 0x00};
inline const QColor Green{0x00, 0x80, 0x00};
inline const QColor Gray{0x80, 0x80, 0x80};
inline const QColor Teal{0x00, 0x80, 0x80};
inline const QColor Blue{0x00, 0x00, 0xFF};
}  // namespace colors

// Texts of the window that handlers write.
inline constexpr const char* Window_Caption = "Korvane-LAN / USB3 Tester for Windows";
inline constexpr const char* Application_Title = "korvane_LAN_GUI";
inline constexpr const char* No_Connection_Caption = "!! NO CONNECTION !!";
inline constexpr const char* Connection_Active_Caption = "==> Connection ACTIVE <==";

}  // namespace korvane
