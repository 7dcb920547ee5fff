#pragma once
// korvane_ctl serve: one controller as a SCPI instrument on a raw TCP socket,
// event-driven in one thread. Messages from all clients go into one queue in
// the order they are complete and are carried out one at a time, so the
// controller gets one command at a time; each client gets its answers in the
// order of its queries and has its own error queue and status.
//
// Memory per client is bounded: its unfinished message holds at most
// Max_Text_Bytes of text and Max_Block_Bytes of blocks (1 MiB + 32 MiB; a
// message passing either is dropped as it comes and answered with -363),
// and reading from it pauses while its complete messages waiting their turn
// pass that much too, or its unread answers pass Max_Unsent_Answer_Bytes;
// Qt then holds at most Socket_Buffer_Bytes more of its input. So a client
// takes at most about 2 x 33 MiB + 1 MiB + 64 KiB, about 67 MiB.
//
// At most Max_Clients (32) clients are served at once. With that many
// connected the server stops accepting, and starts again when one leaves:
// further clients wait to be accepted (one of them accepted already, its
// input held unread in at most a socket buffer, the rest in the listen
// backlog), and their messages are carried out once they are in. A SCPI or
// VISA client copes with that as with a busy instrument: its connect
// succeeds and its query either is answered late or runs into its own I/O
// timeout, reported as for any slow instrument. A connection closed at once
// would instead read as the instrument gone, and most clients give up then.
//
// In all the server takes at most about 32 x 67 MiB + 64 KiB (2.1 GiB) for
// its clients, plus what the one message being carried out takes besides:
// at most 33 MiB of message, as much again parsed, and for a 32 MiB block
// its 16 Mi samples (64 MiB) and their text laid out at 13 bytes a sample
// (208 MiB); about 2.5 GiB together.

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <deque>
#include <memory>
#include <string>

#include "tools/korvane_ctl/scpi_commands.h"
#include "tools/korvane_ctl/scpi_parser.h"

class QTcpSocket;

namespace korvane::ctl::scpi {

inline constexpr std::size_t Max_Waiting_Bytes = Max_Text_Bytes + Max_Block_Bytes;
inline constexpr qint64 Max_Unsent_Answer_Bytes = qint64{1} << 20;
inline constexpr qint64 Socket_Buffer_Bytes = qint64{64} << 10;
inline constexpr int Max_Clients = 32;

// Gives each accepted socket its bounded read buffer from the start, so that
// one accepted while the server is full holds no more than that.
class Bounded_Tcp_Server : public QTcpServer {
  Q_OBJECT

 public:
  using QTcpServer::QTcpServer;

 protected:
  void incomingConnection(qintptr descriptor) override;
};

class Scpi_Server : public QObject {
  Q_OBJECT

 public:
  explicit Scpi_Server(QObject* parent = nullptr);

  // False, with the reason in Listen_Error, when the address cannot be listened on.
  bool Listen(const QHostAddress& address, quint16 port);
  quint16 Port() const { return server_.serverPort(); }
  QString Listen_Error() const { return server_.errorString(); }

 private:
  struct Client;
  struct Waiting_Message {
    std::shared_ptr<Client> client;
    Received_Message message;
  };

  void Accept();
  void Read(const std::shared_ptr<Client>& client);
  // Cuts the bytes into messages and queues the complete ones.
  void Take(const std::shared_ptr<Client>& client, const QByteArray& bytes);
  void Disconnected(const std::shared_ptr<Client>& client);
  void Schedule();
  void Carry_Out_Next();

  Bounded_Tcp_Server server_;
  Instrument instrument_;
  int clients_ = 0;  // connected and served
  std::deque<Waiting_Message> waiting_;
  bool scheduled_ = false;
};

// Listens on the address and port and serves until the process ends,
// printing "listening on ADDRESS:PORT" (the port chosen when 0 was asked) on
// standard output first. Returns 1 when it cannot listen, after saying why
// on standard error.
int Serve(const QHostAddress& address, quint16 port);

}  // namespace korvane::ctl::scpi
