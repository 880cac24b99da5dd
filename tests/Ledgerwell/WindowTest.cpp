/*
 * Drives the real main window through closing, hot keys, compact mode, minimising, clipboard
 * clearing and a screenshot. Expected questions are scripted through prompts_ before the action
 * that raises them, keys_ stands in for the system's hot keys, and finished_ counts how often the
 * dialog ended. The closing tests also record the start and close events through a native script
 * function, so both the number and the order of events can be compared.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "tests/Ledgerwell/DialogSupport.h"
#include "platform/Registry.h"

using namespace res;
using platform::ui::Answer;

namespace {

// Shared by the tests in this process, so SetUp empties it before the window starts.
std::vector<std::string> g_events;

bool Mark(ScriptCall& call) {
  g_events.push_back(call.StringBytes(0));
  return true;
}

const QString kQuestion = QStringLiteral("退出?");
const QString kDelayedQuestion = QStringLiteral("退出?(将会做一些收尾工作，在3秒后退出)");
const QString kExit = QStringLiteral("退出");

// Starts the window with one script for the started event and one for the closed event, each
// leaving its word in g_events.
class CloseTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_events.clear();
    // Defined before Start(), because the script for the started event already calls it.
    ASSERT_TRUE(app_->GetParamer().DefineNative("Mark", Mark, 1));
    const QString started = world_.Write("started.js", "Mark('started');");
    const QString closed = world_.Write("closed.js", "Mark('closed');");
    // The count covers the entries numbered _0 and _1 below.
    app_->WriteSettingInt("EventScript", "EventScriptNumber", 2);
    app_->WriteSetting("EventScript", "EventScriptName_0", kEventStarted);
    app_->WriteSetting("EventScript", "EventScriptFile_0", started);
    app_->WriteSetting("EventScript", "EventScriptName_1", kEventClosed);
    app_->WriteSetting("EventScript", "EventScriptFile_1", closed);
    Start();
  }
};

}  // namespace

// Answering No must leave no half-closed state: the window, its hot keys and the event list stay
// as they were.
TEST_F(CloseTest, NoLeavesEverythingRunning) {
  prompts_->ExpectMessage(kQuestion, Answer::No, kExit);
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_TRUE(keys_->IsRegistered(HK_SHOW_HIDE));
  EXPECT_EQ(g_events, std::vector<std::string>{"started"});
}

TEST_F(CloseTest, YesFiresTheEventAndReleasesEverything) {
  prompts_->ExpectMessage(kQuestion, Answer::Yes, kExit);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_FALSE(dlg_->isVisible());
  // Comparing the whole list checks the order and also that the closed event fired just once.
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
  for (int id = HK_SHOW_HIDE; id <= HK_QUICK_LIST; ++id) EXPECT_FALSE(keys_->IsRegistered(id));
  EXPECT_NE(platform::Registry("Quillery").GetString("WORK_FLOW", "WORK_FLOW_ROOT", ""), "");
  dlg_->close();  // closed already: nothing is asked again
  EXPECT_EQ(finished_->count(), 1);
}

TEST_F(CloseTest, WatchedFilesDelayTheExitByThreeSecondsAndAskOnce) {
  // Nothing creates this file; having it on the watch list is enough to delay the exit.
  dlg_->AddWatchedFile(world_.Path("exported.txt"));
  prompts_->ExpectMessage(kDelayedQuestion, Answer::Yes, kExit);
  // Started before close(), so the measured time includes the whole delay.
  QElapsedTimer clock;
  clock.start();
  dlg_->close();
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_TRUE(dlg_->TimerActive(TIMER_DELAYED_EXIT));
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);  // a second request asks nothing and waits too
  EXPECT_EQ(finished_->count(), 0);

  EXPECT_TRUE(finished_->wait(5000));
  // The bound is 100 ms under three seconds, to tolerate a timer that fires slightly early.
  EXPECT_GE(clock.elapsed(), 2900);
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
}

TEST_F(CloseTest, SessionEndingWhileTheQuestionIsOpenClosesOnce) {
  // The callback ends the session while the question is still open. The Yes that follows returns
  // into a close() whose work is already done, and must neither finish the dialog nor fire the
  // event again.
  prompts_->ExpectMessage(kQuestion, Answer::Yes, kExit, [&] { dlg_->EndSession(); });
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
}

TEST_F(CloseTest, EnterNeverClosesTheWindow) {
  auto* combo = static_cast<QComboBox*>(dlg_->Control(IDC_ITEM_NAME));
  combo->setFocus();
  // Return goes to the focused combo box and Enter to the dialog itself, so both keys and both
  // receivers are tried.
  QTest::keyClick(combo, Qt::Key_Return);
  QTest::keyClick(dlg_.get(), Qt::Key_Enter);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(finished_->count(), 0);
}

TEST_F(CloseTest, SessionEndClosesWithoutAsking) {
  // A watched file would normally bring the question and the three seconds; at session end the
  // dialog finishes before EndSession() returns.
  dlg_->AddWatchedFile(world_.Path("exported.txt"));
  dlg_->EndSession();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
}

TEST_F(DialogTest, HotKeysAreDispatchedAndTheSetToggles) {
  Start();
  for (int id = HK_SHOW_HIDE; id <= HK_QUICK_LIST; ++id) EXPECT_TRUE(keys_->IsRegistered(id)) << id;
  EXPECT_EQ(keys_->KeysOf(HK_EDIT_VIEW),
            (std::vector<platform::ui::HotKey>{Ctrl(Qt::Key_5, true), Ctrl(Qt::Key_E)}));
  // The caption names what a click will do, not the present state: it offers to unregister while
  // the set is registered.
  EXPECT_EQ(dlg_->SubMenu(MENU_OPERATE)->actions()[kHotKeyItemPosition]->text(), "注销热键");

  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_TRUE(dlg_->IsCompactMode());
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_FALSE(dlg_->IsCompactMode());

  // The menu item toggles the set off; Ctrl+Tab stays.
  dlg_->SubMenu(MENU_OPERATE)->actions()[kHotKeyItemPosition]->trigger();
  EXPECT_FALSE(dlg_->HotKeySetRegistered());
  EXPECT_EQ(dlg_->SubMenu(MENU_OPERATE)->actions()[kHotKeyItemPosition]->text(), "注册热键");
  // Press() reports whether the combination is registered, so false here shows that the key was
  // really given back.
  EXPECT_FALSE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_Tab)));
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_Tab)));
  EXPECT_TRUE(dlg_->isVisible());

  dlg_->RunCommand(ID_HOTKEYS_ON);
  EXPECT_TRUE(dlg_->HotKeySetRegistered());
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_S)));
}

// A key pressed during a question is accepted but dropped, not queued. Compact mode is a toggle,
// so a queued first press would cancel the second one and the last check would fail.
TEST_F(DialogTest, HotKeysWaitWhileTheWindowAsksAQuestion) {
  Start();
  QDialog question(dlg_.get());
  question.setModal(true);
  question.show();
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_FALSE(dlg_->IsCompactMode());
  question.accept();
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_TRUE(dlg_->IsCompactMode());
}

TEST_F(DialogTest, HotKeyHeldByAnotherProgramCostsOnlyThatKey) {
  // Set before Start(), which registers the keys.
  keys_->Refuse(Ctrl(Qt::Key_E));
  Start();
  EXPECT_TRUE(dlg_->HotKeySetRegistered());
  // The command keeps its other combination when one of its two is refused.
  EXPECT_EQ(keys_->KeysOf(HK_EDIT_VIEW),
            std::vector<platform::ui::HotKey>{Ctrl(Qt::Key_5, true)});
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  QFile log(world_.Path("test.log"));
  log.open(QIODevice::ReadOnly);
  EXPECT_TRUE(log.readAll().contains("1003"));
}

TEST_F(DialogTest, CompactModeGivesTheWindowToTheEditArea) {
  Start();
  dlg_->resize(600, 400);
  QWidget* edit = dlg_->Control(IDC_VALUE);
  QWidget* client = edit->parentWidget();
  // Read afresh at each use, because hiding the menu bar or the frame changes the client area.
  auto size = [&] { return client->size(); };

  EXPECT_EQ(edit->geometry(), QRect(5, 50, size().width() - 10, size().height() - 50));
  dlg_->ShowProgress();
  const int w = size().width(), h = size().height();
  // With a client of 600 by 380, the edit area is 590 by 310 at (5, 50), leaving the bottom 20
  // pixels to the status text, 480 wide, and the progress bar, 120 wide.
  EXPECT_EQ(edit->geometry(), QRect(5, 50, w - 10, h - 20 - 50));
  EXPECT_EQ(dlg_->Control(IDC_STATUS_TEXT)->geometry(), QRect(5, h - 20, w * 80 / 100, 20));
  EXPECT_EQ(dlg_->Control(IDC_STATUS_PROGRESS)->geometry(),
            QRect(w * 80 / 100 + 5, h - 20, w * 20 / 100, 20));

  keys_->Press(Ctrl(Qt::Key_1));
  // Qt hides a window when its frame flags change, so wait until it is on screen again before
  // asking what is visible.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
  EXPECT_FALSE(dlg_->findChild<QMenuBar*>()->isVisible());
  EXPECT_TRUE(dlg_->windowFlags().testFlag(Qt::FramelessWindowHint));
  for (int id : {IDC_CHOOSE_FILE, IDC_ITEM_NAME, IDC_SAVE, IDC_DELETE, IDC_AT_TOP,
                 IDC_TIME_STAMP, IDC_OPEN_VALUE, IDC_TOP_FRAME})
    EXPECT_FALSE(dlg_->Control(id)->isVisible()) << id;
  // The 50 pixels above shrink to 5, but the 20 below stay reserved while progress is shown: a
  // client of 600 by 400 gives 595 by 375.
  EXPECT_EQ(edit->geometry(),
            QRect(5, 5, size().width() - 5, size().height() - 20 - 5));

  // Without a caption the window is dragged by its free client area.
  dlg_->HideProgress();
  const QPoint before = dlg_->pos();
  const QPoint grip(size().width() - 2, size().height() - 2);
  // Kept in screen coordinates, since the window moves during the drag. Each event maps the point
  // back to the client's current position.
  const QPoint global = client->mapToGlobal(grip);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, client->mapFromGlobal(at), at, Qt::LeftButton, buttons,
                      Qt::NoModifier);
    // Sent straight to the client, whichever child lies under the point.
    QApplication::sendEvent(client, &event);
  };
  send(QEvent::MouseButtonPress, global, Qt::LeftButton);
  send(QEvent::MouseMove, global + QPoint(30, 20), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, global + QPoint(30, 20), Qt::NoButton);
  // The window follows the pointer exactly, and the release at the same point adds nothing.
  EXPECT_EQ(dlg_->pos(), before + QPoint(30, 20));

  keys_->Press(Ctrl(Qt::Key_1));
  EXPECT_TRUE(dlg_->findChild<QMenuBar*>()->isVisible());
  EXPECT_FALSE(dlg_->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(dlg_->Control(IDC_ITEM_NAME)->isVisible());
}

TEST_F(DialogTest, MinimisingHidesTheWindow) {
  Start();
  dlg_->showMinimized();
  // The hiding may come through the event loop after showMinimized() returns, so it is polled for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg_->isVisible(); }, 2000));
  EXPECT_FALSE(dlg_->IsShown());
  keys_->Press(Ctrl(Qt::Key_Tab));
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_TRUE(dlg_->IsShown());
}

TEST_F(DialogTest, ClipboardIsClearedOnlyWhileItHoldsTheCopiedText) {
  Start();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // In the first case the clipboard still holds the copied text and is emptied; in the second it
  // holds something else by then and is left alone.
  for (const auto& [held, kept] : {std::pair<QString, bool>{"密码123", false}, {"别的", true}}) {
    clipboard->setText(held);
    dlg_->ClipboardCopied("密码123", 10);
    // The timer stops in both cases, so its end marks the moment to look at the clipboard.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg_->TimerActive(TIMER_CLEAR_CLIPBOARD); }));
    EXPECT_EQ(clipboard->text(), kept ? held : QString()) << held.toStdString();
  }
}

// No pixels are compared: the test proves that the window renders to an image and that the image
// can be saved, leaving the texts to be judged by eye.
TEST_F(DialogTest, ScreenshotShowsChineseTexts) {
  Start();
  dlg_->OpenDataFile("/home/用户/笔记/工作.qly");
  static_cast<QComboBox*>(dlg_->Control(IDC_ITEM_NAME))->setEditText("服务器密码");
  static_cast<QPlainTextEdit*>(dlg_->Control(IDC_VALUE))
      ->setPlainText("所有信息\n中文文本显示测试 — Chinese text\nint main() { return 0; }");
  static_cast<QLabel*>(dlg_->Control(IDC_STATUS_TEXT))->setText("正在上传: 50%");
  static_cast<QProgressBar*>(dlg_->Control(IDC_STATUS_PROGRESS))->setValue(50);
  dlg_->ShowProgress();
  QTest::qWait(50);
  // Saving a pixmap does not create missing folders.
  QDir().mkpath(QUILLERY_ARTIFACTS_DIR);
  const QString path = QStringLiteral(QUILLERY_ARTIFACTS_DIR) + "/main-window.png";
  const QPixmap shot = dlg_->grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(path));
}
