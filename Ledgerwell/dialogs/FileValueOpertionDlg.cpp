/*
 * Asks what to do with a file and returns the choice as the dialog's end code. Ask runs the dialog
 * on the stack, each button ends it through done with its own code, and exec hands that code back.
 */
#include "Ledgerwell/dialogs/FileValueOpertionDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CFileValueOpertionDlg::CFileValueOpertionDlg(const QString& caption, const QString& information,
                                             QWidget* parent)
    : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("133"));
  setWindowTitle(caption.isEmpty() ? QStringLiteral("选择如何编辑内嵌文件?") : caption);
  setModal(true);
  auto* info = new QLabel(information, this);
  info->setObjectName(QString::number(IDC_INFORMATION));
  info->setWordWrap(true);
  // Without this the label guesses the format, and information that looks like markup would be
  // shown as rich text.
  info->setTextFormat(Qt::PlainText);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel(QStringLiteral("如何处理文件："), this));
  const struct {
    int id;
    const char16_t* text;
    int code;
  } choices[] = {
      {IDC_EDIT_FILE, u"编辑文件[&E]", kEditFile},
      {IDC_REPLACE_BY_TEXT, u"用文本替代[&R]", kReplaceByText},
      {IDC_VIEW_FILE, u"查看文件[&S]", kViewFile},
      {IDC_CANCEL, u"取消[&C]", kCancel},
  };
  for (const auto& choice : choices) {
    auto* button = new QPushButton(QString::fromUtf16(choice.text), this);
    button->setObjectName(QString::number(choice.id));
    // Enter edits the file unless the user moved to another button.
    button->setDefault(choice.id == IDC_EDIT_FILE);
    // The code is copied into the lambda because the choices array is gone once the constructor
    // returns, long before a click.
    connect(button, &QPushButton::clicked, this, [this, code = choice.code] { done(code); });
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(info);
  layout->addLayout(buttons);
}

// QDialog's own reject would end with Rejected, which is 0, whatever value kCancel has.
void CFileValueOpertionDlg::reject() { done(kCancel); }

int CFileValueOpertionDlg::Ask(QWidget* parent, const QString& caption,
                               const QString& information) {
  CFileValueOpertionDlg dialog(caption, information, parent);
  return dialog.exec();
}
