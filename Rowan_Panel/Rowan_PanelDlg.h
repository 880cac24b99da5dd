// The numbered-list dialog: edits one list kept in one section of an INI file
// as a count key N, entry keys P0, P1, ... and optional second keys Q0, Q1,
// ..., plus a key K with the row selected at the last save. Apply, move and
// delete save at once, the close box saves, Enter and Esc end without saving.
#pragma once

#include <QHash>
#include <QString>

#include <utility>

#include <vector>

#include "Rowan_Panel/RowanDialog.h"

class CRowan_PanelApp;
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
  static constexpr int kMaxRows = 100000;

  explicit CRowan_PanelDlg(const CRowan_PanelApp& app, QWidget* parent = nullptr);

  // Builds the choice list and loads the list. False, after its message, when
  // the list cannot be edited; the caller then ends without writing.
  bool OnInitDialog();

  // False (after its message) when the file could not be written; the file
  // and the rows on screen then stay as they were.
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
  void FillList();
  void ShowSelectedEntry();
  void OnItemChanged(bool selected);
  void MoveTo(int step);
  void SelectRow(int row);
  int FirstSelectedRow() const;
  QString EntryKey(const QString& prefix, int row) const;

  const CRowan_PanelApp& app_;
  QTableWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* value_ = nullptr;
  QLineEdit* value2_ = nullptr;
  QLabel* valueLabel_ = nullptr;
  QLabel* value2Label_ = nullptr;
  QPushButton* browseValue2_ = nullptr;

  std::vector<Entry> entries_;
  // The values the file holds for each row, as last read or saved: a save
  // writes only what differs, so rows nobody touched keep their bytes (a
  // quoted or very long value stays as it is) and an unchanged list writes
  // nothing.
  std::vector<std::pair<QString, QString>> saved_;
  QHash<QString, QString> captionToCode_;  // Cap -> Val
  QHash<QString, QString> codeToCaption_;  // Val -> Cap
};
