// The window as it is created, page switching, the log and the indicator.

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QFontInfo>
#include <gtest/gtest.h>

#include "app/korvane_main.h"
#include "link/connection_probe.h"

namespace korvane {
namespace {

// One expected appearance of a control: caption, font family, pixel size, bold, italic and font
// colour. The name labels the trace on failure.
struct Look {
  const char* name;
  QWidget* control;
  QString text;
  const char* family;
  int pixels;
  bool bold;
  bool italic;
  QColor color;
};

// Reads the caption according to the control's kind, trying QLabel, QAbstractButton, QLineEdit,
// QComboBox and QGroupBox in that order. Any other kind yields an empty string.
QString Text_Of(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* box = qobject_cast<QComboBox*>(control)) return box->currentText();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  return {};
}

class WindowTest : public ::testing::Test {
 protected:
  // Each test gets a freshly created window, so changes made in one test never carry into the
  // next.
  TFMain window;
};

TEST_F(WindowTest, EveryControlStartsWithItsCaptionFontAndColour) {
  TFMain& w = window;
  const QColor black = colors::Black, blue = colors::Blue, teal = colors::Teal;
  const std::vector<Look> looks = {
      {"Title_Label", w.Title_Label, "Korvane-LAN Tester", "Consolas", 21, true, false, blue},
      {"Exit_Button", w.Exit_Button, "EXIT", "Arial", 16, true, false, black},
      {"Exerciser_Tab", w.Exerciser_Tab, "Exerciser", "Arial", 17, true, true, black},
      {"Logs_Tab", w.Logs_Tab, "Logs", "Arial", 17, false, true, colors::Gray},
      {"Connected_Label", w.Connected_Label, "!! Cannot connect to Korvane !!", "Consolas", 13,
       true, false, colors::Red},
      {"RUN_BitBtn", w.RUN_BitBtn, "RUN", "Arial", 19, true, false, colors::Green},
      {"Retry_Connect_BitBtn", w.Retry_Connect_BitBtn, "Connect", "Arial", 13, true, true, teal},
      {"Soft_Trigger_BitBtn", w.Soft_Trigger_BitBtn, "Soft Trigger", "Arial", 13, true, true, teal},
      {"Response_Label", w.Response_Label, "Response = 0", "Consolas", 12, false, false, teal},
      {"Set_D2A_Clock_Label", w.Set_D2A_Clock_Label, "1) Set D/A Clock Rate   (25 MHz to 1500 MHz)",
       "Arial", 15, true, true, blue},
      {"Load_Setup_Label", w.Load_Setup_Label, "2) Trigger Setup", "Arial", 15, true, true, blue},
      {"Load_WFM_Label", w.Load_WFM_Label, "3) Load Waveform from local directory", "Arial", 15,
       true, true, blue},
      {"Functions_Label", w.Functions_Label, "Function Generator", "Consolas", 16, true, true, blue},
      {"Preset_Label", w.Preset_Label, "Preset", "Consolas", 15, false, false, teal},
      {"Preset_ComboBox", w.Preset_ComboBox, "1.500e9", "Consolas", 15, false, false, black},
      {"Custom_Label", w.Custom_Label, "Custom", "Consolas", 15, false, false, teal},
      {"Set_Custom_Button", w.Set_Custom_Button, "Set_Custom", "Consolas", 15, false, false, black},
      {"Target_Label", w.Target_Label, "Target", "Consolas", 15, false, false, blue},
      {"Target_Edit", w.Target_Edit, "1.50000E+9", "Consolas", 16, false, false, black},
      {"Target_desc_Label", w.Target_desc_Label, "Ex: 1e9, 500e6", "Consolas", 12, false, false, teal},
      {"Actual_Label", w.Actual_Label, "Actual", "Consolas", 15, false, false, blue},
      {"Actual_Edit", w.Actual_Edit, "1.50000E+9", "Consolas", 16, false, false, black},
      {"Actual_desc_Label", w.Actual_desc_Label, "Actual Clock Rate", "Consolas", 12, false, false,
       teal},
      {"Synth_Values_Label", w.Synth_Values_Label, "D=2, N=600, F=0, M=2095", "Consolas", 12,
       false, false, teal},
      {"Loop_Label", w.Loop_Label, "Loop:", "Consolas", 16, true, true, teal},
      {"Loop_ComboBox", w.Loop_ComboBox, "Once", "Consolas", 15, false, false, black},
      {"Level_Label", w.Level_Label, "Gap Level:", "Consolas", 15, true, true, teal},
      {"Gap_Level_Edit", w.Gap_Level_Edit, "255", "Consolas", 15, false, false, black},
      {"Auto_Trigger_RadioButton", w.Auto_Trigger_RadioButton, "Auto-Trigger", "Arial", 15, false,
       true, black},
      {"Trigger_Once_RadioButton", w.Trigger_Once_RadioButton, "Trigger Once", "Arial", 15, false,
       true, black},
      {"External_Trigger_RadioButton", w.External_Trigger_RadioButton, "External Trigger", "Arial",
       15, false, true, black},
      {"Load_Waveform_BitBtn", w.Load_Waveform_BitBtn, "Load_Waveform", "Arial", 15, true, false,
       teal},
      {"GET_WFM_Edit", w.GET_WFM_Edit, "data_sample.txt", "Consolas", 13, false, false, black},
      {"WFM_Size_Label", w.WFM_Size_Label, "WFM_Size = 0", "Consolas", 15, false, false, blue},
      {"Trunc_Label", w.Trunc_Label, "Truncate = 0", "Consolas", 15, false, false, blue},
      {"Type_RadioGroup", w.Type_RadioGroup, "Type", "Consolas", 12, false, true, black},
      {"Divide_RadioGroup", w.Divide_RadioGroup, "Samples/Cycle", "Consolas", 12, false, true, black},
      {"Memory_Size_Label", w.Memory_Size_Label, "Memory Size =", "Consolas", 15, false, false, blue},
      {"Memory_Size_ComboBox", w.Memory_Size_ComboBox, "1024", "Consolas", 15, false, false, black},
      {"Load_Function_BitBtn", w.Load_Function_BitBtn, "Load_Function", "Arial", 15, true, false,
       teal},
  };
  // Each control is checked attribute by attribute under its name, so a failure names both the
  // control and the attribute.
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    EXPECT_EQ(Text_Of(look.control), look.text);
    EXPECT_EQ(look.control->font().family(), look.family);
    EXPECT_EQ(look.control->font().pixelSize(), look.pixels);
    EXPECT_EQ(look.control->font().bold(), look.bold);
    EXPECT_EQ(look.control->font().italic(), look.italic);
    EXPECT_EQ(Font_Color(look.control), look.color);
  }
}

TEST_F(WindowTest, ListsGroupsAndStatesStartAsLaidOut) {
  TFMain& w = window;
  // Collects every item text of a combo box, in order.
  auto items = [](QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
  };
  // Seventeen presets run from 1.500e9 down to 25e6. The first is the one selected at start.
  EXPECT_EQ(items(w.Preset_ComboBox),
            QStringList({"1.500e9", "1.400e9", "1.300e9", "1.200e9", "1.100e9", "1.000e9", "900e6",
                         "800e6", "700e6", "600e6", "500e6", "400e6", "300e6", "200e6", "100e6",
                         "50e6", "25e6"}));
  EXPECT_EQ(items(w.Loop_ComboBox), QStringList({"Once", "Infinite"}));
  EXPECT_EQ(items(w.Memory_Size_ComboBox),
            QStringList({"128", "256", "512", "1024", "2048", "4096", "8192", "16000"}));
  // None of the three lists accepts typed values.
  for (QComboBox* box : {w.Preset_ComboBox, w.Loop_ComboBox, w.Memory_Size_ComboBox}) {
    EXPECT_FALSE(box->isEditable());
  }

  // The offset group has four items, starts at item 0 and is hidden until the debug area shows it.
  EXPECT_EQ(w.Offset_RadioGroup->Count(), 4);
  EXPECT_EQ(w.Offset_RadioGroup->ItemIndex(), 0);
  EXPECT_TRUE(w.Offset_RadioGroup->isHidden());
  EXPECT_EQ(w.Type_RadioGroup->Item(3)->text(), "SawTooth");
  EXPECT_EQ(w.Type_RadioGroup->ItemIndex(), 0);
  EXPECT_EQ(w.Divide_RadioGroup->Item(7)->text(), "2");
  EXPECT_EQ(w.Divide_RadioGroup->ItemIndex(), 3);

  EXPECT_TRUE(w.Auto_Trigger_RadioButton->isChecked());
  EXPECT_FALSE(w.Trigger_Once_RadioButton->isChecked());
  EXPECT_FALSE(w.External_Trigger_RadioButton->isChecked());
  // Soft Trigger, the function label and the file edit start disabled. The file edit is also
  // read-only.
  EXPECT_FALSE(w.Soft_Trigger_BitBtn->isEnabled());
  EXPECT_FALSE(w.Functions_Label->isEnabled());
  EXPECT_FALSE(w.GET_WFM_Edit->isEnabled());
  EXPECT_TRUE(w.GET_WFM_Edit->isReadOnly());
  EXPECT_TRUE(w.Actual_Edit->isReadOnly());
  EXPECT_FALSE(w.Target_Edit->isReadOnly());
  EXPECT_EQ(w.Clear_Memo->toolTip(),
            "Clear the Memo below : \nin the memo , you see what is received\nfrom the opened serial port");
  EXPECT_EQ(w.Path_StatusBar->currentMessage(), "");
  EXPECT_EQ(w.Logs_Memo->palette().color(QPalette::Base), colors::White);
  // The log starts with one empty line rather than with no lines.
  EXPECT_EQ(w.Log_Lines(), QStringList({""}));

  EXPECT_EQ(w.windowTitle(), "Korvane-LAN / USB3 Tester for Windows");
  EXPECT_EQ(w.size(), QSize(800, 600));
  // Minimum equal to maximum fixes the window at 800 by 600, so it can't be resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_EQ(w.Exerciser_Tab->size(), QSize(154, 33));
  // Wide enough for a probed caption with its time in the fonts at hand.
  EXPECT_GE(w.Connected_Label->width(), 224);
  // The longest probed caption must fit in the font actually resolved. The message prints that
  // font's family and pixel size for diagnosis.
  EXPECT_GE(w.Connected_Label->width(),
            w.Connected_Label->fontMetrics().horizontalAdvance("!! NO CONNECTION !!  [10003 msec]"))
      << "in " << QFontInfo(w.Connected_Label->font()).family().toStdString() << ", "
      << QFontInfo(w.Connected_Label->font()).pixelSize() << " px";
  EXPECT_EQ(w.User_Panel->size(), QSize(784, 488));
  EXPECT_EQ(w.Logs_Memo->size(), QSize(612, 432));
  EXPECT_EQ(w.Debug_Panel->size(), QSize(52, 24));
  EXPECT_EQ(w.Path_StatusBar->height(), 23);
  EXPECT_EQ(w.OpenDialog1->nameFilters(), QStringList({"*.txt"}));
}

// Counts pixels exactly equal to the colour. Blended pixels don't count.
int Pixels_Of_Colour(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
  }
  return count;
}

TEST_F(WindowTest, DisabledControlsKeepTheirColourForLaterButDrawTheStylesGreyedText) {
  struct Case {
    const char* name;
    QWidget* control;
    QColor colour;
  };
  // Three controls that start disabled, each with the colour it keeps for when it is enabled.
  const Case cases[] = {
      {"Soft_Trigger_BitBtn", window.Soft_Trigger_BitBtn, colors::Teal},
      {"Functions_Label", window.Functions_Label, colors::Blue},
      {"GET_WFM_Edit", window.GET_WFM_Edit, colors::Black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* control = c.control;
    const QPalette::ColorRole role = control->foregroundRole();
    // The greyed colour comes from the application palette for this control's foreground role.
    const QColor greyed = QApplication::palette(control).color(QPalette::Disabled, role);
    // If the greyed colour matched the control's own, the pixel counts below couldn't tell the two
    // states apart.
    ASSERT_NE(greyed, c.colour);
    EXPECT_FALSE(control->isEnabled());
    // The active and inactive groups keep the control's colour, while the disabled group holds the
    // style's grey.
    EXPECT_EQ(control->palette().color(QPalette::Active, role), c.colour);
    EXPECT_EQ(control->palette().color(QPalette::Inactive, role), c.colour);
    EXPECT_EQ(control->palette().color(QPalette::Disabled, role), greyed);

    // Without antialiasing every pixel of the text carries the pen's colour.
    QFont font = control->font();
    font.setStyleStrategy(QFont::NoAntialias);
    control->setFont(font);
    const QImage disabled = control->grab().toImage();
    // While disabled, no pixel has the control's colour and more than 20 have the grey.
    EXPECT_EQ(Pixels_Of_Colour(disabled, c.colour), 0);
    EXPECT_GT(Pixels_Of_Colour(disabled, greyed), 20);
    // Enabling draws the kept colour. Disabling again restores the state the window was created
    // in.
    control->setEnabled(true);
    EXPECT_GT(Pixels_Of_Colour(control->grab().toImage(), c.colour), 20);
    control->setEnabled(false);
  }
}

TEST_F(WindowTest, BothPagesExistAtCreationWithTheExerciserInFront) {
  EXPECT_FALSE(window.User_Panel->isHidden());
  EXPECT_FALSE(window.Logs_Panel->isHidden());
  const QObjectList& order = window.children();
  // Qt paints a later child over its earlier siblings, so User_Panel coming after Logs_Panel puts
  // the Exerciser page in front.
  EXPECT_GT(order.indexOf(window.User_Panel), order.indexOf(window.Logs_Panel));
  // The shown page's header is lowered and the other header is raised.
  EXPECT_EQ(Bevel_Inner(window.Exerciser_Tab), Bevel::Lowered);
  EXPECT_EQ(Bevel_Inner(window.Logs_Tab), Bevel::Raised);
}

void Press(QWidget* header, Qt::MouseButton button) {
  // The press lands at (5, 5), inside the header.
  QTest::mousePress(header, button, Qt::NoModifier, QPoint(5, 5));
}

TEST_F(WindowTest, AnyMouseButtonOnAHeaderSwitchesPagesAndHeaderLooks) {
  window.show();
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(button);
    Press(window.Logs_Tab, button);
    EXPECT_TRUE(window.User_Panel->isHidden());
    EXPECT_FALSE(window.Logs_Panel->isHidden());
    // The selected header turns black, bold italic and lowered. The other turns gray, loses bold
    // but stays italic, and is raised.
    EXPECT_EQ(Font_Color(window.Logs_Tab), colors::Black);
    EXPECT_TRUE(window.Logs_Tab->font().bold() && window.Logs_Tab->font().italic());
    EXPECT_EQ(Bevel_Inner(window.Logs_Tab), Bevel::Lowered);
    EXPECT_EQ(Font_Color(window.Exerciser_Tab), colors::Gray);
    EXPECT_FALSE(window.Exerciser_Tab->font().bold());
    EXPECT_TRUE(window.Exerciser_Tab->font().italic());
    EXPECT_EQ(Bevel_Inner(window.Exerciser_Tab), Bevel::Raised);

    // Pressing Exerciser switches back, so each button is tested in both directions.
    Press(window.Exerciser_Tab, button);
    EXPECT_FALSE(window.User_Panel->isHidden());
    EXPECT_TRUE(window.Logs_Panel->isHidden());
    EXPECT_EQ(Font_Color(window.Exerciser_Tab), colors::Black);
    EXPECT_EQ(Font_Color(window.Logs_Tab), colors::Gray);
    EXPECT_EQ(Bevel_Inner(window.Exerciser_Tab), Bevel::Lowered);
  }
}

TEST_F(WindowTest, PressOnTheShownPageKeepsPageAndLooks) {
  window.show();
  Press(window.Exerciser_Tab, Qt::LeftButton);
  // A second press, with another button, on the header already shown changes nothing.
  Press(window.Exerciser_Tab, Qt::RightButton);
  EXPECT_FALSE(window.User_Panel->isHidden());
  EXPECT_TRUE(window.Logs_Panel->isHidden());
  EXPECT_EQ(Font_Color(window.Exerciser_Tab), colors::Black);
  EXPECT_TRUE(window.Exerciser_Tab->font().bold());
  EXPECT_EQ(Font_Color(window.Logs_Tab), colors::Gray);
  EXPECT_FALSE(window.Logs_Tab->font().bold());
}

TEST_F(WindowTest, LogLineAppendsEntriesAndClearLeavesNoLine) {
  // Each entry becomes its own line after the initial empty one, empty entries included.
  Log_Line("first");
  Log_Line("");
  Log_Line("third");
  EXPECT_EQ(window.Log_Lines(), QStringList({"", "first", "", "third"}));

  // Clearing removes every line, even the initial empty one, so the memo text is empty.
  window.Clear_Memo->click();
  EXPECT_EQ(window.Log_Lines(), QStringList());
  EXPECT_EQ(window.Logs_Memo->toPlainText(), "");

  // After a clear, the first entry becomes the first line, with nothing above it.
  Log_Line("");
  EXPECT_EQ(window.Log_Lines(), QStringList({""}));
  Log_Line("after");
  EXPECT_EQ(window.Log_Lines(), QStringList({"", "after"}));
}

TEST_F(WindowTest, LogLineStartsANewLineAfterTextTypedByTheOperator) {
  window.Clear_Memo->click();
  // The typed text has no line end, and Log_Line must not append onto it.
  window.Logs_Memo->insertPlainText("typed");
  Log_Line("stop");
  EXPECT_EQ(window.Log_Lines(), QStringList({"typed", "stop"}));
}

TEST_F(WindowTest, IndicatorStatesReplaceAProbedCaptionWhole) {
  // A probed caption with a time suffix and bold italic style. Show_No_Connection must replace the
  // text whole and reset the style.
  window.Connected_Label->setText("==> Connection ACTIVE <==  [12 msec]");
  Set_Font_Style(window.Connected_Label, true, true);
  Show_No_Connection();
  // The caption carries no time: red, bold, not italic.
  EXPECT_EQ(window.Connected_Label->text(), "!! NO CONNECTION !!");
  EXPECT_EQ(Font_Color(window.Connected_Label), colors::Red);
  EXPECT_TRUE(window.Connected_Label->font().bold());
  EXPECT_FALSE(window.Connected_Label->font().italic());

  window.Connected_Label->setText("!! NO CONNECTION !!  [10003 msec]");
  Set_Font_Style(window.Connected_Label, true, true);
  Show_Connection_Active();
  // Active is green and neither bold nor italic, whatever style came before.
  EXPECT_EQ(window.Connected_Label->text(), "==> Connection ACTIVE <==");
  EXPECT_EQ(Font_Color(window.Connected_Label), colors::Green);
  EXPECT_FALSE(window.Connected_Label->font().bold());
  EXPECT_FALSE(window.Connected_Label->font().italic());
}

TEST_F(WindowTest, DebugAreaLeftClicksFlipTheMultiplexerGroup) {
  window.show();
  // Item 2 is chosen while the group is hidden, to check that toggling keeps the selection.
  window.Offset_RadioGroup->Set_Item_Index(2);
  // A right click is ignored. Only left clicks toggle the group.
  QTest::mouseClick(window.Debug_Panel, Qt::RightButton);
  EXPECT_TRUE(window.Offset_RadioGroup->isHidden());
  QTest::mouseClick(window.Debug_Panel, Qt::LeftButton);
  EXPECT_FALSE(window.Offset_RadioGroup->isHidden());
  QTest::mouseClick(window.Debug_Panel, Qt::LeftButton);
  EXPECT_TRUE(window.Offset_RadioGroup->isHidden());
  // The item index survives being hidden and shown again.
  EXPECT_EQ(window.Offset_RadioGroup->ItemIndex(), 2);
}

}  // namespace
}  // namespace korvane
