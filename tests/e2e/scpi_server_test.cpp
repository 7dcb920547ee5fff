// korvane_ctl serve against the real simulator: what each SCPI command hands
// the controller, the answers, each client's error queue and status, block
// uploads, and clients that send too much, too little, garbage or all at once.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>

#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using Lines = std::vector<std::string>;

// Starts korvane_ctl serve as a child process on the share and simulator supplied by
// Simulator_Window_Test, reads the port it prints, and talks to it over one or more Scpi_Client
// TCP connections. Tests send SCPI text and then check three things: the answers, each client's
// error queue drained with SYST:ERR?, and the controller journal. The journal is read only after
// the mailbox empties, so every command handed over has been recorded. A running count, taken,
// passed to Journal_From isolates the lines each case adds. Block builds a definite-length block
// upload, and Waveform_Text builds the text file expected from it. No_Error is the entry that ends
// the drain in Errors.
const std::string No_Error = "0,\"No error\"";
// This is the expected *IDN? answer. Its last field is the KORVANE_VERSION macro joined to the
// literal at compile time.
const std::string Identity = "Korvane-LAN tester,Korvane-LAN AWG-1500 Rev B,KLN-2026-0042," KORVANE_VERSION;

// One client of the server on its own connection.
class Scpi_Client {
 public:
  explicit Scpi_Client(quint16 port) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    // A failed connection is only an EXPECT, so the test goes on and fails later on the
    // unconnected socket.
    EXPECT_TRUE(socket_.waitForConnected(5000));
  }
  void Send(const QByteArray& bytes) {
    socket_.write(bytes);
    // Large writes, such as the 5 MiB sends below, take several flushes. The loop stops once
    // everything is written or when one wait reaches its 10 s limit.
    while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(10000)) {
    }
    EXPECT_EQ(socket_.bytesToWrite(), 0);
  }
  // The next answer, without its LF; empty when none came within 10 s.
  std::string Answer() {
    QElapsedTimer clock;
    clock.start();
    while (!socket_.canReadLine() && clock.elapsed() < 10000) socket_.waitForReadyRead(50);
    QByteArray line = socket_.readLine();
    // Only the LF is removed, so a CR sent before it would remain in the answer.
    if (line.endsWith('\n')) line.chop(1);
    return line.toStdString();
  }
  std::string Ask(const QByteArray& message) {
    Send(message + "\n");
    return Answer();
  }
  // The queued errors, oldest first, read until 0,"No error".
  Lines Errors() {
    Lines errors;
    // The drain stops at No_Error, at an empty answer meaning a timeout, or after 40 entries. The
    // cap of 40 is above the 32-entry queue tested below, so a queue that never empties cannot
    // loop forever.
    for (std::string error = Ask("SYST:ERR?"); error != No_Error && !error.empty() && errors.size() < 40;
         error = Ask("SYST:ERR?")) {
      errors.push_back(error);
    }
    return errors;
  }
  // This exposes the raw socket so tests can disconnect or check for unread bytes without
  // consuming an answer.
  QTcpSocket& Socket() { return socket_; }

 private:
  QTcpSocket socket_;
};

QByteArray Block(const std::vector<int>& codes) {
  QByteArray bytes;
  // Each code goes out as two bytes, low byte first. For example, 511 becomes 0xFF then 0x01.
  for (const int code : codes) bytes += static_cast<char>(code & 0xFF), bytes += static_cast<char>(code >> 8);
  const QByteArray length = QByteArray::number(bytes.size());
  // The result is an IEEE 488.2 definite-length header: "#", the number of length digits, then the
  // length. For example, codes {1,2} give four bytes and the header "#14", and 5006 codes give
  // "#510012".
  return "#" + QByteArray::number(length.size()) + length + bytes;
}

std::string Waveform_Text(const std::vector<int>& codes) {
  std::string text;
  // Each code is written in decimal followed by CRLF, the text form expected in the written
  // waveform files.
  for (const int code : codes) text += std::to_string(code) + "\r\n";
  return text;
}

class ScpiServerTest : public testing::Simulator_Window_Test {
 protected:
  void SetUp() override {
    Simulator_Window_Test::SetUp();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVANE_HOST", "localhost");
    // The server is pointed at this test's share and simulator host through its environment.
    environment.insert("KORVANE_SHARE", QString::fromStdString(share().string()));
    server_.setProcessEnvironment(environment);
    // The work folder is the server's working directory, which is where uploaded waveform files
    // are expected to appear.
    server_.setWorkingDirectory(QString::fromStdString(work().string()));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system choose a free port, which the server then reports on its first line
    // of stdout.
    server_.start(QStringLiteral(KORVANE_CTL_PATH), {"serve", "--port", "0"});
    ASSERT_TRUE(server_.waitForStarted(5000));
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains('\n') && clock.elapsed() < 10000) {
      server_.waitForReadyRead(50);
      output += server_.readAllStandardOutput();
    }
    const QRegularExpressionMatch listening =
        QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\r?\n$").match(QString::fromUtf8(output));
    ASSERT_TRUE(listening.hasMatch()) << output.toStdString();
    port_ = static_cast<quint16>(listening.captured(1).toUInt());
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    // The server is killed before the base teardown runs, so it no longer touches the share while
    // the fixture cleans up.
    server_.kill();
    server_.waitForFinished(5000);
    Simulator_Window_Test::TearDown();
  }
  std::unique_ptr<Scpi_Client> Connect() { return std::make_unique<Scpi_Client>(port_); }
  quint16 Port() const { return port_; }
  // The journal once the controller has taken every command handed over.
  Lines Journal() {
    // Waiting for an empty mailbox first means every command already handed over has been taken
    // and journaled before the lines are read.
    EXPECT_TRUE(Wait_Mailbox_Empty());
    return Journal_Lines(0);
  }
  // Waits until this command is in the mailbox, handed to the controller
  // and not yet taken.
  bool Wait_In_Mailbox(const std::string& command) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      std::string text = Read_Bytes(share() / "command.txt");
      // Only the first line of the mailbox file is compared with the expected command.
      text = text.substr(0, text.find_first_of("\r\n"));
      if (text == command) return true;
      // The file is polled about every millisecond for up to 10 s, so a command that sits in the
      // mailbox only briefly is still seen.
      QThread::msleep(1);
    }
    return false;
  }
  Lines Journal_From(std::size_t from) {
    const Lines journal = Journal();
    // As in Journal_After, the start is clamped so a short journal yields an empty list.
    return Lines(journal.begin() + static_cast<std::ptrdiff_t>(std::min(from, journal.size())), journal.end());
  }

 private:
  QProcess server_;
  quint16 port_ = 0;
};

TEST_F(ScpiServerTest, EachCommandHandsTheControllerWhatKorvaneCtlWould) {
  struct Case {
    QByteArray message;
    Lines sent;
  };
  // Each case covers one form: long and short headers, lower case, several commands joined by ";",
  // unit suffixes scaled to Hz (1.2GHz becomes 1.2e9), and MIN, MAX and DEF. It also checks the
  // trace settings gathered into one load_wfm, with *RST restoring gap 255, loop_1 and trig_auto.
  const std::vector<Case> cases = {
      {"OUTP ON", {"run"}},
      {"OUTPut:STATe OFF", {"stop"}},
      {"outp 1;:outp:stat 0", {"run", "stop"}},
      {"ROUT:MUX 2", {"set_mux 2"}},
      {"ROUTe:MUX MAX", {"set_mux 3"}},
      {"SOUR:FREQ 123.456e6", {"set_clock 123.456e6"}},
      {"FREQ 1.2GHz", {"set_clock 1.2e9"}},
      {"frequency:cw 500 MHZ", {"set_clock 500e6"}},
      {"SOURce:FREQuency:CW 2.5e4 kHz", {"set_clock 2.5e7"}},
      {"FREQ 1500000000 Hz", {"set_clock 1500000000"}},
      {"FREQ MIN;FREQ MAX", {"set_clock 25e6", "set_clock 2e9"}},
      {"FREQ DEF", {"set_clock 1.50000E+9"}},
      {"TRAC:GAP 7;LOOP INF;:TRIG:SOUR EXT;:MMEM:LOAD:TRAC \"data_sample.txt\"",
       {"load_wfm data_sample.txt 7 loop_INF trig_ext"}},
      {"TRIG:SOUR BUS;:TRAC:GAP MAX;LOOP ONCE;:MMEMory:LOAD:TRACe 'data_sample.txt'",
       {"load_wfm data_sample.txt 511 loop_1 trig_once"}},
      {"*RST;:MMEM:LOAD:TRAC 'data_sample.txt'", {"load_wfm data_sample.txt 255 loop_1 trig_auto"}},
      {"TRIG:SEQ:SOUR IMM;:TRAC:DATA 'three.txt',0,255,511", {"load_wfm three.txt 255 loop_1 trig_auto"}},
  };
  const auto client = Connect();
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    client->Send(c.message + "\n");
    // The SYST:ERR? queries are answered only after the server has handled the message sent before
    // them, so the journal read next already includes that message's commands.
    EXPECT_EQ(client->Errors(), Lines{});
    const Lines sent = Journal_From(taken);
    taken += sent.size();
    EXPECT_EQ(sent, c.sent);
  }
  // The list form of TRAC:DATA wrote one CRLF line per value to the share.
  EXPECT_EQ(Read_Bytes(share() / "three.txt"), "0\r\n255\r\n511\r\n");
}

TEST_F(ScpiServerTest, QueriesAnswerTheSettingsAndWhatTheControllerWasTold) {
  struct Case {
    QByteArray message;
    std::string answer;
  };
  // Answers to several queries in one message come back on one line joined by ";". FREQ? reports
  // the rate actually reached, not the value requested.
  const std::vector<Case> cases = {
      {"*IDN?", Identity},
      {"*TST?", "0"},
      // The rate reached and the synthesizer's settings for it, as korvane_ctl clock prints them.
      {"FREQ 123.456e6;FREQ?;FREQ:SYNT?", "123456145.58472553;5,395,125,2095"},
      {"OUTP ON;OUTP?", "1"},
      {"OUTP:STAT OFF;STAT?", "0"},
      {"ROUT:MUX 3;MUX?", "3"},
      {"TRIG:SOUR EXT;SOUR?", "EXT"},
      {"TRAC:LOOP INF;LOOP?;GAP 12;GAP?", "INF;12"},
      {"FUNC:SHAP TRI;SHAP?;SPC 8;SPC?;POIN 16000;POIN?", "TRI;8;16000"},
      {"SOUR:FUNC:SHAP sawtooth;SHAP?", "SAWT"},
      {"*RST;:TRAC:GAP?;LOOP?;:TRIG:SOUR?;:FUNC:SHAP?;SPC?;POIN?", "255;ONCE;IMM;SIN;32;1024"},
      {"*ESE 40;*ESE?;*OPC?;*ESR?", "40;1;0"},
      {"*OPC;*ESR?;*ESR?", "1;0"},
  };
  const auto client = Connect();
  for (const Case& c : cases) {
    EXPECT_EQ(client->Ask(c.message), c.answer) << c.message.toStdString();
  }
  EXPECT_EQ(client->Errors(), Lines{});
}

TEST_F(ScpiServerTest, SelfTestFailsWithoutTheShare) {
  Stop_Simulator();
  // With the simulator stopped and the share renamed away, the self-test cannot find the share and
  // answers 1. Renaming it back lets the fixture's teardown find it.
  fs::rename(share(), share().string() + ".away");
  EXPECT_EQ(Connect()->Ask("*TST?"), "1");
  fs::rename(share().string() + ".away", share());
}

TEST_F(ScpiServerTest, CommandThatNeedsAnUnreachableControllerQueuesError103) {
  Stop_Simulator();
  const std::string away = share().string() + ".away";
  fs::rename(share(), away);
  // The 103 text names the host and the share path the server was given.
  const std::string unreachable = "103,\"Controller not reachable; localhost " + share().string() + "\"";
  const std::vector<QByteArray> messages = {
      "ROUT:MUX 1",
      "OUTP ON",
      "FREQ 100e6",
      "MMEM:LOAD:TRAC 'data_sample.txt'",
      "TRAC:DATA 'up.txt',1,2,3",
  };
  const auto client = Connect();
  for (const QByteArray& message : messages) {
    SCOPED_TRACE(message.toStdString());
    client->Send(message + "\n");
    // 8 is the device-dependent error bit. Reading *ESR? clears it, so each message must set it
    // again.
    EXPECT_EQ(client->Ask("*ESR?"), "8");
    EXPECT_EQ(client->Errors(), Lines{unreachable});
  }
  // Once the share is back, the same server reaches the controller.
  fs::rename(away, share());
  Start_Simulator();
  client->Send("ROUT:MUX 1\n");
  EXPECT_EQ(client->Errors(), Lines{});
  EXPECT_EQ(Journal(), Lines{"set_mux 1"});
}

TEST_F(ScpiServerTest, EachErrorGoesToItsClientsQueueWithItsEventBit) {
  struct Case {
    QByteArray message;
    std::string error;  // the start of the one error queued
    int event_status;
    Lines sent;
  };
  // These are the standard event status bits: command error 32, execution error 16,
  // device-dependent error 8.
  constexpr int Command = 32, Execution = 16, Device = 8;
  const std::vector<Case> cases = {
      {"FOO:BAR 1", "-113,\"Undefined header; FOO:BAR\"", Command, {}},
      {"*IDN", "-113,", Command, {}},
      {"OUTP ON;FOO;OUTP OFF", "-113,", Command, {"run"}},
      {"FREQ 1.2.3", "-102,", Command, {}},
      {"\x01\xff garbage", "-101,", Command, {}},
      {"OUTP", "-109,", Command, {}},
      {"OUTP ON,OFF", "-108,", Command, {}},
      {"FREQ 1 THz", "-131,", Command, {}},
      {"TRAC:GAP 'x'", "-104,", Command, {}},
      {"TRAC:DATA 'w.txt',#13abc", "-161,", Command, {}},
      {"OUTP MAYBE", "-224,", Execution, {}},
      {"TRAC:GAP 600", "-222,", Execution, {}},
      {"TRAC:GAP 1.5", "-224,", Execution, {}},
      {"FREQ 5", "-222,", Execution, {}},
      {"FREQ 2001 MHz", "-222,", Execution, {}},
      {"ROUT:MUX 4", "-222,", Execution, {}},
      {"ROUT:MUX?", "-200,", Execution, {}},
      {"FUNC:SPC 3", "-224,", Execution, {}},
      {"FUNC:POIN 300", "-224,", Execution, {}},
      {"FUNC:POIN 100", "-222,", Execution, {}},
      {"*ESE 256", "-222,", Execution, {}},
      {"TRAC:DATA 'w.txt',512", "-222,", Execution, {}},
      {"TRAC:DATA 'a b.txt',1,2", "102,\"Command not sent; ", Device, {}},
      {"MMEM:LOAD:TRAC 'missing.txt'", "102,\"Command not sent; no waveform file \"\"missing.txt\"\"\"", Device, {}},
      {"MMEM:LOAD:TRAC 'command.txt'", "102,", Device, {}},
      {"MMEM:LOAD:TRAC '../data_sample.txt'", "102,", Device, {}},
  };
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // A fresh client for each case starts with an empty queue and a clear *ESR.
    const auto client = Connect();
    client->Send(c.message + "\n");
    EXPECT_EQ(client->Ask("*ESR?"), std::to_string(c.event_status));
    const Lines errors = client->Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // rfind(prefix, 0) == 0 checks that the error starts with the expected text, so a bare code
    // such as "-113," only pins the number.
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    const Lines sent = Journal_From(taken);
    taken += sent.size();
    EXPECT_EQ(sent, c.sent);
  }
  // None of the rejected uploads left w.txt in the work folder.
  EXPECT_FALSE(fs::exists(work() / "w.txt"));
}

TEST_F(ScpiServerTest, ErrorQueueHoldsThirtyTwoWithTheOverflowLast) {
  const auto client = Connect();
  const auto other = Connect();
  // *ESE 32 enables the command error bit, so it reaches the status byte's event summary bit.
  QByteArray many = "*ESE 32\n";
  for (int i = 0; i < 40; ++i) many += "FOO" + QByteArray::number(i) + "\n";
  client->Send(many);
  // 36 is the event summary bit 32 plus 4 for a non-empty error queue.
  EXPECT_EQ(client->Ask("*STB?"), "36");  // an error queued, an enabled event
  EXPECT_EQ(other->Errors(), Lines{});    // each client its own queue
  const Lines errors = client->Errors();
  ASSERT_EQ(errors.size(), 32u);
  // The queue keeps the first 31 errors; the 32nd slot holds the overflow entry, and FOO31 through
  // FOO39 are lost.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(errors[i], "-113,\"Undefined header; FOO" + std::to_string(i) + "\"");
  EXPECT_EQ(errors[31], "-350,\"Queue overflow\"");
  // Once the queue is drained, 32 remains because the event register still holds the command error
  // bit until it is read or cleared.
  EXPECT_EQ(client->Ask("*STB?"), "32");
  EXPECT_EQ(client->Ask("*CLS;*STB?;*ESR?"), "0;0");
}

TEST_F(ScpiServerTest, CommandNotTakenInTimeIsWithdrawnAndReported) {
  testing::Simulator_Options stalled;
  stalled.stall = true;
  // A stalled simulator never takes commands, so the server's hand-over wait runs out.
  Start_Simulator(stalled);
  const auto client = Connect();
  client->Send("ROUT:MUX 1\n");
  EXPECT_EQ(client->Ask("*ESR?"), "8");
  EXPECT_EQ(client->Errors(), Lines{"101,\"Command not taken in time; set_mux 1\""});
  // The withdrawn command no longer sits in the mailbox, so a simulator started afterwards finds
  // nothing and journals nothing.
  EXPECT_FALSE(fs::exists(share() / "command.txt"));
  Start_Simulator();
  EXPECT_EQ(Journal(), Lines{});
}

TEST_F(ScpiServerTest, BlockUploadWritesTheWholeFileBeforeTheLoad) {
  // These bytes would be delimiters in plain text; the upload succeeding shows that the block
  // length, not the content, decides where the block ends.
  std::vector<int> codes = {10, 13, 0, 511, 59, 35};  // LF, CR, ";" and "#" among the bytes
  // i * 37 % 512 keeps each extra code within 0 to 511.
  for (int i = 0; i < 5000; ++i) codes.push_back(i * 37 % 512);
  const auto client = Connect();
  client->Send("TRAC:GAP 9;:TRAC:DATA 'up.txt'," + Block(codes) + "\n");
  EXPECT_EQ(client->Errors(), Lines{});
  EXPECT_EQ(Journal(), Lines{"load_wfm up.txt 9 loop_1 trig_auto"});
  EXPECT_EQ(Read_Bytes(work() / "up.txt"), Waveform_Text(codes));
  EXPECT_EQ(Read_Bytes(share() / "up.txt"), Waveform_Text(codes));

  // The function generator's file, byte for byte the window's.
  const std::string by_window = Window_Triangle_File();
  // The count of lines so far lets the load below be checked on its own.
  const std::size_t before = Journal().size();
  client->Send("*RST;:FUNC:SHAP TRI;SPC 8;POIN 16000;LOAD\n");
  EXPECT_EQ(client->Errors(), Lines{});
  EXPECT_EQ(Read_Bytes(work() / "data_fun_triangle_8.txt"), by_window);
  EXPECT_EQ(Read_Bytes(share() / "data_fun_triangle_8.txt"), by_window);
  EXPECT_EQ(Journal_From(before), Lines{"load_wfm data_fun_triangle_8.txt 255 loop_1 trig_auto"});
}

TEST_F(ScpiServerTest, BlockLengthThatLiesIsBelievedAndTheRestErrs) {
  const auto liar = Connect();
  const auto other = Connect();
  // Announced 16 bytes, 8 sent, then LF: the LF is the ninth byte of the block.
  liar->Send("TRAC:DATA 'short.txt',#216" + Block({1, 2, 3, 4}).mid(3) + "\n");
  // A message received later is answered first: the short one is not complete.
  EXPECT_EQ(other->Ask("*OPC?"), "1");
  EXPECT_EQ(Journal(), Lines{});
  // One zero byte plus the six bytes of Block({5,6,7}) without its "#16" complete the 16 bytes.
  // The LF and this zero byte form the code 10, giving 1,2,3,4,10,5,6,7.
  liar->Send(QByteArray(1, '\0') + Block({5, 6, 7}).mid(3) + "\n");
  EXPECT_EQ(liar->Errors(), Lines{});
  EXPECT_EQ(Journal(), Lines{"load_wfm short.txt 255 loop_1 trig_auto"});
  EXPECT_EQ(Read_Bytes(share() / "short.txt"), Waveform_Text({1, 2, 3, 4, 10, 5, 6, 7}));

  // Announced 4 bytes and more sent: the block is loaded, the extra errs.
  liar->Send("TRAC:DATA 'long.txt'," + Block({8, 9}) + "JUNK\n");
  EXPECT_EQ(liar->Errors(), Lines{"-113,\"Undefined header; JUNK\""});
  // Journal_From(1) skips the short.txt load journaled above.
  EXPECT_EQ(Journal_From(1), Lines{"load_wfm long.txt 255 loop_1 trig_auto"});
  EXPECT_EQ(Read_Bytes(share() / "long.txt"), Waveform_Text({8, 9}));
}

// The server reads its clients only between two messages, so a message is
// sent here once the command before it is in the mailbox: it surely arrives
// after that one, while that one is being carried out, and waits its turn.
// Messages sent together arrive together, so a client's second message is
// queued ahead of one that the other client sends later.
TEST_F(ScpiServerTest, CommandsFromSeveralClientsReachTheControllerOneAtATimeInTheOrderReceived) {
  testing::Simulator_Options slow;
  // Each command stays in the mailbox for 300 ms, which gives time to send the next message while
  // it is being carried out.
  slow.hold_ms = 300;  // well within the hand-over limit
  Start_Simulator(slow);
  struct Step {
    int client;
    QByteArray messages;
    std::string after;  // sent once this command is in the mailbox; at once when empty
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
    Lines sent;
  };
  const std::vector<Case> cases = {
      {"each sent while the one before is carried out",
       {{0, "ROUT:MUX 1\n", ""},
        {1, "ROUT:MUX 2\n", "set_mux 1"},
        {0, "ROUT:MUX 3\n", "set_mux 2"},
        {1, "OUTP ON\n", "set_mux 3"}},
       {"set_mux 1", "set_mux 2", "set_mux 3", "run"}},
      {"two sent together go before one sent later",
       {{0, "ROUT:MUX 1\n", ""}, {1, "ROUT:MUX 2\nOUTP ON\n", "set_mux 1"}, {0, "ROUT:MUX 3\n", "set_mux 2"}},
       {"set_mux 1", "set_mux 2", "run", "set_mux 3"}},
  };
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<Scpi_Client>> clients;
    clients.push_back(Connect());
    clients.push_back(Connect());
    for (const Step& step : c.steps) {
      if (!step.after.empty()) {
        EXPECT_TRUE(Wait_In_Mailbox(step.after)) << step.after;
      }
      clients[step.client]->Send(step.messages);
    }
    // This waits up to 10 s until all of this case's commands are journaled before reading them.
    Journal_Lines(taken + c.sent.size(), 10000);
    const Lines sent = Journal_From(taken);
    taken += sent.size();
    EXPECT_EQ(sent, c.sent);
    for (const auto& client : clients) EXPECT_EQ(client->Errors(), Lines{});
  }
}

// Thirty-two clients are served at once; one more waits until one of them
// leaves, and is served then.
TEST_F(ScpiServerTest, ClientBeyondTheCapWaitsUntilOneLeaves) {
  constexpr int Max_Clients = 32;
  std::vector<std::unique_ptr<Scpi_Client>> clients;
  for (int i = 0; i < Max_Clients; ++i) {
    clients.push_back(Connect());
    // Each *OPC? answer proves that this connection was taken in and is being served.
    ASSERT_EQ(clients.back()->Ask("*OPC?"), "1") << "client " << i;
  }
  const auto waiting = Connect();
  waiting->Send("*IDN?\n");
  // Had the server taken it in, its query would be answered before the
  // second of these, which is sent after the first is answered.
  EXPECT_EQ(clients[5]->Ask("*OPC?"), "1");
  EXPECT_EQ(clients[5]->Ask("*OPC?"), "1");
  // A zero timeout only processes input already pending; bytesAvailable 0 then shows that no
  // answer to *IDN? came.
  waiting->Socket().waitForReadyRead(0);
  EXPECT_EQ(waiting->Socket().bytesAvailable(), 0);

  // Disconnecting client 5 frees a slot. Erasing it also destroys its socket.
  clients[5]->Socket().disconnectFromHost();
  clients.erase(clients.begin() + 5);
  EXPECT_EQ(waiting->Answer(), Identity);
  EXPECT_EQ(waiting->Errors(), Lines{});
  // The others are still served, and the next to leave makes room again.
  EXPECT_EQ(clients.back()->Ask("*OPC?"), "1");
  const auto next = Connect();
  next->Send("*OPC?\n");
  // Only after the front client leaves does the next one's pending *OPC? get an answer.
  clients.front()->Socket().disconnectFromHost();
  EXPECT_EQ(next->Answer(), "1");
}

TEST_F(ScpiServerTest, TenMegabyteLineIsDroppedWhileOthersAreServed) {
  const auto flood = Connect();
  const auto other = Connect();
  // 5 << 20 is 5 MiB, and two sends give a 10 MiB line before its LF.
  const QByteArray five_megabytes(5 << 20, 'A');
  flood->Send(five_megabytes);
  // The other client is served while the flood line is still incomplete.
  EXPECT_EQ(other->Ask("OUTP ON;*OPC?"), "1");
  flood->Send(five_megabytes + "\n");
  EXPECT_EQ(flood->Errors().at(0).rfind("-363,\"Input buffer overrun", 0), 0u);
  // After the overrun the same connection still works.
  EXPECT_EQ(flood->Ask("*IDN?"), Identity);
  EXPECT_EQ(Journal(), Lines{"run"});
}

TEST_F(ScpiServerTest, HalfMessageStallsOnlyItsOwnClient) {
  const auto stalled = Connect();
  const auto other = Connect();
  // "OUTP O" has no LF, so it waits as an incomplete message.
  stalled->Send("OUTP O");
  EXPECT_EQ(other->Ask("OUTP ON;*OPC?"), "1");
  EXPECT_EQ(Journal(), Lines{"run"});
  // "FF\n" completes it into "OUTP OFF", which journals stop.
  stalled->Send("FF\n");
  EXPECT_EQ(stalled->Ask("*OPC?"), "1");
  EXPECT_EQ(Journal(), (Lines{"run", "stop"}));
}

TEST_F(ScpiServerTest, SixteenClientsAtOnceEachKeepTheirOwnErrors) {
  std::vector<std::unique_ptr<Scpi_Client>> clients;
  for (int i = 0; i < 16; ++i) clients.push_back(Connect());
  for (int i = 0; i < 16; ++i) {
    // Each client sends a valid mux command and a bad header tagged with its own index.
    clients[i]->Send("ROUT:MUX " + QByteArray::number(i % 4) + "\nNOPE" + QByteArray::number(i) + "\n");
  }
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(clients[i]->Errors(), Lines{"-113,\"Undefined header; NOPE" + std::to_string(i) + "\""});
  }
  Lines sent = Journal();
  // The order across clients is not fixed, so the journal is sorted. i % 4 gives each mux value
  // four times, which sorts to the same list that i / 4 builds below.
  std::sort(sent.begin(), sent.end());
  Lines expected;
  for (int i = 0; i < 16; ++i) expected.push_back("set_mux " + std::to_string(i / 4));
  EXPECT_EQ(sent, expected);
}

TEST_F(ScpiServerTest, ClientLeavingMidBlockLeavesNothingBehind) {
  {
    const auto leaving = Connect();
    // "#42000" announces 2000 bytes, but only 1000 are sent before the client disconnects.
    leaving->Send("TRAC:DATA 'half.txt',#42000" + QByteArray(1000, '\0'));
    leaving->Socket().disconnectFromHost();
  }
  // A new client's answer shows the server survived the dropped upload, and the checks below show
  // no partial file.
  EXPECT_EQ(Connect()->Ask("*OPC?"), "1");
  EXPECT_EQ(Journal(), Lines{});
  EXPECT_FALSE(fs::exists(work() / "half.txt"));
  EXPECT_FALSE(fs::exists(share() / "half.txt"));
}

TEST_F(ScpiServerTest, BinaryGarbageSendsNothing) {
  // A fixed seed gives the same 64 KiB of bytes on every run.
  std::mt19937 random(7);
  QByteArray garbage(64 << 10, '\0');
  for (char& byte : garbage) {
    byte = static_cast<char>(random() & 0xFF);
    if (byte == '#') byte = 'x';  // a block announced by chance would swallow the rest
  }
  const auto client = Connect();
  client->Send(garbage + "\n");
  EXPECT_FALSE(client->Errors().empty());
  // After the garbage, the connection still answers normally.
  EXPECT_EQ(client->Ask("*IDN?"), Identity);
  EXPECT_EQ(Journal(), Lines{});
}

TEST_F(ScpiServerTest, ServeRefusesBadOptionsAndAPortInUse) {
  struct Case {
    QStringList arguments;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"serve", "--port", "65536"}, 2},
      {{"serve", "--port", "x"}, 2},
      {{"serve", "--listen", "nowhere"}, 2},
      {{"serve", "extra"}, 2},
      {{"serve", "--port", QString::number(Port())}, 1},
  };
  for (const Case& c : cases) {
    QProcess ctl;
    ctl.start(QStringLiteral(KORVANE_CTL_PATH), c.arguments);
    ASSERT_TRUE(ctl.waitForFinished(10000)) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(ctl.exitCode(), c.exit_code) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(ctl.readAllStandardOutput(), "");
  }
}

}  // namespace
}  // namespace korvane
