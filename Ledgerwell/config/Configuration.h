// Where the main window's settings live and what follows from them: a
// configuration INI file (a work set) or the registry, switched by the user,
// by the work-set browser or by a script; the configuration items of the menu
// "操作[&O]"; and the two lists of store files the window keeps there (recent
// and main files), loaded with the configuration and written back at close
// and before the list editor starts.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

#include "common/NumberedList.h"

class CFileMenus;
class CHistoryPart;
class CStoreFront;
class WindowServices;

// A list of store paths as a configuration keeps them. An entry beginning
// "./" or ".\" names a file beside the configuration INI: it is held completed
// against the INI's folder, so it keeps naming that file while every open
// moves the current folder, and it is written back as it was read, so a work
// set copied elsewhere still finds its own files.
class StoredPaths {
 public:
  // The entries that name a file that opens (found again on the current
  // folder's drive when need be), completed against folder when that is not
  // empty; empty entries and those that do not open are dropped.
  QStringList Load(const QStringList& read, const QString& folder);
  // The text to write for a held path.
  QString Stored(const QString& path) const;

  // A "./" or ".\" entry completed against folder (its '\' read as '/'),
  // "." the folder itself; other entries, and every entry when folder is
  // empty, unchanged.
  static QString Complete(const QString& entry, const QString& folder);
  // "." or an entry beginning "./" or ".\".
  static bool IsDotPath(const QString& entry);

 private:
  std::map<QString, QString> readAs_;  // completed path -> text as read
};

class CConfiguration {
 public:
  // The main-file list can hold this many paths and one more.
  static constexpr int kMainFilesCap = 20;

  // Registers the configuration commands with the window's router.
  CConfiguration(WindowServices& window, CStoreFront& front, CFileMenus& menus,
                 CHistoryPart& history);

  // The configuration named in the registry, the lists, the current folder
  // and the store: the start-up's, or the one open, opened again.
  void LoadConfiguration();
  // Puts a configuration INI in use (a work set): everything that depends on
  // it is reloaded, ending with the new configuration's event scripts and
  // "EVENT_NAME_LOADED_CONF". False when refused during another switch.
  bool LoadConfigFile(const QString& path);
  // A part whose state comes from the configuration; the steps run in order
  // after every switch, before the event scripts are loaded.
  void FollowConfiguration(std::function<void()> step);
  // The items of "操作[&O]" from res::kConfigItemsPosition on, for the mode
  // in use.
  void RebuildConfigMenu();

  int LoadRecentFiles();
  int SaveRecentFiles();
  int LoadMainFiles();
  int SaveMainFiles();
  // Both lists of store files are written; one line for each list that could
  // not be, naming the settings file.
  QStringList SaveFileLists();

  void OnAddMainFile();
  void OnChooseConfigFile();
  void OnRegistryMode();

  // Runs a change of the configuration (a switch, or the list editor's edit
  // of the configuration's lists) and reloads the window after it: the menu,
  // the configuration and every follower, then after. A switch asked for
  // while another runs (from the event scripts it fires, which would fire
  // again without end) is refused and logged: false.
  bool Switch(const QString& what, const std::function<void()>& change,
              const std::function<void()>& after = {});

 private:
  // The configuration INI's folder; empty in registry mode.
  QString ConfigFolder() const;
  QStringList LoadList(HeldList& held, StoredPaths& stored);
  // False when a changed list could not be written.
  bool SaveList(HeldList& held, QStringList& list, StoredPaths& stored);
  void UseConfigFile(const QString& path);

  WindowServices& window_;
  CStoreFront& front_;
  CFileMenus& menus_;
  CHistoryPart& history_;
  std::vector<std::function<void()>> followers_;
  HeldList heldRecent_;
  HeldList heldMain_;
  StoredPaths storedRecent_;
  StoredPaths storedMain_;
  bool switching_ = false;
};
