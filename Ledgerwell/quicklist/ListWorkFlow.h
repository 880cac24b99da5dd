// The rows of the quick list: one (store file, item) entry per row, its
// kind ("F" pinned, "D" recent), the item, the store's file title and the
// store file. A left double-click anywhere in it, empty space included,
// chooses the selected row.
#pragma once

#include <QString>
#include <QTableWidget>

#include <vector>

#include "Ledgerwell/history/NavigationHistory.h"

class CListWorkFlow : public QTableWidget {
  Q_OBJECT
 public:
  enum Column : int { COL_KIND = 0, COL_ITEM = 1, COL_TITLE = 2, COL_FILE = 3 };

  explicit CListWorkFlow(QWidget* parent = nullptr);

  struct Row {
    QString kind;
    const struOperation* entry;
  };
  // Replaces every row with these.
  void SetRows(const std::vector<Row>& rows);
  struOperation EntryAt(int row) const;
  // The row of the selection, or -1.
  int SelectedRow() const;
  void SelectRow(int row);

  // The store file's name without folder and extension.
  static QString FileTitle(const QString& file);

 signals:
  void chooseRequested();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
