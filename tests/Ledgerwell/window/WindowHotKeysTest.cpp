// The main window's global hot keys: dispatch, the toggled set, refusals.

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
#include <gtest/gtest.h>

#include "platform/Registry.h"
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
