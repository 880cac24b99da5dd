#include "Ledgerwell/store/ValueFind.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include "Ledgerwell/store/EditCodeList.h"
#include "platform/ui/Prompt.h"

namespace valuefind {


std::optional<qsizetype> FindInText(QStringView text, QStringView search,
                                    Qt::CaseSensitivity cs, bool down, qsizetype selectionStart,
                                    qsizetype selectionEnd) {
  if (search.isEmpty()) return std::nullopt;
  if (down) {
    const qsizetype found = text.indexOf(search, selectionEnd, cs);
    if (found < 0) return std::nullopt;
    return found;
  }
  std::optional<qsizetype> last;
  for (qsizetype found = text.indexOf(search, 0, cs); found >= 0 && found < selectionStart;
       found = text.indexOf(search, found + search.size(), cs))
    last = found;
  return last;
}

bool FindNext(QPlainTextEdit& edit, const QString& search, bool matchCase, bool down,
              QWidget* messageParent) {
  if (search.isEmpty()) return false;
  const QString text = editcode::DocumentText(*edit.document());
  QTextCursor cursor = edit.textCursor();
  const auto found = FindInText(text, search, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive,
                                down, cursor.selectionStart(), cursor.selectionEnd());
  if (found) {
    cursor.setPosition(int(*found));
    cursor.setPosition(int(*found + search.size()), QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    edit.setFocus();
    return true;
  }
  // "Still not found" is true only of a text without any occurrence; past
  // the last of several the search only starts over.
  const bool none = !text.contains(search, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
  platform::ui::Prompts().Message(
      messageParent,
      (none ? QStringLiteral("搜索到结束位置仍未找到:%1,将从头开始查找。")
            : QStringLiteral("已搜索到结束位置:%1,将从头开始查找。"))
          .arg(search),
      none ? QStringLiteral("未找到") : QStringLiteral("查找"), platform::ui::Buttons::Ok,
      platform::ui::Icon::None);
  cursor.setPosition(down ? 0 : int(text.size()));
  edit.setTextCursor(cursor);
  // The message took the keyboard: it goes back to the text area, so typing
  // and undo work there at once.
  edit.activateWindow();
  edit.setFocus();
  return false;
}

}  // namespace valuefind
