// The edit area of the main window (control 1003). It gives its text out with
// CR LF line ends, turns typed or pasted tabs into four blanks, and makes a
// double-click on a name go to that item of the open store.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class QTextDocument;

// What the edit control needs from the window that shows the items.
class EditCodeListHost {
 public:
  virtual ~EditCodeListHost() = default;
  // The item whose value the edit area shows.
  virtual QString ItemName() const = 0;
  // True when the open store holds a real value for the name; a text that
  // only stands in for a value (a download state) is none.
  virtual bool HasValue(const QString& name) = 0;
  // Writes a pending edit to the item it belongs to.
  virtual void CommitEdit() = 0;
  // Shows the named item of the open store.
  virtual void GoTo(const QString& item) = 0;
  // The window's own handling of a change of the edit area.
  virtual void UpdateSaveButton() = 0;
};

namespace editcode {

// A range [start, end) of the text.
struct TextRun {
  qsizetype start = 0;
  qsizetype end = 0;
  bool operator==(const TextRun&) const = default;
  qsizetype Length() const { return end - start; }
};

// The run around the caret that holds no stop character. None when the
// character at the caret is a stop character, or, with the line rule, when a
// line break that is no stop character comes first.
std::optional<TextRun> FindRun(QStringView text, QStringView stops, qsizetype caret,
                               bool lineRule);

// What a double-click selects and the item name it goes to.
struct DoubleClickChoice {
  TextRun selection;
  QString name;
};

// The selection for a double-click with the caret at `caret` (text with one
// character per line break): a bracketed name that has a value, else the
// rest of the line at a line's start, else the shortest run between the
// delimiter pairs. The name is the selected text, or the part between its
// first "[" and "]" when both are there with something between.
DoubleClickChoice ChooseOnDoubleClick(QStringView text, qsizetype caret,
                                      const std::function<bool(const QString&)>& hasValue);

// The document's text with one "\n" per line break, positions unchanged.
QString DocumentText(const QTextDocument& document);

// A text as the edit area would show it: each CR LF, CR or LF one "\n", each
// tab four blanks.
QString AsShown(QString text);

}  // namespace editcode

class CEditCodeList : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CEditCodeList(EditCodeListHost& host, QWidget* parent = nullptr);

  // The text as it goes into a store or out of the window: every line break
  // as CR LF.
  QString Text() const;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void OnContentsChange(int position, int removed, int added);
  void OnContentsChanged();
  void ReplaceTabs(int from, int to);

  EditCodeListHost& host_;
  // The range changed since the last repair; start < 0 when none.
  int changedFrom_ = -1;
  int changedTo_ = -1;
  bool repairing_ = false;
  // Redo steps after the last change: more of them means the change was an
  // undo, whose text is left as it was before.
  int redoSteps_ = 0;
};
