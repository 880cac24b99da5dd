/*
 * Builds a modeless find window and turns each press of its find button into a FindNext signal. It
 * searches nothing itself; the receiver does, and the window stays open so the search can be
 * repeated.
 */
#include "Ledgerwell/dialogs/ValueFindDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/ControlId.h"

using platform::ui::Named;

CValueFindDlg::CValueFindDlg(const QString& findWhat, QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("查找"));
  setModal(false);
  findWhat_ = Named(new QLineEdit(findWhat, this), IDC_FIND_WHAT);
  auto* label = new QLabel(QStringLiteral("查找内容(&N):"), this);
  label->setBuddy(findWhat_);
  matchCase_ = Named(new QCheckBox(QStringLiteral("区分大小写(&C)"), this), IDC_MATCH_CASE);

  auto* direction = new QGroupBox(QStringLiteral("方向"), this);
  // Both radio buttons have the group box as parent, which makes them exclude each other, so down_
  // alone tells the direction.
  auto* up = Named(new QRadioButton(QStringLiteral("向上(&U)"), direction), IDC_UP);
  down_ = Named(new QRadioButton(QStringLiteral("向下(&D)"), direction), IDC_DOWN);
  down_->setChecked(true);
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(up);
  directionLayout->addWidget(down_);

  auto* findNext = Named(new QPushButton(QStringLiteral("查找下一个(&F)"), this), IDC_FIND_NEXT);
  findNext->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), IDC_CANCEL);
  // Push buttons in a dialog are auto-default; with that off, Enter finds next even while this
  // button has the focus.
  cancel->setAutoDefault(false);
  // The fields are read at the click, so edits made since the last find count.
  connect(findNext, &QPushButton::clicked, this,
          [this] { emit FindNext(FindWhat(), MatchCase(), SearchDown()); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(label, 0, 0);
  grid->addWidget(findWhat_, 0, 1);
  grid->addWidget(matchCase_, 1, 0);
  grid->addWidget(direction, 1, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(findNext);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // Selected whole, so typing replaces the text handed in.
  findWhat_->selectAll();
}

CValueFindDlg* CValueFindDlg::Open(QWidget* owner, const QString& findWhat) {
  auto* dialog = new CValueFindDlg(findWhat, owner);
  // Cancel deletes the dialog too, since reject ends in done, which honours this attribute.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Returns at once, so the caller can connect FindNext before any click is handled.
  dialog->show();
  return dialog;
}

QString CValueFindDlg::FindWhat() const { return findWhat_->text(); }
bool CValueFindDlg::MatchCase() const { return matchCase_->isChecked(); }
bool CValueFindDlg::SearchDown() const { return down_->isChecked(); }
