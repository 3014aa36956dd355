/*
 * Carries the arguments of a second program start to the copy that already runs, over a local
 * socket. The running copy reads a serialized string list, answers with one byte and passes the
 * list to its handler, or keeps it until a handler is set. The starting copy connects, writes its
 * list and counts it as delivered only when that byte comes back. Both ends must agree on the
 * stream version and the answer byte.
 */
#include "app/instance_channel.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <utility>

namespace {

constexpr char kTaken = 'k';
// A message larger than this is no list of arguments: the connection is dropped.
constexpr qint64 kLargestMessage = 4 * 1024 * 1024;

}  // namespace

QString TInstanceChannel::SocketPathFor(const QString& lockPath) {
  if (lockPath.isEmpty()) return {};
  QString path = lockPath;
  if (path.endsWith(QLatin1String(".lock"))) path.chop(5);
  return path + QLatin1String(".sock");
}

TInstanceChannel::TInstanceChannel(QObject* parent) : QObject(parent) {}

TInstanceChannel::~TInstanceChannel() {
  if (server_) server_->close();
}

bool TInstanceChannel::Listen(const QString& socketPath) {
  if (socketPath.isEmpty()) return false;
  QLocalServer::removeServer(socketPath);
  server_ = new QLocalServer(this);
  // Set before listen, which is when the option takes effect; it keeps the socket to the same
  // user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath)) {
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() > kLargestMessage) {
          socket->abort();
          return;
        }
        QDataStream in(socket);
        in.setVersion(QDataStream::Qt_6_0);
        // readyRead may come with only part of a message there. The transaction then puts the
        // bytes back, and the next signal reads the list from its start.
        in.startTransaction();
        QStringList arguments;
        in >> arguments;
        if (!in.commitTransaction()) return;  // the rest is on its way
        // Answered before the handler runs, so that the sender's timeout does not have to cover
        // the handler's work.
        socket->write(&kTaken, 1);
        socket->flush();
        Deliver(arguments);
      });
    }
  });
  return true;
}

void TInstanceChannel::SetHandler(std::function<void(const QStringList&)> handler) {
  handler_ = std::move(handler);
  // Moved out first: with an empty handler Deliver appends the lists to waiting_ again, which must
  // not be the list this loop walks.
  const QList<QStringList> waiting = std::exchange(waiting_, {});
  for (const QStringList& arguments : waiting) Deliver(arguments);
}

void TInstanceChannel::Deliver(const QStringList& arguments) {
  if (handler_) {
    handler_(arguments);
  } else {
    waiting_.append(arguments);
  }
}

bool TInstanceChannel::HandOver(const QString& socketPath, const QStringList& arguments, int timeoutMs) {
  if (socketPath.isEmpty()) return false;
  // One deadline covers connecting, writing and the answer. If connecting takes 3200 of 5000 ms,
  // 1800 are left for the rest.
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  while (true) {
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) break;
    if (deadline.hasExpired()) return false;
    // A refused connection fails at once, so without this pause the loop would spin until the
    // deadline.
    QThread::msleep(100);
    if (deadline.hasExpired()) return false;
  }
  QByteArray message;
  {
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << arguments;
  }
  socket.write(message);
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) return false;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) return false;
  char answer = 0;
  return socket.read(&answer, 1) == 1 && answer == kTaken;
}
