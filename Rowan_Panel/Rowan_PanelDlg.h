// The numbered-list dialog: edits one list kept in one section of an INI file
// as a count key N, entry keys P0, P1, ... and optional second keys Q0, Q1,
// ..., plus a key K with the row selected at the last save. Apply, move and
// delete save at once, the close box saves, Enter and Esc end without saving.
//
// Other programs write the same list (the main program, a second editor, a
// user with a text editor), so a save reads the list again and merges this
// dialog's change into it as the main program's lists do: rows the dialog did
// not change stay as the file holds them now, rows another program added stay
// and the count covers them, and a row both changed keeps the value typed
// here.
#pragma once

#include <QHash>
#include <QString>

#include <string>
#include <vector>

#include "Rowan_Panel/ListArguments.h"
#include "Rowan_Panel/RowanDialog.h"
#include "common/NumberedList.h"
#include "common/ProfileSettings.h"
#include "common/SettingsTable.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CRowan_PanelDlg : public CRowanDialog {
  Q_OBJECT

 public:
  // Lists longer than this are refused: loading and showing them would keep
  // the program busy for minutes.
  static constexpr int kMaxRows = settings::kListEditorCap;

  explicit CRowan_PanelDlg(const ListArguments& list, QWidget* parent = nullptr);

  // Builds the choice list and loads the list. False, after its message, when
  // the list cannot be edited; the caller then ends without writing.
  bool OnInitDialog();

  // False (after its message) when the file could not be written or a value
  // cannot be kept in it; the file and the rows on screen then stay as they
  // were. After a save the rows show the list the file holds.
  bool SaveList();

  void OnApply();
  void OnAdd();
  void OnDelete();
  void OnMoveUp();
  void OnMoveDown();
  void OnBrowseValue();
  void OnBrowseValue2();
  void OnAbout();

 protected:
  // Enter outside a button ends the dialog as OK does, without saving.
  void OnEnter() override { accept(); }
  // The close box saves first and keeps the dialog open when that fails.
  void closeEvent(QCloseEvent* event) override;

 private:
  // One row: its entry key and its value and second value as stored (a
  // choice's code, or text typed by hand).
  struct Entry {
    QString key;
    QString value;
    QString value2;
  };

  void BuildControls();
  void BuildChoiceList();
  // The stored count; above kMaxRows the list stays empty.
  int LoadList();
  void SetEntries(const ListEntries& entries);
  // The rows as a save writes them: codes for captions.
  ListEntries ShownEntries() const;
  // Why the rows cannot be written as they are; empty when they can.
  QString Unkeepable(const ListEntries& entries) const;
  void FillList();
  void ShowSelectedEntry();
  void OnItemChanged(bool selected);
  void MoveTo(int step);
  void SelectRow(int row);
  int FirstSelectedRow() const;
  // The key of value 0 (first) or 1 (second) of a row.
  QString EntryKey(int value, size_t row) const;

  const ListArguments arguments_;
  QTableWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* value_ = nullptr;
  QLineEdit* value2_ = nullptr;
  QLabel* valueLabel_ = nullptr;
  QLabel* value2Label_ = nullptr;
  QPushButton* browseValue2_ = nullptr;

  std::vector<Entry> entries_;
  // The list's names as the file spells them, which shape_ points into.
  std::string section_, countKey_, firstPrefix_, secondPrefix_, selectedKey_;
  settings::ListShape shape_{};
  // The file, read with every character of each value.
  ProfileSettings file_;
  // The list as last read or saved: a save writes only what this dialog
  // changed of it, so rows nobody touched keep their bytes (a quoted or very
  // long value stays as it is) and an unchanged list writes nothing.
  HeldList held_;
  QHash<QString, QString> captionToCode_;  // Cap -> Val
  QHash<QString, QString> codeToCaption_;  // Val -> Cap
};
