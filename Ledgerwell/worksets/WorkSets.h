// The work sets' side of the main window. Work sets are configuration INI
// files in a folder tree below the work-set root; the root is kept in the
// registry (a "./" path completed at the start, written back at the close),
// and every root the user chose is remembered there too and offered in the
// menu "工作集[&T]", where choosing one shows the work-set browser on it.
//
// A work set can also be copied whole into a folder: the INI together with
// the stores it names, the copy's keys rewritten to name the copied stores.
// Export copies the configuration in use, import an INI the user chooses.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class WindowServices;

namespace platform {
class Registry;
}  // namespace platform

class CWorkSets : public QObject {
  Q_OBJECT
 public:
  // How RebuildWorkSetRootMenu works: refill the root items, or only remove
  // them (the fixed items before them stay).
  enum RootMenuMode : int { kRefillRoots = 0, kRemoveRoots = 1 };
  // The fixed items of "工作集[&T]"; the root items follow them.
  static constexpr int kFixedItems = 6;

  // Registers the root, export and import commands and the root items' ids.
  explicit CWorkSets(WindowServices& window);

  // Start-up: the root from the registry, the root items into the menu.
  void Start();
  // Close: the root items leave the menu, the root goes back to the registry.
  void Close();

  QString Root() const { return root_; }

  void OnSetWorkSetRoot();
  // Remembers a root unless it is remembered already.
  void AddWorkSetRoot(const QString& root);
  void RebuildWorkSetRootMenu(int mode);
  void OnWorkSetRootMenu(int id);
  // The caption of root number n: "[&<accelerator>] <name> [<parent>]".
  static QString RootMenuText(const QString& root, int n);

  void OnExportWorkSet();
  void OnImportWorkSet();
  // The configuration INI copied into folder, the copy naming its stores
  // relative to its own folder ("./files/...", FilePath "."); the folder
  // becomes the current folder.
  void ExportWorkSetTo(const QString& configFile, const QString& folder);
  // The INI copied into folder, the copy naming its stores by the folder.
  void ImportWorkSetFrom(const QString& source, const QString& folder);
  // Copies the INI source and the stores it names into target ("." is the
  // current folder): 0 when the copy was made (a store that could not be
  // copied is reported and the rest goes on), -1 when nothing was written.
  int CopyWorkSet(const QString& source, const QString& target);
  // target + "/" + the source's file name.
  static QString MakeTargetIniName(const QString& source, const QString& target);
  // target + "/files/" + the source's name, "_%04d" of the counter when one is
  // given, and its extension.
  static QString MakeCopyName(const QString& source, const QString& target,
                              std::optional<int> counter);
  // A line of the copy's account: on the standard output and in the log.
  static void Report(const QString& line);

 signals:
  // A root was chosen: the work-set browser shows itself on Root(), with
  // refresh rebuilding its folder tree first.
  void browserRequested(bool refresh);

 private:
  static QString DefaultRoot();
  QMenu* RootMenu() const;
  platform::Registry Registry() const;
  // The numbered root keys below count that the registry holds, with their
  // numbers, the highest first.
  std::vector<std::pair<int, std::string>> RootKeys(int count) const;
  void SetRoot(const QString& root);

  WindowServices& window_;
  QString root_;
};
