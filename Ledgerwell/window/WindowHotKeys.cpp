#include "Ledgerwell/window/WindowHotKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "platform/ui/HotKeys.h"

using namespace res;

namespace {

// The toggled set; every key goes with Ctrl.
struct SetKey {
  int id;
  int key;
  bool keypad = false;
};
constexpr SetKey kSetKeys[] = {
    {HK_EDIT_VIEW, Qt::Key_5, true}, {HK_EDIT_VIEW, Qt::Key_E},   {HK_MAXIMIZE, Qt::Key_Minus, true},
    {HK_MAXIMIZE, Qt::Key_M},        {HK_COMPACT, Qt::Key_1},     {HK_FORWARD, Qt::Key_Up},
    {HK_BACK, Qt::Key_Down},         {HK_FIND, Qt::Key_6, true},  {HK_FIND, Qt::Key_F},
    {HK_OPEN_VALUE, Qt::Key_Return}, {HK_SAVE, Qt::Key_F4},       {HK_SAVE, Qt::Key_S},
    {HK_QUICK_LIST, Qt::Key_2}};

}  // namespace

CWindowHotKeys::CWindowHotKeys(WindowServices& window) : window_(window) {
  window_.Router().Add(ID_HOTKEYS_ON, [this] { Toggle(); });
  window_.Router().Add(ID_HOTKEYS_OFF, [this] { Toggle(); });
  // The keys that stand for a command of the window go through the router.
  const std::pair<int, int> commands[] = {
      {HK_FORWARD, ID_NAV_FORWARD}, {HK_BACK, ID_NAV_BACK},      {HK_FIND, ID_EDIT_FIND},
      {HK_OPEN_VALUE, IDC_OPEN_VALUE}, {HK_SAVE, IDC_SAVE}, {HK_QUICK_LIST, ID_SHOW_QUICK_LIST}};
  for (const auto& [key, command] : commands)
    Handle(key, [this, command = command] { window_.Router().Dispatch(command); });
  inWindow_.assign(std::size(kSetKeys), true);
  windowKeys_ = std::make_unique<WindowKeys>(*this);
  WhileProgramRuns(window_.Window(), [this](bool running) { StepAside(running); });
}

CWindowHotKeys::~CWindowHotKeys() = default;

// Sees every key press of the application first, so a key of the set works
// in the window whichever control has the focus (the combo box's line edit
// would take Ctrl+E for itself), as the key held globally does.
class CWindowHotKeys::WindowKeys : public QObject {
 public:
  explicit WindowKeys(CWindowHotKeys& keys) : keys_(keys) { qApp->installEventFilter(this); }
  ~WindowKeys() override { qApp->removeEventFilter(this); }
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !receiver->isWidgetType() ||
        static_cast<QWidget*>(receiver)->window() != keys_.window_.Window())
      return false;
    return keys_.OnWindowKey(*static_cast<QKeyEvent*>(event));
  }

 private:
  CWindowHotKeys& keys_;
};

bool CWindowHotKeys::OnWindowKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  for (size_t i = 0; i < std::size(kSetKeys); ++i) {
    const SetKey& key = kSetKeys[i];
    if (key.key != event.key() || key.keypad != keypad) continue;
    if (!inWindow_[i]) return false;
    OnHotKey(key.id);
    return true;
  }
  return false;
}

void CWindowHotKeys::SetService(std::unique_ptr<platform::ui::HotKeyService> service) {
  service_ = std::move(service);
  QObject::connect(service_.get(), &platform::ui::HotKeyService::Activated, service_.get(),
                   [this](int id) { OnHotKey(id); });
}

void CWindowHotKeys::Handle(int id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
}

bool CWindowHotKeys::Register(int id, Qt::KeyboardModifiers modifiers, int key, bool keypad) {
  // A key another program holds costs only that key globally; the menu keeps
  // offering the set.
  if (service_->Register(id, platform::ui::HotKey{modifiers, key, keypad})) return true;
  WriteLog("注册热键失败:%d\n", id);
  return false;
}

void CWindowHotKeys::RegisterShowHide() {
  showHideOn_ = true;
  if (!aside_) Register(HK_SHOW_HIDE, Qt::ControlModifier, Qt::Key_Tab);
}

// Inside the window a key held globally never arrives as a key press; one
// that is not held works there as the window's shortcut.
void CWindowHotKeys::RegisterSet() {
  for (size_t i = 0; i < std::size(kSetKeys); ++i) {
    const SetKey& key = kSetKeys[i];
    inWindow_[i] = !Register(key.id, Qt::ControlModifier, key.key, key.keypad);
  }
}

void CWindowHotKeys::ReleaseSet() {
  for (int id = HK_EDIT_VIEW; id <= HK_QUICK_LIST; ++id) service_->Unregister(id);
  inWindow_.assign(std::size(kSetKeys), true);
}

void CWindowHotKeys::Toggle() {
  setOn_ = !setOn_;
  if (!aside_) setOn_ ? RegisterSet() : ReleaseSet();
  SetMenuItem();
}

void CWindowHotKeys::ReleaseAll() {
  if (setOn_) Toggle();
  showHideOn_ = false;
  service_->Unregister(HK_SHOW_HIDE);
}

void CWindowHotKeys::StepAside(bool running) {
  if (!service_ || aside_ == running) return;
  aside_ = running;
  if (running) {
    ReleaseSet();
    service_->Unregister(HK_SHOW_HIDE);
    return;
  }
  if (setOn_) RegisterSet();
  if (showHideOn_) Register(HK_SHOW_HIDE, Qt::ControlModifier, Qt::Key_Tab);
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
