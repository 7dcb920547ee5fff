// Run and stop, and the trigger section's settings, through the window's
// own signals and a simulated controller.

#include <QElapsedTimer>
#include <QSignalBlocker>
#include <gtest/gtest.h>
#include <QTest>

#include "app/waveform_section.h"
#include "link/connection_probe.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string Load_Line = "load_wfm data_sample.txt 255 loop_1 trig_auto";

// Each helper drives the window's widgets directly. Journal_Lines reads what the simulated
// controller recorded, and Sent reads what the window logged, so a test can compare what arrived
// with what was handed over.
class RunControlTest : public testing::Simulator_Window_Test {
 protected:
  // Commands handed over since the window was made, as the log shows them.
  Lines Sent() {
    Lines sent;
    for (const QString& line : window().Log_Lines()) {
      // Empty log lines are dropped so that the list holds only commands and can be compared line
      // for line with the journal.
      if (!line.isEmpty()) sent.push_back(line.toStdString());
    }
    return sent;
  }
  void Set_Running() {
    window().RUN_BitBtn->click();
    // An ASSERT inside a void helper ends only this helper on failure, and the calling test
    // carries on.
    ASSERT_EQ(Journal_Lines(1), Lines{"run"});
  }
  void Type_Gap_Level(const QString& keys) { QTest::keyClicks(window().Gap_Level_Edit, keys); }
  void Empty_Gap_Level() {
    // Signals are blocked while the field is cleared, so the clearing itself reloads nothing and
    // the journal shows only the keystrokes a test types afterwards.
    const QSignalBlocker quiet(window().Gap_Level_Edit);
    window().Gap_Level_Edit->clear();
  }
  void Expect_Button(const char* caption, const QColor& colour) {
    EXPECT_EQ(window().RUN_BitBtn->text(), caption);
    EXPECT_EQ(Font_Color(window().RUN_BitBtn), colour);
  }
  void Expect_Indicator(const char* caption) { EXPECT_EQ(window().Connected_Label->text(), caption); }
};

TEST_F(RunControlTest, RunButtonTogglesBetweenRunAndStop) {
  window().RUN_BitBtn->click();
  Expect_Button("STOP", colors::Red);
  Expect_Indicator(Connection_Active_Caption);
  window().RUN_BitBtn->click();
  Expect_Button("RUN", colors::Green);
  EXPECT_EQ(Journal_Lines(2), (Lines{"run", "stop"}));
}

TEST_F(RunControlTest, WithoutConnectionEveryHandlerOnlyShowsTheIndicator) {
  // With the flag false, every handler below must only show the no-connection caption. No command
  // is logged, no waveform is copied to the share, and no error is raised.
  Connected = false;
  window().RUN_BitBtn->click();
  window().Loop_ComboBox->setCurrentIndex(1);
  emit window().Loop_ComboBox->activated(1);
  window().Trigger_Once_RadioButton->click();
  window().External_Trigger_RadioButton->click();
  window().Auto_Trigger_RadioButton->click();
  Type_Gap_Level("x");
  window().Offset_RadioGroup->Item(2)->click();
  Expect_Button("RUN", colors::Green);
  Expect_Indicator(No_Connection_Caption);
  EXPECT_EQ(Sent(), Lines{});
  EXPECT_FALSE(fs::exists(share() / "data_sample.txt"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(RunControlTest, SettingsReloadTheWaveformWhileStopped) {
  struct Case {
    const char* label;
    std::function<void(TFMain&)> act;
    std::string load;
  };
  // The cases run in order on one window, so each setting carries into the next. After "Infinite",
  // every later load still reads loop_INF. The expected list grows by one line per case and is
  // compared with the whole journal each time.
  const Case cases[] = {
      {"Infinite",
       [](TFMain& w) {
         w.Loop_ComboBox->setCurrentIndex(1);
         emit w.Loop_ComboBox->activated(1);
       },
       "load_wfm data_sample.txt 255 loop_INF trig_auto"},
      {"Trigger Once", [](TFMain& w) { w.Trigger_Once_RadioButton->click(); },
       "load_wfm data_sample.txt 255 loop_INF trig_once"},
      {"External Trigger", [](TFMain& w) { w.External_Trigger_RadioButton->click(); },
       "load_wfm data_sample.txt 255 loop_INF trig_ext"},
      {"Auto-Trigger", [](TFMain& w) { w.Auto_Trigger_RadioButton->click(); },
       "load_wfm data_sample.txt 255 loop_INF trig_auto"},
  };
  Lines expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.act(window());
    expected.push_back(c.load);
    EXPECT_EQ(Journal_Lines(expected.size()), expected);
    Expect_Button("RUN", colors::Green);
  }
}

TEST_F(RunControlTest, ReloadWhileRunningStopsLoadsAndRunsAgain) {
  // While running, a settings change reaches the controller as stop, load, run, and the button
  // stays on STOP.
  Set_Running();
  window().Loop_ComboBox->setCurrentIndex(1);
  emit window().Loop_ComboBox->activated(1);
  EXPECT_EQ(Journal_Lines(4),
            (Lines{"run", "stop", "load_wfm data_sample.txt 255 loop_INF trig_auto", "run"}));
  Expect_Button("STOP", colors::Red);
}

TEST_F(RunControlTest, AutoTriggerPausesBeforeItActsAlsoWithoutConnection) {
  Connected = false;
  QElapsedTimer clock;
  clock.start();
  window().Auto_Trigger_RadioButton->click();
  // The auto-trigger handler waits at least 50 ms even when it goes on to do nothing but show the
  // indicator.
  EXPECT_GE(clock.elapsed(), 50);
  Expect_Indicator(No_Connection_Caption);
}

TEST_F(RunControlTest, TypingAGapLevelReloadsAtEveryKeystrokeInRange) {
  // The field is emptied first, so typing "300" gives the texts "3", "30" and "300". All three are
  // in range, so there are three loads, each with its own gap.
  Empty_Gap_Level();
  Type_Gap_Level("300");
  EXPECT_EQ(Journal_Lines(3), (Lines{"load_wfm data_sample.txt 3 loop_1 trig_auto",
                                     "load_wfm data_sample.txt 30 loop_1 trig_auto",
                                     "load_wfm data_sample.txt 300 loop_1 trig_auto"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(RunControlTest, GapLevelWhileRunningIsLoadedBetweenStopAndRun) {
  Set_Running();
  Empty_Gap_Level();
  Type_Gap_Level("9");
  EXPECT_EQ(Journal_Lines(4),
            (Lines{"run", "stop", "load_wfm data_sample.txt 9 loop_1 trig_auto", "run"}));
}

TEST_F(RunControlTest, GapLevelOutOfRangeOrEmptyIsIgnored) {
  for (const char* text : {"512", "-1", ""}) {
    // setText changes the text without typing, yet the handler still runs. Values out of range and
    // an empty field send nothing and report no error.
    window().Gap_Level_Edit->setText(text);
    Expect_Indicator(Connection_Active_Caption);
  }
  EXPECT_EQ(Sent(), Lines{});
  EXPECT_TRUE(errors.empty());
}

TEST_F(RunControlTest, GapLevelThatIsNoNumberIsReportedAndNothingSent) {
  Empty_Gap_Level();
  // "-" cannot be read as a number and is reported. "-1" is a number but out of range, so it is
  // silently ignored, as in the test above. "-1a" is reported again, which gives exactly two
  // errors.
  Type_Gap_Level("-1");  // "-" on the way to a negative number
  Type_Gap_Level("a");   // "-1a"
  EXPECT_EQ(errors, (std::vector<QString>{"\"-\" is an invalid integer", "\"-1a\" is an invalid integer"}));
  EXPECT_EQ(window().Gap_Level_Edit->text(), "-1a");
  EXPECT_EQ(Sent(), Lines{});

  // Without a connection the text is not looked at.
  errors.clear();
  Connected = false;
  Type_Gap_Level("b");
  EXPECT_TRUE(errors.empty());
  Expect_Indicator(No_Connection_Caption);
}

TEST_F(RunControlTest, MultiplexerItemSendsItsIndexOnly) {
  window().Debug_PanelClick(window().Debug_Panel);
  // A multiplexer item sends set_mux with no load around it, and the button stays on RUN.
  window().Offset_RadioGroup->Item(2)->click();
  EXPECT_EQ(Journal_Lines(1), Lines{"set_mux 2"});
  EXPECT_EQ(Sent(), Lines{"set_mux 2"});
  Expect_Button("RUN", colors::Green);
}

TEST_F(RunControlTest, FailedCopyWhileRunningStillStopsAndRunsAgain) {
  Set_Running();
  // A directory at the copy's target makes the copy fail. The journal then shows stop and run with
  // no load between them, and the log holds four lines, the third being the copy's report.
  fs::create_directory(share() / "data_sample.txt");
  window().External_Trigger_RadioButton->click();
  EXPECT_EQ(Journal_Lines(3), (Lines{"run", "stop", "run"}));
  const Lines sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[2].find("data_sample.txt"), std::string::npos) << sent[2];  // the copy's log line
  Expect_Button("STOP", colors::Red);
}

}  // namespace
}  // namespace korvane
