/*
 * Checks the main window's menus and the hand-over of a store path from a second start of the
 * program. The menu tests fill the window's file lists, rebuild the menus and compare captions,
 * command ids and routing. The hand-over tests give the window a guard that is already the first
 * instance before Start(), then send from another thread while this one keeps the event loop
 * turning.
 */
#include <gtest/gtest.h>

#include <QMenuBar>

#include "tests/Ledgerwell/DialogSupport.h"
#include "platform/Registry.h"
#include "platform/ui/SingleInstance.h"

#include <atomic>
#include <thread>

using namespace res;

// Ten digits and two runs of 25 letters give 60 accelerators, 0 to 59. Since 34 is "y" and 35 is
// already "A", "z" has no place. Numbers outside the range give an empty text.
TEST(MenuAccelerator, DigitsThenLowerThenUpperLetters) {
  const std::pair<int, const char*> cases[] = {{0, "0"},  {9, "9"},  {10, "a"}, {34, "y"},
                                               {35, "A"}, {59, "Y"}, {60, ""},  {-1, ""}};
  for (const auto& [n, text] : cases) EXPECT_EQ(CLedgerwellDlg::MenuAccelerator(n), text) << n;
}

TEST_F(DialogTest, FileMenuSkipsTheOpenStoreAndNumbersTheRest) {
  Start();
  dlg_->OpenDataFile("/data/open.qly");
  // The entries cover a path with a folder, a bare name that gets no folder in its caption, and a
  // path split at backslashes.
  dlg_->RecentFiles() = {"/data/open.qly", "/work/notes/a.qly", "b.qly", "D:\\工作\\笔记\\c.qly"};
  dlg_->RebuildFileMenus();
  EXPECT_EQ(Captions(MENU_RECENT),
            (QStringList{"[&0] a [notes]", "[&1] b", "[&2] c [笔记]"}));

  // Ids count the offered entries, not list positions: a.qly is second in the list but gets the
  // first id because the open store is skipped.
  QList<QAction*> items = dlg_->SubMenu(MENU_RECENT)->actions();
  EXPECT_EQ(items[0]->property("commandId").toInt(), ID_RECENT_FIRST);
  items[2]->trigger();  // the menu command opens the stored full path
  EXPECT_EQ(dlg_->GetDataFile(), "D:\\工作\\笔记\\c.qly");
}

TEST_F(DialogTest, LongListsRunOutOfAccelerators) {
  Start();
  QStringList list;
  // Indexes run from 0 to 60, so the last entry is one past the last accelerator.
  for (int i = 0; i < 61; ++i) list << QString("/s/f%1.qly").arg(i);
  dlg_->MainFiles() = list;
  dlg_->RebuildFileMenus();
  const QStringList captions = Captions(MENU_MAIN);
  ASSERT_EQ(captions.size(), 61);
  EXPECT_EQ(captions[35], "[&A] f35 [s]");
  EXPECT_EQ(captions[60], "[&] f60 [s]");
  // An entry without an accelerator keeps its consecutive id and still opens its store.
  EXPECT_EQ(dlg_->SubMenu(MENU_MAIN)->actions()[60]->property("commandId").toInt(),
            ID_MAIN_FIRST + 60);
  dlg_->RunCommand(ID_MAIN_FIRST + 60);
  EXPECT_EQ(dlg_->GetDataFile(), "/s/f60.qly");
}

TEST_F(DialogTest, MainMenuOffersEveryCommand) {
  Start();
  const QStringList tops = [&] {
    QStringList texts;
    for (QAction* action : dlg_->findChild<QMenuBar*>()->actions()) texts << action->text();
    return texts;
  }();
  EXPECT_EQ(tops, (QStringList{"最近使用文件[&F]", "编辑[&E]", "主要文件[&G]", "操作[&O]",
                               "内嵌文件", "工具", "工作加速", "帮助"}));
  const QList<QAction*> edit = dlg_->SubMenu(MENU_EDIT)->actions();
  EXPECT_EQ(edit[kHistoryItemsPosition]->text(), "后退[&U]");
  EXPECT_EQ(edit[kHistoryItemsPosition + 1]->text(), "前进[&D]");
  const QStringList operate = Captions(MENU_OPERATE);
  EXPECT_EQ(operate.mid(kConfigItemsPosition),
            (QStringList{"设置为本地配置模式[&L]", "设置为注册表模式[&R]", "更改本地配置文件[&F]"}));

  // Commands whose work is not built yet are offered and do nothing.
  for (int id : {ID_EDIT_FIND, ID_CONFIG_TOOLS, ID_IMPORT_EMBEDDED, ID_WORKSET_SWITCH})
    EXPECT_FALSE(dlg_->Router().Handles(id)) << id;
  for (int id : std::initializer_list<int>{ID_ITEM_EDIT, ID_ITEM_OPEN, ID_SET_PASSWORD, IDC_SAVE,
                                          IDC_DELETE, IDC_TIME_STAMP,
                                          IDC_OPEN_VALUE, IDC_CHOOSE_FILE})
    EXPECT_TRUE(dlg_->Router().Handles(id)) << id;
  EXPECT_TRUE(dlg_->Router().Handles(ID_HOTKEYS_ON));
  // The handler covers a range of ids, so offset 1999 is answered without a menu item for it.
  EXPECT_TRUE(dlg_->Router().Handles(ID_RECENT_FIRST + 1999));
  EXPECT_FALSE(dlg_->Router().Handles(ID_TOOL_FIRST));
}

namespace {

// A second start hands path over from another thread and returns once it has
// finished, while the window's event loop goes on.
void HandOverFromASecondStart(const std::string& path) {
  std::atomic<bool> done = false;
  std::thread second([&] {
    platform::ui::SingleInstance("Quillery").Send(
        platform::ui::InstanceMessage::HandOver, 3000,
        [&] { platform::Registry("Quillery").SetString("LastOperator", "FileNameDDE", path); });
    done = true;
  });
  // Waiting here runs the event loop, which the window needs to answer the sender; joining at once
  // would block it. EXPECT rather than ASSERT lets a timeout still reach join(), as destroying a
  // joinable thread ends the process.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  second.join();
}

}  // namespace

TEST_F(DialogTest, HandOverOpensTheStoreAndShowsTheWindow) {
  platform::ui::SingleInstance guard("Quillery");
  ASSERT_TRUE(guard.TryBecomeFirst());
  dlg_->SetInstanceGuard(&guard);
  Start();
  // Hidden first, so that being visible later proves the hand-over showed the window.
  dlg_->hide();

  HandOverFromASecondStart("/data/h.qly");
  EXPECT_EQ(dlg_->GetDataFile(), "/data/h.qly");
  EXPECT_EQ(dlg_->windowTitle(), "Quillery[/data/h.qly][]");
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(app_->GetProfileString("LastOperator", "FileNameDDE", ""), "/data/h.qly");
}

TEST_F(DialogTest, HandOverWaitsWhileTheWindowAsksAQuestion) {
  platform::ui::SingleInstance guard("Quillery");
  ASSERT_TRUE(guard.TryBecomeFirst());
  dlg_->SetInstanceGuard(&guard);
  Start();
  // A question such as a store's password prompt is open.
  QDialog question(dlg_.get());
  // show() returns at once, unlike exec(), so the test can go on while the question is open.
  question.setModal(true);
  question.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &question);

  HandOverFromASecondStart("/data/h.qly");
  // The sender has already been released; this extra time would expose a store opened too early.
  QTest::qWait(300);
  EXPECT_EQ(dlg_->GetDataFile(), "");  // nothing opened in the middle of the question

  question.accept();
  // The path was held, not dropped, and opens without a second hand-over once the question ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg_->GetDataFile() == "/data/h.qly"; }, 3000))
      << dlg_->GetDataFile().toStdString();
}
