/*
 * Shows a fixed list of key descriptions as one read-only text that fills the dialog. The
 * constructor joins what Lines() returns, so callers of Lines() read the same text as the user.
 */
#include "Ledgerwell/dialogs/DlgHotKey.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

const QStringList& CDlgHotKey::Lines() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QStringList lines{
      QStringLiteral("CTRL+TAB           拷贝并且隐藏窗口-唤醒显示窗口"),
      QStringLiteral("CTRL+E      CTRL+e 编辑窗口内容    "),
      QStringLiteral("CTRL+M      CTRL+m 最大化窗口      "),
      QStringLiteral("CTRL+1             编辑窗口最大化  "),
      QStringLiteral("CTRL+2             唤醒工作流系统  "),
      QStringLiteral("CTRL+UP            前进            "),
      QStringLiteral("CTRL+DOWN          后退            "),
      QStringLiteral("CTRL+F      CTRL+f 查找            "),
      QStringLiteral("CTRL+RETURN        打开当前选择内容"),
      QStringLiteral("CTRL+S      CTRL+s 保存内容        "),
      QString(),
      QStringLiteral(">>>>>>>>>>>按ESC关闭窗口<<<<<<<<<<<<<"),
  };
  return lines;
}

CDlgHotKey::CDlgHotKey(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("132"));
  auto* text = new QPlainTextEdit(this);
  text->setObjectName(QString::number(IDC_HOTKEY_TEXT));
  text->setReadOnly(true);
  // Wrapping would break the columns, which are padded with blanks; a narrow window scrolls
  // instead.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The 12 entries are joined by 11 line breaks; the empty one leaves a blank line before the
  // closing hint.
  text->setPlainText(Lines().join(u'\n'));
  text->moveCursor(QTextCursor::Start);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  resize(480, 300);
}
