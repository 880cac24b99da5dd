/*
 * Builds a modal password prompt whose closing paths run through the overridden accept and reject;
 * these record the outcome that Ask turns into an optional once exec returns.
 */
#include "Ledgerwell/store/DlgPassword.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


CDlgPassword::CDlgPassword(const QString& caption, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("131"));
  setWindowTitle(caption.isEmpty() ? QStringLiteral("请输入密码") : caption);
  setModal(true);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QString::number(IDC_PASSWORD));
  edit_->setEchoMode(QLineEdit::Password);
  auto* ok = new QPushButton(QStringLiteral("确定[&O]"), this);
  ok->setObjectName(QString::number(IDC_OK));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消[&C]"), this);
  cancel->setObjectName(QString::number(IDC_CANCEL));
  // Without this, Cancel would become the default button while focused; now Enter still presses OK
  // there.
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &CDlgPassword::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgPassword::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
  resize(360, sizeHint().height());
}

void CDlgPassword::accept() {
  password_ = edit_->text();
  accepted_ = true;
  done(kConfirmed);
}

// Esc and the window's close button arrive here too, through QDialog; password_ stays empty.
void CDlgPassword::reject() {
  accepted_ = false;
  done(kCancelled);
}

std::optional<QString> CDlgPassword::Ask(QWidget* parent, const QString& caption) {
  CDlgPassword dialog(caption, parent);
  const int code = dialog.exec();
  // kConfirmed is 0, the same number as QDialog::Rejected, so the code alone proves nothing. A
  // confirmed empty edit returns an empty string, not nullopt.
  if (code == kConfirmed && dialog.Accepted()) return dialog.Password();
  return std::nullopt;
}
