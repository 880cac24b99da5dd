#include "Ledgerwell/quicklist/ListWorkFlow.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "platform/Path.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

CListWorkFlow::CListWorkFlow(QWidget* parent) : QTableWidget(0, 4, parent) {
  setHorizontalHeaderLabels({QStringLiteral("S"), QStringLiteral("关键字"),
                             QStringLiteral("记录"), QStringLiteral("文件名")});
  const int widths[] = {30, 200, 400, 2000};
  for (int column = 0; column < columnCount(); ++column) setColumnWidth(column, widths[column]);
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

// The table is sized once: grown row by row, it laid out its rows again for
// every row it took, which for ten thousand entries took most of a second.
void CListWorkFlow::SetRows(const std::vector<Row>& rows) {
  setRowCount(0);
  setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < rowCount(); ++row) {
    const QString file = QString::fromStdU16String(rows[row].entry->file);
    const QString texts[] = {rows[row].kind, QString::fromStdU16String(rows[row].entry->item), FileTitle(file),
                             file};
    for (int column = 0; column < columnCount(); ++column)
      setItem(row, column, new QTableWidgetItem(texts[column]));
  }
}

struOperation CListWorkFlow::EntryAt(int row) const {
  return {item(row, COL_FILE)->text().toStdU16String(),
          item(row, COL_ITEM)->text().toStdU16String()};
}

int CListWorkFlow::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CListWorkFlow::SelectRow(int row) {
  setCurrentCell(row, COL_KIND);
  selectRow(row);
  scrollTo(model()->index(row, COL_KIND));
}

QString CListWorkFlow::FileTitle(const QString& file) {
  return FromAnsi(platform::SplitPath(ToAnsi(file)).name);
}

void CListWorkFlow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit chooseRequested();
  QTableWidget::mouseDoubleClickEvent(event);
}
