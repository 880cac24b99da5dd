// The commands that hand one numbered list of the configuration to the list
// editor: the main files, the pinned items, the tools and the event scripts.
// The window writes its own lists first, steps aside while the editor runs and
// reloads what the editor may have changed.
//
// The list editor edits INI files only. In registry mode it gets a private
// copy of the list in a temporary INI file (0600, in a folder of its own), and
// the edited list is copied back into the registry afterwards.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "Ledgerwell/programs/ExternalPrograms.h"
#include "common/NumberedList.h"
#include "common/SettingsTable.h"
#include "platform/File.h"

class CConfiguration;
class CHistoryPart;
class SettingsAccess;
class WindowServices;

// A registry list lent to the list editor: a private INI file holding the
// list, and the way back. The folder and file go with the object.
class RegistryListCopy {
 public:
  // Writes the count and the entries below it, as the settings hold them
  // now, into a new private file: as many entries as the list editor shows
  // of an INI file, so a list longer than the program's own cap is edited
  // as in INI mode. False when it cannot be made.
  bool Create(const SettingsAccess& settings, const settings::ListShape& shape);
  const std::string& Path() const { return path_; }
  // What the editor changed in the file, merged into the list as the
  // settings hold it at this moment and written in one batch: entries the
  // editor did not touch, and entries another program added meanwhile, stay
  // as the settings hold them; an unchanged file writes nothing. False when
  // the file holds no count (the editor left no list) or the settings refuse
  // the write.
  bool CopyBack(SettingsAccess& settings);

 private:
  void Remove();

  settings::ListShape shape_{};
  std::optional<HeldList> held_;  // the list as the file was lent
  platform::ScratchFolder folder_;
  std::string path_;
};

class CListCommands {
 public:
  // Registers the four list commands with the window's router.
  CListCommands(WindowServices& window, CConfiguration& configuration, CHistoryPart& history);

  void OnEditMainFiles();
  void OnEditFixedFlow();
  void OnConfigTools();
  void OnConfigEventScripts();

 private:
  enum class Saved { kLists, kListsAndHistory };
  // Writes what the table says, runs the editor on the list (through a copy
  // in registry mode) and reloads the configuration.
  void EditConfigurationList(EditedList list, Saved saved);
  // Runs the list editor on the list where it lives now.
  void RunListEditor(EditedList list);

  WindowServices& window_;
  CConfiguration& configuration_;
  CHistoryPart& history_;
};
