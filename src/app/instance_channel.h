#pragma once
// The single-instance channel: the copy that holds the lock listens on a local socket beside it; a second
// start hands its arguments over and ends. Each message is a QDataStream'd QStringList; the running copy
// answers one byte once it has taken them.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

class TInstanceChannel : public QObject {
 public:
  // The socket that goes with a lock file: the same name with ".sock" for ".lock"; none without a lock file.
  static QString SocketPathFor(const QString& lockPath);

  explicit TInstanceChannel(QObject* parent = nullptr);
  ~TInstanceChannel() override;

  // Only the holder of the lock listens, so a socket file left by a copy that crashed is ours to replace.
  // False when the socket cannot be made (the program then runs without the channel).
  bool Listen(const QString& socketPath);
  // `handler` is called on the event loop with each list a second start sends (empty when it gave none);
  // lists that came before it was set (while the window was being built) are handed to it at once.
  void SetHandler(std::function<void(const QStringList&)> handler);

  // The second start's side: true once the running copy has taken `arguments`. Waits at most timeoutMs
  // in all, retrying the connection meanwhile (the running copy may be starting and not listen yet).
  static bool HandOver(const QString& socketPath, const QStringList& arguments, int timeoutMs = 5000);

 private:
  void Deliver(const QStringList& arguments);

  QLocalServer* server_ = nullptr;
  std::function<void(const QStringList&)> handler_;
  QList<QStringList> waiting_;
};
