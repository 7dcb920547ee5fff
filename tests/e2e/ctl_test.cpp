// The command-line companion against the real simulator: each subcommand
// hands over what the window hands over for the same action, byte for byte,
// and refuses bad input with nothing written to the share.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalBlocker>
#include <QRegularExpression>
#include <QUtf8StringView>
#include <gtest/gtest.h>

#include "app/file_dialog.h"
#include "app/waveform_section.h"
#include "link/command_channel.h"
#include "link/share_contract.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Sample_Lines;
using testing::Simulator_Options;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

struct Run_Result {
  int exit_code = -1;
  std::string output, errors;
};

// The output as one JSON object on one line; an empty object when it is not.
QJsonObject Json_Object(const std::string& output) {
  const QByteArray bytes = QByteArray::fromStdString(output);
  if (bytes.count('\n') != 1 || !bytes.endsWith('\n')) return {};
  return QJsonDocument::fromJson(bytes).object();
}

// True when a terminal shows the text as it is: valid UTF-8 without a control
// character (C0, DEL or C1) other than the line end.
bool Terminal_Safe(const std::string& text) {
  if (!QUtf8StringView(text).isValidUtf8()) return false;
  for (const QChar c : QString::fromStdString(text)) {
    if (c != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))) return false;
  }
  return true;
}

// The error of a call with --json: on standard error as text, and on standard
// output as one object naming the command, the error and the exit status.
void Expect_Json_Error(const Run_Result& result, const QJsonValue& command, int exit_code,
                       const std::string& message) {
  EXPECT_EQ(result.exit_code, exit_code);
  EXPECT_NE(result.errors.find(message), std::string::npos) << result.errors;
  const QJsonObject object = Json_Object(result.output);
  EXPECT_EQ(object["command"], command) << result.output;
  EXPECT_EQ(object["exit"], exit_code) << result.output;
  EXPECT_TRUE(object["error"].toString().contains(QString::fromStdString(message))) << result.output;
}

class CtlTest : public testing::Simulator_Window_Test {
 protected:
  // korvane_ctl in the working folder, pointed at the simulator's share.
  Run_Result Ctl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess ctl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVANE_HOST", "localhost");
    environment.insert("KORVANE_SHARE", QString::fromStdString(share().string()));
    ctl.setProcessEnvironment(environment);
    ctl.setWorkingDirectory(QString::fromStdString(work().string()));
    ctl.start(QStringLiteral(KORVANE_CTL_PATH), arguments);
    ctl.write(input);  // as it stands: scripts' own line ends are under test
    ctl.closeWriteChannel();
    EXPECT_TRUE(ctl.waitForFinished(30000));
    // A Windows console program ends its lines with CR LF.
    const auto lines = [](QByteArray text) {
#ifdef _WIN32
      text.replace("\r\n", "\n");
#endif
      return text.toStdString();
    };
    return {ctl.exitCode(), lines(ctl.readAllStandardOutput()), lines(ctl.readAllStandardError())};
  }
  void Set_Gap_Level(const QString& text) {
    const QSignalBlocker quiet(window().Gap_Level_Edit);
    window().Gap_Level_Edit->setText(text);
  }
  // The window's log as "Save Log" writes it to the working folder.
  std::string Saved_Log() {
    const fs::path saved = work() / "session.txt";
    Set_File_Dialog_Runner([&](QFileDialog&) { return QString::fromStdString(saved.string()); });
    window().Save_Log_Button->click();
    return Read_Bytes(saved);
  }
  // The journal lines from `from` on, once the controller has taken all.
  Lines Journal_From(std::size_t from) {
    EXPECT_TRUE(Wait_Mailbox_Empty());
    const Lines journal = Journal_Lines(0);
    return Lines(journal.begin() + static_cast<std::ptrdiff_t>(std::min(from, journal.size())), journal.end());
  }
  std::vector<std::string> Share_Listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(share())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CtlTest, EachSubcommandSendsWhatTheWindowSendsForTheSameAction) {
  struct Case {
    QStringList arguments;
    std::function<void()> window_action;
  };
  const std::vector<Case> cases = {
      {{"stop"}, [&] { window().RUN_BitBtn->setText("STOP"); window().RUN_BitBtn->click(); }},
      {{"run"}, [&] { window().RUN_BitBtn->click(); }},
      {{"mux", "2"}, [&] { window().Offset_RadioGroup->Item(2)->click(); }},
      {{"clock", " 123.456e6 "},
       [&] { window().Target_Edit->setText(" 123.456e6 "); window().Set_Custom_Button->click(); }},
      {{"load", "data_sample.txt", "--gap", "7", "--loop", "inf", "--trigger", "ext"},
       [&] {
         Set_Gap_Level("7");
         window().Loop_ComboBox->setCurrentIndex(1);
         window().External_Trigger_RadioButton->setChecked(true);
         Send_Load_WFM();
       }},
      {{"load", "data_sample.txt", "--trigger", "once", "--run"},
       [&] {
         Set_Gap_Level("255");
         window().Loop_ComboBox->setCurrentIndex(0);
         window().Trigger_Once_RadioButton->setChecked(true);
         window().RUN_BitBtn->setText("STOP");
         window().Reload_Playback(nullptr);
       }},
  };
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Run_Result result = Ctl(c.arguments);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    const Lines by_ctl = Journal_From(taken);
    taken += by_ctl.size();
    fs::remove(share() / "data_sample.txt");
    c.window_action();
    const Lines by_window = Journal_From(taken);
    taken += by_window.size();
    EXPECT_FALSE(by_ctl.empty());
    EXPECT_EQ(by_ctl, by_window);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(CtlTest, LoadAndClockPrintWhatTheyDidAsTextOrJson) {
  Run_Result load = Ctl({"load", "data_sample.txt"});
  EXPECT_EQ(load.exit_code, 0) << load.errors;
  EXPECT_TRUE(QString::fromStdString(load.output).contains(
      QRegularExpression("^loaded data_sample.txt: response \\d+ ms, 1024 samples\n$")))
      << load.output;
  EXPECT_EQ(Read_Bytes(share() / "data_sample.txt"), Read_Bytes(work() / "data_sample.txt"));

  Run_Result clock = Ctl({"--json", "clock", "123.456e6", "--dry-run"});
  EXPECT_EQ(clock.exit_code, 0) << clock.errors;
  EXPECT_EQ(clock.output,
            "{\"D\":5,\"F\":125,\"M\":2095,\"N\":395,\"actual_hz\":123456145.58472553,"
            "\"command\":\"clock\",\"error_ppm\":1.1792438239450125,\"rate\":\"123.456e6\","
            "\"sent\":false,\"target_hz\":123456000}\n");
  EXPECT_EQ(Journal_Lines(1).size(), 1u);  // the dry run sent nothing

  Run_Result status = Ctl({"status", "--json"});
  EXPECT_EQ(status.exit_code, 0) << status.errors;
  EXPECT_NE(status.output.find("\"model\":\"Korvane-LAN AWG-1500 Rev B\""), std::string::npos);
  EXPECT_NE(status.output.find("\"serial\":\"KLN-2026-0042\""), std::string::npos);
}

TEST_F(CtlTest, GeneratedFileIsByteForByteTheWindowsAndLoads) {
  const std::string by_window = Window_Triangle_File();

  const Run_Result result =
      Ctl({"generate", "triangle", "--samples-per-cycle", "8", "--size", "16000", "--load"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(Read_Bytes(work() / "data_fun_triangle_8.txt"), by_window);
  EXPECT_EQ(Journal_Lines(2),
            Lines(2, "load_wfm data_fun_triangle_8.txt 255 loop_1 trig_auto"));
}

TEST_F(CtlTest, LogSavedFromTheWindowReplaysToTheSameJournal) {
  window().show();  // the start-up: banner, probe, model line, stop, clock, load
  window().RUN_BitBtn->click();
  window().Preset_ComboBox->setCurrentIndex(6);
  emit window().Preset_ComboBox->activated(6);
  window().External_Trigger_RadioButton->click();
  window().Offset_RadioGroup->Item(3)->click();
  const Lines by_window = Journal_From(0);
  ASSERT_EQ(by_window.size(), 8u);

  const std::string bytes = Saved_Log();
  EXPECT_EQ(bytes.substr(0, 2), "\r\n");  // the banner's empty line, no byte-order mark
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  const Run_Result replay = Ctl({"script", "session.txt"});
  EXPECT_EQ(replay.exit_code, 0) << replay.errors;
  EXPECT_EQ(Journal_From(8), by_window);
}

// Sets the host that the window probes for the time of a test.
class Probed_Host {
 public:
  explicit Probed_Host(const std::string& host) : previous_(Host_Name) { Host_Name = host; }
  ~Probed_Host() { Host_Name = previous_; }

 private:
  std::string previous_;
};

TEST_F(CtlTest, EveryLineTheWindowLogsReplaysAsSentOrIsSkipped) {
  Write_Bytes(work() / "one_bad.txt", "1\r\n2\r\nx\r\n");
  std::string signed_lines;
  for (int i = 0; i < 10000; ++i) signed_lines += "+1\r\n";
  Write_Bytes(work() / "many_bad.txt", signed_lines);
  Write_Bytes(work() / "blocked.txt", "1\r\n");
  fs::create_directories(share() / "blocked.txt");  // the copy cannot take its name
  First_Start = true;
  window().show();  // banner, probe result, model line, stop, clock, load
  for (const char* name : {"one_bad.txt", "many_bad.txt", "blocked.txt"}) {
    window().GET_WFM_Edit->setText(name);
    Send_Load_WFM();
  }
  // A stalled controller leaves "run" in the mailbox: the typed rate is not
  // sent. Then one out of range is sent, and reported.
  Start_Simulator(Simulator_Options{.stall = true});
  window().RUN_BitBtn->click();
  window().Target_Edit->setText("1e9");
  window().Set_Custom_Button->click();
  Start_Simulator();
  window().Target_Edit->setText("3e9");
  window().Set_Custom_Button->click();
  window().GET_WFM_Edit->setText("data_sample.txt");
  {
    const Probed_Host local("localhost");
    window().Retry_Connect_BitBtn->click();  // restart banner, probe result, model line, ...
  }
  const Lines by_window = Journal_From(0);
  ASSERT_EQ(by_window.size(), 10u);

  const std::string log = Saved_Log();
  for (const char* kind : {"===> Begin Startup Initialization", "===> Restart Initialization",
                           "==> Connection ACTIVE <==", " (S/N: KLN-2026-0042)",
                           "Waveform one_bad.txt: 1 line is not a sample from 0 to 511, at line 3",
                           "Waveform many_bad.txt: 10000 lines are not samples from 0 to 511",
                           "Waveform not loaded: ", "Not sent: \"set_clock 1e9\"",
                           "Rate 3e9 is outside the synthesizer's range"}) {
    EXPECT_NE(log.find(kind), std::string::npos) << kind;
  }

  const Run_Result replay = Ctl({"script", "session.txt"});
  EXPECT_EQ(replay.exit_code, 0) << replay.errors;
  EXPECT_EQ(Journal_From(by_window.size()), by_window);
}

TEST_F(CtlTest, ScriptLinesEndAtCrLfLfOrCr) {
  const std::vector<std::pair<const char*, std::string>> scripts = {
      {"CR LF", "\r\n------\r\n===> Begin Startup Initialization\r\n------\r\nstop\r\nset_mux 2\r\nrun\r\n"},
      {"LF", "\n------\n===> Begin Startup Initialization\n------\nstop\nset_mux 2\nrun\n"},
      {"CR", "\r------\r===> Begin Startup Initialization\r------\rstop\rset_mux 2\rrun\r"},
      {"mixed, the last line open", "\r------\n===> Begin Startup Initialization\r\n------\rstop\n\rset_mux 2\r\nrun"},
  };
  std::size_t taken = 0;
  for (const auto& [ends, script] : scripts) {
    SCOPED_TRACE(ends);
    const Run_Result result = Ctl({"script", "-"}, QByteArray::fromStdString(script));
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    const Lines sent = Journal_From(taken);
    taken += sent.size();
    EXPECT_EQ(sent, Lines({"stop", "set_mux 2", "run"}));
  }
}

// What the window sends, a script replays: a model line that starts like a
// command right after the probe result, and a rate outside the
// synthesizer's range (which the window sends and then reports).
TEST_F(CtlTest, ScriptReplaysWhatTheWindowSentAsItWasSent) {
  const std::string script =
      "==> Connection ACTIVE <==  [3 msec]\r\nrun (S/N: 7)\r\n\r\nset_clock 3e9\r\n"
      "Rate 3e9 is outside the synthesizer's range (25 to 2000 MHz); the clock stays at 1.500e9\r\nrun\r\n";
  const Run_Result result = Ctl({"script", "-"}, QByteArray::fromStdString(script));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(Journal_From(0), Lines({"set_clock 3e9", "run"}));
}

TEST_F(CtlTest, ScriptRefusesABadLineByItsNumberBeforeSendingAnything) {
  Write_Bytes(work() / "ok.txt", "1\r\n");
  const std::string long_rate = "1" + std::string(8, '0') + "." + std::string(243, '0');  // 1e8
  const std::string probe = "==> Connection ACTIVE <==  [0 msec]\r\n";
  struct Case {
    std::string script;
    int line;
    std::string message;
  };
  const std::vector<Case> cases = {
      // A line that starts with a command word is a command, whatever follows.
      {"stop\r\nset_mux 1 (S/N: x)\r\n", 2, "a set_mux line is"},
      {"stop\r\nload_wfm ok.txt 7 loop_1 trig_auto (S/N: x)\r\n", 2, "a load_wfm line is"},
      {probe + "stop (S/N: x)\r\nset_mux 1 (S/N: x)\r\n", 3, "a set_mux line is"},
      {"run\r\nrun \r\n", 2, "a run line is"},
      {"run\r\nset_clock 1e9 \r\n", 2, "a set_clock line is"},
      // A model line only right after the probe result.
      {"stop\r\nKorvane (S/N: 1)\r\n", 2, "not a command"},
      {probe + "\r\nKorvane (S/N: 1)\r\n", 3, "not a command"},
      {"run\r\nRun\r\n", 2, "not a command"},
      // Everything that the controller could not take is found before sending.
      {"run\r\nset_clock " + long_rate + "\r\n", 2, "263 characters long"},
      {"run\r\nset_clock 1e9x\r\n", 2, "1e9x"},
      {"run\r\nset_mux 4\r\n", 2, "0, 1, 2 or 3"},
      {"run\r\nload_wfm absent.txt 255 loop_1 trig_auto\r\n", 2, "no waveform file \"absent.txt\""},
      {"run\r\nload_wfm ../work/ok.txt 255 loop_1 trig_auto\r\n", 2, "folder separator"},
      {"run\r\nload_wfm model.sn 255 loop_1 trig_auto\r\n", 2, "one of the share's own files"},
      {"run\r\nload_wfm ok.txt 512 loop_1 trig_auto\r\n", 2, "not a gap level"},
      {"run\r\nload_wfm ok.txt 7 loop_2 trig_auto\r\n", 2, "the loop is loop_1 or loop_INF"},
      {"run\r\nload_wfm ok.txt 7 loop_1 trig_now\r\n", 2, "the trigger trig_auto"},
      {"\r-----\r===> Begin Startup Initialization\rrun\rbogus\r", 5, "\"bogus\""},
      {"run\r\n" + std::string(100000, 'x') + "\r\nstop\r\n", 2, "xx\"... (100000 bytes): longer than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.script.substr(0, 80)));
    const Run_Result result = Ctl({"script", "-"}, QByteArray::fromStdString(c.script));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.errors.find("standard input line " + std::to_string(c.line) + ": "), std::string::npos)
        << result.errors.substr(0, 2000);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors.substr(0, 2000);
    EXPECT_EQ(result.output, "");

    const Run_Result json = Ctl({"--json", "script", "-"}, QByteArray::fromStdString(c.script));
    Expect_Json_Error(json, "script", 2, c.message);
    EXPECT_EQ(Json_Object(json.output)["line"], c.line);
  }
  EXPECT_EQ(Share_Listing(), Lines({"model.sn"}));
  EXPECT_TRUE(Journal_Lines(0).empty());
}

TEST_F(CtlTest, OutsideTextReachesTheTerminalEscapedAndBounded) {
  // Clear screen, window title, colours, a C1 control, DEL and a byte that is not UTF-8.
  const std::string hostile = "\x1b[2J\x1b]0;owned\x07\x1b[31mred\xc2\x9b" "31m\x7f\xe9";
  const std::string model = hostile + std::string(3000, 'M');
  Write_Bytes(share() / "model.sn", model + "\r\n" + hostile + "\r\n");

  const Run_Result status = Ctl({"status"});
  EXPECT_EQ(status.exit_code, 0) << status.errors;
  EXPECT_TRUE(Terminal_Safe(status.output)) << ::testing::PrintToString(status.output);
  EXPECT_NE(status.output.find("model \\x1B[2J\\x1B]0;owned\\x07\\x1B[31mred\\u009B31m\\x7F\\xE9MMM"),
            std::string::npos) << status.output;
  EXPECT_NE(status.output.find("M... (" + std::to_string(model.size()) + " bytes), serial number "),
            std::string::npos) << status.output;
  EXPECT_LT(status.output.size(), 1000u);

  const Run_Result json = Ctl({"status", "--json"});
  EXPECT_TRUE(Terminal_Safe(json.output)) << ::testing::PrintToString(json.output);
  const QJsonObject object = Json_Object(json.output);
  const std::string faithful = hostile.substr(0, hostile.size() - 1) + "\\xE9";
  EXPECT_EQ(object["model"].toString().toStdString(), faithful + std::string(3000, 'M'));
  EXPECT_EQ(object["serial"].toString().toStdString(), faithful);

  // Errors quote outside text escaped, and of a long one only so much that
  // the message still says why it was refused.
#ifdef _WIN32
  const std::string huge(30000, '7');  // a Windows command line holds at most 32,767 characters
#else
  const std::string huge(100000, '7');
#endif
  const std::vector<std::pair<QStringList, Lines>> refused = {
      {{"mux", QString::fromStdString(hostile.substr(0, hostile.size() - 1))},
       {"not \"\\x1B[2J\\x1B]0;owned\\x07\\x1B[31mred\\u009B31m\\x7F\""}},
      {{"clock", QString::fromStdString(huge)}, {"bytes left out", "\" is an invalid float"}},
      {{"load", QString::fromStdString(huge + "\x1b[2J")}, {"bytes left out", "control character"}},
  };
  for (const auto& [arguments, shown] : refused) {
    const Run_Result result = Ctl(arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(Terminal_Safe(result.errors)) << ::testing::PrintToString(result.errors.substr(0, 2000));
    EXPECT_LT(result.errors.size(), 1500u);
    for (const std::string& part : shown) {
      EXPECT_NE(result.errors.find(part), std::string::npos) << result.errors.substr(0, 2000);
    }
  }
  for (const std::string& line : {hostile, hostile + huge}) {
    const Run_Result script = Ctl({"script", "-"}, QByteArray::fromStdString("run\r\n" + line + "\r\n"));
    EXPECT_EQ(script.exit_code, 2);
    EXPECT_TRUE(Terminal_Safe(script.errors)) << ::testing::PrintToString(script.errors.substr(0, 2000));
    EXPECT_LT(script.errors.size(), 1000u);
    EXPECT_NE(script.errors.find("line 2: \"\\x1B[2J\\x1B]0;owned\\x07"), std::string::npos) << script.errors;
  }
  EXPECT_TRUE(Journal_Lines(0).empty());
}

TEST_F(CtlTest, LoadCountsItsLinesAndThoseThatAreNotSamples) {
  struct Case {
    std::string bytes;
    std::string counted;  // as the text says it
    int lines, invalid_lines;
  };
  const std::vector<Case> cases = {
      {Sample_Lines(1024), "1024 samples", 1024, 0},
      {"1\r\n2\r\nx\r\n", "3 lines, 1 of them not a sample", 3, 1},
      {"1\r\n-1\r\n2\r\n512\r\n3\r\n\r\n4\r\n5\r\n6\r\n7\r\n", "10 lines, 3 of them not samples", 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counted);
    Write_Bytes(work() / "w.txt", c.bytes);
    const Run_Result text = Ctl({"load", "w.txt"});
    EXPECT_EQ(text.exit_code, 0) << text.errors;
    EXPECT_TRUE(QString::fromStdString(text.output)
                    .contains(QRegularExpression(QString::fromStdString(
                        "^loaded w.txt: response \\d+ ms, " + c.counted + "\n"))))
        << text.output;

    const QJsonObject json = Json_Object(Ctl({"--json", "load", "w.txt"}).output);
    EXPECT_EQ(json["lines"], c.lines);
    EXPECT_EQ(json["invalid_lines"], c.invalid_lines);
    EXPECT_FALSE(json.contains("samples"));
  }
}

TEST_F(CtlTest, BytesThatAreNotUtf8AreShownAsTheyAre) {
  // A name the window's log could not show is refused; the refusal shows its
  // byte, not a replacement character, in the text and in the JSON object.
  const std::string name = "caf\xe9.txt";
  Write_Bytes(work() / name, "1\r\n");
  const std::string script = "load_wfm " + name + " 255 loop_1 trig_auto\r\n";
  const Run_Result result = Ctl({"--json", "script", "-"}, QByteArray::fromStdString(script));
  Expect_Json_Error(result, "script", 2, "caf\\xE9.txt");
  EXPECT_TRUE(Terminal_Safe(result.errors)) << result.errors;
  EXPECT_TRUE(Terminal_Safe(result.output)) << result.output;
  // The scratch folder's own clean-up reads names as UTF-8.
  fs::remove(work() / name);
}

TEST_F(CtlTest, BadInputExitsTwoWithNothingWrittenToTheShare) {
  Write_Bytes(work() / "my wave.txt", "1\r\n");
  // 1e8 written in 253 characters: a rate in range, but "set_clock RATE" is 263 long.
  const QString long_rate = QString("1") + QString(8, '0') + "." + QString(243, '0');
  struct Case {
    QStringList arguments;
    QJsonValue command;  // as the JSON error names it
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"bogus"}, QJsonValue(), "unknown command \"bogus\""},
      {{"clock", "abc"}, "clock", "\"abc\" is an invalid float"},
      {{"clock", "3e9"}, "clock", "outside the synthesizer's range"},
      {{"clock", "1 e9"}, "clock", "invalid float"},
      {{"clock", long_rate}, "clock", "263 characters long"},
      {{"load", "data_sample.txt", "--gap", "512"}, "load", "\"512\" is not a gap level from 0 to 511"},
      {{"load", "data_sample.txt", "--gap", "x"}, "load", "\"x\" is an invalid integer"},
      {{"load", "my wave.txt"}, "load", "its name holds a blank"},
      {{"load", "absent.txt"}, "load", "no waveform file \"absent.txt\""},
      {{"mux", "4"}, "mux", "0, 1, 2 or 3"},
      {{"load", "data_sample.txt", "--speed", "9"}, "load", "unknown option \"--speed\""},
      {{"generate", "sine", "--samples-per-cycle", "33", "--size", "8"}, "generate", "--samples-per-cycle"},
      // Empty deployment values would fall back to the built-in ones.
      {{"--share", "", "run"}, QJsonValue(), "--share needs a value, not an empty text"},
      {{"--host", "", "status"}, QJsonValue(), "--host needs a value, not an empty text"},
      // Options that mean nothing without --load, and options given twice.
      {{"generate", "sine", "--samples-per-cycle", "32", "--size", "8", "--run"}, "generate",
       "--run goes with --load only"},
      {{"generate", "sine", "--samples-per-cycle", "32", "--size", "8", "--gap", "7"}, "generate",
       "--gap goes with --load only"},
      {{"load", "data_sample.txt", "--gap", "1", "--gap", "2"}, "load", "--gap is given twice"},
      {{"--host", "localhost", "--host", "localhost", "run"}, QJsonValue(), "--host is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Run_Result result = Ctl(c.arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
    Expect_Json_Error(Ctl(QStringList{"--json"} + c.arguments), c.command, 2, c.message);
  }
  const Run_Result script = Ctl({"script", "-"}, "stop\r\nset_clock 1e9\r\nreboot now\r\nrun\r\n");
  EXPECT_EQ(script.exit_code, 2);
  EXPECT_NE(script.errors.find("line 3: \"reboot now\""), std::string::npos) << script.errors;

  EXPECT_EQ(std::distance(fs::directory_iterator(share()), fs::directory_iterator()), 1);  // model.sn
  EXPECT_TRUE(Journal_Lines(0).empty());
  EXPECT_FALSE(fs::exists(work() / "data_fun_sine_32.txt"));
}

// The command line as the companion reads it for every command: options in
// either form and place, values that start with a dash, help, and refusals
// with exit status 2 and nothing sent, as text and as a JSON object.
TEST_F(CtlTest, CommandLineIsReadTheSameWayForEveryCommand) {
  struct Case {
    QStringList arguments;
    int exit_code;
    std::string shown;  // on standard output when done, else on standard error
    Lines sent;
    QJsonValue command;  // as a JSON error object names it
  };
  const std::vector<Case> cases = {
      {{"load", "data_sample.txt", "--gap=7"}, 0, "loaded data_sample.txt",
       {"load_wfm data_sample.txt 7 loop_1 trig_auto"}, {}},
      {{"load", "--loop=inf", "data_sample.txt", "--gap", "9"}, 0, "loaded data_sample.txt",
       {"load_wfm data_sample.txt 9 loop_INF trig_auto"}, {}},
      {{"mux", "--json", "--", "2"}, 0, "{\"command\":\"mux\",\"sent\":\"set_mux 2\"}", {"set_mux 2"}, {}},
      {{"--host=controller.invalid", "run"}, 1, "\"controller.invalid\" is not reachable", {}, {}},
      {{"--help", "run"}, 0, "usage: korvane_ctl [--host HOST]", {}, {}},
      {{"load", "absent.txt", "--help"}, 0, "usage: korvane_ctl load FILE", {}, {}},
      {{"generate", "--bogus", "--help"}, 0, "usage: korvane_ctl generate", {}, {}},
      {{"clock", "-1e9"}, 2, "rate \"-1e9\" is outside the synthesizer's range", {}, "clock"},
      {{"load", "data_sample.txt", "--gap", "-1"}, 2, "\"-1\" is not a gap level", {}, "load"},
      {{"--verbose", "run"}, 2, "unknown option \"--verbose\"", {}, QJsonValue()},
      {{"stop", "--now=1"}, 2, "unknown option \"--now\"", {}, "stop"},
      {{"load", "data_sample.txt", "--gap"}, 2, "--gap needs a value", {}, "load"},
      {{"--share"}, 2, "--share needs a value", {}, QJsonValue()},
      {{"--share=", "status"}, 2, "--share needs a value, not an empty text", {}, QJsonValue()},
      {{"load", "data_sample.txt", "--gap=1", "--gap", "1"}, 2, "--gap is given twice", {}, "load"},
      {{"clock", "1e9", "--dry-run", "--dry-run"}, 2, "--dry-run is given twice", {}, "clock"},
      {{"clock", "1e9", "--dry-run=no"}, 2, "--dry-run", {}, "clock"},
      {{"mux", "--", "2", "--json"}, 2, "mux takes 1 argument", {}, "mux"},  // after "--", a value
  };
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Run_Result result = Ctl(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
    EXPECT_NE((c.exit_code == 0 ? result.output : result.errors).find(c.shown), std::string::npos)
        << result.output << result.errors;
    const Lines sent = Journal_From(taken);
    taken += sent.size();
    EXPECT_EQ(sent, c.sent);
    if (c.exit_code == 2) {
      EXPECT_EQ(result.output, "");
      Expect_Json_Error(Ctl(QStringList{"--json"} + c.arguments), c.command, 2, c.shown);
    }
  }
}

TEST_F(CtlTest, UnreachableOrStalledControllerExitsOne) {
  Run_Result unreachable = Ctl({"--host", "controller.invalid", "run"});
  EXPECT_EQ(unreachable.exit_code, 1);
  EXPECT_NE(unreachable.errors.find("not reachable"), std::string::npos) << unreachable.errors;
  Expect_Json_Error(Ctl({"--host", "controller.invalid", "run", "--json"}), "run", 1, "not reachable");
  EXPECT_EQ(Ctl({"--share", (work() / "no-share").string().c_str(), "status"}).exit_code, 1);

  // Another tester's command waits in the mailbox of a stalled controller:
  // nothing is sent, and that command stays as it was.
  Start_Simulator(Simulator_Options{.stall = true});
  const std::string others = Command_File_Contents(Run_Command);
  Write_Bytes(share() / "command.txt", others);
  const Run_Result stalled = Ctl({"stop"});
  EXPECT_EQ(stalled.exit_code, 1);
  EXPECT_NE(stalled.errors.find("Not sent: \"stop\""), std::string::npos) << stalled.errors;
  EXPECT_EQ(Ctl({"load", "data_sample.txt"}).exit_code, 1);
  EXPECT_FALSE(fs::exists(share() / "data_sample.txt"));
  EXPECT_EQ(Read_Bytes(share() / "command.txt"), others);
  EXPECT_TRUE(Journal_Lines(0).empty());
}

TEST_F(CtlTest, CommandNotTakenInTimeIsWithdrawnAndExitsOne) {
  Start_Simulator(Simulator_Options{.stall = true});
  struct Case {
    QStringList arguments;
    QByteArray script;
    std::string withdrawn;  // the command taken back
  };
  const std::vector<Case> cases = {
      {{"run"}, {}, "run"},
      {{"stop"}, {}, "stop"},
      {{"mux", "2"}, {}, "set_mux 2"},
      {{"clock", "1e9"}, {}, "set_clock 1e9"},
      {{"load", "data_sample.txt"}, {}, "load_wfm data_sample.txt 255 loop_1 trig_auto"},
      {{"load", "data_sample.txt", "--run"}, {}, "stop"},  // the stop before the load
      {{"script", "-"}, "set_mux 1\r\nrun\r\n", "set_mux 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Run_Result result = Ctl(QStringList{"--json"} + c.arguments, c.script);
    Expect_Json_Error(result, c.arguments[0], 1,
                      "\"" + c.withdrawn + "\" was not taken within 1000 ms and was withdrawn");
    EXPECT_FALSE(fs::exists(share() / "command.txt"));
  }
  // Back, the controller finds nothing of them: the next command is the first it takes.
  Start_Simulator();
  EXPECT_EQ(Ctl({"stop"}).exit_code, 0);
  EXPECT_EQ(Journal_From(0), Lines({"stop"}));
}

TEST_F(CtlTest, LoadWithdrawnFromASlowControllerIsLoadedOnceWhenRetried) {
  Start_Simulator(Simulator_Options{.hold_ms = 3000});  // would take it two seconds too late
  const Run_Result late = Ctl({"load", "data_sample.txt"});
  EXPECT_EQ(late.exit_code, 1);
  EXPECT_NE(late.errors.find("withdrawn"), std::string::npos) << late.errors;
  EXPECT_FALSE(fs::exists(share() / "command.txt"));

  Start_Simulator();
  const Run_Result retried = Ctl({"load", "data_sample.txt"});
  EXPECT_EQ(retried.exit_code, 0) << retried.errors;
  EXPECT_EQ(Journal_From(0), Lines({"load_wfm data_sample.txt 255 loop_1 trig_auto"}));
}

}  // namespace
}  // namespace korvane
