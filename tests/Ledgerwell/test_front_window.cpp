// The main window working on a store: a new user's first session end to end,
// hot keys on items, and the clipboard's timed clearing.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/Ledgerwell/DialogSupport.h"
#include "common/LedgerwellStand.h"

using namespace res;
using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

namespace {

// Drives the main window through typed text, commands and recorded hot keys, then checks the
// outcome in the window, on the clipboard and in the store file, which a separate CLedgerwellStand
// reads back. The fixture's helpers look their controls up by numeric id on each call, so they
// keep working after a test replaces dlg_. Each test sets the data file before Start(), and
// answers are queued on prompts_ before the action that asks for them.
class StoreWindowTest : public DialogTest {
 protected:
  QComboBox* Combo() const { return dlg_->findChild<QComboBox*>(QString::number(IDC_ITEM_NAME)); }
  QPlainTextEdit* Edit() const {
    return dlg_->findChild<QPlainTextEdit*>(QString::number(IDC_VALUE));
  }
  void AddItem(const QString& name, const QString& value) {
    Combo()->setEditText(name);
    dlg_->RunCommand(ID_ITEM_EDIT);
    Edit()->setFocus();
    QTest::keyClicks(Edit(), value);
    QTest::mouseClick(dlg_->findChild<QPushButton*>(QString::number(IDC_SAVE)), Qt::LeftButton);
  }
  QStringList Entries() const {
    QStringList entries;
    for (int i = 0; i < Combo()->count(); ++i) entries << Combo()->itemText(i);
    return entries;
  }
};

TEST_F(StoreWindowTest, NewStoreAddProtectCloseReopenWithThePassword) {
  const QString path = world_.Path("mine.qly");
  dlg_->SetDataFile(path);
  Start();
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quillery[%1][]").arg(path));
  AddItem("server", "ssh me@host");
  EXPECT_TRUE(dlg_->Control(IDC_SAVE)->isHidden());
  EXPECT_TRUE(Edit()->isReadOnly());
  // The name contains 密码, so the value is masked as soon as it is saved.
  AddItem(QStringLiteral("银行密码"), "s3cret");
  EXPECT_EQ(Edit()->toPlainText(), "******");
  AddItem("notes", "buy milk");  // starts empty, not from the item shown before
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  dlg_->RunCommand(ID_SET_PASSWORD);
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
  ASSERT_EQ(finished_->count(), 1);
  EXPECT_EQ(dlg_->GetDataFile(), path);

  // A reader without the password has to be refused, which proves that the password reached the
  // file and not just the window's memory.
  CLedgerwellStand plain;
  std::string error;
  EXPECT_EQ(plain.Open(path.toStdString(), error), STAND_NEED_PASSWORD);

  // The application's pointer and the spy let go of the old window first, because the assignment
  // to dlg_ destroys it. The new spy can be made only once the new window exists.
  app_->SetMainWindow(nullptr);
  finished_.reset();
  dlg_ = std::make_unique<CLedgerwellDlg>(*app_);
  app_->SetMainWindow(dlg_.get());
  finished_ = std::make_unique<QSignalSpy>(dlg_.get(), &QDialog::finished);
  dlg_->SetHotKeyService(std::make_unique<platform::ui::RecordingHotKeys>());
  dlg_->SetDataFile(path);
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  Start();
  // mid(1) skips the first entry of the list. The rest comes back newest first: added as server,
  // 银行密码, notes, listed in reverse.
  EXPECT_EQ(Entries().mid(1), (QStringList{"notes", QStringLiteral("银行密码"), "server"}));
  dlg_->Items().GoTo({QString(), "server"});
  EXPECT_EQ(Edit()->toPlainText(), "ssh me@host");
  dlg_->Items().GoTo({QString(), "notes"});
  EXPECT_EQ(Edit()->toPlainText(), "buy milk");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
}

TEST_F(StoreWindowTest, HotKeysEditAndSaveTheShownItem) {
  const QString path = world_.Path("keys.qly");
  dlg_->SetDataFile(path);
  Start();
  AddItem("note", "a");
  ASSERT_TRUE(Edit()->isReadOnly());
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_E)));
  EXPECT_FALSE(Edit()->isReadOnly());
  QTest::keyClicks(Edit(), "b");
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_S)));
  EXPECT_TRUE(Edit()->isReadOnly());
  // Read while the window is still open, so Ctrl+S itself must have written the file: "a" from the
  // first save, "b" typed after it.
  CLedgerwellStand stored;
  std::string error, value;
  ASSERT_EQ(stored.Open(path.toStdString(), error), 0);
  stored.GetValue("note", value, false, false);
  EXPECT_EQ(value, "ab");
}

TEST_F(StoreWindowTest, ClipboardIsClearedOnlyWhileItStillHoldsTheCopy) {
  dlg_->SetDataFile(world_.Path("clip.qly"));
  Start();
  AddItem(QStringLiteral("邮箱密码"), "mail pw");
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Hiding the window copies the shown value, the real one behind the stars.
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Tab)));
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(clipboard->text(), "mail pw");
  EXPECT_TRUE(dlg_->TimerActive(TIMER_CLEAR_CLIPBOARD));
  // The handler is called directly, so the test does not wait for the timer to run out.
  dlg_->OnTimer(TIMER_CLEAR_CLIPBOARD);
  EXPECT_EQ(clipboard->text(), "");

  // Copied again, but other text replaces the copy before the timer fires; the handler must then
  // leave the clipboard alone.
  dlg_->Items().CopyToClipboard();
  clipboard->setText("copied elsewhere");
  dlg_->OnTimer(TIMER_CLEAR_CLIPBOARD);
  EXPECT_EQ(clipboard->text(), "copied elsewhere");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
}

}  // namespace
