#include "Ledgerwell/window/WindowHotKeys.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "platform/ui/HotKeys.h"

using namespace res;

CWindowHotKeys::CWindowHotKeys(WindowServices& window) : window_(window) {
  window_.Router().Add(ID_HOTKEYS_ON, [this] { Toggle(); });
  window_.Router().Add(ID_HOTKEYS_OFF, [this] { Toggle(); });
  // The keys that stand for a command of the window go through the router.
  const std::pair<int, int> commands[] = {
      {HK_FORWARD, ID_NAV_FORWARD}, {HK_BACK, ID_NAV_BACK},      {HK_FIND, ID_EDIT_FIND},
      {HK_OPEN_VALUE, IDC_OPEN_VALUE}, {HK_SAVE, IDC_SAVE}, {HK_QUICK_LIST, ID_SHOW_QUICK_LIST}};
  for (const auto& [key, command] : commands)
    Handle(key, [this, command = command] { window_.Router().Dispatch(command); });
}

CWindowHotKeys::~CWindowHotKeys() = default;

void CWindowHotKeys::SetService(std::unique_ptr<platform::ui::HotKeyService> service) {
  service_ = std::move(service);
  QObject::connect(service_.get(), &platform::ui::HotKeyService::Activated, service_.get(),
                   [this](int id) { OnHotKey(id); });
}

void CWindowHotKeys::Handle(int id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
}

void CWindowHotKeys::Register(int id, Qt::KeyboardModifiers modifiers, int key, bool keypad) {
  // A key another program holds costs only that key; the menu keeps offering
  // the set.
  if (!service_->Register(id, platform::ui::HotKey{modifiers, key, keypad}))
    WriteLog("注册热键失败:%d\n", id);
}

void CWindowHotKeys::RegisterShowHide() {
  Register(HK_SHOW_HIDE, Qt::ControlModifier, Qt::Key_Tab);
}

void CWindowHotKeys::Toggle() {
  if (setOn_) {
    for (int id = HK_EDIT_VIEW; id <= HK_QUICK_LIST; ++id) service_->Unregister(id);
  } else {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    Register(HK_EDIT_VIEW, ctrl, Qt::Key_5, true);
    Register(HK_EDIT_VIEW, ctrl, Qt::Key_E);
    Register(HK_MAXIMIZE, ctrl, Qt::Key_Minus, true);
    Register(HK_MAXIMIZE, ctrl, Qt::Key_M);
    Register(HK_COMPACT, ctrl, Qt::Key_1);
    Register(HK_FORWARD, ctrl, Qt::Key_Up);
    Register(HK_BACK, ctrl, Qt::Key_Down);
    Register(HK_FIND, ctrl, Qt::Key_6, true);
    Register(HK_FIND, ctrl, Qt::Key_F);
    Register(HK_OPEN_VALUE, ctrl, Qt::Key_Return);
    Register(HK_SAVE, ctrl, Qt::Key_F4);
    Register(HK_SAVE, ctrl, Qt::Key_S);
    Register(HK_QUICK_LIST, ctrl, Qt::Key_2);
  }
  setOn_ = !setOn_;
  SetMenuItem();
}

void CWindowHotKeys::ReleaseAll() {
  if (setOn_) Toggle();
  service_->Unregister(HK_SHOW_HIDE);
}

void CWindowHotKeys::SetMenuItem() {
  QMenu* operate = window_.SubMenu(MENU_OPERATE);
  const QList<QAction*> items = operate->actions();
  if (items.size() <= kHotKeyItemPosition) return;
  QAction* old = items[kHotKeyItemPosition];
  QAction* replacement =
      setOn_ ? window_.AddCommand(operate, QStringLiteral("注销热键"), ID_HOTKEYS_OFF)
             : window_.AddCommand(operate, QStringLiteral("注册热键"), ID_HOTKEYS_ON);
  operate->removeAction(replacement);
  operate->insertAction(old, replacement);
  operate->removeAction(old);
  // The old item may be the one whose command is running right now.
  old->deleteLater();
}

void CWindowHotKeys::OnHotKey(int id) {
  // Hot keys reach the window from anywhere, also while it asks a question
  // (a store's password in the middle of an open); acting on the window then
  // would save or edit a store that is half opened.
  if (QApplication::activeModalWidget()) return;
  const auto handler = handlers_.find(id);
  if (handler != handlers_.end()) handler->second();
}
