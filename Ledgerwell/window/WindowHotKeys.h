// The main window's global hot keys: Ctrl+Tab for the whole run, the set the
// "操作" menu registers and releases, and what a pressed key does. Each key's
// action is a handler given by the part that owns the action.
#pragma once

#include <Qt>

#include <functional>
#include <map>
#include <memory>

class WindowServices;

namespace platform::ui {
class HotKeyService;
}  // namespace platform::ui

class CWindowHotKeys {
 public:
  // Registers the commands ID_HOTKEYS_ON and ID_HOTKEYS_OFF.
  explicit CWindowHotKeys(WindowServices& window);
  ~CWindowHotKeys();
  CWindowHotKeys(const CWindowHotKeys&) = delete;
  CWindowHotKeys& operator=(const CWindowHotKeys&) = delete;

  void SetService(std::unique_ptr<platform::ui::HotKeyService> service);
  bool HasService() const { return service_ != nullptr; }
  platform::ui::HotKeyService& Service() { return *service_; }

  // What the key id does; a later Handle for the id replaces it.
  void Handle(int id, std::function<void()> handler);
  // Registers or releases the toggled set and switches the menu item.
  void Toggle();
  bool SetOn() const { return setOn_; }
  // Ctrl+Tab shows and hides the window for the whole run.
  void RegisterShowHide();
  // Closing: the set, if on, and Ctrl+Tab are released.
  void ReleaseAll();

 private:
  void OnHotKey(int id);
  void Register(int id, Qt::KeyboardModifiers modifiers, int key, bool keypad = false);
  void SetMenuItem();

  WindowServices& window_;
  std::unique_ptr<platform::ui::HotKeyService> service_;
  std::map<int, std::function<void()>> handlers_;
  bool setOn_ = false;
};
