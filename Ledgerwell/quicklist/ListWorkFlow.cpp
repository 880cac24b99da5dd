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

void CListWorkFlow::AddEntry(const QString& kind, const struOperation& entry) {
  const int row = rowCount();
  insertRow(row);
  const QString file = QString::fromStdU16String(entry.file);
  const QString texts[] = {kind, QString::fromStdU16String(entry.item), FileTitle(file), file};
  for (int column = 0; column < columnCount(); ++column)
    setItem(row, column, new QTableWidgetItem(texts[column]));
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
