// The probe and the start-up and reconnect sequence, against the real
// controller simulator and the system's own ping.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "app/error_report.h"
#include "clock/synth_search.h"
#include "link/connection_probe.h"
#include "link/share_contract.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Simulator_Options;

// Sixty dashes; each start-up banner puts this line above and below its heading, and the tests
// compare log lines to it exactly.
const QString Rule(60, u'-');
// The three commands a start-up sends, in this order, with the first preset (1.500e9) chosen and
// the sample waveform loaded; the first journal lines are compared to this list.
const std::vector<std::string> Initial_Commands = {
    "stop", "set_clock 1.500e9", "load_wfm data_sample.txt 255 loop_1 trig_auto"};

class StartupTest : public testing::Startup_Window_Test {
 protected:
  // Resets the command interpreter to its default. Some tests point it at a program that does not
  // exist, and later tests would inherit that if it were not reset here.
  void TearDown() override {
    Set_Command_Interpreter({});
    Startup_Window_Test::TearDown();
  }

  // The clock section as a preset change leaves it.
  void Expect_Preset_Shown(const char* rate, const char* synth) {
    // A preset leaves the preset label bold blue and the custom label plain teal, and puts the
    // same rate in both the target and actual fields.
    EXPECT_EQ(window().Preset_Label->text(), "PRESET");
    EXPECT_EQ(Font_Color(window().Preset_Label), colors::Blue);
    EXPECT_TRUE(window().Preset_Label->font().bold());
    EXPECT_EQ(window().Custom_Label->text(), "Custom");
    EXPECT_EQ(Font_Color(window().Custom_Label), colors::Teal);
    EXPECT_FALSE(window().Custom_Label->font().bold());
    EXPECT_EQ(window().Target_Edit->text(), rate);
    EXPECT_EQ(window().Actual_Edit->text(), rate);
    EXPECT_EQ(window().Synth_Values_Label->text(), synth);
  }

  // The probe time in an indicator caption such as "...  [12 msec]".
  static int Probe_Time(const QString& caption) {
    // Matches two spaces, a bracketed number and " msec]" at the very end. EXPECT rather than
    // ASSERT, because the helper returns a value; with no match the capture is empty and toInt
    // gives 0.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("  \\[(\\d+) msec\\]$")).match(caption);
    EXPECT_TRUE(match.hasMatch()) << caption.toStdString();
    return match.captured(1).toInt();
  }
};

// The log has ten lines: four banner lines, the indicator caption, the controller's title, a blank
// line and the three commands.
TEST_F(StartupTest, FirstStartWithTheControllerReachable) {
  window().show();
  const QStringList log = window().Log_Lines();
  ASSERT_EQ(log.size(), 10) << log.join('\n').toStdString();
  const QString active = window().Connected_Label->text();
  EXPECT_EQ(log.mid(0, 4), QStringList({"", Rule, "===> Begin Startup Initialization", Rule}));
  EXPECT_TRUE(active.startsWith("==> Connection ACTIVE <==  ["));
  EXPECT_EQ(log[4], active);
  EXPECT_EQ(log.mid(5), QStringList({"Korvane-LAN AWG-1500 Rev B (S/N: KLN-2026-0042)", "", "stop",
                                     "set_clock 1.500e9",
                                     "load_wfm data_sample.txt 255 loop_1 trig_auto"}));
  EXPECT_EQ(Font_Color(window().Connected_Label), colors::Green);
  EXPECT_FALSE(window().Connected_Label->font().bold());
  EXPECT_EQ(window().Title_Label->text(), "Korvane-LAN AWG-1500 Rev B (S/N: KLN-2026-0042)");
  // The first successful start latches Connected and clears First_Start.
  EXPECT_TRUE(Connected);
  EXPECT_FALSE(First_Start);
  EXPECT_EQ(Journal_Lines(3), Initial_Commands);
  Expect_Preset_Shown("1.500000E+9", "D=2, N=600, F=0, M=2095");
  EXPECT_TRUE(errors.empty());
}

// A name under .invalid never resolves, so the probe gets no reply.
TEST_F(StartupTest, FirstStartWithoutAnAnswerSendsNothing) {
  Host_Name = "controller.invalid";
  window().show();
  const QString caption = window().Connected_Label->text();
  EXPECT_TRUE(caption.startsWith("!! NO CONNECTION !!  ["));
  // Called only for its check that the caption ends in a probe time.
  Probe_Time(caption);
  // The log stops at the caption: no title, no blank line, no commands, and no command file is
  // written to the share.
  EXPECT_EQ(window().Log_Lines(),
            QStringList({"", Rule, "===> Begin Startup Initialization", Rule, caption}));
  EXPECT_EQ(Font_Color(window().Connected_Label), colors::Red);
  EXPECT_TRUE(window().Connected_Label->font().bold());
  EXPECT_EQ(window().Title_Label->text(), "Korvane-LAN Tester");
  EXPECT_FALSE(Connected);
  EXPECT_TRUE(Journal_Lines(0).empty());
  EXPECT_FALSE(fs::exists(share() / "command.txt"));
}

// Without model.sn the log has eight lines: the banner, the caption and then straight away the
// three commands, with neither a title nor a blank line between them.
TEST_F(StartupTest, MissingModelFileLeavesTheTitleAndStillSendsTheSettings) {
  fs::remove(share() / "model.sn");
  window().show();
  const QStringList log = window().Log_Lines();
  ASSERT_EQ(log.size(), 8);
  EXPECT_EQ(log.mid(5), QStringList({"stop", "set_clock 1.500e9",
                                     "load_wfm data_sample.txt 255 loop_1 trig_auto"}));
  EXPECT_EQ(window().Title_Label->text(), "Korvane-LAN Tester");
  EXPECT_EQ(Journal_Lines(3), Initial_Commands);
}

// A stalled simulator takes no command, so the clock command chosen here (index 6, 900e6) is never
// taken.
TEST_F(StartupTest, DroppedClockCommandLeavesTheClockSectionAsItWas) {
  Start_Simulator(Simulator_Options{.stall = true});  // takes no command, not even "stop"
  window().Preset_ComboBox->setCurrentIndex(6);  // "900e6"
  // Computing 1.5e9 first gives the clock section a known state to snapshot before show().
  ASSERT_TRUE(Compute_Synth_Values(1.5e9));      // the rate the section shows as built
  const QStringList shown = testing::Clock_Section_Shown(window());
  window().show();

  EXPECT_EQ(testing::Clock_Section_Shown(window()), shown);
  EXPECT_EQ(Target_Rate, 1.5e9);
  const QStringList log = window().Log_Lines();
  const std::string log_text = log.join('\n').toStdString();
  // "stop" still appears as a plain log line. No line starts with set_clock, the clock command is
  // logged exactly once as "Not sent", and the clock section and Target_Rate stay as they were.
  EXPECT_TRUE(log.contains("stop")) << log_text;
  EXPECT_TRUE(log.filter(QRegularExpression("^set_clock")).isEmpty()) << log_text;
  EXPECT_EQ(log.filter("Not sent: \"set_clock 900e6\"").size(), 1) << log_text;
  EXPECT_TRUE(errors.empty());
}

// A model file with only one line yields exactly one error, naming model.sn. The log stops after
// the banner and caption (five lines), the title stays the default and nothing is journaled.
TEST_F(StartupTest, ModelFileWithOneLineEndsTheSequenceInTheErrorReport) {
  testing::Write_Bytes(share() / "model.sn", "Only a model line\r\n");
  window().show();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("model.sn")) << errors[0].toStdString();
  EXPECT_EQ(window().Log_Lines().size(), 5);
  EXPECT_EQ(window().Title_Label->text(), "Korvane-LAN Tester");
  EXPECT_TRUE(Journal_Lines(0).empty());
}

TEST_F(StartupTest, ReconnectAppendsTheRestartBannerWithoutASecondProbe) {
  window().show();
  ASSERT_EQ(Journal_Lines(3).size(), 3u);
  window().Preset_ComboBox->setCurrentIndex(6);  // "900e6"
  window().Retry_Connect_BitBtn->click();

  const QStringList log = window().Log_Lines();
  // Ten lines from the first start plus ten from the restart.
  ASSERT_EQ(log.size(), 10 + 10) << log.join('\n').toStdString();
  EXPECT_EQ(log.mid(10, 4), QStringList({"", Rule, "===> Restart Initialization", Rule}));
  EXPECT_EQ(log[14], "==> Connection ACTIVE <==  [0 msec]");
  EXPECT_EQ(window().Connected_Label->text(), log[14]);
  EXPECT_EQ(log.mid(17), QStringList({"stop", "set_clock 900e6",
                                      "load_wfm data_sample.txt 255 loop_1 trig_auto"}));
  // Three journal lines from the start plus three from the restart.
  const std::vector<std::string> journal = Journal_Lines(6);
  EXPECT_EQ(std::vector<std::string>(journal.begin() + 3, journal.end()),
            std::vector<std::string>({"stop", "set_clock 900e6",
                                      "load_wfm data_sample.txt 255 loop_1 trig_auto"}));
}

// After a custom rate is set, a reconnect sends the chosen preset and returns the clock section to
// its preset look. For example, preset 6 sends "set_clock 900e6" and shows D=2, N=360, F=0, since
// (360 + 0/2095) * 10 MHz / 2^2 = 9.0E+8.
TEST_F(StartupTest, ReconnectAfterACustomRateShowsThePresetItSent) {
  struct Row {
    int preset;
    const char* command;
    const char* rate;
    const char* synth;
  };
  const Row rows[] = {
      {0, "set_clock 1.500e9", "1.500000E+9", "D=2, N=600, F=0, M=2095"},
      {6, "set_clock 900e6", "9.000000E+8", "D=2, N=360, F=0, M=2095"},
  };
  window().show();
  std::vector<std::string> expected = Initial_Commands;
  ASSERT_EQ(Journal_Lines(3), expected);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    window().Target_Edit->setText(QStringLiteral("1.2345e9"));
    // Setting the custom rate sends "set_clock 1.2345e9" at once. The reconnect then adds stop,
    // the preset's command and the load, so each row adds four journal lines: 3, then 7, then 11
    // in all.
    window().Set_Custom_Button->click();
    ASSERT_EQ(window().Custom_Label->text(), "CUSTOM");
    ASSERT_EQ(window().Actual_Edit->text(), "1.234500E+9");
    window().Preset_ComboBox->setCurrentIndex(row.preset);
    window().Retry_Connect_BitBtn->click();
    expected.insert(expected.end(), {"set_clock 1.2345e9", "stop", row.command,
                                     "load_wfm data_sample.txt 255 loop_1 trig_auto"});
    EXPECT_EQ(Journal_Lines(expected.size()), expected);
    Expect_Preset_Shown(row.rate, row.synth);
  }
  EXPECT_TRUE(errors.empty());
}

// A failed reconnect leaves the log exactly as it was. Only the indicator turns to bold "NO
// CONNECTION", Connected is cleared and no new command reaches the journal.
TEST_F(StartupTest, FailedReconnectChangesOnlyTheIndicator) {
  window().show();
  ASSERT_TRUE(Connected);
  const QStringList log = window().Log_Lines();
  Host_Name = "controller.invalid";
  window().Retry_Connect_BitBtn->click();
  EXPECT_TRUE(window().Connected_Label->text().startsWith("!! NO CONNECTION !!  ["));
  EXPECT_TRUE(window().Connected_Label->font().bold());
  EXPECT_EQ(window().Log_Lines(), log);
  EXPECT_FALSE(Connected);
  EXPECT_EQ(Journal_Lines(3).size(), 3u);
}

// When the interpreter cannot be started, one error names the command interpreter, Connected stays
// false and the log holds only the four banner lines, with no caption.
TEST_F(StartupTest, MissingCommandInterpreterReachesTheErrorReport) {
  Set_Command_Interpreter(QStringLiteral("/nonexistent/command-interpreter"));
  window().show();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("command interpreter")) << errors[0].toStdString();
  EXPECT_FALSE(Connected);
  EXPECT_EQ(window().Log_Lines().size(), 4);

  // A failing reconnect clears the flag first; the error leaves it clear.
  Set_Command_Interpreter({});
  window().Retry_Connect_BitBtn->click();
  ASSERT_TRUE(Connected);
  Set_Command_Interpreter(QStringLiteral("/nonexistent/command-interpreter"));
  // Ping_Controller on its own does not touch Connected when it throws; the flag stays as the
  // successful reconnect left it.
  EXPECT_THROW(Ping_Controller("localhost", share().string(), 10000), std::runtime_error);
  EXPECT_TRUE(Connected);
}

// Only the exact-case English marker counts as a reply, and only then is the share looked at,
// once. Other casings, another language, a timeout or empty output fail without a share look. A
// reply with no share counts as unreachable after one look.
TEST(ProbeTest, SuccessNeedsTheExactMarkerAndThenTheShare) {
  struct Case {
    const char* output;
    bool share_exists;
    bool reachable;
    int share_looks;
  };
  const std::vector<Case> cases = {
      {"Reply from 10.0.0.5: bytes=32 time<1ms TTL=128\r\n", true, true, 1},
      {"Reply from 10.0.0.5: bytes=32 time<1ms TTL=128\r\n", false, false, 1},
      {"reply from 10.0.0.5: bytes=32\r\n", true, false, 0},
      {"REPLY FROM 10.0.0.5\r\n", true, false, 0},
      {"Antwort von 10.0.0.5: Bytes=32 Zeit<1ms TTL=128\r\n", true, false, 0},
      {"Request timed out.\r\n", true, false, 0},
      {"", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    int looks = 0;
    EXPECT_EQ(Judge_Ping_Output(c.output, [&] { ++looks; return c.share_exists; }), c.reachable);
    EXPECT_EQ(looks, c.share_looks);
  }
}

TEST(ProbeTest, RealPingOfThisMachineAndOfANameThatNeverResolves) {
  QTemporaryDir share;
  // localhost answers and the temporary folder exists; a missing subfolder or a name that never
  // resolves each make the probe false.
  EXPECT_TRUE(Ping_Controller("localhost", share.path().toStdString(), 10000));
  EXPECT_FALSE(Ping_Controller("localhost", share.path().toStdString() + "/missing", 10000));
  EXPECT_FALSE(Ping_Controller("controller.invalid", share.path().toStdString(), 10000));
}

// The nonexistent interpreter makes any probe fail, so a true result shows that no probe ran while
// Connected was latched. Both settings are restored afterwards, so later tests start unlatched.
TEST(ProbeTest, LatchedConnectionStartsNoProcess) {
  Connected = true;
  Set_Command_Interpreter(QStringLiteral("/nonexistent/command-interpreter"));
  EXPECT_TRUE(Check_Connection());
  Set_Command_Interpreter({});
  Connected = false;
}

// Host names, IPv4 and IPv6 addresses pass. Refused are: empty input, blanks, shell
// metacharacters, quotes, backticks, a leading dash that a ping would read as an option, an empty
// label ("a..b") and labels that start or end with a hyphen.
TEST(DeploymentTest, OnlyPlainHostNamesAndAddressesAreAccepted) {
  for (const char* host : {"KORVANE-LAN", "localhost", "lab-7.example.org", "10.1.2.3", "::1",
                           "fe80::1"}) {
    EXPECT_TRUE(Is_Plain_Host_Name(host)) << host;
  }
  for (const char* host : {"", "a;rm -rf /", "host name", "$(reboot)", "host&calc", "-c1",
                           "a..b", "-lan", "lan-", "a|b", "`id`", "\"quoted\""}) {
    EXPECT_FALSE(Is_Plain_Host_Name(host)) << host;
  }
}

TEST(DeploymentTest, ShareTooLongForItsOwnFileNamesIsRefused) {
  const std::string previous = Share_Path;
  // The longest own name is a load's lock, 38 characters, after a separator.
  for (const auto& [length, accepted] : {std::pair{216, true}, std::pair{217, false}}) {
    SCOPED_TRACE(length);
    qputenv("KORVANE_SHARE", QByteArray(length, 's'));
    const std::string refusal = Load_Deployment_Values();
    EXPECT_EQ(refusal.empty(), accepted) << refusal;
    EXPECT_EQ(refusal.find("KORVANE_SHARE") != std::string::npos, !accepted);
    EXPECT_EQ(Share_Path.size(), accepted ? static_cast<std::size_t>(length) : previous.size());
    Share_Path = previous;
  }
  qunsetenv("KORVANE_SHARE");
}

TEST(DeploymentTest, ProgramRefusesAHostWithShellMetacharactersAtStartUp) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // If the host reached a shell, the touch would create the marker file. The test checks that the
  // program refuses to start, names the variable on standard error and leaves no such file.
  environment.insert("KORVANE_HOST", "localhost; touch /tmp/korvane-injected");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(KORVANE_PROGRAM_PATH), {});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), Refused_Start_Status);
  EXPECT_TRUE(program.readAllStandardError().contains("KORVANE_HOST"));
  EXPECT_FALSE(fs::exists("/tmp/korvane-injected"));
}

TEST(DeploymentTest, ProgramRefusesALongShareAtStartUp) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // "/mnt/" plus 240 characters exceeds the 216-character limit, so start-up ends with status 2
  // and a message naming KORVANE_SHARE.
  environment.insert("KORVANE_SHARE", "/mnt/" + QString(240, u's'));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(KORVANE_PROGRAM_PATH), {});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_TRUE(program.readAllStandardError().contains("KORVANE_SHARE"));
}

#ifndef Q_OS_WIN
// Without a runtime folder (root on a console, a service) Qt warned on every
// start; the program's standard error carries only what it says itself.
TEST(DeploymentTest, StartWithoutARuntimeFolderPrintsOnlyTheProgramsOwnWords) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("XDG_RUNTIME_DIR");
  environment.insert("KORVANE_HOST", "lab;reboot");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(KORVANE_PROGRAM_PATH), {});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), Refused_Start_Status);
  // Standard error must equal this one refusal line and its single newline, with nothing else
  // before or after it.
  EXPECT_EQ(program.readAllStandardError().toStdString(),
            "KORVANE_HOST \"lab;reboot\" is not a plain host name or address; the tester does not "
            "start.\n");
}
#endif

// The program entry's refusal path, with the box read through the hook.
TEST(DeploymentTest, RefusedHostIsShownInTheBoxAndOnStandardError) {
  // The old value is saved, and restored before any assertion, so a failing check cannot leave the
  // variable changed for later tests.
  const QByteArray previous_host = qgetenv("KORVANE_HOST");
  const bool host_was_set = qEnvironmentVariableIsSet("KORVANE_HOST");
  qputenv("KORVANE_HOST", "lab;reboot");
  const std::string refusal = Load_Deployment_Values();
  if (host_was_set) {
    qputenv("KORVANE_HOST", previous_host);
  } else {
    qunsetenv("KORVANE_HOST");
  }
  ASSERT_FALSE(refusal.empty());
  EXPECT_NE(refusal.find("lab;reboot"), std::string::npos) << refusal;

  std::vector<QString> shown;
  Set_Error_Report_Hook([&shown](const QString& message) { shown.push_back(message); });
  ::testing::internal::CaptureStderr();
  const int status = Refuse_Start(QString::fromStdString(refusal));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // The hook is cleared before the checks, so a failing check leaves no hook in place for later
  // tests. Refuse_Start must return 2, show the refusal once and print it followed by a newline.
  Set_Error_Report_Hook(nullptr);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(shown, std::vector<QString>{QString::fromStdString(refusal)});
  EXPECT_EQ(printed, refusal + "\n");
}

}  // namespace
}  // namespace korvane
