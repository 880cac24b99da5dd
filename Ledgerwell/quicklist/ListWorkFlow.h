// The rows of the quick list: one (store file, item) entry per row, its
// kind ("F" pinned, "D" recent), the item, the store's file title and the
// store file. A left double-click anywhere in it, empty space included,
// chooses the selected row.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>

#include <functional>

#include "Ledgerwell/history/NavigationHistory.h"

class CListWorkFlow : public QTableView {
  Q_OBJECT
 public:
  enum Column : int { COL_KIND = 0, COL_ITEM = 1, COL_TITLE = 2, COL_FILE = 3 };

  explicit CListWorkFlow(QWidget* parent = nullptr);

  struct Row {
    QString kind;
    struOperation entry;
  };
  using RowAt = std::function<Row(int row)>;
  // Replaces every row with count rows, each asked of rowAt only when drawn
  // or read; rowAt answers the same for a row until the next SetRows.
  void SetRows(int count, RowAt rowAt);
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
  // The rows, their texts made for the cells drawn only: a view asks for
  // no other, and a list of ten thousand entries shows as fast as one of
  // ten.
  class Rows : public QAbstractTableModel {
   public:
    using QAbstractTableModel::QAbstractTableModel;
    void Reset(int count, RowAt rowAt);
    Row At(int row) const { return rowAt_(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

   private:
    int count_ = 0;
    RowAt rowAt_;
  };
  Rows* model_;  // a child of the view
};
