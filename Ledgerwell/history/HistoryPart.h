// The window side of the navigation history: the window owns the model
// through this part, which records what the item view shows, moves back and
// forward across stores (commands and hot keys), keeps the two history items
// at the end of the menu "编辑[&E]" and loads and saves the list.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "Ledgerwell/history/NavigationHistory.h"

class CItemView;
class CStoreFront;
class WindowServices;

class CHistoryPart {
 public:
  // Registers the back and forward commands with the window's router. A
  // long save reports to the front's progress.
  CHistoryPart(WindowServices& window, CItemView& view, CStoreFront& front);

  // A shown item or listing of a store; nothing while the history moves the
  // window itself.
  void AddHistory(const QString& file, const QString& item);
  // The menu's items from res::kHistoryItemsPosition on become the previous
  // and the next entry, each only when there is one.
  void UpdateHistoryMenu();
  // The shown item's pending edit is committed first, as choosing another
  // item does, so moving away never loses typed text.
  void GoBack();
  void GoForward();
  // Nothing while the saved list was never read: the settings still hold it
  // as it was saved, which this run has not changed.
  void SaveHistory();
  // Reads the saved list from the settings as they are now, but later: when
  // the list is first needed, or with FinishLoad once the window is drawn. A
  // long list then costs the start nothing, and a switch of the configuration
  // before it is read changes nothing of what is read.
  void LoadHistory();
  // The list LoadHistory left unread is read and shown in the menu.
  void FinishLoad();

  CNavigationHistory& Model();
  // The entry at the current position; false when there is none.
  bool GetCurrentHistoryEntry(struOperation& out);
  // The menu text of an entry: the item name and the store file's name
  // without folder and extension, "&" doubled and tabs made blanks.
  static QString MenuText(const QString& format, const struOperation& entry);

 private:
  using Step =
      std::optional<struOperation> (CNavigationHistory::*)(const CNavigationHistory::Presence&);
  void Move(Step step, bool possible);
  // Moves and the menu pass over items deleted from the open store.
  CNavigationHistory::Presence Present() const;

  WindowServices& window_;
  CItemView& view_;
  CStoreFront& front_;
  CNavigationHistory history_;
  // The settings, as LoadHistory found them, to read the list from; none
  // once it was read.
  std::unique_ptr<const SettingsAccess> unread_;
};
