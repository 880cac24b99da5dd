#include "Ledgerwell/window/InstanceHandOver.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/StoreFront.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "common/SettingsTable.h"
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
  // While a helper program (the list editor) runs in the window's place, the
  // window stays hidden and opens nothing: an open would run the store's
  // event scripts, which may write the file the helper edits. The message
  // waits for the helper's end; a hand-over among several opens the path
  // handed over last.
  if (ProgramRunning()) {
    if (message == platform::ui::InstanceMessage::HandOver) heldHandOver_ = true;
    if (held_) return;
    held_ = true;
    AfterProgramEnds(window_.Window(), [this] {
      held_ = false;
      OnInstanceMessage(std::exchange(heldHandOver_, false)
                            ? platform::ui::InstanceMessage::HandOver
                            : platform::ui::InstanceMessage::Activate);
    });
    return;
  }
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
  const QString path = window_.App().Settings().GetProfileString(
      settings::kLastOperator, settings::kHandedOver, QString());
  if (!path.isEmpty()) front_.OpenDataFile(path);
  bringToFront_();
}
