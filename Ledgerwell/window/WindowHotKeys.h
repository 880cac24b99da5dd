// The main window's global hot keys: Ctrl+Tab for the whole run, the set the
// "操作" menu registers and releases, and what a pressed key does. Each key's
// action is a handler given by the part that owns the action. A key of the
// set that the window does not hold globally (the set is off, or another
// program holds the key) still works inside the window as its shortcut.
#pragma once

#include <Qt>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QKeyEvent;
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
  bool Register(int id, Qt::KeyboardModifiers modifiers, int key, bool keypad = false);
  void RegisterSet();
  void ReleaseSet();
  // A helper program runs in the window's place: every held key is let go,
  // so the program gets it, and taken again once the program has ended.
  void StepAside(bool running);
  // A key of the set pressed inside the window: acted on, and true, when the
  // key is not held globally.
  bool OnWindowKey(const QKeyEvent& event);
  void SetMenuItem();

  WindowServices& window_;
  std::unique_ptr<platform::ui::HotKeyService> service_;
  std::map<int, std::function<void()>> handlers_;
  class WindowKeys;
  // Per key of the set, in its order: it works inside the window.
  std::vector<bool> inWindow_;
  std::unique_ptr<WindowKeys> windowKeys_;
  bool setOn_ = false;
  bool showHideOn_ = false;
  bool aside_ = false;
};
