#include "platform/ui/Shell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include "platform/Process.h"

namespace platform::ui {

namespace {

// xdg-open fails within milliseconds when it finds no application; a handler
// that takes the URL returns as fast, or runs the application until it ends.
constexpr int kHandlerAnswerMs = 2000;

std::string HandlerArgument(const QUrl& url) {
  if (url.isLocalFile()) return QFile::encodeName(url.toLocalFile()).toStdString();
  return url.toString(QUrl::FullyEncoded).toStdString();
}

bool Succeeded(const std::optional<ProgramExit>& end) {
  return end && !end->signaled && end->code == 0;
}

// The handler is left to run; it is reaped once it ends.
void ReapLater(std::unique_ptr<ChildProcess> child) {
  if (child->WaitHandle() < 0) return;  // nothing to watch: left to init
  auto* ended = new QSocketNotifier(child->WaitHandle(), QSocketNotifier::Read,
                                    QCoreApplication::instance());
  QObject::connect(ended, &QSocketNotifier::activated, ended,
                   [ended, running = std::shared_ptr<ChildProcess>(std::move(child))] {
                     if (!running->Poll()) return;
                     ended->setEnabled(false);
                     ended->deleteLater();
                   });
}

}  // namespace

bool OpenWithHandler(const QUrl& url) {
  auto child = std::make_unique<ChildProcess>();
  if (!child->Start({"xdg-open", HandlerArgument(url)})) return false;
  std::optional<ProgramExit> end = child->Poll();
  if (!end && child->WaitHandle() >= 0) {
    QEventLoop loop;
    QSocketNotifier ended(child->WaitHandle(), QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &loop, [&] {
      end = child->Poll();
      if (end) loop.quit();
    });
    QTimer::singleShot(kHandlerAnswerMs, &loop, &QEventLoop::quit);
    end = child->Poll();
    if (!end) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (end) return Succeeded(end);
  ReapLater(std::move(child));
  return true;
}

std::optional<QUrl> OpenableUrl(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
  }
  QString local;
  if (text.startsWith('/'))
    local = text;
  else if (scheme == QLatin1String("file"))
    local = url.toLocalFile();
  else
    return std::nullopt;
  const QFileInfo file(local);
  if (!file.exists()) return std::nullopt;
  return QUrl::fromLocalFile(file.absoluteFilePath());
}

bool OpenAddress(const QString& address) {
  const std::optional<QUrl> url = OpenableUrl(address);
  return url && OpenWithHandler(*url);
}

bool RevealFile(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return false;
  // dbus-send splits array items at commas, so they travel percent-encoded.
  const QString uri = QUrl::fromLocalFile(file.absoluteFilePath())
                          .toString(QUrl::FullyEncoded)
                          .replace(',', QLatin1String("%2C"));
  // An argument vector, never a shell: the path cannot change the call.
  const int status = QProcess::execute(
      QStringLiteral("dbus-send"),
      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
       QStringLiteral("--reply-timeout=3000"),
       QStringLiteral("--dest=org.freedesktop.FileManager1"),
       QStringLiteral("/org/freedesktop/FileManager1"),
       QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
       QStringLiteral("array:string:") + uri, QStringLiteral("string:")});
  if (status == 0) return true;
  // The handler's answer tells whether the folder opened; starting it does not.
  return OpenWithHandler(QUrl::fromLocalFile(file.absolutePath()));
}

}  // namespace platform::ui
