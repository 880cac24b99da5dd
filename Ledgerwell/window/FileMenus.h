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

  QStringList& RecentFiles() { return recentFiles_; }
  QStringList& MainFiles() { return mainFiles_; }

  // 0-9, then a-y, then A-Y; empty past that.
  static QString MenuAccelerator(int n);
  static QString GetLastErrorText();
  // The menu of firstId's range (ID_RECENT_FIRST or ID_MAIN_FIRST) from the
  // list, the open store left out, at most as many items as the range has ids.
  void BuildFileMenu(int firstId, QMenu* submenu, const QStringList& list);
  // Both menus again from their lists.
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
