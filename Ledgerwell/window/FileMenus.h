// The two file menus built from lists: "最近使用文件" from the recent stores and
// "主要文件" from the main files. Each entry but the open store gets an
// accelerator and its parent folder in the caption; choosing one opens it.
#pragma once

#include <QString>
#include <QStringList>

class CStoreFront;
class QMenu;
class WindowServices;

class CFileMenus {
 public:
  // Registers the id range of both menus.
  CFileMenus(WindowServices& window, CStoreFront& front);

  // The one recent-files list: newest first; an open adds to it, the
  // configuration loads and saves it through this part.
  QStringList& RecentFiles() { return recentFiles_; }
  QStringList& MainFiles() { return mainFiles_; }

  // 0-9, then a-y, then A-Y; empty past that.
  static QString MenuAccelerator(int n);
  static QString GetLastErrorText();
  // The menu of firstId's range (ID_RECENT_FIRST or ID_MAIN_FIRST) from the
  // list, the open store left out, at most as many items as the range has ids.
  void BuildFileMenu(int firstId, QMenu* submenu, const QStringList& list);
  // Newest first, at most 101 entries, one entry per path.
  static void AddRecent(QStringList& list, const QString& path);
  // An opened store leads the recent list, and the menus show it.
  void StoreOpened(const QString& path);
  // Both menus again from their lists, unless the window is compact.
  void Rebuild();
  // Closing: both menus emptied.
  void Empty();

 private:
  static int RoomOf(int firstId);
  void OnFileMenuCommand(int id);

  WindowServices& window_;
  CStoreFront& front_;
  QStringList recentFiles_;
  QStringList mainFiles_;
};
