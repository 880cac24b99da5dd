// What the parts of the main window get from the window they live in. A part
// (the store front, the item view, the hot keys, the close sequence, the file
// menus, and what comes) reaches the window only through these interfaces
// and never includes the window's own header, so the window stays a shell
// that creates its parts and routes between them. Only what the window itself
// provides is here: what a part tells others it emits as a signal, which the
// window connects to the parts that act on it, and a part that needs a peer
// is handed it when made.
#pragma once

#include <QString>

#include <functional>

class CLedgerwellApp;
class CommandRouter;
class QAction;
class QMenu;
class QWidget;

// What the store front and the item view need from the window that shows a
// store.
class StoreWindow {
 public:
  virtual ~StoreWindow() = default;
  virtual QWidget* Window() = 0;
  // The store path is shown: its control, the title "Quillery[%s][%s]".
  virtual void ShowStorePath(const QString& path) = 0;
  // Status text and progress bar (0..100), and the status area shown.
  virtual void ShowStatus(const QString& text, int percent) = 0;
  virtual void HideProgress() = 0;
  virtual bool IsCompactMode() const = 0;
};

// What a part needs to plug itself into the window: it registers its
// commands with the router in its constructor, adds its menu items by
// command id, and runs its timers through the window.
class WindowServices : public StoreWindow {
 public:
  virtual CommandRouter& Router() = 0;
  // The menu at a position of the menu bar (res::MENU_*); null past the end.
  virtual QMenu* SubMenu(int position) const = 0;
  // A menu item whose activation dispatches id through the router.
  virtual QAction* AddCommand(QMenu* menu, const QString& text, int id) = 0;
  // One single-shot timer per id; a later AddTimer for the id replaces the
  // handler.
  virtual void AddTimer(int id, std::function<void()> onTimeout) = 0;
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void StopTimer(int id) = 0;
  virtual bool TimerActive(int id) const = 0;
  virtual CLedgerwellApp& App() = 0;
};
