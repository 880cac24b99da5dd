#include "Ledgerwell/window/InstanceHandOver.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/StoreFront.h"
#include "platform/ui/SingleInstance.h"

namespace {

constexpr int kHandOverRetryMs = 200;

}  // namespace

CInstanceHandOver::CInstanceHandOver(WindowServices& window, CStoreFront& front,
                                     std::function<void()> bringToFront)
    : window_(window), front_(front), bringToFront_(std::move(bringToFront)) {}

void CInstanceHandOver::SetGuard(platform::ui::SingleInstance* guard) {
  guard_ = guard;
  if (guard_)
    QObject::connect(guard_, &platform::ui::SingleInstance::Received, window_.Window(),
                     [this](platform::ui::InstanceMessage message) { OnInstanceMessage(message); });
}

void CInstanceHandOver::Listen() {
  if (guard_ && !guard_->Listen()) WriteLog("%s", "无法接收其他实例的消息\n");
}

void CInstanceHandOver::OnInstanceMessage(platform::ui::InstanceMessage message) {
  bringToFront_();
  if (message == platform::ui::InstanceMessage::HandOver) OnHandOverFile();
}

void CInstanceHandOver::OnHandOverFile() {
  // While the window asks something (a store's password in the middle of an
  // open), another open would mix the two stores: the hand-over waits until
  // the question is answered, then opens the path handed over last.
  if (QApplication::activeModalWidget()) {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(kHandOverRetryMs, window_.Window(), [this] {
      pending_ = false;
      OnHandOverFile();
    });
    return;
  }
  // The value stays in the registry after it was used.
  const QString path =
      window_.App().GetProfileString("LastOperator", "FileNameDDE", QString());
  if (!path.isEmpty()) front_.OpenDataFile(path);
  bringToFront_();
}
