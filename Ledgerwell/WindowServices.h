// What the parts of the main window get from the window they live in. A part
// (the store front, the item view, the hot keys, the close sequence, the file
// menus, and what comes) reaches the window only through these interfaces
// and never includes the window's own header, so the window stays a shell
// that creates its parts and routes between them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CLedgerwellApp;
class CommandRouter;
class QAction;
class QMenu;
class QWidget;

namespace platform::ui {
class PromptService;
}  // namespace platform::ui

// What the store front and the item view need from the window that shows a
// store.
class StoreWindow {
 public:
  virtual ~StoreWindow() = default;
  virtual QWidget* Window() = 0;
  // Newest first; the open changes it, the window loads and saves it.
  virtual QStringList& RecentFiles() = 0;
  virtual void RebuildFileMenus() = 0;
  // The store path is shown: its control, the title "Quillery[%s][%s]".
  virtual void ShowStorePath(const QString& path) = 0;
  // Status text and progress bar (0..100), and the status area shown.
  virtual void ShowStatus(const QString& text, int percent) = 0;
  virtual void HideProgress() = 0;
  virtual bool IsCompactMode() const = 0;
  // The text is on the clipboard; clearAfterMs > 0 starts the clearing timer.
  virtual void ClipboardCopied(const QString& text, int clearAfterMs) = 0;
  // After a value was opened: the window hides itself as when minimised.
  virtual void HideAfterOpen() = 0;
  // A store's item or listing was shown with a non-empty text: the
  // navigation history records it (unless the history itself is moving).
  virtual void AddHistory(const QString& file, const QString& item) = 0;
  virtual void UpdateHistoryMenu() = 0;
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
  virtual platform::ui::PromptService& Prompts() = 0;
  virtual CLedgerwellApp& App() = 0;

  // Puts the configuration INI file in use (a work set) and reloads what
  // depends on it, ending with the event scripts of the new configuration.
  virtual bool LoadConfigFile(const QString& path) = 0;
  // A part whose state comes from the configuration (the tools menu, the
  // quick list) registers here; the steps run in registration order after
  // every configuration switch, once the window has reloaded its own lists.
  virtual void FollowConfiguration(std::function<void()> step) = 0;
};
