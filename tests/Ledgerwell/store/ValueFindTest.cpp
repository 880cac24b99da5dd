/*
 * Checks text search at two levels and through the find dialog. A table drives the plain search
 * over a fixed string. A fixture then runs the editor search on the same string, with a scripted
 * prompt service in place of the real one, so each expected message has to be queued before the
 * search that raises it. The last tests click the dialogs' own button, whose signal is wired to
 * the editor search, and check a new dialog's initial state.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "Ledgerwell/dialogs/ValueFindDlg.h"
#include "Ledgerwell/store/ValueFind.h"
#include "QtPrint.h"
#include "platform/ui/Prompt.h"

namespace {

using platform::ui::Answer;

// The length is 15, so 15 is the caret position after the last character. The newline takes one
// position in the editor's document too, which lets the same offsets serve both the plain and the
// editor tests.
constexpr char16_t kText[] = u"one Two\none two";  // "one" at 0 and 8, "two" at 4 and 12

// Past the last of the text's occurrences the search only starts over.
QString EndMessage(const QString& search) {
  return QStringLiteral("已搜索到结束位置:%1,将从头开始查找。").arg(search);
}

// A downward search begins at selectionEnd, an upward one accepts only matches ending at or before
// selectionStart. Equal values stand for a bare caret.
struct FindCase {
  const char* label;
  const char16_t* search;
  bool matchCase;
  bool down;
  int selectionStart;
  int selectionEnd;
  int found;  // -1: not found
};

TEST(ValueFind, FindsDownFromTheSelectionEndAndUpBeforeItsStart) {
  // With 0 to 3 selected, going down starts at 3 and lands on 8. With 8 to 11 selected, going up
  // must end by 8, so it lands on 0. A caret at 9 is already inside the last "one", which
  // therefore no longer counts.
  const FindCase cases[] = {
      {"down: a match at 0", u"one", true, true, 0, 0, 0},
      {"down: past the selected match", u"one", true, true, 0, 3, 8},
      {"down: after the last", u"one", true, true, 9, 9, -1},
      {"up: caret after the first", u"one", true, false, 3, 3, 0},
      {"up: from the end", u"one", true, false, 15, 15, 8},
      {"up: the selected match is skipped", u"one", true, false, 8, 11, 0},
      {"up: before every occurrence", u"two", false, false, 2, 2, -1},
      {"case on", u"two", true, true, 0, 0, 12},
      {"case off", u"two", false, true, 0, 0, 4},
      {"case off, up", u"TWO", false, false, 15, 15, 12},
      {"case on, up", u"TWO", true, false, 15, 15, -1},
      {"empty search", u"", false, true, 0, 0, -1},
  };
  for (const auto& c : cases) {
    const auto found = valuefind::FindInText(
        kText, c.search, c.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive, c.down,
        c.selectionStart, c.selectionEnd);
    EXPECT_EQ(found.value_or(-1), c.found) << c.label;
  }
}

// Ownership of the scripted service passes to the installed slot, and prompts_ is only a borrowed
// pointer for queuing expectations and reading results.
class FindInEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto scripted = std::make_unique<platform::ui::ScriptedPromptService>();
    prompts_ = scripted.get();
    previous_ = platform::ui::InstallPrompts(std::move(scripted));
    edit_.setPlainText(QString::fromUtf16(kText));
  }
  void TearDown() override {
    // Both checks must precede the reinstall below, which takes the scripted service out of use
    // and leaves prompts_ unfit to read.
    EXPECT_TRUE(prompts_->Failures().isEmpty()) << prompts_->Failures().join('\n').toStdString();
    EXPECT_TRUE(prompts_->Finished());
    platform::ui::InstallPrompts(std::move(previous_));
  }
  void Select(int start, int end) {
    QTextCursor cursor(edit_.document());
    // The first call sets anchor and caret together; KeepAnchor then moves the caret alone, so
    // start equal to end selects nothing.
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    edit_.setTextCursor(cursor);
  }

  platform::ui::ScriptedPromptService* prompts_ = nullptr;
  std::unique_ptr<platform::ui::PromptService> previous_;
  QPlainTextEdit edit_;
};

TEST_F(FindInEditTest, MatchIsSelected) {
  Select(0, 3);
  EXPECT_TRUE(valuefind::FindNext(edit_, QStringLiteral("ONE"), false, true, nullptr));
  EXPECT_EQ(edit_.textCursor().selectionStart(), 8);
  EXPECT_EQ(edit_.textCursor().selectionEnd(), 11);
}

// A failed search still moves the caret: to 0 going down, to 15 going up. That is why repeating
// the identical call succeeds, finding "one" at 0 and "two" at 12. The message wording is the same
// for both directions.
TEST_F(FindInEditTest, EndReachedSaysSoAndRestartsFromTheFarEnd) {
  prompts_->ExpectMessage(EndMessage(QStringLiteral("one")), Answer::Ok, QStringLiteral("查找"));
  Select(9, 9);
  EXPECT_FALSE(valuefind::FindNext(edit_, QStringLiteral("one"), true, true, nullptr));
  EXPECT_EQ(edit_.textCursor().position(), 0);
  EXPECT_TRUE(valuefind::FindNext(edit_, QStringLiteral("one"), true, true, nullptr));
  EXPECT_EQ(edit_.textCursor().selectionStart(), 0);

  prompts_->ExpectMessage(EndMessage(QStringLiteral("two")), Answer::Ok, QStringLiteral("查找"));
  Select(2, 2);
  EXPECT_FALSE(valuefind::FindNext(edit_, QStringLiteral("two"), false, false, nullptr));
  EXPECT_EQ(edit_.textCursor().position(), 15);
  EXPECT_TRUE(valuefind::FindNext(edit_, QStringLiteral("two"), false, false, nullptr));
  EXPECT_EQ(edit_.textCursor().selectionStart(), 12);
}

// "Still not found" only of a text that holds no occurrence at all, in
// either direction and with the case option as set.
TEST_F(FindInEditTest, NotFoundAtAllIsSaidUnderItsOwnCaption) {
  const struct {
    const char* search;
    bool matchCase;
    // "ONE" differs from the text only by case, so it counts as absent just because matchCase is
    // on.
    bool down;
  } cases[] = {{"three", false, true}, {"three", false, false}, {"ONE", true, true}};
  for (const auto& c : cases) {
    prompts_->ExpectMessage(
        QStringLiteral("搜索到结束位置仍未找到:%1,将从头开始查找。").arg(c.search), Answer::Ok,
        QStringLiteral("未找到"));
    EXPECT_FALSE(valuefind::FindNext(edit_, c.search, c.matchCase, c.down, nullptr)) << c.search;
  }
}

// No message is queued, and the selection must survive unchanged.
TEST_F(FindInEditTest, EmptySearchDoesNothing) {
  Select(4, 7);
  EXPECT_FALSE(valuefind::FindNext(edit_, QString(), false, true, nullptr));
  EXPECT_EQ(edit_.textCursor().selectionStart(), 4);
  EXPECT_EQ(edit_.textCursor().selectionEnd(), 7);
}

TEST_F(FindInEditTest, EachOpenDialogFindsItsOwnTextAndDirection) {
  QPointer<CValueFindDlg> first = CValueFindDlg::Open(nullptr, QStringLiteral("one"));
  QPointer<CValueFindDlg> second = CValueFindDlg::Open(nullptr, QStringLiteral("two"));
  for (CValueFindDlg* dialog : {first.data(), second.data()}) {
    // Passing the editor as context ends the connection when the editor is destroyed, so the
    // lambda can't run on a dead fixture member.
    QObject::connect(dialog, &CValueFindDlg::FindNext, &edit_,
                     [this](const QString& what, bool matchCase, bool down) {
                       valuefind::FindNext(edit_, what, matchCase, down, nullptr);
                     });
  }
  second->findChild<QRadioButton*>(QStringLiteral("1056"))->setChecked(true);  // up
  const auto findNext = [](CValueFindDlg* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
  };
  // The caret sits inside "Two". The first dialog goes down from 5 to 8; the second then goes up
  // from that new selection's start and reaches 4, matching "Two" since case is off by default.
  // Both share the editor's one selection, so the click order matters.
  Select(5, 5);
  findNext(first);
  EXPECT_EQ(edit_.textCursor().selectedText(), QStringLiteral("one"));
  EXPECT_EQ(edit_.textCursor().selectionStart(), 8);
  findNext(second);
  EXPECT_EQ(edit_.textCursor().selectedText(), QStringLiteral("Two"));
  EXPECT_EQ(edit_.textCursor().selectionStart(), 4);

  // A closed dialog is gone; the other one still finds.
  first->close();
  // No event loop runs in the test, so the deletion deferred by closing has to be delivered by
  // hand before the QPointer can turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  Select(15, 15);
  findNext(second);
  EXPECT_EQ(edit_.textCursor().selectionStart(), 12);
  // Opened without a parent and never closed, this dialog has to be deleted here.
  delete second.data();
}

TEST(ValueFindDlg, StartsWithTheSelectedTextGoingDownWithoutCase) {
  CValueFindDlg dialog(QStringLiteral("needle"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("查找"));
  EXPECT_EQ(dialog.FindWhat(), QStringLiteral("needle"));
  EXPECT_FALSE(dialog.MatchCase());
  EXPECT_TRUE(dialog.SearchDown());
  // Being non-modal is what lets several dialogs stay open beside the editor.
  EXPECT_FALSE(dialog.isModal());
  auto* findNext = dialog.findChild<QPushButton*>(QStringLiteral("1"));
  // Stops the test here if the lookup fails, as the lines below dereference the button.
  ASSERT_NE(findNext, nullptr);
  EXPECT_TRUE(findNext->isDefault());
  EXPECT_EQ(findNext->text(), QStringLiteral("查找下一个(&F)"));
}

}  // namespace
