/*
 * Draws rows that are stored elsewhere: the model holds only a count and a function, and calls the
 * function whenever a cell or an entry is wanted. SetRows swaps both inside a model reset, which
 * drops the selection, so a caller that wants a selected row calls SelectRow afterwards. Selection
 * changes and double-clicks leave as signals without a row; the receiver asks SelectedRow and
 * EntryAt.
 */
#include "Ledgerwell/quicklist/ListWorkFlow.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include "platform/Path.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

const QString kHeaders[] = {QStringLiteral("S"), QStringLiteral("关键字"), QStringLiteral("记录"),
                            QStringLiteral("文件名")};
constexpr int kColumns = 4;

}  // namespace

void CListWorkFlow::Rows::Reset(int count, RowAt rowAt) {
  beginResetModel();
  count_ = count;
  rowAt_ = std::move(rowAt);
  endResetModel();
}

int CListWorkFlow::Rows::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : count_;
}

int CListWorkFlow::Rows::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant CListWorkFlow::Rows::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // Each displayed cell fetches its whole row anew, so the row function runs up to four times per
  // visible row and has to stay cheap.
  const Row row = At(index.row());
  switch (index.column()) {
    case COL_KIND:
      return row.kind;
    case COL_ITEM:
      return QString::fromStdU16String(row.entry.item);
    case COL_TITLE:
      return FileTitle(QString::fromStdU16String(row.entry.file));
    default:
      return QString::fromStdU16String(row.entry.file);
  }
}

QVariant CListWorkFlow::Rows::headerData(int section, Qt::Orientation orientation, int role) const {
  // The range check guards the index into kHeaders, which has kColumns texts.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
    return {};
  return kHeaders[section];
}

CListWorkFlow::CListWorkFlow(QWidget* parent) : QTableView(parent), model_(new Rows(this)) {
  setModel(model_);
  // Connected after setModel, which gives the view a new selection model.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CListWorkFlow::selectedRowChanged);
  const int widths[] = {30, 200, 400, 2000};
  for (int column = 0; column < kColumns; ++column) setColumnWidth(column, widths[column]);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QColor(200, 200, 200));
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
}

void CListWorkFlow::SetRows(int count, RowAt rowAt) { model_->Reset(count, std::move(rowAt)); }

// The row goes to the row function unchecked: it must lie between 0 and rowCount() - 1, after a
// first SetRows.
struOperation CListWorkFlow::EntryAt(int row) const { return model_->At(row).entry; }

int CListWorkFlow::rowCount() const { return model_->rowCount(); }

QString CListWorkFlow::Text(int row, int column) const {
  return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

int CListWorkFlow::SelectedRow() const {
  // selectedRows lists only rows selected in every column, which SelectRows ensures;
  // SingleSelection leaves at most one.
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CListWorkFlow::SelectRow(int row) {
  // The current cell moves along with the selection, so the arrow keys go on from this row.
  setCurrentIndex(model()->index(row, COL_KIND));
  selectRow(row);
  scrollTo(model()->index(row, COL_KIND));
}

QString CListWorkFlow::FileTitle(const QString& file) {
  return FromAnsi(platform::SplitPath(ToAnsi(file)).name);
}

void CListWorkFlow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Sent before the base class handles the event. The first press of the double-click has already
  // selected the row under the pointer, if there is one.
  if (event->button() == Qt::LeftButton) emit chooseRequested();
  QTableView::mouseDoubleClickEvent(event);
}
