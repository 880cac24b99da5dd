#include "platform/ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/ui/Text.h"

namespace platform::ui {

namespace {

// The only texts the socket ever carries; anything else is dropped unread.
const QByteArray kActivate = "QUILLERY ACTIVATE\n";
const QByteArray kHandOver = "QUILLERY HANDOVER\n";
const QByteArray kDone = "DONE\n";

QByteArray TextOf(InstanceMessage message) {
  return message == InstanceMessage::HandOver ? kHandOver : kActivate;
}

}  // namespace

namespace {

// $XDG_RUNTIME_DIR, or Qt's per-user stand-in for it: a folder every
// instance of the user finds under the same name. Qt answers nothing for a
// runtime folder it does not trust (another owner); then the per-user state
// folder serves.
std::string RuntimeFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? platform::StateHome() : ToAnsi(runtime);
}

}  // namespace

SingleInstance::SingleInstance(const QString& name)
    : folder_(FromAnsi(platform::VendorFolder(RuntimeFolder()))), name_(name) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  if (lockFd_ >= 0) close(lockFd_);
}

QString SingleInstance::LockPath() const { return folder_ + '/' + name_ + ".lock"; }
QString SingleInstance::SocketPath() const { return folder_ + '/' + name_ + ".socket"; }

bool SingleInstance::TryBecomeFirst() {
  if (lockFd_ >= 0) return true;
  const int fd = open(ToAnsi(LockPath()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock possible: run rather than refuse to start
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

bool SingleInstance::Listen() {
  if (server_) return true;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Only the lock holder gets here, so a socket file left over is stale.
  QLocalServer::removeServer(SocketPath());
  if (!server_->listen(SocketPath())) return false;
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Serve);
  return true;
}

void SingleInstance::Serve() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kHandOver.size()) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kHandOver.size() + 1);
      if (line != kActivate && line != kHandOver) {
        socket->abort();
        return;
      }
      // Handled from the event loop, not inside the socket's own signal:
      // handling may ask the user something (a store's password), and the
      // sender may give up meanwhile and its socket go away.
      const InstanceMessage message =
          line == kHandOver ? InstanceMessage::HandOver : InstanceMessage::Activate;
      QTimer::singleShot(0, this, [this, message, alive = QPointer<QLocalSocket>(socket)] {
        emit Received(message);
        if (!alive) return;
        alive->write(kDone);
        alive->flush();
        alive->disconnectFromServer();
      });
    });
  }
}

bool SingleInstance::Send(InstanceMessage message, int timeoutMs,
                          const std::function<void()>& beforeSend) const {
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (beforeSend) beforeSend();
  socket.write(TextOf(message));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine(kDone.size() + 1) == kDone;
}

}  // namespace platform::ui
