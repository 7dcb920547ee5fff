#include "tools/korvane_ctl/scpi_server.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <iostream>

namespace korvane::ctl::scpi {

struct Scpi_Server::Client {
  QTcpSocket* socket = nullptr;  // null once disconnected
  Message_Splitter splitter;
  Client_Status status;
  std::size_t waiting_bytes = 0;
};

void Bounded_Tcp_Server::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  socket->setReadBufferSize(Socket_Buffer_Bytes);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  addPendingConnection(socket);
}

Scpi_Server::Scpi_Server(QObject* parent) : QObject(parent) {
  // Qt accepts while fewer than this wait to be taken: with the server full,
  // one more is accepted and waits, the rest stay in the backlog.
  server_.setMaxPendingConnections(1);
  connect(&server_, &QTcpServer::newConnection, this, &Scpi_Server::Accept);
}

bool Scpi_Server::Listen(const QHostAddress& address, quint16 port) { return server_.listen(address, port); }

void Scpi_Server::Accept() {
  while (clients_ < Max_Clients) {
    QTcpSocket* socket = server_.nextPendingConnection();
    if (socket == nullptr) break;
    ++clients_;
    socket->setParent(this);
    auto client = std::make_shared<Client>();
    client->socket = socket;
    // The socket's signals hold the client; the queue holds it while its
    // messages wait.
    connect(socket, &QTcpSocket::readyRead, this, [this, client] { Read(client); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, client] { Read(client); });
    connect(socket, &QTcpSocket::disconnected, this, [this, client] { Disconnected(client); });
    // One that waited may have sent already, or left already.
    if (socket->state() != QAbstractSocket::ConnectedState) {
      Disconnected(client);
    } else {
      Read(client);
    }
  }
  // Taking a connection lets Qt accept again: full, it stops here.
  if (clients_ >= Max_Clients) {
    server_.pauseAccepting();
  } else {
    server_.resumeAccepting();
  }
}

void Scpi_Server::Read(const std::shared_ptr<Client>& client) {
  QTcpSocket* socket = client->socket;
  if (socket == nullptr) return;
  while (socket->bytesAvailable() > 0 && client->waiting_bytes < Max_Waiting_Bytes &&
         socket->bytesToWrite() < Max_Unsent_Answer_Bytes) {
    Take(client, socket->read(Socket_Buffer_Bytes));
  }
  Schedule();
}

void Scpi_Server::Take(const std::shared_ptr<Client>& client, const QByteArray& bytes) {
  for (Received_Message& message :
       client->splitter.Add({bytes.constData(), static_cast<std::size_t>(bytes.size())})) {
    client->waiting_bytes += message.bytes.size();
    waiting_.push_back({client, std::move(message)});
  }
}

void Scpi_Server::Disconnected(const std::shared_ptr<Client>& client) {
  QTcpSocket* socket = std::exchange(client->socket, nullptr);
  if (socket == nullptr) return;
  Take(client, socket->readAll());  // what came just before the end, at most a socket buffer
  Schedule();
  socket->disconnect(this);
  socket->deleteLater();
  --clients_;
  // One waiting to be accepted, if any, takes its place.
  QTimer::singleShot(0, this, &Scpi_Server::Accept);
  // An unfinished message goes with the client: nothing of it is carried
  // out. Its complete messages still waiting are carried out, unanswered.
}

void Scpi_Server::Schedule() {
  if (scheduled_ || waiting_.empty()) return;
  scheduled_ = true;
  // Between two messages the event loop runs: other clients are read meanwhile.
  QTimer::singleShot(0, this, &Scpi_Server::Carry_Out_Next);
}

void Scpi_Server::Carry_Out_Next() {
  scheduled_ = false;
  if (waiting_.empty()) return;
  Waiting_Message next = std::move(waiting_.front());
  waiting_.pop_front();
  Client& client = *next.client;
  client.waiting_bytes -= next.message.bytes.size();
  std::string answer;
  if (next.message.overrun) {
    client.status.Push_Error(Input_Buffer_Overrun, "a message of more than 1 MiB of text or 32 MiB of "
                                                   "blocks was dropped");
  } else {
    answer = instrument_.Execute(Parse_Message(next.message.bytes), client.status);
  }
  if (!answer.empty() && client.socket != nullptr) {
    client.socket->write(QByteArray::fromStdString(answer + "\n"));
    client.socket->flush();  // at once, not on the event loop's next pass
  }
  Read(next.client);  // it may have paused for this message
  Schedule();
}

int Serve(const QHostAddress& address, quint16 port) {
  Scpi_Server server;
  if (!server.Listen(address, port)) {
    std::cerr << "korvane_ctl: cannot listen on " << address.toString().toStdString() << " port " << port
              << ": " << server.Listen_Error().toStdString() << "\n";
    return 1;
  }
  std::cout << "listening on " << address.toString().toStdString() << ":" << server.Port() << std::endl;
  return QCoreApplication::exec();
}

}  // namespace korvane::ctl::scpi
