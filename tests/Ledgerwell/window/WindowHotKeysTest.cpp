// The main window's keys: the global hot keys (dispatch, the toggled set,
// refusals, a helper program's run), the window's own shortcuts and access
// keys, and where the keyboard goes.

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

#include "Ledgerwell/dialogs/SmallDialogs.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "platform/Registry.h"
#include "tests/Ledgerwell/QtPrint.h"
#include "tests/Ledgerwell/DialogSupport.h"

using namespace res;
using platform::ui::Answer;

TEST_F(DialogTest, HotKeysAreDispatchedAndTheSetToggles) {
  Start();
  for (int id = HK_SHOW_HIDE; id <= HK_QUICK_LIST; ++id) EXPECT_TRUE(keys_->IsRegistered(id)) << id;
  EXPECT_EQ(keys_->KeysOf(HK_EDIT_VIEW),
            (std::vector<platform::ui::HotKey>{Ctrl(Qt::Key_5, true), Ctrl(Qt::Key_E)}));
  EXPECT_EQ(dlg_->SubMenu(MENU_OPERATE)->actions()[kHotKeyItemPosition]->text(), "注销热键");

  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_TRUE(dlg_->IsCompactMode());
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_FALSE(dlg_->IsCompactMode());

  // The menu item toggles the set off; Ctrl+Tab stays.
  dlg_->SubMenu(MENU_OPERATE)->actions()[kHotKeyItemPosition]->trigger();
  EXPECT_FALSE(dlg_->HotKeySetRegistered());
  EXPECT_EQ(dlg_->SubMenu(MENU_OPERATE)->actions()[kHotKeyItemPosition]->text(), "注册热键");
  EXPECT_FALSE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_Tab)));
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_Tab)));
  EXPECT_TRUE(dlg_->isVisible());

  dlg_->RunCommand(ID_HOTKEYS_ON);
  EXPECT_TRUE(dlg_->HotKeySetRegistered());
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_S)));
}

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
  keys_->Refuse(Ctrl(Qt::Key_E));
  Start();
  EXPECT_TRUE(dlg_->HotKeySetRegistered());
  EXPECT_EQ(keys_->KeysOf(HK_EDIT_VIEW),
            std::vector<platform::ui::HotKey>{Ctrl(Qt::Key_5, true)});
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  QFile log(world_.Path("test.log"));
  log.open(QIODevice::ReadOnly);
  EXPECT_TRUE(log.readAll().contains("1003"));
}

// While a helper program (the list editor, an editor, a tool) runs in the
// window's place it gets the global keys itself, and what the user pressed
// meanwhile never acts on the window once it is back: Ctrl+Tab would copy a
// "密码" value to the clipboard and hide the window. A set switched off
// before stays off.
TEST_F(DialogTest, AHelperProgramGetsTheHotKeysAndNothingPressedMeanwhileActs) {
  dlg_->SetDataFile(MakeStore("keys.qly", {{"我的密码", "real value"}}));
  Start();
  dlg_->Items().GoTo({u"", u"我的密码"});
  dlg_->RunCommand(ID_ITEM_EDIT);
  QGuiApplication::clipboard()->setText("before");
  for (const bool setOn : {true, false}) {
    SCOPED_TRACE(setOn);
    if (!setOn) dlg_->RunCommand(ID_HOTKEYS_OFF);
    bool pressedWhileRunning = false;
    QTimer::singleShot(300, [&] {
      for (int id = HK_SHOW_HIDE; id <= HK_QUICK_LIST; ++id) EXPECT_FALSE(keys_->IsRegistered(id)) << id;
      pressedWhileRunning = keys_->Press(Ctrl(Qt::Key_Tab)) || keys_->Press(Ctrl(Qt::Key_1));
      QTest::keyClicks(dlg_->Control(IDC_VALUE), "typed");
      QTest::keyClick(dlg_->Control(IDC_VALUE), Qt::Key_E, Qt::ControlModifier);
    });
    setenv("PROBE_SLEEP_MS", "1000", 1);
    EXPECT_TRUE(RunProgramAndWait(*dlg_, {QUILLERY_PROCESS_PROBE}));
    unsetenv("PROBE_SLEEP_MS");
    EXPECT_FALSE(pressedWhileRunning);
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_FALSE(dlg_->IsCompactMode());
    EXPECT_FALSE(dlg_->Items().ViewMode());
    EXPECT_EQ(dlg_->Items().Edit()->toPlainText(), "real value");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_TRUE(keys_->IsRegistered(HK_SHOW_HIDE));
    EXPECT_EQ(dlg_->HotKeySetRegistered(), setOn);
    for (int id = HK_EDIT_VIEW; id <= HK_QUICK_LIST; ++id) EXPECT_EQ(keys_->IsRegistered(id), setOn) << id;
  }
}

// A key of the set the window does not hold globally (the set is off, or
// another program holds the key) still works inside the window; a key held
// globally acts once, through the hot key only.
TEST_F(DialogTest, WindowShortcutsWorkWhereTheGlobalKeysDoNot) {
  keys_->Refuse(Ctrl(Qt::Key_E));
  dlg_->SetDataFile(MakeStore("keys.qly", {{"note", "a"}}));
  Start();
  dlg_->Items().GoTo({u"", u"note"});
  dlg_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  // The combo box's line edit would take Ctrl+E (end of line) for itself.
  QWidget* name = static_cast<QComboBox*>(dlg_->Control(IDC_ITEM_NAME))->lineEdit();
  QWidget* edit = dlg_->Control(IDC_VALUE);
  const auto press = [&](QWidget* focus, Qt::Key key) {
    focus->setFocus();
    QTest::keyClick(focus, key, Qt::ControlModifier);
  };

  press(edit, Qt::Key_1);
  EXPECT_FALSE(dlg_->IsCompactMode());
  press(name, Qt::Key_E);
  EXPECT_FALSE(dlg_->Items().ViewMode());
  press(edit, Qt::Key_E);
  EXPECT_TRUE(dlg_->Items().ViewMode());

  dlg_->RunCommand(ID_HOTKEYS_OFF);
  press(name, Qt::Key_1);
  EXPECT_TRUE(dlg_->IsCompactMode());
}

namespace {

// The access keys of one scope that more than one text uses.
QStringList SharedAccessKeys(const QStringList& texts) {
  std::map<QString, QStringList> users;
  for (const QString& text : texts) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) users[key.toString()] << text;
  }
  QStringList shared;
  for (const auto& [key, texts] : users)
    if (texts.size() > 1) shared << key + ": " + texts.join(" / ");
  return shared;
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) texts << action->text();
  return texts;
}

// Of the window itself, not of the tool windows it owns.
QStringList ButtonTexts(const QWidget& window) {
  QStringList texts;
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
    if (button->window() == &window) texts << button->text();
  for (const QLabel* label : window.findChildren<QLabel*>())
    if (label->buddy() && label->window() == &window) texts << label->text();
  return texts;
}

}  // namespace

// Alt and a letter reach one control of a window: the menu bar's menus and
// the window's buttons share one set of access keys, and the items of each
// menu (the history's neighbours included) have theirs.
TEST_F(DialogTest, EveryAccessKeyOfAWindowAndOfAMenuIsItsOwn) {
  dlg_->SetDataFile(MakeStore("keys.qly", {{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  Start();
  for (const char16_t* item : {u"a", u"b", u"c"}) dlg_->Items().GoTo({u"", item});
  dlg_->RunCommand(ID_NAV_BACK);
  dlg_->RunCommand(ID_EDIT_FIND);
  ASSERT_NE(dlg_->Dialogs().LastFindDialog(), nullptr);

  std::vector<std::pair<QString, QStringList>> scopes{
      {"main window", Texts(dlg_->findChild<QMenuBar*>()->actions()) + ButtonTexts(*dlg_)},
      {"find window", ButtonTexts(*dlg_->Dialogs().LastFindDialog())}};
  for (const QMenu* menu : dlg_->findChildren<QMenu*>()) scopes.emplace_back(menu->title(), Texts(menu->actions()));
  ASSERT_GE(Captions(MENU_EDIT).size(), kHistoryItemsPosition + 2);
  for (const auto& [scope, texts] : scopes)
    EXPECT_EQ(SharedAccessKeys(texts), QStringList()) << scope.toStdString();

  // Alt+O opens the menu "操作[&O]".
  QTest::keyClick(dlg_.get(), Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg_->SubMenu(MENU_OPERATE)->isVisible(); }, 1000));
  dlg_->SubMenu(MENU_OPERATE)->close();
}

// The keyboard goes back to the text area after a time stamp and after the
// find window's end message, so Ctrl+Z and typing work without a click. Esc
// meant for a find window closes that window, never the main window: in the
// find window, and in the main window while one is open.
TEST_F(DialogTest, TheKeyboardReturnsToTheTextAreaAndEscClosesOnlyTheFindWindow) {
  dlg_->SetDataFile(MakeStore("keys.qly", {{"note", "abc"}}));
  Start();
  dlg_->Items().GoTo({u"", u"note"});
  dlg_->RunCommand(ID_ITEM_EDIT);
  dlg_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  QWidget* edit = dlg_->Control(IDC_VALUE);

  QTest::mouseClick(dlg_->Control(IDC_TIME_STAMP), Qt::LeftButton);
  EXPECT_EQ(dlg_->focusWidget(), edit);

  const auto openFind = [&] {
    dlg_->RunCommand(ID_EDIT_FIND);
    CValueFindDlg* find = dlg_->Dialogs().LastFindDialog();
    find->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(find));
    return QPointer<CValueFindDlg>(find);
  };
  QPointer<CValueFindDlg> find = openFind();
  find->findChild<QLineEdit*>(QString::number(CValueFindDlg::IDC_FIND_WHAT))->setText("zzz");
  dlg_->Control(IDC_ITEM_NAME)->setFocus();
  prompts_->ExpectMessage(QStringLiteral("搜索到结束位置仍未找到:zzz,将从头开始查找。"), Answer::Ok,
                          QStringLiteral("未找到"));
  QTest::mouseClick(find->findChild<QPushButton*>(QString::number(CValueFindDlg::IDC_FIND_NEXT)),
                    Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  EXPECT_EQ(dlg_->focusWidget(), edit);

  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return find.isNull(); }));
  find = openFind();
  QTest::keyClick(find->focusWidget() ? find->focusWidget() : find.data(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return find.isNull(); }));
  EXPECT_EQ(finished_->count(), 0);

  // Without a find window Esc asks to quit, as always.
  dlg_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::No);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_TRUE(prompts_->Finished());
}
