// What the user does with the items of the open store: the item combo that
// re-sorts by similarity while the user types, one item or the listing of all
// items (password items masked), view and edit mode, commit, save, delete,
// time stamps, the clipboard with timed clearing, going to a (store, item)
// pair and opening a value.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

#include "Ledgerwell/store/ItemLocation.h"
#include "Ledgerwell/store/EditCodeList.h"
#include "Ledgerwell/store/StoreFront.h"

class CLedgerwellStand;
class CommandRouter;
class QCheckBox;
class QComboBox;
class QMouseEvent;
class QPushButton;
class QStringListModel;


// What a save does while no store is open (the items live only in memory).
enum class NoStorePath {
  Choose,         // the store chooser; cancelling it says that nothing was saved
  ChooseQuietly,  // the store chooser; the caller reports what was not saved
  Keep,           // no chooser: the items stay in memory
};

// The controls of the main window that show the items. The edit area is
// made by the item view itself, beside the combo: the control asks the view
// about item names from its first double-click on.
struct ItemControls {
  QComboBox* combo = nullptr;       // 1002
  CEditCodeList* edit = nullptr;    // 1003
  QCheckBox* atTop = nullptr;       // 1007
  QPushButton* save = nullptr;      // 1004
  QPushButton* remove = nullptr;    // 1005
  QPushButton* timeStamp = nullptr; // 1008
};

class CItemView : public QObject, public ShownItems, public EditCodeListHost {
  Q_OBJECT
 public:
  // Makes the edit area (controls.edit is not read) in the combo's parent.
  CItemView(CStoreFront& front, StoreWindow& window, const ItemControls& controls);

  CEditCodeList* Edit() const { return controls_.edit; }

  // Save, delete, time stamp, open and edit, from buttons and menus.
  void RegisterCommands(CommandRouter& router);

  QString ItemName() const override { return itemName_; }
  bool ViewMode() const { return viewMode_; }
  // After an open: no item named, nothing in the edit area.
  void ClearItem() override;

  void FillItemCombo(bool show) override;
  void SortItemsByEditDistance();
  void ShowItem();
  // The shown item changed in the store: keep the pending edit, show it again.
  void RefreshItem() override;

  // View mode on, applied to the controls.
  void EnterViewMode();
  void SetViewMode();
  void SetEditMode();
  void UpdateSaveButton() override;
  // Hot key 1003: edit command in view mode, back to view mode otherwise.
  void ToggleViewEdit();

  void OnEditItem();
  // Before an outside program gets the edit area's text: a masked password
  // item goes through the edit command first, so the program gets the real
  // value only after the same question. False when the user declined.
  bool UnmaskForProgram();
  // The edit area shows a text that only stands in for a value (stars, the
  // listing, a file's summary, a download state).
  bool ShowsStandIn() const;
  // The text an outside program gave back. Given a stand-in, it is one too:
  // shown, never committed, view mode kept. Otherwise a text that differs
  // replaces the edit area's text as one undo step, an edit like a typed one:
  // marked modified (undone, no longer), committed when another item is
  // chosen, and the view in edit mode. After the outside editor (edited) the
  // view is in edit mode even when the text came back unchanged.
  void TakeProgramText(const QString& text, bool standIn, bool edited);
  // The summary text of an embedded-file item (system code page).
  std::string FileSummary(const std::string& name);
  // An embedded-file item's summary, shown read-only as the named item's
  // value; being a stand-in, it is never written into the item.
  void ShowFileSummary(const QString& name, const QString& summary);
  // A name the store just got joins the combo's entries once.
  void AddEntry(const QString& name);
  void CommitEdit() override;
  // Writes the shown item and the current store; false when the store was
  // not written (with no items held, there is nothing to write).
  bool OnSave(NoStorePath noStore = NoStorePath::Choose);
  // A script's text goes into the edit area as the user's edit, then the
  // save command runs: the item takes it only in edit mode, the view mode
  // only shows it.
  void SetEditTextAndSave(const QString& text);
  void OnDeleteItem();
  void OnTimeStamp();
  void CopyToClipboard();
  void GoTo(const struOperation& entry);
  // The named item of the open store (a name the edit area was clicked on).
  void GoTo(const QString& item) override;
  // A text that only stands in for a value (a download state) is none.
  bool HasValue(const QString& name) override;
  // False for an entry of the open store whose item was deleted; an entry of
  // another store counts as there (that store is not opened to look).
  bool Holds(const struOperation& entry);
  // Opens the value and hides the window; when nothing opened it, says so
  // and stays.
  void OnOpenValue();
  // An http or https address goes to the browser, anything else that names
  // an existing file to the desktop's handler. False when nothing opened it.
  static bool OpenValue(const QString& text);
  // Says "无法打开:<what>" and logs it; what is a path or an address when
  // target holds, else a text that is neither (not written to the log).
  void CannotOpen(const QString& what, bool target = true);
  // What opening a value hands to the desktop; nothing when it is neither a
  // web address nor an existing file (never a text of more than one line).
  static std::optional<QUrl> ValueTarget(const QString& text);
  // What a message shows of a value: its first line, cut to a few dozen
  // characters, "…" where something was left out.
  static QString ShortValue(const QString& text);

  // The listing's text for one item (system code page): a line for values
  // of up to 32 bytes, a block for longer ones; masked: one "*" per byte.
  static std::string ListingEntry(const std::string& name, const std::string& value, bool masked);
  // Names the store keeps for itself; never an item's name.
  static bool IsReservedName(const QString& name);
  // Display texts that only stand in for a value (network download state).
  static bool IsPlaceholder(const std::string& value);
  // Entry order after typing: ascending distance, later entries first
  // among equals.
  static std::vector<int> DistanceOrder(const std::string& typed,
                                        const std::vector<std::string>& entries);

 signals:
  // A store's item or listing was shown with a non-empty text.
  void itemShown(const QString& file, const QString& item);
  // A show ended, shown or not: what moving back and forward offers may
  // have changed with it.
  void showFinished();
  // The text is on the clipboard; clearAfterMs > 0 asks for it to be
  // cleared after that long.
  void valueCopied(const QString& text, int clearAfterMs);
  // A value was handed to the program that opens it.
  void valueOpened();
  // The edit command's file chooser answered "edit" (askTarget false) or
  // "view" (askTarget true) on an embedded-file item: the file is exported.
  void fileExportRequested(bool askTarget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool ClickPastList(const QMouseEvent& click);
  void OnEditChange(const QString& text);
  void OnActivated(int index);
  void SelectEntry(const QString& text);
  // Both answer whether they showed a non-empty text.
  bool ShowListing();
  bool ShowValue();
  void SetEditText(const QString& text, const QString& standIn = {});
  bool ShowsSameText(const QString& text) const;
  bool HasStoredValue(const QString& name, bool fetchAlways);
  bool RefuseReserved(const QString& name);
  bool GiveStorePath(NoStorePath noStore);
  bool TakesEditText(const std::string& stored, const QString& text) const;
  bool WriteStore();
  int SaveStore(const QString& path, std::string& error, int& code);
  bool Writable(const QString& text) const;
  void SetEntries(const QStringList& names);
  // The same with the names already in the system code page.
  void SetEntries(const QStringList& names, std::vector<std::string> ansiNames);
  bool IsPasswordItem(const QString& name) const;
  CLedgerwellStand& Store();

  CStoreFront& front_;
  StoreWindow& window_;
  ItemControls controls_;
  QStringListModel* model_ = nullptr;
  QStringList entries_;                // item names after the listing entry
  std::vector<std::string> ansiEntries_;
  QString itemName_;
  // The item the edit area's text belongs to: shown last, or being edited.
  QString editOwner_;
  bool viewMode_ = true;
  bool unmaskNext_ = false;
  // The text shown in place of a value (stars, download state); never written.
  QString standIn_;
};
