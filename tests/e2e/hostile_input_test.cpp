// Names, texts and files from outside that the controller would read as
// something else, or that could hang the tester: each is refused with a
// message that names it, and nothing reaches the share; what can be carried
// still is.

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "app/file_dialog.h"
#include "app/waveform_section.h"
#include "link/share_contract.h"
#include "link/share_files.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Write_Bytes;
using Lines = std::vector<std::string>;

// Every chosen waveform file is written with these bytes, so its share copy can be compared with
// them.
const std::string Wave = "0\r\n511\r\n0\r\n";

#ifndef _WIN32
// Opens the FIFO for writing after a while and closes it again, which ends a
// read that waits on it: code that would hang there fails its test instead
// of stalling the suite.
class Fifo_Rescue {
 public:
  // The watcher first waits up to five seconds, or until the object is destroyed, and only then
  // starts opening the FIFO, so a read that ends in time never meets a writer.
  explicit Fifo_Rescue(fs::path fifo) : fifo_(std::move(fifo)) {
    // mkfifo gives only the owner read and write access; if it fails, the test fails but the
    // watcher still starts.
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    watcher_ = std::thread([this] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!done_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      while (!done_) {
        // A non-blocking open for writing fails while the FIFO has no reader, so success means the
        // code under test was reading it; closing at once gives that reader end of file.
        const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
          rescued_ = true;
          ::close(writer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // done_ must be set before join, since the second loop runs until it is; destroying the object
  // then ends the watcher within about 10 ms.
  ~Fifo_Rescue() {
    done_ = true;
    watcher_.join();
  }
  // True only if something still had the FIFO open for reading after the five-second wait.
  bool Rescued() const { return rescued_; }

 private:
  fs::path fifo_;
  // Atomic because both the watcher thread and the test thread use them.
  std::atomic<bool> done_ = false, rescued_ = false;
  std::thread watcher_;
};
#endif

class HostileInput : public testing::Simulator_Window_Test {
 protected:
  void SetUp() override {
    Simulator_Window_Test::SetUp();
    ASSERT_TRUE(elsewhere.isValid());
    // The file dialog is replaced by a runner that returns choice without showing anything, so a
    // test picks a file by setting choice before it clicks.
    Set_File_Dialog_Runner([this](QFileDialog&) { return choice; });
  }
  fs::path Elsewhere() const { return Native_Path(elsewhere.path().toStdString()); }
  // What the window shows of the current waveform.
  QString Waveform_Display() {
    return window().GET_WFM_Edit->text() + "|" + window().Path_StatusBar->currentMessage() + "|" +
           window().WFM_Size_Label->text();
  }
  // Sorted so the listing compares as a set, whatever order the directory yields.
  std::vector<std::string> Share_Listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(share())) names.push_back(Utf8_Path(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
  // Emitted by hand because setCurrentIndex does not emit activated.
  void Choose_Loop(int index) {
    window().Loop_ComboBox->setCurrentIndex(index);
    emit window().Loop_ComboBox->activated(index);
  }

  // Temporary folder holding the files offered through the dialog; QTemporaryDir removes it when
  // the fixture is destroyed.
  QTemporaryDir elsewhere;
  QString choice;
};

// The load command without a name, "load_wfm  255 loop_1 trig_auto", has 30 characters, so the
// second bound is 225; with a 40-character share path the first bound is 214, and longest is the
// smaller of the two.
TEST_F(HostileInput, WaveformNamesTheLoadCommandCannotCarryAreRefusedWhereChosenAndWhereLoaded) {
  // The longest name whose share path and load command both stay within 255.
  const std::size_t longest = std::min<std::size_t>(
      255 - share().string().size() - 1, 255 - std::string("load_wfm  255 loop_1 trig_auto").size());
  // At 233 characters, this value makes the load command too long even with a short name.
  const std::string long_gap = std::string(230, '0') + "255";  // a valid level, written long
  // Each added character takes two bytes, and the loop stops once one more plus ".txt" would pass
  // longest, so umlauts + ".txt" fits and one character more does not.
  std::string umlauts;
  while (umlauts.size() + 2 + 4 <= longest) umlauts += "\xC3\xBC";  // ü
  struct Case {
    std::string name;
    const char* refusal;  // nullptr: loads
    std::string gap = "255";
    bool on_windows = true;  // false: a name no Windows folder holds, so none can be chosen there
  };
  const Case cases[] = {
      {"my wave.txt", "blank"},
      {" lead.txt", "blank"},
      {"trail.txt ", "blank", "255", false},
      {"tab\t.txt", "control character", "255", false},
      {"cr\r.txt", "control character", "255", false},
      {"a\nload_wfm", "control character", "255", false},
      {"command.txt", "share's own files"},
      {"COMMAND.TXT", "share's own files"},
      {"model.sn", "share's own files"},
      {".korvane-0123456789abcdef.partial", "share's own files"},
      {".wave.txt.partial", "share's own files"},
      {std::string(longest - 4, 'w') + ".txt", nullptr},
      {std::string(longest - 3, 'w') + ".txt", "255"},
      {umlauts + ".txt", nullptr},
      {umlauts + "\xC3\xBC.txt", "255"},
      {"data_sample.txt", "load command would be", long_gap},
      {"Wellenform \xC3\xA4\xC3\xB6\xC3\xBC \xC2\xB5s.txt", "blank"},
      {"Wellenform_\xC3\xA4\xC3\xB6\xC3\xBC_\xC2\xB5s.txt", nullptr},
      // What the log would split or hide.
      {"line\xE2\x80\xA8sep.txt", "line or paragraph separator"},
      {"para\xE2\x80\xA9sep.txt", "line or paragraph separator"},
      {"next\xC2\x85line.txt", "line or paragraph separator"},
      {"bom\xEF\xBB\xBF.txt", "line or paragraph separator"},
      // What a Windows share would refuse, or read as another file.
      {"command.txt.", "ends with a dot", "255", false},
      {"wave.", "ends with a dot", "255", false},
      {"CON", "device on Windows", "255", false},
      {"nul.txt", "device on Windows", "255", false},
      {"Com1.wav", "device on Windows", "255", false},
      {"LPT9.tar.gz", "device on Windows", "255", false},
      {"COM\xC2\xB9.txt", "device on Windows", "255", false},
      {"a<b.txt", "Windows share refuses", "255", false},
      {"a>b.txt", "Windows share refuses", "255", false},
      {"a:b.txt", "Windows share refuses", "255", false},
      {"a\"b.txt", "Windows share refuses", "255", false},
      {"a|b.txt", "Windows share refuses", "255", false},
      {"what?.txt", "Windows share refuses", "255", false},
      {"all*.txt", "Windows share refuses", "255", false},
      {"COMMAN~1.TXT", "Windows short name"},
      {"CONSOLE.txt", nullptr},
      {"com10.txt", nullptr},
      {"nullable.txt", nullptr},
      {"wave~a.txt", nullptr},
      {"long_waveform~12.text", nullptr},
  };
  // Taken before any case, so the end can require that exactly the loaded names were added.
  const std::vector<std::string> share_before = Share_Listing();
  std::size_t loads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.name));
#ifdef _WIN32
    if (!c.on_windows) continue;
#endif
    errors.clear();
    // Signals are blocked so that setting the gap does not run its handler, which could report or
    // send on its own.
    window().Gap_Level_Edit->blockSignals(true);
    window().Gap_Level_Edit->setText(QString::fromStdString(c.gap));
    window().Gap_Level_Edit->blockSignals(false);
    const fs::path chosen = Elsewhere() / Native_Path(c.name);
    Write_Bytes(chosen, Wave);
    choice = QString::fromStdString(Utf8_Path(chosen));
    // Taken before the click: a refused choice must leave the edit, the status bar and the size
    // label as they were.
    const QString shown = Waveform_Display();
    window().Load_Waveform_BitBtn->click();
    if (!c.refusal) {
      EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toStdString());
      // loads counts the loaded cases, so each success must add exactly one load_wfm line carrying
      // the name as chosen.
      EXPECT_EQ(Journal_Lines(++loads).back(), "load_wfm " + c.name + " 255 loop_1 trig_auto");
      EXPECT_EQ(Read_Bytes(share() / Native_Path(c.name)), Wave);
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    // The error must quote the name as Printable renders it and give the reason the case expects.
    EXPECT_TRUE(errors[0].contains(QString::fromStdString("\"" + Printable(c.name) + "\""))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(c.refusal)) << errors[0].toStdString();
    EXPECT_EQ(Waveform_Display(), shown);

    // Named by another way, the load refuses it in the same words.
    // Removed first: MinGW's copy cannot replace a file whose name differs only in case.
    fs::remove(work() / Native_Path(c.name));
    // The same file is then put in the work folder and named in the edit, so the load path that
    // reads the edit is checked as well.
    fs::copy_file(chosen, work() / Native_Path(c.name));
    window().GET_WFM_Edit->setText(QString::fromStdString(c.name));
    Set_Waveform_Folder({});
    // Send_Load_WFM must throw, with a message that matches, word for word, the error the dialog
    // path showed.
    try {
      Send_Load_WFM();
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(QString::fromStdString(error.what()), errors[0]);
    }
    // Restores the default name so the next case starts from the same state.
    window().GET_WFM_Edit->setText("data_sample.txt");
  }
  // Asks for no further lines, so this checks that the journal holds one line per loaded case and
  // none for a refused one.
  EXPECT_EQ(Journal_Lines(0).size(), loads);
  std::vector<std::string> expected = share_before;
  for (const Case& c : cases) {
    if (!c.refusal) expected.push_back(c.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Share_Listing(), expected);
}

TEST_F(HostileInput, GapLevelTheHandlerRefusedIsNotSentByALaterReload) {
  // A blank inside the number and a line break are each refused twice on the loop change, and
  // neither reaches a command.
  for (const QString& gap : {QStringLiteral("1 2"), QStringLiteral("12\n3")}) {
    SCOPED_TRACE(gap.toStdString());
    errors.clear();
    window().Gap_Level_Edit->setText(gap);
    Choose_Loop(1);
    ASSERT_EQ(errors.size(), 2u);
    const QString invalid = "\"" + gap + "\" is an invalid integer";
    EXPECT_EQ(errors[0], invalid);
    EXPECT_EQ(errors[1], invalid);
  }
  EXPECT_TRUE(Journal_Lines(0).empty());
  // No load went out, so the default waveform was never copied.
  EXPECT_FALSE(fs::exists(share() / "data_sample.txt"));
}

TEST_F(HostileInput, CustomRateWithALineBreakOrAnInnerBlankIsRefusedBeforeItIsSent) {
  window().Clear_Memo->click();
  // Each text holds a line break, a CR, a tab or an inner blank, any of which could split or
  // change the command line.
  for (const QString& rate : {QStringLiteral("1e9\nset_mux 3"), QStringLiteral("1 e9"),
                              QStringLiteral("5e8\r"), QStringLiteral("\t5e8")}) {
    SCOPED_TRACE(rate.toStdString());
    errors.clear();
    window().Target_Edit->setText(rate);
    window().Set_Custom_Button->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "\"" + rate + "\" is an invalid float");
  }
  EXPECT_EQ(window().Log_Lines(), QStringList());
  EXPECT_TRUE(Journal_Lines(0).empty());
  // The label keeps its default text, so no refused rate was applied.
  EXPECT_EQ(window().Custom_Label->text(), "Custom");
}

// A FIFO and a file size limit have no Windows form.
#ifndef _WIN32
TEST_F(HostileInput, FifoChosenAsTheWaveformIsRefusedWithoutWaiting) {
  const fs::path fifo = Elsewhere() / "pipe.txt";
  // Set up here so that a read blocking on the FIFO is ended after five seconds and the test fails
  // rather than hangs.
  Fifo_Rescue rescue(fifo);
  choice = QString::fromStdString(fifo.string());
  window().Load_Waveform_BitBtn->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("pipe.txt")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("not a regular file")) << errors[0].toStdString();

  // The load itself refuses it as well.
  Set_Waveform_Folder(Utf8_Path(Elsewhere()));
  window().GET_WFM_Edit->setText("pipe.txt");
  EXPECT_THROW(Send_Load_WFM(), std::runtime_error);
  // False shows that nothing was still reading the FIFO after five seconds, so neither the dialog
  // nor the load waited on it.
  EXPECT_FALSE(rescue.Rescued());
  EXPECT_TRUE(Journal_Lines(0).empty());
  EXPECT_FALSE(fs::exists(share() / "pipe.txt"));
}

TEST_F(HostileInput, CopyThatFailsMidwayLeavesNoTemporaryFileOnTheShare) {
  std::string big;
  while (big.size() < 2 * 1024 * 1024) big += "255\r\n";
  Write_Bytes(work() / "big.txt", big);
  window().GET_WFM_Edit->setText("big.txt");
  // Every write past the first MiB fails, as on a share that fills up.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
  // process.
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  // Only the soft limit is lowered, and the old values are kept in before so they can be set back.
  limited.rlim_cur = 1024 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Send_Load_WFM();
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous_handler);

  // The failed copy ends in a log line that names the file.
  EXPECT_TRUE(window().Log_Lines().last().startsWith("Waveform not loaded: ")) << window().Log_Lines().last().toStdString();
  EXPECT_TRUE(window().Log_Lines().last().contains("big.txt"));
  // Only model.sn remains, so neither the waveform nor a partial temporary file was left behind.
  EXPECT_EQ(Share_Listing(), std::vector<std::string>{"model.sn"});
  EXPECT_TRUE(Journal_Lines(0).empty());
}
#endif

class HostileModelFile : public testing::Startup_Window_Test {};

#ifndef _WIN32
TEST_F(HostileModelFile, FifoAsTheModelFileIsReportedAndNeverWaitedOn) {
  // Removed so that mkfifo can create the FIFO under that name.
  fs::remove(share() / "model.sn");
  Fifo_Rescue rescue(share() / "model.sn");
  window().show();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("model.sn")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("not a regular file")) << errors[0].toStdString();
  EXPECT_FALSE(rescue.Rescued());
  // The title keeps its default text and no start-up command is sent.
  EXPECT_EQ(window().Title_Label->text(), "Korvane-LAN Tester");
  EXPECT_TRUE(Journal_Lines(0).empty());
}
#endif

TEST_F(HostileModelFile, HugeSecondLineIsShownCutAndTheStartUpGoesOn) {
  // The second line is 50 MiB long; the title must show only its first 4096 characters, and the
  // start-up must not fail.
  Write_Bytes(share() / "model.sn", "AWG-9\r\n" + std::string(50 * 1024 * 1024, 'S') + "\r\n");
  window().show();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(window().Title_Label->text().toStdString(), "AWG-9 (S/N: " + std::string(4096, 'S') + ")");
  EXPECT_EQ(Journal_Lines(3).size(), 3u);
}

TEST_F(HostileModelFile, HugeFirstLineLeavesNoSecondLineWithinReach) {
  // A 1 MiB first line: the reader gives up before reaching the second line and reports it,
  // leaving the default title.
  Write_Bytes(share() / "model.sn", std::string(1024 * 1024, 'M') + "\r\nKLN-1\r\n");
  window().show();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("second line")) << errors[0].toStdString();
  EXPECT_EQ(window().Title_Label->text(), "Korvane-LAN Tester");
}

TEST_F(HostileModelFile, MarkupIsShownAsItStands) {
  Write_Bytes(share() / "model.sn", "<b>AWG</b> <img src=x>\r\n<i>42</i>\r\n");
  window().show();
  EXPECT_EQ(window().Title_Label->text(), "<b>AWG</b> <img src=x> (S/N: <i>42</i>)");
  // PlainText keeps Qt from rendering the tags as rich text, so they show as written.
  EXPECT_EQ(window().Title_Label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace korvane
