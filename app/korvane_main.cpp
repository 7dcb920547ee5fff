/*
 * Builds the fixed-size tester window control by control, binds each control's signal to a TFMain
 * handler wrapped in Run_Guarded, and holds the shared procedures that plain code reaches through
 * the global FMain. The constructor sets FMain before building, and the destructor clears it and
 * unhooks the command log and drop report, both of which capture this window. Log_Line, the
 * connection indicators and Log_Lines all work on Logs_Memo and Connected_Label, so they need a
 * live window. Pages switch through an event filter on the two tab labels, which show and hide two
 * stacked page frames.
 */
#include "app/korvane_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <stdexcept>

#include "app/error_report.h"
#include "app/file_dialog.h"
#include "app/whole_file.h"
#include "link/command_channel.h"
#include "link/connection_probe.h"
#include "playback/function_generator.h"

namespace korvane {

// Set in the constructor and cleared in the destructor only while it still names that window;
// Log_Line and the connection procedures dereference it without a check, so they must not run
// before a window exists.
TFMain* FMain = nullptr;

namespace {

// Asks for Consolas first, then the listed monospace families, then any monospace face through the
// style hint; sizes are in pixels, to match the window's fixed pixel geometry.
QFont Consolas(int pixels, bool bold = false, bool italic = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("Liberation Mono")});
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// Same scheme as Consolas, for a sans-serif face.
QFont Arial(int pixels, bool bold = false, bool italic = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// Applies font, colour and geometry in one step and returns the same pointer, so a creation call
// can be assigned straight to its member.
template <typename Control>
Control* Place(Control* control, const QFont& font, const QColor& color, QRect geometry) {
  control->setFont(font);
  Set_Font_Color(control, color);
  control->setGeometry(geometry);
  return control;
}

// Labels show their text as it stands: a model line from the share that
// looks like markup is not rendered.
QLabel* Make_Label(QWidget* parent, const char* caption, const QFont& font, const QColor& color,
                   QRect geometry) {
  auto* label = Place(new QLabel(QString::fromLatin1(caption), parent), font, color, geometry);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QPushButton* Make_Button(QWidget* parent, const char* caption, const QFont& font,
                         const QColor& color, QRect geometry) {
  return Place(new QPushButton(QString::fromLatin1(caption), parent), font, color, geometry);
}

// A non-editable list; selected is the starting index, so 0 starts on the first item.
QComboBox* Make_List(QWidget* parent, const QStringList& items, int selected, QRect geometry) {
  auto* box = Place(new QComboBox(parent), Consolas(15), colors::Black, geometry);
  box->setEditable(false);
  box->addItems(items);
  box->setCurrentIndex(selected);
  return box;
}

// A sunken two-pixel panel that frames one numbered section; the section's controls are its
// children, so their geometry is relative to the frame.
QFrame* Make_Section(QWidget* parent, QRect geometry) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(2);
  frame->setGeometry(geometry);
  return frame;
}

// Paints the items of the preset list through the window's draw handler,
// with the pen prepared as the platform prepares it for an item.
class Preset_Item_Delegate : public QStyledItemDelegate {
 public:
  // Parented to the combo box, so Qt deletes the delegate with the box.
  Preset_Item_Delegate(QComboBox* box) : QStyledItemDelegate(box), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // save and restore bracket the handler, so any pen, brush or font it sets does not carry into
    // the next item painted.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setFont(box_->font());
    painter->setPen(selected ? box_->palette().color(QPalette::HighlightedText)
                             : Font_Color(box_));
    // Guarded because the platform calls paint; FMain is tested because the delegate holds no
    // window of its own and the global can be null.
    Run_Guarded([&] {
      if (FMain) FMain->Preset_ComboBoxDrawItem(painter, box_, index.row(), option.rect, option.state);
    });
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Keeps the style's width but fixes each row at 18 pixels, so the 17 presets, all shown at
    // once by setMaxVisibleItems(17), take 306 pixels.
    return {QStyledItemDelegate::sizeHint(option, index).width(), 18};
  }

 private:
  QComboBox* box_;
};

// Connects a control's signal to a handler that takes the sender, inside the
// window's default error report.
template <typename Control, typename Signal>
void Bind(TFMain* window, Control* control, Signal signal, void (TFMain::*handler)(QObject*)) {
  // The window is the context object, so the connection ends when the window is destroyed; the
  // control is captured so that it reaches the handler as Sender.
  QObject::connect(control, signal, window, [window, control, handler] {
    Run_Guarded([&] { (window->*handler)(control); });
  });
}

}  // namespace

// The disabled group keeps the style's greyed text, so that a disabled
// control reads as disabled whatever colour it was given.
void Set_Font_Color(QWidget* control, const QColor& color) {
  // Works on a copy of the palette, so the disabled group and the other roles keep their values
  // and only the foreground role changes.
  QPalette palette = control->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, control->foregroundRole(), color);
  }
  control->setPalette(palette);
}

QColor Font_Color(const QWidget* control) {
  // Reads the active group, which Set_Font_Color writes, so a colour set there reads back equal;
  // the tab handlers rely on this when they compare with colors::Gray.
  return control->palette().color(QPalette::Active, control->foregroundRole());
}

void Set_Font_Style(QWidget* control, bool bold, bool italic) {
  // Only bold and italic change; family and pixel size stay as the control had them.
  QFont font = control->font();
  font.setBold(bold);
  font.setItalic(italic);
  control->setFont(font);
}

void Set_Bevel_Inner(QFrame* panel, Bevel bevel) {
  // Maps Bevel onto the frame shadow; Bevel_Inner below is its inverse.
  switch (bevel) {
    case Bevel::None: panel->setFrameShadow(QFrame::Plain); break;
    case Bevel::Lowered: panel->setFrameShadow(QFrame::Sunken); break;
    case Bevel::Raised: panel->setFrameShadow(QFrame::Raised); break;
  }
}

Bevel Bevel_Inner(const QFrame* panel) {
  switch (panel->frameShadow()) {
    case QFrame::Sunken: return Bevel::Lowered;
    case QFrame::Raised: return Bevel::Raised;
    // Plain, and any shadow not listed, read back as None.
    default: return Bevel::None;
  }
}

// EpikTimer2 is a reference, so it must be bound to the shared hand-over timer in the initializer
// list.
TFMain::TFMain(QWidget* parent) : QWidget(parent), EpikTimer2(Handover_Timer()) {
  // Set before Build_Window, so that anything called while building which goes through FMain finds
  // this window.
  FMain = this;
  Build_Window();
  Connect_Handlers();
  // The command channel's log text is appended to the memo through Log_Line.
  Set_Command_Log([](const std::string& text) { Log_Line(text); });
  // A dropped command is told where the operator looks: the log and the status bar.
  Set_Drop_Report([this](const std::string& text) {
    Log_Line(text);
    Path_StatusBar->showMessage(QString::fromStdString(text));
  });
}

TFMain::~TFMain() {
  // Both hooks are unhooked before anything else, since the drop report captures this window and
  // would otherwise be called on a destroyed one.
  Set_Command_Log(nullptr);
  Set_Drop_Report(nullptr);
  // Cleared only if it still names this window, so destroying some other instance leaves the
  // registered one in place.
  if (FMain == this) FMain = nullptr;
}

void TFMain::Build_Window() {
  setWindowTitle(QString::fromLatin1(Window_Caption));
  // Fixed at 800 by 600 because every control below is placed in absolute pixels, with no layout
  // manager.
  setFixedSize(800, 600);
  setAutoFillBackground(true);

  Title_Label = Make_Label(this, "Korvane-LAN Tester", Consolas(21, true), colors::Blue,
                           {12, 10, 684, 28});
  Exit_Button = Make_Button(this, "EXIT", Arial(16, true), colors::Black, {704, 8, 84, 32});

  Exerciser_Tab = Make_Label(this, "Exerciser", Arial(17, true, true), colors::Black,
                             {8, 46, 154, 33});
  Logs_Tab = Make_Label(this, "Logs", Arial(17, false, true), colors::Gray, {162, 46, 154, 33});
  for (QLabel* tab : {Exerciser_Tab, Logs_Tab}) {
    tab->setAlignment(Qt::AlignCenter);
    tab->setFrameShape(QFrame::Panel);
    tab->setLineWidth(1);
    // Labels have no click signal, so the window filters their events and eventFilter turns a
    // press into the MouseDown handlers.
    tab->installEventFilter(this);
  }
  // Starts with Exerciser selected (lowered, bold, black) and Logs raised and gray; the MouseDown
  // handlers test exactly this gray colour.
  Set_Bevel_Inner(Exerciser_Tab, Bevel::Lowered);
  Set_Bevel_Inner(Logs_Tab, Bevel::Raised);

  Connected_Label = Make_Label(this, "!! Cannot connect to Korvane !!", Consolas(13, true),
                               colors::Red, {322, 52, 400, 22});
  Connected_Label->setAlignment(Qt::AlignCenter);

  // The Exerciser page is created after the Logs page, so it lies in front.
  Logs_Panel = new QFrame(this);
  User_Panel = new QFrame(this);
  for (QFrame* page : {Logs_Panel, User_Panel}) {
    page->setFrameStyle(QFrame::Box | QFrame::Plain);
    page->setLineWidth(1);
    // Both pages share one geometry; which one is seen depends on the visibility the tab handlers
    // set, and at start only on stacking order.
    page->setGeometry(8, 84, 784, 488);
  }

  Path_StatusBar = new QStatusBar(this);
  Path_StatusBar->setFont(Consolas(13));
  Path_StatusBar->setSizeGripEnabled(false);
  // Placed by hand along the bottom: 577 plus 23 rows ends at the window's 600.
  Path_StatusBar->setGeometry(0, 577, 800, 23);

  // Needs Logs_Panel and User_Panel to exist already, since the page builders parent their
  // controls to them.
  Build_Logs_Page();
  Build_Exerciser_Page();

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setNameFilter(QStringLiteral("*.txt"));
  // ExistingFile only accepts a file that is already on disk.
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setNameFilter(QStringLiteral("*.txt"));
  // The suffix is added to a typed name that has none.
  SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
}

void TFMain::Build_Logs_Page() {
  Clear_Memo = Make_Button(Logs_Panel, "Clear Memo", font(), colors::Black, {8, 8, 110, 30});
  Clear_Memo->setToolTip(QStringLiteral(
      "Clear the Memo below : \nin the memo , you see what is received\nfrom the opened serial port"));
  Save_Log_Button = Make_Button(Logs_Panel, "Save Log", font(), colors::Black, {126, 8, 110, 30});
  Save_Log_Button->setToolTip(QStringLiteral("Save the log as a text file, to keep it or to replay it"));
  Logs_Memo = Place(new QPlainTextEdit(Logs_Panel), Consolas(15), colors::Black, {8, 46, 612, 432});
  // The white base is set on a copy of the memo's palette, so the foreground colour set by Place
  // stays.
  QPalette palette = Logs_Memo->palette();
  palette.setColor(QPalette::Base, colors::White);
  Logs_Memo->setPalette(palette);
  // Long lines scroll sideways instead of wrapping.
  Logs_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // With this text, Log_Lines returns one empty entry, and the first Log_Line goes on the second
  // line with no extra break, since the last line is empty.
  Logs_Memo->setPlainText(QStringLiteral("\n"));  // one empty line
}

void TFMain::Build_Exerciser_Page() {
  QWidget* page = User_Panel;
  // Hidden until Debug_PanelClick toggles it; whether it is hidden also decides whether a preset
  // change stops playback.
  Offset_RadioGroup = new TRadioGroup(QString(), {"0", "1", "2", "3"}, 4, page);
  Offset_RadioGroup->setGeometry(8, 4, 220, 36);
  Offset_RadioGroup->Set_Item_Index(0);
  Offset_RadioGroup->setVisible(false);

  RUN_BitBtn = Make_Button(page, "RUN", Arial(19, true), colors::Green, {318, 6, 140, 36});
  Debug_Panel = new QFrame(page);
  Debug_Panel->setFrameStyle(QFrame::NoFrame);
  // An invisible frame with no frame style; a left button released inside it toggles the offset
  // group through eventFilter.
  Debug_Panel->setGeometry(520, 12, 52, 24);
  Debug_Panel->installEventFilter(this);
  Retry_Connect_BitBtn =
      Make_Button(page, "Connect", Arial(13, true, true), colors::Teal, {584, 8, 92, 30});
  Soft_Trigger_BitBtn =
      Make_Button(page, "Soft Trigger", Arial(13, true, true), colors::Teal, {684, 8, 92, 30});
  Soft_Trigger_BitBtn->setEnabled(false);

  const QFont heading = Arial(15, true, true);
  // Four sunken section frames in page coordinates; each builder below places its controls
  // relative to one of them.
  Set_D2A_Clock_Panel = Make_Section(page, {8, 48, 768, 132});
  Set_D2A_Clock_Panel1 = Make_Section(page, {8, 188, 300, 150});
  Set_D2A_Clock_Panel3 = Make_Section(page, {316, 188, 460, 150});
  Set_D2A_Clock_Panel4 = Make_Section(page, {8, 366, 768, 114});
  Set_D2A_Clock_Label = Make_Label(Set_D2A_Clock_Panel,
                                   "1) Set D/A Clock Rate   (25 MHz to 1500 MHz)", heading,
                                   colors::Blue, {10, 4, 420, 22});
  Load_Setup_Label =
      Make_Label(Set_D2A_Clock_Panel1, "2) Trigger Setup", heading, colors::Blue, {10, 4, 280, 22});
  Load_WFM_Label = Make_Label(Set_D2A_Clock_Panel3, "3) Load Waveform from local directory",
                              heading, colors::Blue, {10, 4, 440, 22});
  Functions_Label = Make_Label(Set_D2A_Clock_Panel4, "Function Generator", Consolas(16, true, true),
                               colors::Blue, {10, 4, 200, 22});
  Functions_Label->setEnabled(false);
  Response_Label = Make_Label(page, "Response = 0", Consolas(12), colors::Teal, {604, 344, 168, 18});

  // These builders need the section frames above, since each one parents its controls to one
  // frame.
  Build_Clock_Section();
  Build_Trigger_Section();
  Build_Waveform_Section();
  Build_Function_Generator();
}

void TFMain::Build_Clock_Section() {
  QWidget* section = Set_D2A_Clock_Panel;
  const QFont text = Consolas(15);
  Preset_Label = Make_Label(section, "Preset", text, colors::Teal, {16, 34, 120, 22});
  Preset_Label->setAlignment(Qt::AlignCenter);
  Preset_ComboBox = Make_List(section,
                              {"1.500e9", "1.400e9", "1.300e9", "1.200e9", "1.100e9", "1.000e9",
                               "900e6", "800e6", "700e6", "600e6", "500e6", "400e6", "300e6",
                               "200e6", "100e6", "50e6", "25e6"},
                              0, {16, 60, 120, 26});
  // Item painting goes to Preset_ComboBoxDrawItem through the delegate.
  Preset_ComboBox->setItemDelegate(new Preset_Item_Delegate(Preset_ComboBox));
  Preset_ComboBox->setMaxVisibleItems(17);

  Custom_Label = Make_Label(section, "Custom", text, colors::Teal, {160, 34, 120, 22});
  Set_Custom_Button = Make_Button(section, "Set_Custom", text, colors::Black, {160, 60, 120, 28});

  Target_Label = Make_Label(section, "Target", text, colors::Blue, {300, 34, 150, 22});
  // Target and Actual start at 1.50000E+9, which matches the preset at index 0; Synth_Values_Label
  // starts with fixed values until Show_Synth_Values rewrites all three.
  Target_Edit = Place(new QLineEdit(QStringLiteral("1.50000E+9"), section), Consolas(16),
                      colors::Black, {300, 60, 150, 28});
  Target_Edit->setAlignment(Qt::AlignCenter);
  Target_desc_Label = Make_Label(section, "Ex: 1e9, 500e6", Consolas(12), colors::Teal,
                                 {300, 92, 150, 18});

  Actual_Label = Make_Label(section, "Actual", text, colors::Blue, {470, 34, 150, 22});
  Actual_Edit = Place(new QLineEdit(QStringLiteral("1.50000E+9"), section), Consolas(16),
                      colors::Black, {470, 60, 150, 28});
  Actual_Edit->setAlignment(Qt::AlignCenter);
  // Read-only: the actual rate is written only by Show_Synth_Values.
  Actual_Edit->setReadOnly(true);
  Actual_desc_Label = Make_Label(section, "Actual Clock Rate", Consolas(12), colors::Teal,
                                 {470, 92, 150, 18});

  Synth_Values_Label = Make_Label(section, "D=2, N=600, F=0, M=2095", Consolas(12), colors::Teal,
                                  {300, 110, 320, 18});
}

void TFMain::Build_Trigger_Section() {
  QWidget* section = Set_D2A_Clock_Panel1;
  Loop_Label = Make_Label(section, "Loop:", Consolas(16, true, true), colors::Teal,
                          {12, 34, 110, 24});
  Loop_ComboBox = Make_List(section, {"Once", "Infinite"}, 0, {130, 32, 150, 26});
  Level_Label = Make_Label(section, "Gap Level:", Consolas(15, true, true), colors::Teal,
                           {12, 66, 110, 24});
  // Starts at 255; textChanged fires for changes made by code as well as typed ones, so any
  // setText here calls Gap_Level_EditChange.
  Gap_Level_Edit = Place(new QLineEdit(QStringLiteral("255"), section), Consolas(15),
                         colors::Black, {130, 64, 150, 26});
  Gap_Level_Edit->setAlignment(Qt::AlignCenter);

  const QFont radio = Arial(15, false, true);
  Auto_Trigger_RadioButton = Place(new QRadioButton(QStringLiteral("Auto-Trigger"), section),
                                   radio, colors::Black, {12, 96, 140, 22});
  Trigger_Once_RadioButton = Place(new QRadioButton(QStringLiteral("Trigger Once"), section),
                                   radio, colors::Black, {156, 96, 140, 22});
  External_Trigger_RadioButton =
      Place(new QRadioButton(QStringLiteral("External Trigger"), section), radio, colors::Black,
            {12, 120, 180, 22});
  // Radio buttons under one parent are auto-exclusive, so checking Auto-Trigger leaves the other
  // two unchecked.
  Auto_Trigger_RadioButton->setChecked(true);
}

void TFMain::Build_Waveform_Section() {
  QWidget* section = Set_D2A_Clock_Panel3;
  Load_Waveform_BitBtn = Make_Button(section, "Load_Waveform", Arial(15, true), colors::Teal,
                                     {12, 34, 160, 32});
  GET_WFM_Edit = Place(new QLineEdit(QStringLiteral("data_sample.txt"), section), Consolas(13),
                       colors::Black, {184, 36, 260, 28});
  GET_WFM_Edit->setAlignment(Qt::AlignCenter);
  // Read-only and disabled, so the path box only displays the file name that the handlers write
  // into it.
  GET_WFM_Edit->setReadOnly(true);
  GET_WFM_Edit->setEnabled(false);
  WFM_Size_Label = Make_Label(section, "WFM_Size = 0", Consolas(15), colors::Blue,
                              {12, 80, 300, 22});
  Trunc_Label = Make_Label(section, "Truncate = 0", Consolas(15), colors::Blue, {12, 108, 300, 22});
  View_Button = Make_Button(section, "View", Arial(15, true), colors::Teal, {332, 88, 112, 32});
}

void TFMain::Build_Function_Generator() {
  QWidget* section = Set_D2A_Clock_Panel4;
  Type_RadioGroup = new TRadioGroup(QStringLiteral("Type"),
                                    {"Sine", "Square", "Triangle", "SawTooth"}, 2, section);
  Divide_RadioGroup = new TRadioGroup(QStringLiteral("Samples/Cycle"),
                                      {"256", "128", "64", "32", "16", "8", "4", "2"}, 4, section);
  for (TRadioGroup* group : {Type_RadioGroup, Divide_RadioGroup}) {
    group->setFont(Consolas(12, false, true));
    Set_Font_Color(group, colors::Black);
  }
  Type_RadioGroup->setGeometry(12, 28, 200, 78);
  Type_RadioGroup->Set_Item_Index(0);
  Divide_RadioGroup->setGeometry(222, 28, 250, 78);
  // Index 3 selects the fourth label, 32.
  Divide_RadioGroup->Set_Item_Index(3);

  Memory_Size_Label = Make_Label(section, "Memory Size =", Consolas(15), colors::Blue,
                                 {486, 36, 130, 24});
  QStringList memory_sizes;
  // Load_Function_BitBtnClick reads the chosen text back with Parse_Integer, so these texts must
  // stay plain decimal numbers; index 3 below selects the fourth size.
  for (const std::int32_t size : Memory_Sizes) memory_sizes.push_back(QString::number(size));
  Memory_Size_ComboBox = Make_List(section, memory_sizes, 3, {620, 34, 130, 26});
  Load_Function_BitBtn = Make_Button(section, "Load_Function", Arial(15, true), colors::Teal,
                                     {560, 70, 190, 32});
}

void TFMain::Connect_Handlers() {
  Bind(this, Exit_Button, &QPushButton::clicked, &TFMain::Exit_ButtonClick);
  Bind(this, Clear_Memo, &QPushButton::clicked, &TFMain::Clear_MemoClick);
  Bind(this, Save_Log_Button, &QPushButton::clicked, &TFMain::Save_Log_ButtonClick);
  Bind(this, Retry_Connect_BitBtn, &QPushButton::clicked, &TFMain::Retry_Connect_BitBtnClick);
  // activated, not currentIndexChanged, so the handler runs on every operator choice, even of the
  // item already selected, and never when code sets the index.
  Bind(this, Preset_ComboBox, &QComboBox::activated, &TFMain::Preset_ComboBoxChange);
  Bind(this, Set_Custom_Button, &QPushButton::clicked, &TFMain::Set_Custom_ButtonClick);
  // Return or Enter in the target box applies the typed rate as the button does.
  Bind(this, Target_Edit, &QLineEdit::returnPressed, &TFMain::Set_Custom_ButtonClick);
  Bind(this, RUN_BitBtn, &QPushButton::clicked, &TFMain::RUN_BitBtnClick);
  Bind(this, Loop_ComboBox, &QComboBox::activated, &TFMain::Loop_ComboBoxChange);
  Bind(this, Gap_Level_Edit, &QLineEdit::textChanged, &TFMain::Gap_Level_EditChange);
  Bind(this, Auto_Trigger_RadioButton, &QRadioButton::clicked,
       &TFMain::Auto_Trigger_RadioButtonClick);
  Bind(this, Trigger_Once_RadioButton, &QRadioButton::clicked,
       &TFMain::Trigger_Once_RadioButtonClick);
  Bind(this, External_Trigger_RadioButton, &QRadioButton::clicked,
       &TFMain::External_Trigger_RadioButtonClick);
  // Bound by hand because the clicks come from the group's QButtonGroup; the group itself is
  // passed as Sender.
  connect(Offset_RadioGroup->Buttons, &QButtonGroup::idClicked, this, [this] {
    Run_Guarded([this] { Offset_RadioGroupClick(Offset_RadioGroup); });
  });
  Bind(this, Load_Waveform_BitBtn, &QPushButton::clicked, &TFMain::Load_Waveform_BitBtnClick);
  Bind(this, Load_Function_BitBtn, &QPushButton::clicked, &TFMain::Load_Function_BitBtnClick);
  Bind(this, View_Button, &QPushButton::clicked, &TFMain::View_ButtonClick);
}

void TFMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // a restore from the task bar is not a show
  if (const QScreen* screen = this->screen()) {
    // Centres the window on the screen's available area: for an area of 0,0 to 1920 by 1040,
    // QRect::center gives 959, 519, and taking off half of 800 by 600 puts the corner at 559, 219.
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  // FormShow runs after placement, inside the error report, on every show that is not spontaneous.
  Run_Guarded([this] { FormShow(this); });
}

bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == Exerciser_Tab || watched == Logs_Tab)) {
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = press->position().toPoint();
    Run_Guarded([&] {
      if (watched == Exerciser_Tab) {
        Exerciser_TabMouseDown(watched, press->button(), press->modifiers(), at.x(), at.y());
      } else {
        Logs_TabMouseDown(watched, press->button(), press->modifiers(), at.x(), at.y());
      }
    });
    // The press is consumed so that the label does nothing more with it.
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && watched == Debug_Panel) {
    const auto* release = static_cast<QMouseEvent*>(event);
    // A release outside the panel, as after dragging off it, does not count as a click, and goes
    // on to QWidget.
    if (release->button() == Qt::LeftButton &&
        Debug_Panel->rect().contains(release->position().toPoint())) {
      Run_Guarded([this] { Debug_PanelClick(Debug_Panel); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Selecting a page: show it, hide the other, and restyle the headers when the
// pressed one was the unselected (gray) one.
void TFMain::Exerciser_TabMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  User_Panel->setVisible(true);
  Logs_Panel->setVisible(false);
  // The restyle runs only when this tab was gray; pressing the tab already shown just sets the
  // visibility again, and Logs_TabMouseDown follows the same rule.
  if (Font_Color(Exerciser_Tab) == colors::Gray) {
    Set_Font_Color(Exerciser_Tab, colors::Black);
    Set_Font_Style(Exerciser_Tab, true, true);
    Set_Bevel_Inner(Exerciser_Tab, Bevel::Lowered);
    Set_Font_Color(Logs_Tab, colors::Gray);
    Set_Font_Style(Logs_Tab, false, true);
    Set_Bevel_Inner(Logs_Tab, Bevel::Raised);
  }
}

void TFMain::Logs_TabMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  User_Panel->setVisible(false);
  Logs_Panel->setVisible(true);
  if (Font_Color(Logs_Tab) == colors::Gray) {
    Set_Font_Color(Logs_Tab, colors::Black);
    Set_Font_Style(Logs_Tab, true, true);
    Set_Bevel_Inner(Logs_Tab, Bevel::Lowered);
    Set_Font_Color(Exerciser_Tab, colors::Gray);
    Set_Font_Style(Exerciser_Tab, false, true);
    Set_Bevel_Inner(Exerciser_Tab, Bevel::Raised);
  }
}

void TFMain::Clear_MemoClick(QObject*) { Logs_Memo->clear(); }

// The log as a text file: every line ended by CR LF, no byte-order mark, so
// that the command-line companion can replay it.
void TFMain::Save_Log_ButtonClick(QObject*) {
  // An empty path means the operator cancelled, and nothing is written.
  const QString file_name = Run_File_Dialog(*SaveDialog1);
  if (file_name.isEmpty()) return;
  QByteArray bytes;
  // Each entry gets CR LF, empty ones included: the starting log of one empty entry saves as a
  // single CR LF.
  for (const QString& line : Log_Lines()) bytes += line.toUtf8() + "\r\n";
  // A non-empty reason means the save failed; the throw ends the handler, and Run_Guarded shows
  // the message in the error box.
  if (const QString reason = Save_Whole_File(file_name, bytes); !reason.isEmpty()) {
    throw std::runtime_error("Unable to save the log to \"" + file_name.toStdString() + "\": " +
                             reason.toStdString());
  }
  // Native separators, so a Windows path shows backslashes.
  Path_StatusBar->showMessage(QStringLiteral("Log saved to ") + QDir::toNativeSeparators(file_name));
}

void TFMain::Debug_PanelClick(QObject*) {
  // Toggles the debug group: hidden becomes shown and shown becomes hidden.
  Offset_RadioGroup->setVisible(Offset_RadioGroup->isHidden());
}

void TFMain::Exit_ButtonClick(QObject*) { QCoreApplication::quit(); }

QStringList TFMain::Log_Lines() const {
  QString text = Logs_Memo->toPlainText();
  // An empty memo has no lines at all, not one empty line.
  if (text.isEmpty()) return {};
  // Every entry ends with a line break; the text after the last one is a
  // line only when the operator typed it there.
  QStringList lines = text.split(u'\n');
  // Example: "a\nb\n" splits into a, b and an empty tail that is dropped, giving two lines; "a\nb"
  // keeps b, which was typed after the last break.
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void Log_Line(const std::string& text) {
  QPlainTextEdit* memo = FMain->Logs_Memo;
  QTextDocument* document = memo->document();
  // A separate cursor, so the insertion ignores where the operator's cursor or selection is.
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  QString entry = QString::fromStdString(text) + u'\n';
  // When the last line has text, for instance typed there by the operator, a break is put first so
  // that the entry starts on its own line: last line "x" gives "\nmsg\n".
  if (!document->lastBlock().text().isEmpty()) entry.prepend(u'\n');
  cursor.insertText(entry);
  // moveCursor also scrolls the memo so that the newest entry is in view.
  memo->moveCursor(QTextCursor::End);
}

void Show_No_Connection() {
  FMain->Connected_Label->setText(QString::fromLatin1(No_Connection_Caption));
  Set_Font_Color(FMain->Connected_Label, colors::Red);
  Set_Font_Style(FMain->Connected_Label, true, false);
}

// Callers stop when this returns false; each call repaints the indicator, so it also recovers
// after a reconnect.
bool Show_Connection_State() {
  if (!Connected) {
    Show_No_Connection();
    return false;
  }
  Show_Connection_Active();
  return true;
}

void Show_Connection_Active() {
  FMain->Connected_Label->setText(QString::fromLatin1(Connection_Active_Caption));
  Set_Font_Color(FMain->Connected_Label, colors::Green);
  Set_Font_Style(FMain->Connected_Label, false, false);
}

}  // namespace korvane
