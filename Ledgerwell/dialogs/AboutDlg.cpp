/*
 * Puts up a small dialog with the program's name and one button, all built in the constructor;
 * pressing the button closes it with an accepted result.
 */
#include "Ledgerwell/dialogs/AboutDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("100"));
  setWindowTitle(QStringLiteral("关于 Quillery"));
  // The version shows once the program is given one.
  const QString version = QCoreApplication::applicationVersion();
  auto* name = new QLabel(version.isEmpty() ? QStringLiteral("Quillery")
                                            : QStringLiteral("Quillery %1").arg(version),
                          this);
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name);
  // The button row was made without a parent; adding it here hands it to the outer layout, which
  // then owns it.
  layout->addLayout(buttons);
}
