/*
 * Checks the edit control that lets a user jump from a name in a text to the item of that name.
 * The control is driven with real mouse and key events, and what it asks of its window is recorded
 * by a host that stores the calls as texts in order. The first tests cover how a run of characters
 * around the caret is found and which run wins on a double-click. The later ones cover line
 * breaks, tabs with undo and selection, and the save button check that follows a change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSet>
#include <QTest>
#include <QTextBlock>

#include "Ledgerwell/store/EditCodeList.h"
#include "QtPrint.h"

namespace {

// A window that records what the edit control asks of it.
class RecordingHost : public EditCodeListHost {
 public:
  QString ItemName() const override { return item; }
  bool HasValue(const QString& name) override { return values.contains(name); }
  void CommitEdit() override { calls << QStringLiteral("commit"); }
  void GoTo(const QString& name) override { calls << QStringLiteral("goto:") + name; }
  // The edit is null until SetUp sets it, so a check made during construction records an empty
  // text and does not crash.
  void UpdateSaveButton() override { saveChecks << (edit ? edit->Text() : QString()); }

  QString item;
  QSet<QString> values;
  QStringList calls;
  QStringList saveChecks;  // the edit area's text at each check
  const CEditCodeList* edit = nullptr;
};

class EditCodeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.edit = &edit_;
    edit_.resize(600, 300);
    edit_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit_));
  }
  // Turns a text position into a point at the left edge of that character, halfway up its line, so
  // the click puts the caret at the wanted position.
  void DoubleClickAt(int position) {
    QTextCursor cursor(edit_.document());
    cursor.setPosition(position);
    const QRect caret = edit_.cursorRect(cursor);
    QTest::mouseDClick(edit_.viewport(), Qt::LeftButton, {}, QPoint(caret.left(), caret.center().y()));
  }

  // The host must stay declared before the edit control, which takes a reference to it on
  // construction and is destroyed first.
  RecordingHost host_;
  CEditCodeList edit_{host_};
};

TEST(EditCodeRun, StopsAtStopCharactersAndLineBreaksUnderTheLineRule) {
  using editcode::FindRun;
  using editcode::TextRun;
  // Positions are half-open: from caret 3 the run reaches back to the bracket at 1 and on to the
  // one at 4, giving 2 to 4, the text bc.
  EXPECT_EQ(FindRun(u"a[bc]d", u"[]", 3, true), (TextRun{2, 4}));
  EXPECT_EQ(FindRun(u"a[bc]d", u"[]", 1, true), std::nullopt);  // caret on a stop
  EXPECT_EQ(FindRun(u"abc", u"[]", 3, true), (TextRun{0, 3}));   // text ends bound the run
  // With the line rule a break between the brackets voids the run altogether; without it the run
  // spans the break, 1 to 4.
  EXPECT_EQ(FindRun(u"[a\nb]", u"[]", 1, true), std::nullopt);
  EXPECT_EQ(FindRun(u"[a\nb]", u"[]", 1, false), (TextRun{1, 4}));
  EXPECT_EQ(FindRun(u"a\nb", u"\r\n", 0, true), (TextRun{0, 1}));  // a stop break ends the run
}

struct DoubleClickCase {
  const char* label;
  const char16_t* text;
  int caret;
  QStringList valued;
  const char16_t* selected;
  const char16_t* goesTo;  // nullptr: no item asked for
};

// Without a value the shorter of the two runs wins: at caret 8 the brackets hold "my alpha" with 8
// characters, the blanks bound "alpha]" with 6. In "call(alpha beta)" both have 10 and the run
// between blanks is taken. A run can be selected and still lead to a shorter name, as the line
// holding [x] shows.
TEST_F(EditCodeListTest, DoubleClickSelectsTheRunAndGoesToItsName) {
  const DoubleClickCase cases[] = {
      {"bracketed name with a value", u"see [alpha] here", 6, {"alpha"}, u"alpha", u"alpha"},
      {"bracketed name without a value", u"see [alpha] here", 6, {}, u"alpha", u"alpha"},
      {"shorter run than the bracketed name", u"see [my alpha] here", 8, {}, u"alpha]", u"alpha]"},
      {"equal runs: blank pair first", u"call(alpha beta)", 6, {}, u"call(alpha", u"call(alpha"},
      {"start of a line", u"first line\nsee [x] now", 11, {"x"}, u"see [x] now", u"x"},
      {"caret on a delimiter", u"x (y) z", 2, {}, u"(y)", u"(y)"},
      {"caret at the end", u"call(alpha beta)", 16, {}, u"", nullptr},
      {"closing bracket alone", u"x]", 0, {"x"}, u"x]", u"x]"},
      {"brackets on two lines", u"[ab\ncd] e", 5, {"ab\ncd"}, u"cd", u"cd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    host_.values = QSet<QString>(c.valued.begin(), c.valued.end());
    host_.calls.clear();
    edit_.setPlainText(QString::fromUtf16(c.text));
    DoubleClickAt(c.caret);
    // Qt returns line breaks in a selection as paragraph separators, so the expected text is
    // converted before comparing.
    EXPECT_EQ(edit_.textCursor().selectedText(),
              QString::fromUtf16(c.selected).replace(u'\n', QChar::ParagraphSeparator));
    const QStringList expected =
        c.goesTo ? QStringList{QStringLiteral("goto:") + QString::fromUtf16(c.goesTo)}
                 : QStringList{};
    // The edit is never modified here, but a commit would still be asked
    // for another valued item; these cases name none but the shown one.
    QStringList gotos = host_.calls.filter(QStringLiteral("goto:"));
    EXPECT_EQ(gotos, expected);
  }
}

// Caret 2 lies in other, 10 in current and 20 in none. A commit comes first for other alone:
// current is already shown, and none has no value to switch to.
TEST_F(EditCodeListTest, DoubleClickCommitsThePendingEditOnlyWhenAnotherItemIsShown) {
  host_.item = QStringLiteral("current");
  host_.values = {QStringLiteral("current"), QStringLiteral("other")};
  edit_.setPlainText(QStringLiteral("[other] [current] [none]"));
  const struct {
    int caret;
    QStringList calls;
  } cases[] = {
      {2, {"commit", "goto:other"}},
      {10, {"goto:current"}},
      {20, {"goto:none"}},
  };
  for (const auto& c : cases) {
    host_.calls.clear();
    DoubleClickAt(c.caret);
    EXPECT_EQ(host_.calls, c.calls) << c.caret;
  }
}

TEST_F(EditCodeListTest, RightDoubleClickAsksNothing) {
  host_.values = {QStringLiteral("alpha")};
  edit_.setPlainText(QStringLiteral("[alpha]"));
  QTextCursor cursor(edit_.document());
  cursor.setPosition(3);
  QTest::mouseDClick(edit_.viewport(), Qt::RightButton, {}, edit_.cursorRect(cursor).center());
  EXPECT_TRUE(host_.calls.isEmpty());
}

// The clipboard mixes LF and a lone CR; both must come out as CR LF.
TEST_F(EditCodeListTest, PastedLineBreaksLeaveTheControlAsCrLf) {
  QGuiApplication::clipboard()->setText(QStringLiteral("a\nb\rc"));
  edit_.paste();
  EXPECT_EQ(edit_.Text(), QStringLiteral("a\r\nb\r\nc"));
  EXPECT_TRUE(edit_.textCursor().atEnd());

  // Also a break at the very start, one typed with Shift, and CR LF itself.
  edit_.setPlainText(QStringLiteral("\nx\r\ny"));
  edit_.moveCursor(QTextCursor::End);
  // Shift with Return puts a line separator into the document, not a new paragraph, and must still
  // leave as CR LF. The no-break space has to survive, although Qt's toPlainText would turn it
  // into a plain blank.
  QTest::keyClick(&edit_, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&edit_, QStringLiteral("z\u00a0"));
  EXPECT_EQ(edit_.Text(), QStringLiteral("\r\nx\r\ny\r\nz\u00a0"));
}

TEST_F(EditCodeListTest, TypedOrPastedTabsBecomeFourBlanksUndoneInOneStep) {
  edit_.setPlainText(QStringLiteral("x"));
  edit_.moveCursor(QTextCursor::End);
  QTest::keyClick(&edit_, Qt::Key_Tab);
  EXPECT_EQ(edit_.Text(), QStringLiteral("x    "));
  EXPECT_EQ(edit_.textCursor().position(), 5);
  edit_.undo();
  EXPECT_EQ(edit_.Text(), QStringLiteral("x"));
  // setPlainText clears the undo history, so the tab and its replacement must have been the single
  // step in it.
  EXPECT_FALSE(edit_.document()->isUndoAvailable());

  QGuiApplication::clipboard()->setText(QStringLiteral("\ta\tb"));
  edit_.paste();
  EXPECT_EQ(edit_.Text(), QStringLiteral("x    a    b"));
  EXPECT_TRUE(edit_.textCursor().atEnd());
  edit_.undo();
  EXPECT_EQ(edit_.Text(), QStringLiteral("x"));
}

TEST_F(EditCodeListTest, TabsInsertedElsewhereKeepTheSelectionOnItsCharacters) {
  edit_.setPlainText(QStringLiteral("abc def"));
  QTextCursor selection(edit_.document());
  selection.setPosition(4);
  selection.setPosition(7, QTextCursor::KeepAnchor);
  edit_.setTextCursor(selection);
  // The second cursor inserts at position 0 while the user's selection covers 4 to 7. Two tabs
  // become eight blanks, so the selection has to move to 12 to 15 to stay on def.
  QTextCursor other(edit_.document());
  other.insertText(QStringLiteral("\t\t"));
  EXPECT_EQ(edit_.Text(), QStringLiteral("        abc def"));
  EXPECT_EQ(edit_.textCursor().selectedText(), QStringLiteral("def"));
  // Undoing never stalls on a tab it brings back.
  for (int steps = 0; edit_.document()->isUndoAvailable() && steps < 10; ++steps) edit_.undo();
  EXPECT_EQ(edit_.Text(), QStringLiteral("abc def"));
}

TEST_F(EditCodeListTest, ShownTextIsRepairedAndEveryChangeChecksTheSaveButton) {
  edit_.setPlainText(QStringLiteral("a\tb"));
  EXPECT_EQ(edit_.Text(), QStringLiteral("a    b"));
  ASSERT_FALSE(host_.saveChecks.isEmpty());
  EXPECT_EQ(host_.saveChecks.last(), QStringLiteral("a    b"));

  edit_.selectAll();
  QTest::keyClick(&edit_, Qt::Key_Delete);
  EXPECT_EQ(host_.saveChecks.last(), QString());

  // A change that needs no repair is checked as well.
  const auto before = host_.saveChecks.size();
  QTest::keyClick(&edit_, Qt::Key_Q);
  // Exactly one more check is expected for a plain key; the repaired cases above look just at the
  // last check, which must see the text after the repair.
  EXPECT_EQ(host_.saveChecks.size(), before + 1);
  EXPECT_EQ(host_.saveChecks.last(), QStringLiteral("q"));
}

}  // namespace
