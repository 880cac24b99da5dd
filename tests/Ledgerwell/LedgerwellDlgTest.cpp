// The main window: a new user's first session on a store end to end, its
// menus, compact mode, minimising and how it looks.

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "Ledgerwell/worksets/WorkSetBrowser.h"
#include "common/LedgerwellStand.h"
#include "platform/Registry.h"
#include "platform/ui/SingleInstance.h"
#include "tests/Ledgerwell/DialogSupport.h"

using namespace res;
using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

namespace {

// Fixture for the tests that drive one store through the window's own widgets. The accessors find
// the name box and the editor by object name, which is the numeric resource id written as text.
// They look the widget up on each call and cache no pointer, so they stay right after a test
// replaces dlg_.
class StoreWindowTest : public DialogTest {
 protected:
  QComboBox* Combo() const { return dlg_->findChild<QComboBox*>(QString::number(IDC_ITEM_NAME)); }
  QPlainTextEdit* Edit() const {
    return dlg_->findChild<QPlainTextEdit*>(QString::number(IDC_VALUE));
  }
  // Goes the way a user would: name, edit command, typed text, Save button. The name has to be set
  // before the edit command, because that is the item the command opens. The text arrives as key
  // events, so the editor must already be writable; in a read-only one the keys would change
  // nothing.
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

// Two sessions on one path. The first creates the store, adds three items and sets a password; the
// second is a new window that must ask for that password and show the same items. Between them the
// file is opened without the window, to see the protection on disk.
TEST_F(StoreWindowTest, NewStoreAddProtectCloseReopenWithThePassword) {
  const QString path = world_.Path("mine.qly");
  dlg_->SetDataFile(path);
  Start();
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quillery[%1][]").arg(path));
  AddItem("server", "ssh me@host");
  EXPECT_TRUE(dlg_->Control(IDC_SAVE)->isHidden());
  EXPECT_TRUE(Edit()->isReadOnly());
  // The name holds the word for password, and the value is shown as stars. "s3cret" has six
  // characters, so this check cannot tell a fixed mask from one star per character.
  AddItem(QStringLiteral("银行密码"), "s3cret");
  EXPECT_EQ(Edit()->toPlainText(), "******");
  AddItem("notes", "buy milk");  // starts empty, not from the item shown before
  // Setting a password uses up two answers. Both are queued before the command, since the prompts
  // come up while RunCommand is still running; the question on closing is queued ahead of close()
  // for the same reason.
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  dlg_->RunCommand(ID_SET_PASSWORD);
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
  ASSERT_EQ(finished_->count(), 1);
  EXPECT_EQ(dlg_->GetDataFile(), path);

  // A separate store object without any password reads the file itself, so the result does not
  // depend on what the window keeps in memory.
  CLedgerwellStand plain;
  std::string error;
  EXPECT_EQ(plain.Open(path.toStdString(), error), STAND_NEED_PASSWORD);

  // The order matters. The application must let go of the window, and the spy that watches it must
  // go, before the assignment to dlg_ destroys the old dialog. The new dialog is built before the
  // old one is deleted, so both exist for a moment.
  app_->SetMainWindow(nullptr);
  finished_.reset();
  dlg_ = std::make_unique<CLedgerwellDlg>(*app_);
  app_->SetMainWindow(dlg_.get());
  finished_ = std::make_unique<QSignalSpy>(dlg_.get(), &QDialog::finished);
  dlg_->SetHotKeyService(std::make_unique<platform::ui::RecordingHotKeys>());
  dlg_->SetDataFile(path);
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  Start();
  // mid(1) leaves out the first row of the box. The rest comes back with the latest item first:
  // added as server, 银行密码, notes, listed as notes, 银行密码, server.
  EXPECT_EQ(Entries().mid(1), (QStringList{"notes", QStringLiteral("银行密码"), "server"}));
  dlg_->Items().GoTo({u"", u"server"});
  EXPECT_EQ(Edit()->toPlainText(), "ssh me@host");
  dlg_->Items().GoTo({u"", u"notes"});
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
  // The "b" must land behind the "a" already there, so the check for "ab" below also covers where
  // the caret stands after Ctrl+E.
  QTest::keyClicks(Edit(), "b");
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_S)));
  EXPECT_TRUE(Edit()->isReadOnly());
  // The window still has the store open here. Reading the path through a second object shows that
  // Ctrl+S wrote the file and did not merely end the edit.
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
  // The handler is called directly instead of waiting for the timer, so the test does not depend
  // on the interval.
  dlg_->OnTimer(TIMER_CLEAR_CLIPBOARD);
  EXPECT_EQ(clipboard->text(), "");

  // Second round: the clipboard is overwritten after the copy, and the same timer handler must now
  // leave it alone. Clearing without comparing would wipe text that came from elsewhere.
  dlg_->Items().CopyToClipboard();
  clipboard->setText("copied elsewhere");
  dlg_->OnTimer(TIMER_CLEAR_CLIPBOARD);
  EXPECT_EQ(clipboard->text(), "copied elsewhere");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
}

TEST_F(StoreWindowTest, DoubleClickOnABracketedNameKeepsThePendingTextAndShowsThatItem) {
  const QString path = MakeStore("links.qly", {{"notes", "see [server] now"}, {"server", "ssh me@host"}});
  dlg_->SetDataFile(path);
  Start();
  dlg_->Items().GoTo(struOperation{u"", u"notes"});
  dlg_->RunCommand(ID_ITEM_EDIT);
  Edit()->setFocus();
  Edit()->moveCursor(QTextCursor::End);
  QTest::keyClicks(Edit(), " later");

  QTextCursor inName(Edit()->document());
  // In "see [server] now" the bracket is character 4 and the name starts at 5, so position 7 lies
  // between "se" and "rver".
  inName.setPosition(7);  // inside "server"
  // cursorRect answers in viewport coordinates, which is why the double click below goes to the
  // viewport and not to the editor itself.
  const QRect caret = Edit()->cursorRect(inName);
  QTest::mouseDClick(Edit()->viewport(), Qt::LeftButton, {}, QPoint(caret.left(), caret.center().y()));

  EXPECT_EQ(Combo()->currentText(), "server");
  EXPECT_EQ(Edit()->toPlainText(), "ssh me@host");
  std::string notes;
  // Asks the store held by the window, not the file: the jump to the other item must have taken
  // over the typed text without a save command.
  dlg_->Front().Current().GetValue("notes", notes, false, false);
  EXPECT_EQ(notes, "see [server] now later");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
}

TEST_F(StoreWindowTest, EditedValueKeepsItsCrLfLineEndsInTheFile) {
  const QString path = MakeStore("lines.qly", {{"cmd", "one\r\ntwo"}});
  dlg_->SetDataFile(path);
  Start();
  dlg_->Items().GoTo(struOperation{u"", u"cmd"});
  // The editor shows line ends as a bare \n although the store holds \r\n, so saving has to turn
  // them back.
  EXPECT_EQ(Edit()->toPlainText(), "one\ntwo");
  dlg_->RunCommand(ID_ITEM_EDIT);
  Edit()->setFocus();
  Edit()->moveCursor(QTextCursor::End);
  QTest::keyClick(Edit(), Qt::Key_Return);
  QTest::keyClicks(Edit(), "three");
  dlg_->RunCommand(IDC_SAVE);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The file holds line ends percent-encoded. The first break comes from the stored value and the
  // second from the Return key; both must be %0D%0A. The check after it rules out a bare %0A
  // before "three" anywhere in the file.
  EXPECT_TRUE(bytes.contains("one%0D%0Atwo%0D%0Athree")) << bytes.toStdString();
  EXPECT_FALSE(bytes.contains("two%0Athree")) << bytes.toStdString();
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
}

// A store file its owner made read-only is never replaced (the mode decides,
// also for root): the title says so, a save is refused and keeps the edit in
// memory, and quitting names the store among those that could not be saved.
// Saves keep the mode of any other store file; a new one is private.
TEST_F(StoreWindowTest, ReadOnlyStoreIsNeverWrittenAndQuittingNamesIt) {
  const QString locked = MakeStore("locked.qly", {{"k", "old"}});
  const QString shared = MakeStore("shared.qly", {{"s", "old"}});
  const QString fresh = world_.Path("fresh.qly");
  ASSERT_EQ(chmod(locked.toUtf8().constData(), 0444), 0);
  ASSERT_EQ(chmod(shared.toUtf8().constData(), 0644), 0);
  auto bytes = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  // Masks off the file type and keeps the permission bits. A missing file gives 0, which matches
  // none of the modes expected below.
  auto mode = [](const QString& path) {
    struct stat st {};
    return stat(path.toUtf8().constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  const QByteArray before = bytes(locked);
  dlg_->SetDataFile(locked);
  Start();
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quillery[%1][][只读]").arg(locked));
  // The save inside AddItem raises this box, so it is queued first; Finished() then shows that it
  // really came up.
  prompts_->ExpectMessage(QStringLiteral("文件只读:%1").arg(locked), Answer::Ok);
  AddItem("k2", "typed");
  EXPECT_TRUE(prompts_->Finished());
  EXPECT_EQ(bytes(locked), before);
  std::string held;
  EXPECT_EQ(dlg_->Front().Current().GetValue("k2", held, false, false), STAND_OK);
  EXPECT_EQ(held, "typed");

  // The shared store exists and must stay 0644; the fresh one has no file until the save creates
  // it as 0600. Opening them also moves the locked store out of the front, so the question on
  // quitting has to cover stores that are no longer shown.
  for (const auto& [path, expected] : {std::pair{shared, 0644u}, std::pair{fresh, 0600u}}) {
    dlg_->OpenDataFile(path);
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quillery[%1][]").arg(path));
    AddItem("s", "new");
    EXPECT_EQ(mode(path), expected) << path.toStdString();
  }

  const QString question =
      QStringLiteral("以下存储未能保存,退出将丢失其中没有保存的条目.仍要退出吗?\n%1").arg(locked);
  // Quitting asks twice: the usual question, then the one that names the unsaved store. No to the
  // second keeps the window open, and the next close starts again from the first.
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(question, Answer::No);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 0);
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(question, Answer::Yes);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(bytes(locked), before);
  EXPECT_EQ(mode(locked), 0444u);
}

}  // namespace

TEST_F(DialogTest, MainMenuOffersEveryCommand) {
  Start();
  const QStringList tops = [&] {
    QStringList texts;
    for (QAction* action : dlg_->findChild<QMenuBar*>()->actions()) texts << action->text();
    return texts;
  }();
  EXPECT_EQ(tops, (QStringList{"最近使用文件[&F]", "编辑[&E]", "主要文件[&G]", "操作[&O]",
                               "内嵌文件", "工具", "工作加速", "帮助"}));
  // With nothing looked at yet there is no entry to go back or forward to.
  EXPECT_EQ(dlg_->SubMenu(MENU_EDIT)->actions().size(), kHistoryItemsPosition);
  const QStringList operate = Captions(MENU_OPERATE);
  // Registry mode: the one configuration item leads to an INI file.
  EXPECT_EQ(operate.mid(kConfigItemsPosition), (QStringList{"设置为本地模式[&L]"}));

  // Only asks whether a handler is registered; none of these commands is run.
  for (int id : std::initializer_list<int>{ID_ITEM_EDIT, ID_ITEM_OPEN, ID_SET_PASSWORD, IDC_SAVE,
                                          IDC_DELETE, IDC_TIME_STAMP,
                                          IDC_OPEN_VALUE, IDC_CHOOSE_FILE, ID_EDIT_FIND,
                                          ID_HOTKEY_LIST, ID_HELP_ABOUT, ID_NAV_BACK,
                                          ID_NAV_FORWARD, ID_FORMAT_CODE, ID_EDIT_EXTERNALLY,
                                          ID_ADD_MAIN_FILE, ID_CONFIG_INI_MODE,
                                          ID_CONFIG_REGISTRY_MODE, ID_CONFIG_CHANGE_FILE,
                                          ID_WORKSET_SWITCH, ID_EDIT_MAIN_FILES,
                                          ID_EDIT_FIXED_FLOW, ID_CONFIG_TOOLS,
                                          ID_CONFIG_EVENT_SCRIPTS, ID_IMPORT_EMBEDDED,
                                          ID_EXPORT_EMBEDDED, ID_EXPORT_ALL_EMBEDDED})
    EXPECT_TRUE(dlg_->Router().Handles(id)) << id;
  EXPECT_TRUE(dlg_->Router().Handles(ID_HOTKEYS_ON));
  // Recent files and tools take ranges of ids, so an id far into the first range and the last of
  // the second are tried. The placeholder entry must have no handler.
  EXPECT_TRUE(dlg_->Router().Handles(ID_RECENT_FIRST + 1999));
  EXPECT_TRUE(dlg_->Router().Handles(ID_TOOL_LAST));
  EXPECT_FALSE(dlg_->Router().Handles(ID_TOOLS_PLACEHOLDER));
}

// A new user's start draws the window first: the hot keys, the icon and the
// work-set browser come once it is drawn, and without a script named the
// script engine is never made.
// Every file chooser of the window names the product as the window does.
TEST_F(DialogTest, FileChoosersNameTheProductAsTheWindowDoes) {
  // Notes the filter of each file query and answers as if the user had cancelled, so the commands
  // stop before they open or change anything.
  struct FilterRecorder : ScriptedPromptService {
    std::optional<QString> OpenFile(QWidget*, const platform::ui::FileQuery& query) override {
      filters << query.filter;
      return std::nullopt;
    }
    QStringList filters;
  };
  Start();
  auto recorder = std::make_unique<FilterRecorder>();
  // Taken before the move: the object stays at its address while the installed service owns it, so
  // the reference remains usable.
  const FilterRecorder& seen = *recorder;
  std::unique_ptr<platform::ui::PromptService> scripted = platform::ui::InstallPrompts(std::move(recorder));
  for (int id : {int(IDC_CHOOSE_FILE), int(ID_CONFIG_INI_MODE), int(ID_WORKSET_IMPORT)})
    dlg_->RunCommand(id);
  // Copied before the old prompts go back in. That call returns the recorder, the result is
  // dropped, and the recorder is destroyed with its list.
  const QStringList filters = seen.filters;
  platform::ui::InstallPrompts(std::move(scripted));
  EXPECT_EQ(filters, (QStringList{
                         "Quillery本地文件(*.qly);;Quillery本地数据库文件(*.mdb);;Quillery网络(*.inet);;所有文件(*)",
                         "Quillery系统配置文件(*.ini);;所有文件(*)",
                         "Quillery系统配置文件(*.ini);;所有文件(*)"}));
}

TEST_F(DialogTest, StartDrawsTheWindowBeforeWhatCanWait) {
  // Takes the first steps of the start by hand, so that the state can be checked after show() and
  // before the test lets events run. The hot keys and the browser must still be absent at that
  // point.
  ASSERT_TRUE(dlg_->OnInitDialog());
  dlg_->show();
  EXPECT_FALSE(keys_->IsRegistered(HK_SHOW_HIDE));
  EXPECT_EQ(dlg_->WorkSetBrowser().Browser(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg_->HotKeySetRegistered(); }));
  for (int id = HK_SHOW_HIDE; id <= HK_QUICK_LIST; ++id) EXPECT_TRUE(keys_->IsRegistered(id)) << id;
  EXPECT_TRUE(dlg_->HotKeySetRegistered());
  EXPECT_NE(dlg_->WorkSetBrowser().Browser(), nullptr);
  EXPECT_FALSE(dlg_->windowIcon().isNull());
  EXPECT_EQ(CInkberryParamer::Live(), nullptr);
}

TEST_F(DialogTest, CompactModeGivesTheWindowToTheEditArea) {
  Start();
  dlg_->resize(600, 400);
  QWidget* edit = dlg_->Control(IDC_VALUE);
  QWidget* client = edit->parentWidget();
  // Measured anew on each call, because switching modes changes the client area.
  auto size = [&] { return client->size(); };

  EXPECT_EQ(edit->geometry(), QRect(5, 50, size().width() - 10, size().height() - 50));
  dlg_->ShowProgress();
  const int w = size().width(), h = size().height();
  // The status row takes 20 pixels from the bottom. With a client of 600 by 380 the editor is 590
  // by 310, the status text 480 wide, and the bar starts at 485 with a width of 120.
  EXPECT_EQ(edit->geometry(), QRect(5, 50, w - 10, h - 20 - 50));
  EXPECT_EQ(dlg_->Control(IDC_STATUS_TEXT)->geometry(), QRect(5, h - 20, w * 80 / 100, 20));
  EXPECT_EQ(dlg_->Control(IDC_STATUS_PROGRESS)->geometry(),
            QRect(w * 80 / 100 + 5, h - 20, w * 20 / 100, 20));

  keys_->Press(Ctrl(Qt::Key_1));
  // Changing window flags makes Qt hide the window until it is shown again, hence the wait before
  // visibility is checked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
  EXPECT_FALSE(dlg_->findChild<QMenuBar*>()->isVisible());
  EXPECT_TRUE(dlg_->windowFlags().testFlag(Qt::FramelessWindowHint));
  for (int id : {IDC_CHOOSE_FILE, IDC_ITEM_NAME, IDC_SAVE, IDC_DELETE, IDC_AT_TOP,
                 IDC_TIME_STAMP, IDC_OPEN_VALUE, IDC_TOP_FRAME})
    EXPECT_FALSE(dlg_->Control(id)->isVisible()) << id;
  // The row of controls is gone, so the top margin drops from 50 to 5, while the status row still
  // takes its 20.
  EXPECT_EQ(edit->geometry(),
            QRect(5, 5, size().width() - 5, size().height() - 20 - 5));

  // Without a caption the window is dragged by its free client area.
  dlg_->HideProgress();
  const QPoint before = dlg_->pos();
  const QPoint grip(size().width() - 2, size().height() - 2);
  const QPoint global = client->mapToGlobal(grip);
  // Takes a global point and works out the local one at the moment of sending, because the window
  // moves between events. After the drag by (30, 20) the release maps back to the grip.
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, client->mapFromGlobal(at), at, Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(client, &event);
  };
  send(QEvent::MouseButtonPress, global, Qt::LeftButton);
  send(QEvent::MouseMove, global + QPoint(30, 20), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, global + QPoint(30, 20), Qt::NoButton);
  EXPECT_EQ(dlg_->pos(), before + QPoint(30, 20));

  keys_->Press(Ctrl(Qt::Key_1));
  EXPECT_TRUE(dlg_->findChild<QMenuBar*>()->isVisible());
  EXPECT_FALSE(dlg_->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(dlg_->Control(IDC_ITEM_NAME)->isVisible());
}

// However narrow the user makes the window, the item name box keeps room for
// a dozen characters; compact mode, which has no name box, may be narrower.
TEST_F(DialogTest, TheItemNameBoxKeepsRoomForANameAtAnyWidth) {
  Start();
  QWidget* name = dlg_->Control(IDC_ITEM_NAME);
  // Measured in the box's own font, so the limit holds whatever font the machine has.
  const int dozen = name->fontMetrics().horizontalAdvance(QString(12, u'x'));
  dlg_->resize(420, 200);
  EXPECT_GE(name->width(), dozen);
  // The window refuses 420 and stays wider. Compact mode below accepts 300 exactly, and leaving it
  // must widen the window again.
  EXPECT_GT(dlg_->width(), 420);

  keys_->Press(Ctrl(Qt::Key_1));
  dlg_->resize(300, 150);
  EXPECT_EQ(dlg_->width(), 300);
  keys_->Press(Ctrl(Qt::Key_1));
  EXPECT_GE(name->width(), dozen);
}

TEST_F(DialogTest, MinimisingHidesTheWindow) {
  Start();
  dlg_->showMinimized();
  // Qt counts a minimised window as visible, so this waits for the window to be really hidden, not
  // just iconified.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg_->isVisible(); }, 2000));
  EXPECT_FALSE(dlg_->IsShown());
  keys_->Press(Ctrl(Qt::Key_Tab));
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_TRUE(dlg_->IsShown());
}

// A long operation reports far faster than a person can read: the status
// area draws a few of the reports, at once the one that ends the operation,
// and the newest held back once the moment has passed; hiding drops it.
TEST_F(DialogTest, StatusAreaDrawsAtThePaceAPersonCanFollow) {
  Start();
  auto* text = static_cast<QLabel*>(dlg_->Control(IDC_STATUS_TEXT));
  auto* bar = static_cast<QProgressBar*>(dlg_->Control(IDC_STATUS_PROGRESS));
  QSignalSpy drawn(bar, &QProgressBar::valueChanged);
  QElapsedTimer clock;
  clock.start();
  for (int done = 0; done < 1000; ++done) dlg_->ReportProgress(QStringLiteral("读取"), done, 1000);
  // The allowance grows with the measured time, so a slow machine does not fail: a loop lasting
  // two and a half intervals may draw four times.
  EXPECT_LE(drawn.count(), 2 + clock.elapsed() / CStatusPace::kIntervalMs);
  QTest::qWait(3 * CStatusPace::kIntervalMs);
  // The last report was 999 of 1000, which is cut to 99 and not rounded up. It appears only
  // through the wait; the 100% after it must show at once.
  EXPECT_EQ(text->text(), QStringLiteral("读取 99%"));
  dlg_->ReportProgress(QStringLiteral("读取"), 1000, 1000);
  EXPECT_EQ(text->text(), QStringLiteral("读取 100%"));
  for (int i = 1; i < drawn.count(); ++i)
    EXPECT_GE(drawn[i][0].toInt(), drawn[i - 1][0].toInt());

  // This report may still be held back when the area is hidden. After three intervals it must not
  // have brought the bar back.
  dlg_->ReportProgress(QStringLiteral("写入"), 1, 4);
  dlg_->HideProgress();
  QTest::qWait(3 * CStatusPace::kIntervalMs);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(DialogTest, ScreenshotShowsChineseTexts) {
  Start();
  dlg_->OpenDataFile("/home/用户/笔记/工作.qly");
  static_cast<QComboBox*>(dlg_->Control(IDC_ITEM_NAME))->setEditText("服务器密码");
  static_cast<QPlainTextEdit*>(dlg_->Control(IDC_VALUE))
      ->setPlainText("所有信息\n中文文本显示测试 — Chinese text\nint main() { return 0; }");
  static_cast<QLabel*>(dlg_->Control(IDC_STATUS_TEXT))->setText("正在上传: 50%");
  static_cast<QProgressBar*>(dlg_->Control(IDC_STATUS_PROGRESS))->setValue(50);
  dlg_->ShowProgress();
  // Runs the event loop briefly so that layout and painting settle before the grab.
  QTest::qWait(50);
  QDir().mkpath(QUILLERY_ARTIFACTS_DIR);
  const QString path = QStringLiteral(QUILLERY_ARTIFACTS_DIR) + "/main-window.png";
  const QPixmap shot = dlg_->grab();
  // The checks cover that a picture was made and written, not what it shows.
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(path));
}
