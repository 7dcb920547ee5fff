// The clock rate controls through the window's own signals and a simulated
// controller: what is sent, how the labels mark the source in force, what
// the displays show, and how the preset list paints its items.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "clock/synth_search.h"
#include "link/connection_probe.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;

// What the window shows before any command succeeds; the invalid-text tests expect the displays to
// stay at these.
const char* const Initial_Rate_Text = "1.50000E+9";
const char* const Initial_Synth_Text = "D=2, N=600, F=0, M=2095";
// Index of the "900e6" item in the preset list, as the row table of the first test confirms.
constexpr int Preset_900e6 = 6;

class ClockControlsTest : public testing::Simulator_Window_Test {
 protected:
  // setCurrentIndex alone does not emit activated, which Qt emits only on a user's choice, so the
  // helper emits it to run the window's handler.
  void Pick_Preset(int index) {
    window().Preset_ComboBox->setCurrentIndex(index);
    emit window().Preset_ComboBox->activated(index);
  }
  // Types into the target box and clicks Set, the path a user takes.
  void Press_Custom(const char* text) {
    window().Target_Edit->setText(QString::fromUtf8(text));
    window().Set_Custom_Button->click();
  }
  // ASSERT_EQ in a void helper returns only from the helper, so a failure here does not stop the
  // calling test.
  void Set_Running() {
    window().RUN_BitBtn->click();
    ASSERT_EQ(window().RUN_BitBtn->text(), "STOP");
  }
  // Every command the controller has taken once the mailbox is empty.
  Lines Taken(std::size_t expected) {
    // An empty mailbox means the last command was taken, so the journal then holds every expected
    // line.
    EXPECT_TRUE(Wait_Mailbox_Empty());
    return Journal_Lines(expected);
  }
  // Commands handed over, as the log shows them.
  Lines Sent() {
    // Blank log lines are skipped, so only the logged commands and reports are compared.
    Lines sent;
    for (const QString& line : window().Log_Lines()) {
      if (!line.isEmpty()) sent.push_back(line.toStdString());
    }
    return sent;
  }
  void Expect_Display(const char* target, const char* actual, const char* synth) {
    EXPECT_EQ(window().Target_Edit->text(), target);
    EXPECT_EQ(window().Actual_Edit->text(), actual);
    EXPECT_EQ(window().Synth_Values_Label->text(), synth);
  }
  // The source in force has an upper-case, bold, blue caption; the other is teal and not bold;
  // neither is italic.
  static void Expect_Look(const QLabel* label, const char* caption, const QColor& colour, bool bold) {
    SCOPED_TRACE(caption);
    EXPECT_EQ(label->text(), caption);
    EXPECT_EQ(Font_Color(label), colour);
    EXPECT_EQ(label->font().bold(), bold);
    EXPECT_FALSE(label->font().italic());
  }
  void Expect_Preset_Look() {
    Expect_Look(window().Preset_Label, "PRESET", colors::Blue, true);
    Expect_Look(window().Custom_Label, "Custom", colors::Teal, false);
  }
  void Expect_Custom_Look() {
    Expect_Look(window().Preset_Label, "Preset", colors::Teal, false);
    Expect_Look(window().Custom_Label, "CUSTOM", colors::Blue, true);
  }
  void Expect_Run_Button(const char* caption, const QColor& colour) {
    EXPECT_EQ(window().RUN_BitBtn->text(), caption);
    EXPECT_EQ(Font_Color(window().RUN_BitBtn), colour);
  }
};

TEST_F(ClockControlsTest, EveryPresetSendsItsTextAndShowsItsSettings) {
  struct Row {
    const char* item;
    const char* rate;
    const char* synth;
  };
  // Each preset is sent with its item text unchanged, while target and actual show the rate in
  // six-decimal exponent form and agree.
  const Row rows[] = {
      {"1.500e9", "1.500000E+9", "D=2, N=600, F=0, M=2095"},
      {"1.400e9", "1.400000E+9", "D=2, N=560, F=0, M=2095"},
      {"1.300e9", "1.300000E+9", "D=2, N=520, F=0, M=2095"},
      {"1.200e9", "1.200000E+9", "D=2, N=480, F=0, M=2095"},
      {"1.100e9", "1.100000E+9", "D=2, N=440, F=0, M=2095"},
      {"1.000e9", "1.000000E+9", "D=2, N=400, F=0, M=2095"},
      {"900e6", "9.000000E+8", "D=2, N=360, F=0, M=2095"},
      {"800e6", "8.000000E+8", "D=2, N=320, F=0, M=2095"},
      {"700e6", "7.000000E+8", "D=3, N=560, F=0, M=2095"},
      {"600e6", "6.000000E+8", "D=3, N=480, F=0, M=2095"},
      {"500e6", "5.000000E+8", "D=3, N=400, F=0, M=2095"},
      {"400e6", "4.000000E+8", "D=3, N=320, F=0, M=2095"},
      {"300e6", "3.000000E+8", "D=4, N=480, F=0, M=2095"},
      {"200e6", "2.000000E+8", "D=4, N=320, F=0, M=2095"},
      {"100e6", "1.000000E+8", "D=5, N=320, F=0, M=2095"},
      {"50e6", "5.000000E+7", "D=6, N=320, F=0, M=2095"},
      {"25e6", "2.500000E+7", "D=7, N=320, F=0, M=2095"},
  };
  // The table must cover the whole list, or an item would go unchecked.
  ASSERT_EQ(window().Preset_ComboBox->count(), int(std::size(rows)));
  Lines expected;
  for (int index = 0; index < int(std::size(rows)); ++index) {
    const Row& row = rows[index];
    SCOPED_TRACE(row.item);
    EXPECT_EQ(window().Preset_ComboBox->itemText(index), row.item);
    Pick_Preset(index);
    // Commands accumulate so that one Taken call checks them all, in order, at the end.
    expected.push_back(std::string("set_clock ") + row.item);
    Expect_Display(row.rate, row.rate, row.synth);
  }
  EXPECT_EQ(Taken(expected.size()), expected);
  EXPECT_EQ(window().Connected_Label->text(), Connection_Active_Caption);
  Expect_Preset_Look();
  Expect_Run_Button("RUN", colors::Green);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockControlsTest, PresetWhileRunningStopsPlaybackUnlessTheMultiplexerGroupIsShown) {
  Set_Running();
  Pick_Preset(Preset_900e6);
  Expect_Run_Button("RUN", colors::Green);
  // Picking a preset while running sends stop before the clock command, and the button goes back
  // to RUN.
  EXPECT_EQ(Taken(3), (Lines{"run", "stop", "set_clock 900e6"}));

  // Clicking the debug panel shows the Offset radio group; with it shown, a preset leaves playback
  // running, so only run and set_clock follow.
  window().Debug_PanelClick(window().Debug_Panel);
  ASSERT_FALSE(window().Offset_RadioGroup->isHidden());
  Set_Running();
  Pick_Preset(0);
  Expect_Run_Button("STOP", colors::Red);
  // The journal is cumulative, so the first three commands come before the new two.
  EXPECT_EQ(Taken(5), (Lines{"run", "stop", "set_clock 900e6", "run", "set_clock 1.500e9"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockControlsTest, CustomRateWhileRunningLeavesPlaybackAlone) {
  Set_Running();
  Press_Custom("1e9");
  Expect_Run_Button("STOP", colors::Red);
  // A custom rate sends no stop, and the button stays STOP.
  EXPECT_EQ(Taken(2), (Lines{"run", "set_clock 1e9"}));
}

TEST_F(ClockControlsTest, CustomRateIsSentAsTypedThenShownInDisplayForm) {
  Press_Custom("1e9");
  Expect_Custom_Look();
  Expect_Display("1.000000E+9", "1.000000E+9", "D=2, N=400, F=0, M=2095");
  // Clicking Set again sends the box's current text, which is now the display form, so the second
  // command differs from the first.
  window().Set_Custom_Button->click();
  EXPECT_EQ(Taken(2), (Lines{"set_clock 1e9", "set_clock 1.000000E+9"}));
  EXPECT_EQ(window().Connected_Label->text(), Connection_Active_Caption);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockControlsTest, CustomRatesShowTheirTargetsAndTheRatesReached) {
  struct Row {
    const char* typed;
    const char* sent;  // surrounding blanks are not sent
    const char* target;
    const char* actual;
    const char* synth;
  };
  // 123.456e6 reaches only 1.234561E+8, so actual differs from target; 25078125 shows as
  // 2.507813E+7 after rounding to six decimals; 25e6 and 2e9 are the range ends.
  const Row rows[] = {
      {"123.456e6", "123.456e6", "1.234560E+8", "1.234561E+8", "D=5, N=395, F=125, M=2095"},
      {" 5E8 ", "5E8", "5.000000E+8", "5.000000E+8", "D=3, N=400, F=0, M=2095"},
      {"25078125", "25078125", "2.507813E+7", "2.507813E+7", "D=7, N=321, F=0, M=2095"},
      {"25e6", "25e6", "2.500000E+7", "2.500000E+7", "D=7, N=320, F=0, M=2095"},
      {"2e9", "2e9", "2.000000E+9", "2.000000E+9", "D=1, N=400, F=0, M=2095"},
  };
  Lines expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    Press_Custom(row.typed);
    expected.push_back(std::string("set_clock ") + row.sent);
    Expect_Display(row.target, row.actual, row.synth);
  }
  EXPECT_EQ(Taken(expected.size()), expected);
  // Rates inside the range, both ends included, are reached without a report.
  EXPECT_EQ(Sent(), expected);
  // Nothing reaches the status bar for rates inside the range.
  EXPECT_EQ(window().Path_StatusBar->currentMessage(), "");
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockControlsTest, RateOutsideTheSynthesizerRangeIsReportedAndThePreviousRateStays) {
  Pick_Preset(Preset_900e6);
  Lines expected{"set_clock 900e6"};
  // 3e9, -1e9 and inf lie outside the 25 to 2000 MHz range and 24999999 is one below its lower
  // end; each is still sent, trimmed.
  for (const char* typed : {"3e9", " -1e9 ", "inf", "24999999"}) {
    SCOPED_TRACE(typed);
    Press_Custom(typed);
    // Trimming here mirrors the window's dropping of the blanks around " -1e9 ".
    const QString sent = QString::fromLatin1(typed).trimmed();
    expected.push_back("set_clock " + sent.toStdString());
    Expect_Custom_Look();
    // The displays keep the 900e6 preset's values after each refused rate.
    Expect_Display("9.000000E+8", "9.000000E+8", "D=2, N=360, F=0, M=2095");
    const QString report = "Rate " + sent +
                           " is outside the synthesizer's range (25 to 2000 MHz); "
                           "the clock stays at 9.000000E+8";
    EXPECT_EQ(window().Log_Lines().last(), report);
    EXPECT_EQ(window().Path_StatusBar->currentMessage(), report);
    // The report must fit the status bar's contents width, so it is shown whole.
    EXPECT_LE(window().Path_StatusBar->fontMetrics().horizontalAdvance(report),
              window().Path_StatusBar->contentsRect().width())
        << "the status bar cuts the report";
  }
  EXPECT_EQ(Taken(expected.size()), expected);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockControlsTest, ReturnOrEnterInTheTargetBoxAppliesTheTypedRateOnce) {
  struct Row {
    Qt::Key key;
    const char* typed;
    const char* shown;
    const char* synth;
  };
  const Row rows[] = {
      {Qt::Key_Return, "1e9", "1.000000E+9", "D=2, N=400, F=0, M=2095"},
      {Qt::Key_Enter, "500e6", "5.000000E+8", "D=3, N=400, F=0, M=2095"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    window().Target_Edit->setText(QString::fromLatin1(row.typed));
    QTest::keyClick(window().Target_Edit, row.key);
    Expect_Custom_Look();
    Expect_Display(row.shown, row.shown, row.synth);
  }
  // Two commands for two key presses: each key applies its rate exactly once.
  EXPECT_EQ(Taken(2), (Lines{"set_clock 1e9", "set_clock 500e6"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockControlsTest, InvalidCustomTextIsReportedAfterTheCommandAndTheLabels) {
  // Saved to show afterwards that invalid text leaves both rates unchanged.
  const double target_before = Target_Rate;
  const double actual_before = Actual_Rate;
  for (const char* typed : {"abc", "1,000e6"}) {
    SCOPED_TRACE(typed);
    // Cleared on each pass, so the single expected error belongs to this typed text.
    errors.clear();
    Press_Custom(typed);
    Expect_Custom_Look();
    // The target box keeps the typed text, while actual and synth stay at their initial values.
    Expect_Display(typed, Initial_Rate_Text, Initial_Synth_Text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].toStdString(), "\"" + std::string(typed) + "\" is an invalid float");
  }
  EXPECT_EQ(Target_Rate, target_before);
  EXPECT_EQ(Actual_Rate, actual_before);
  // Invalid text is still sent as typed; the error is reported only afterwards.
  EXPECT_EQ(Taken(2), (Lines{"set_clock abc", "set_clock 1,000e6"}));
}

TEST_F(ClockControlsTest, InvalidPresetTextIsReportedAfterTheStopAndTheCommand) {
  // An item that cannot parse, since the comma is not a decimal point here.
  window().Preset_ComboBox->addItem(QStringLiteral("1,5e9"));
  Set_Running();
  Pick_Preset(window().Preset_ComboBox->count() - 1);
  // The stop still comes first, the preset label takes over, and the displays stay at their
  // initial values.
  Expect_Run_Button("RUN", colors::Green);
  Expect_Preset_Look();
  Expect_Display(Initial_Rate_Text, Initial_Rate_Text, Initial_Synth_Text);
  EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("\"1,5e9\" is an invalid float")});
  EXPECT_EQ(Taken(3), (Lines{"run", "stop", "set_clock 1,5e9"}));
}

// A rate the controller never got is not shown as the clock: the drop is
// told, and the section stays as it was.
TEST_F(ClockControlsTest, DroppedClockCommandLeavesTheSectionAsItWas) {
  // The simulator never takes a command, so the file below stays in the mailbox.
  Start_Simulator({.stall = true});
  testing::Write_Bytes(share() / "command.txt", "run\r\n");  // never taken: every command drops
  // Snapshot of the clock section, compared after each dropped command.
  const QStringList shown = testing::Clock_Section_Shown(window());
  const double target = Target_Rate;
  // Cleared so the log then holds only the two drop reports.
  window().Clear_Memo->click();
  Pick_Preset(6);  // "900e6"
  EXPECT_EQ(testing::Clock_Section_Shown(window()), shown);
  Press_Custom("2e8");
  QStringList typed = shown;
  // Entry 6 of the section is the target box text.
  typed[6] = "2e8";  // the typed rate stays in its box
  EXPECT_EQ(testing::Clock_Section_Shown(window()), typed);
  // The dropped rate does not become the target.
  EXPECT_EQ(Target_Rate, target);
  const QString not_taken = "\" (the controller did not take the previous command within 1000 ms)";
  // Each command waits the full 1000 ms for the stalled mailbox and is then reported as not sent.
  EXPECT_EQ(window().Log_Lines(), QStringList({"Not sent: \"set_clock 900e6" + not_taken,
                                               "Not sent: \"set_clock 2e8" + not_taken}));
}

TEST_F(ClockControlsTest, WithoutConnectionOnlyTheIndicatorChanges) {
  Set_Running();
  const Lines before = Sent();
  // With no connection the window sends nothing.
  Connected = false;
  Pick_Preset(Preset_900e6);
  Press_Custom("1e9");
  EXPECT_EQ(window().Connected_Label->text(), No_Connection_Caption);
  // The list still moves to the picked item, but neither label is marked as in force.
  EXPECT_EQ(window().Preset_ComboBox->currentIndex(), Preset_900e6);
  Expect_Look(window().Preset_Label, "Preset", colors::Teal, false);
  Expect_Look(window().Custom_Label, "Custom", colors::Teal, false);
  // The target box shows the typed text; actual and synth stay at their initial values.
  Expect_Display("1e9", Initial_Rate_Text, Initial_Synth_Text);
  Expect_Run_Button("STOP", colors::Red);
  // Nothing is added to what was sent before the connection dropped.
  EXPECT_EQ(Sent(), before);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ClockControlsTest, PresetItemsArePaintedCentredOnTheirStateColour) {
  QComboBox* box = window().Preset_ComboBox;
  // A colour the palette does not use (asserted below), so any pixel painted outside the item
  // shows up.
  const QColor sentinel(0xFF, 0x00, 0xFF);
  // A pen colour distinct from both fills, so text pixels can be told apart from the background.
  const QColor pen(0x12, 0x34, 0x56);
  const QRect item(20, 10, 160, 60);
  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "selected" : "not selected");
    const QColor fill = box->palette().color(selected ? QPalette::Highlight : QPalette::Base);
    ASSERT_NE(fill, sentinel);
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(sentinel);
    {
      QPainter painter(&image);
      QFont font = box->font();
      // Without antialiasing, text pixels take exactly the pen colour instead of blends that would
      // fail the fill check.
      font.setStyleStrategy(QFont::NoAntialias);
      painter.setFont(font);
      painter.setPen(pen);
      window().Preset_ComboBoxDrawItem(&painter, box, Preset_900e6, item,
                                       selected ? QStyle::State_Selected : QStyle::State_None);
    }
    QRect text_box;
    // Outside the item every pixel must keep the sentinel; inside, each is either text, which
    // grows text_box, or the state's fill.
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (!item.contains(x, y)) {
          ASSERT_EQ(pixel, sentinel) << "painted outside the item at " << x << "," << y;
        } else if (pixel == pen) {
          // Uniting with a one-pixel rectangle grows text_box to the bounding box of all text
          // pixels.
          text_box |= QRect(x, y, 1, 1);
        } else {
          ASSERT_EQ(pixel, fill) << "at " << x << "," << y;
        }
      }
    }
    ASSERT_FALSE(text_box.isEmpty()) << "no text drawn";
    // Centred horizontally within 3 pixels, near the top of the item, and wider than 20 pixels so
    // the whole "900e6" was drawn.
    EXPECT_NEAR(text_box.center().x(), item.center().x(), 3);
    EXPECT_LT(text_box.top() - item.top(), 8) << "the text is not at the top";
    EXPECT_GT(text_box.width(), 20) << "not the whole item text";
  }
}

}  // namespace
}  // namespace korvane
