// The rows of the quick list: one (store file, item) entry per row, its
// kind ("F" pinned, "D" recent), the item, the store's file title and the
// store file. A left double-click anywhere in it, empty space included,
// chooses the selected row.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>

#include <vector>

#include "Ledgerwell/history/NavigationHistory.h"

class CListWorkFlow : public QTableView {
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
  int rowCount() const;
  // The text shown in a cell.
  QString Text(int row, int column) const;
  int currentRow() const { return currentIndex().row(); }
  // The row of the selection, or -1.
  int SelectedRow() const;
  void SelectRow(int row);

  // The store file's name without folder and extension.
  static QString FileTitle(const QString& file);

 signals:
  void chooseRequested();
  void selectedRowChanged();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The rows as texts. A list of ten thousand entries was shown by a table
  // of forty thousand cell objects, made before its first showing; a view
  // asks only for the cells it draws.
  class Rows : public QAbstractTableModel {
   public:
    struct Texts {
      QString kind, item, file;
    };
    using QAbstractTableModel::QAbstractTableModel;
    void Reset(std::vector<Texts> rows);
    const Texts& At(int row) const { return rows_[static_cast<size_t>(row)]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

   private:
    std::vector<Texts> rows_;
  };
  Rows* model_;  // a child of the view
};
