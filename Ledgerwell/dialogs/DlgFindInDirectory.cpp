/*
 * Builds a search panel in its constructor alone: lines for text and folder, a scope list, a
 * button, a progress bar and a three-column result list. No signal is connected and no widget
 * pointer is kept as a member here.
 */
#include "Ledgerwell/dialogs/DlgFindInDirectory.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/ControlId.h"

using platform::ui::Named;

CDlgFindInDirectory::CDlgFindInDirectory(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("139"));
  auto* text = Named(new QLineEdit(this), IDC_FIND_TEXT);
  auto* scope = Named(new QComboBox(this), IDC_SCOPE);
  // The entries carry no data of their own, so a choice can be told only by its index, 0 to 2, or
  // by its text.
  scope->addItems({QStringLiteral("在当内容中查找"), QStringLiteral("在当前文档中查找"),
                   QStringLiteral("在目录中查找所有")});
  auto* folder = Named(new QLineEdit(this), IDC_FIND_FOLDER);
  auto* find = Named(new QPushButton(QStringLiteral("查找"), this), IDC_FIND);
  auto* progress = Named(new QProgressBar(this), IDC_PROGRESS);
  // Hidden explicitly, so showing the panel does not bring the bar up with the other children.
  progress->hide();
  auto* results = Named(new QTreeWidget(this), IDC_RESULTS);
  results->setRootIsDecorated(false);
  results->setHeaderLabels({QStringLiteral("关键字"), QStringLiteral("值"), QStringLiteral("文件")});
  results->setColumnWidth(0, 200);
  results->setColumnWidth(1, 400);
  results->setColumnWidth(2, 400);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("查找内容:"), this), 0, 0);
  grid->addWidget(text, 0, 1);
  grid->addWidget(scope, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("查找目录:"), this), 1, 0);
  grid->addWidget(folder, 1, 1);
  grid->addWidget(find, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(progress);
  layout->addWidget(results);
}
