#include "Ledgerwell/store/EditCodeList.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <vector>

namespace editcode {
namespace {

const QString kTabBlanks = QStringLiteral("    ");

bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// The pairs a double-click looks between, in the order that wins on equal
// length.
constexpr std::array<std::array<char16_t, 2>, 8> kDelimiterPairs{{
    {u' ', u' '},
    {u'\'', u'\''},
    {u'"', u'"'},
    {u'[', u']'},
    {u'(', u')'},
    {u'$', u'$'},
    {u'`', u'`'},
    {u'\r', u'\n'},
}};

// A bracketed name around the caret: the run between a "[" on its left and a
// "]" on its right, both on the caret's line.
std::optional<TextRun> BracketedName(QStringView text, qsizetype caret) {
  const auto run = FindRun(text, u"[]", caret, true);
  if (!run || run->start == 0 || run->end >= text.size()) return std::nullopt;
  if (text[run->start - 1] != u'[' || text[run->end] != u']') return std::nullopt;
  return run;
}

TextRun RestOfLine(QStringView text, qsizetype caret) {
  qsizetype end = caret;
  while (end < text.size() && !IsLineBreak(text[end])) ++end;
  return {caret, end};
}

TextRun ShortestDelimitedRun(QStringView text, qsizetype caret) {
  std::optional<TextRun> best;
  for (const auto& pair : kDelimiterPairs) {
    const char16_t stops[] = {pair[0], pair[1], u'\r', u'\n'};
    const auto run = FindRun(text, QStringView(stops, 4), caret, false);
    if (run && (!best || run->Length() < best->Length())) best = run;
  }
  return best.value_or(TextRun{caret, caret});
}

QString NameIn(const QString& selected) {
  const qsizetype open = selected.indexOf(u'[');
  const qsizetype close = selected.indexOf(u']');
  if (open >= 0 && close >= open + 2) return selected.mid(open + 1, close - open - 1);
  return selected;
}

}  // namespace

std::optional<TextRun> FindRun(QStringView text, QStringView stops, qsizetype caret,
                               bool lineRule) {
  caret = std::clamp<qsizetype>(caret, 0, text.size());
  const auto isStop = [&](QChar c) { return stops.contains(c); };
  // Reaching a line break that is no stop means the run would leave its line.
  const auto endsRun = [&](QChar c) { return isStop(c) || (lineRule && IsLineBreak(c)); };
  if (caret < text.size() && isStop(text[caret])) return std::nullopt;
  qsizetype start = caret;
  while (start > 0 && !endsRun(text[start - 1])) --start;
  qsizetype end = caret;
  while (end < text.size() && !endsRun(text[end])) ++end;
  if (start > 0 && !isStop(text[start - 1])) return std::nullopt;
  if (end < text.size() && !isStop(text[end])) return std::nullopt;
  return TextRun{start, end};
}

DoubleClickChoice ChooseOnDoubleClick(QStringView text, qsizetype caret,
                                      const std::function<bool(const QString&)>& hasValue) {
  caret = std::clamp<qsizetype>(caret, 0, text.size());
  std::optional<TextRun> selection;
  if (const auto name = BracketedName(text, caret);
      name && name->Length() > 0 &&
      hasValue(text.sliced(name->start, name->Length()).toString())) {
    selection = name;
  } else if (caret == 0 || IsLineBreak(text[caret - 1])) {
    selection = RestOfLine(text, caret);
  } else {
    selection = ShortestDelimitedRun(text, caret);
  }
  const QString selected = text.sliced(selection->start, selection->Length()).toString();
  return {*selection, NameIn(selected)};
}

QString DocumentText(const QTextDocument& document) {
  QString text = document.toRawText();
  // The document keeps its own marks for breaks; a line separator (Shift+Enter)
  // is a line break to the user as well. Everything else, no-break spaces
  // included, stays as typed.
  for (QChar& c : text) {
    switch (c.unicode()) {
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
      case 0xfdd0:
      case 0xfdd1:
        c = u'\n';
        break;
      default:
        break;
    }
  }
  return text;
}

QString AsShown(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  return text.replace(u'\t', kTabBlanks);
}

}  // namespace editcode

CEditCodeList::CEditCodeList(EditCodeListHost& host, QWidget* parent)
    : QPlainTextEdit(parent), host_(host) {
  setObjectName(QStringLiteral("1003"));
  connect(document(), &QTextDocument::contentsChange, this, &CEditCodeList::OnContentsChange);
  connect(document(), &QTextDocument::contentsChanged, this, &CEditCodeList::OnContentsChanged);
}

QString CEditCodeList::Text() const {
  QString text = editcode::DocumentText(*document());
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

void CEditCodeList::OnContentsChange(int position, int removed, int added) {
  if (repairing_) return;
  const int end = position + added;
  if (changedFrom_ < 0) {
    changedFrom_ = position;
    changedTo_ = end;
    return;
  }
  // An earlier change not yet repaired moves with this one.
  if (changedTo_ > position) changedTo_ = std::max(position, changedTo_ + added - removed);
  changedFrom_ = std::min(changedFrom_, position);
  changedTo_ = std::max(changedTo_, end);
}

void CEditCodeList::OnContentsChanged() {
  if (repairing_) return;
  const int redoSteps = document()->availableRedoSteps();
  const bool undone = redoSteps > redoSteps_;
  if (changedFrom_ >= 0) {
    const int from = changedFrom_;
    const int to = changedTo_;
    changedFrom_ = changedTo_ = -1;
    // Repairing what an undo brought back would make a new step and lose
    // the steps that could be redone.
    if (!undone) ReplaceTabs(from, to);
  }
  redoSteps_ = document()->availableRedoSteps();
  host_.UpdateSaveButton();
}

// Typed and pasted tabs become blanks before they reach the document, so the
// blanks are the very step that one undo takes back; the repair after each
// change catches tabs arriving any other way.
void CEditCodeList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab && !isReadOnly() && !tabChangesFocus() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    insertPlainText(editcode::kTabBlanks);
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CEditCodeList::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText() || !source->text().contains(u'\t')) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  QMimeData blanks;
  blanks.setText(QString(source->text()).replace(u'\t', editcode::kTabBlanks));
  QPlainTextEdit::insertFromMimeData(&blanks);
}

void CEditCodeList::ReplaceTabs(int from, int to) {
  QTextDocument* doc = document();
  // The document's last character is its closing mark, never text.
  to = std::min(to, doc->characterCount() - 1);
  if (from >= to) return;
  QTextCursor range(doc);
  range.setPosition(from);
  range.setPosition(to, QTextCursor::KeepAnchor);
  const QString changed = range.selectedText();
  std::vector<int> tabs;
  for (qsizetype i = changed.indexOf(u'\t'); i >= 0; i = changed.indexOf(u'\t', i + 1))
    tabs.push_back(from + int(i));
  if (tabs.empty()) return;

  // Each tab before a selection end moves that end by three; an end right
  // before a tab stays before its blanks.
  const auto moved = [&](int position) {
    const auto before = std::lower_bound(tabs.begin(), tabs.end(), position) - tabs.begin();
    return position + 3 * int(before);
  };
  const QTextCursor user = textCursor();
  const int anchor = moved(user.anchor());
  const int position = moved(user.position());

  QScopedValueRollback guard(repairing_, true);
  QTextCursor cursor(doc);
  // Part of the change that brought the tabs: one undo takes both back.
  cursor.joinPreviousEditBlock();
  for (auto tab = tabs.rbegin(); tab != tabs.rend(); ++tab) {
    cursor.setPosition(*tab);
    cursor.setPosition(*tab + 1, QTextCursor::KeepAnchor);
    cursor.insertText(editcode::kTabBlanks);
  }
  cursor.endEditBlock();

  QTextCursor kept(doc);
  kept.setPosition(anchor);
  kept.setPosition(position, QTextCursor::KeepAnchor);
  setTextCursor(kept);
}

void CEditCodeList::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    return;
  }
  event->accept();
  const int caret = cursorForPosition(event->position().toPoint()).position();
  const auto choice = editcode::ChooseOnDoubleClick(
      editcode::DocumentText(*document()), caret,
      [this](const QString& name) { return host_.HasValue(name); });
  QTextCursor cursor = textCursor();
  cursor.setPosition(int(choice.selection.start));
  cursor.setPosition(int(choice.selection.end), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  // An empty name names no item: going there would change nothing.
  if (choice.name.isEmpty()) return;
  // Showing another item replaces the edit area's text: the pending edit
  // goes to its own item first, as choosing from the item list does.
  if (choice.name != host_.ItemName() && host_.HasValue(choice.name)) host_.CommitEdit();
  host_.GoTo(choice.name);
}
