// Where the main window's settings live and what follows from them: a
// configuration INI file (a work set) or the registry, switched by the user,
// by the work-set browser or by a script; the configuration items of the menu
// "操作[&O]"; and the two lists of store files the window keeps there (recent
// and main files), loaded with the configuration and written back at close
// and before the list editor starts.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "Ledgerwell/StoredPaths.h"
#include "common/NumberedList.h"

class CFileMenus;
class CHistoryPart;
class CStoreFront;
class WindowServices;

class CConfiguration : public QObject {
  Q_OBJECT
 public:
  // The main-file list can hold this many paths and one more.
  static constexpr int kMainFilesCap = 20;

  // Registers the configuration commands with the window's router.
  CConfiguration(WindowServices& window, CStoreFront& front, CFileMenus& menus,
                 CHistoryPart& history);

  // The configuration named in the registry, the lists, the current folder
  // and the store: the start-up's, or the one open, opened again.
  void LoadConfiguration();
  // The store a start-up opens (the command line's, absolute already) when
  // none is open; the open store's path only once that open succeeds, so a
  // path that cannot be read never becomes a save target.
  void SetStartStore(const QString& path) { startStore_ = path; }
  // Puts a configuration INI in use (a work set): everything that depends on
  // it is reloaded, ending with the new configuration's event scripts and
  // "EVENT_NAME_LOADED_CONF". False when refused during another switch.
  bool LoadConfigFile(const QString& path);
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
  // of the configuration's lists) and reloads the window after it: the menu
  // and the configuration, then switched(), then after. A switch asked for
  // while another runs (from the event scripts it fires, which would fire
  // again without end) is refused and logged: false.
  bool Switch(const QString& what, const std::function<void()>& change,
              const std::function<void()>& after = {});

 signals:
  // Another configuration is in use and the window has reloaded its own
  // lists: a part whose state comes from the configuration (the tools menu,
  // the quick list) reloads it here, before the event scripts are loaded.
  void switched();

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
  HeldList heldRecent_;
  HeldList heldMain_;
  StoredPaths storedRecent_;
  StoredPaths storedMain_;
  QString startStore_;
  bool switching_ = false;
};
