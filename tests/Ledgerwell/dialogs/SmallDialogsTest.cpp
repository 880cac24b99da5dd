// The find command and the small dialogs as the main window opens them.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "Ledgerwell/dialogs/AboutDlg.h"
#include "Ledgerwell/dialogs/DlgFindInDirectory.h"
#include "Ledgerwell/dialogs/DlgHotKey.h"
#include "Ledgerwell/dialogs/SmallDialogs.h"
#include "tests/Ledgerwell/DialogSupport.h"

using namespace res;

namespace {

// Runs window commands against a started main window and checks the dialogs they leave among its
// children. SetUp fills the editor with two lines of known text, so the tests can name selections
// and matches by character offset. Each find dialog is driven through its own button, and the
// result is read back from the editor's cursor, which all of them share. Dialogs are looked up as
// children of the window, so closed ones count until their deferred deletion has run.
class SmallDialogsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlg_->SetDataFile(world_.Path("find.qly"));
    Start();
    edit_ = dlg_->Items().Edit();
    edit_->setPlainText("alpha beta\nalpha gamma beta");
  }
  void Select(int from, int to) {
    QTextCursor cursor(edit_->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    edit_->setTextCursor(cursor);
  }
  static void FindNextIn(CValueFindDlg& dialog) {
    // The button's object name is its control id in decimal, so the lookup depends on that naming.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(CValueFindDlg::IDC_FIND_NEXT)),
                      Qt::LeftButton);
  }

  QPlainTextEdit* edit_ = nullptr;
};

TEST_F(SmallDialogsTest, EachFindCommandOpensADialogThatFindsItsOwnText) {
  Select(6, 16);  // "beta", the line break and "alpha"
  ASSERT_TRUE(dlg_->RunCommand(ID_EDIT_FIND));
  // A QPointer turns null when the dialog is deleted, which the check after closing needs.
  QPointer<CValueFindDlg> first = dlg_->findChildren<CValueFindDlg*>().value(0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->FindWhat(), "beta");

  Select(17, 22);  // "gamma"
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_F)));
  const QList<CValueFindDlg*> dialogs = dlg_->findChildren<CValueFindDlg*>();
  ASSERT_EQ(dialogs.size(), 2);
  // Picks whichever dialog is not the first, so the order of findChildren doesn't matter.
  QPointer<CValueFindDlg> second = dialogs[0] == first ? dialogs[1] : dialogs[0];
  EXPECT_EQ(second->FindWhat(), "gamma");
  EXPECT_EQ(dlg_->Dialogs().LastFindDialog(), second);

  // Puts the caret back at the start: "beta" is then found at 6, not at 23.
  Select(0, 0);
  FindNextIn(*first);
  EXPECT_EQ(edit_->textCursor().selectionStart(), 6);
  EXPECT_EQ(edit_->textCursor().selectedText(), "beta");
  Select(0, 0);
  FindNextIn(*second);
  EXPECT_EQ(edit_->textCursor().selectionStart(), 17);

  second->close();
  // close() only queues the deletion; without this call the pointer would still be set.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(dlg_->Dialogs().LastFindDialog(), nullptr);
  FindNextIn(*first);  // from the end of "gamma": the "beta" after it
  EXPECT_EQ(edit_->textCursor().selectionStart(), 23);
  first->close();
}

TEST_F(SmallDialogsTest, HotKeyListAndAboutOpenModalToTheWindowWithoutWaiting) {
  // The command has to return with the dialog still open; a blocking exec() would stall the test
  // here.
  ASSERT_TRUE(dlg_->RunCommand(ID_HOTKEY_LIST));
  auto* keys = dlg_->findChild<CDlgHotKey*>();
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(keys->isVisible());
  EXPECT_EQ(keys->windowModality(), Qt::WindowModal);
  auto* text = keys->findChild<QPlainTextEdit*>(QString::number(CDlgHotKey::IDC_HOTKEY_TEXT));
  ASSERT_NE(text, nullptr);
  const QStringList lines = text->toPlainText().split(u'\n');
  // A fixed count beside the comparison with Lines(), so adding or dropping a line there fails
  // here too.
  EXPECT_EQ(lines.size(), 12);
  EXPECT_EQ(lines, CDlgHotKey::Lines());
  // Escape goes to the text field, so it must pass from there to the dialog to close it.
  QTest::keyClick(text, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dlg_->findChild<CDlgHotKey*>(), nullptr);

  // The About box is the program's own dialog, not a message box.
  ASSERT_TRUE(dlg_->RunCommand(ID_HELP_ABOUT));
  auto* about = dlg_->findChild<CAboutDlg*>();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("关于 Quillery"));
  about->accept();
}

TEST_F(SmallDialogsTest, FindInFolderPanelIsMadeHiddenWithTheWindow) {
  // No command has run yet, so the panel must already exist after Start().
  auto* panel = dlg_->findChild<CDlgFindInDirectory*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isVisible());
}

}  // namespace
