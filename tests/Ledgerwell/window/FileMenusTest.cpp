// The file menus built from the recent and main file lists.

#include <QMenuBar>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "Ledgerwell/window/FileMenus.h"
#include "platform/Registry.h"
#include "platform/ui/SingleInstance.h"
#include "tests/Ledgerwell/DialogSupport.h"

using namespace res;

TEST(MenuAccelerator, DigitsThenLowerThenUpperLetters) {
  const std::pair<int, const char*> cases[] = {{0, "0"},  {9, "9"},  {10, "a"}, {34, "y"},
                                               {35, "A"}, {59, "Y"}, {60, ""},  {-1, ""}};
  for (const auto& [n, text] : cases) EXPECT_EQ(CFileMenus::MenuAccelerator(n), text) << n;
}

TEST_F(DialogTest, FileMenuSkipsTheOpenStoreAndNumbersTheRest) {
  Start();
  dlg_->OpenDataFile("/data/open.qly");
  dlg_->FileMenus().RecentFiles() = {"/data/open.qly", "/work/notes/a.qly", "b.qly", "D:\\工作\\笔记\\c.qly"};
  dlg_->FileMenus().Rebuild();
  EXPECT_EQ(Captions(MENU_RECENT),
            (QStringList{"[&0] a [notes]", "[&1] b", "[&2] c [笔记]"}));

  QList<QAction*> items = dlg_->SubMenu(MENU_RECENT)->actions();
  EXPECT_EQ(items[0]->property("commandId").toInt(), ID_RECENT_FIRST);
  items[2]->trigger();  // the menu command opens the stored full path
  EXPECT_EQ(dlg_->GetDataFile(), "D:\\工作\\笔记\\c.qly");
}

TEST_F(DialogTest, LongListsRunOutOfAccelerators) {
  Start();
  QStringList list;
  for (int i = 0; i < 61; ++i) list << QString("/s/f%1.qly").arg(i);
  dlg_->FileMenus().MainFiles() = list;
  dlg_->FileMenus().Rebuild();
  const QStringList captions = Captions(MENU_MAIN);
  ASSERT_EQ(captions.size(), 61);
  EXPECT_EQ(captions[35], "[&A] f35 [s]");
  EXPECT_EQ(captions[60], "[&] f60 [s]");
  EXPECT_EQ(dlg_->SubMenu(MENU_MAIN)->actions()[60]->property("commandId").toInt(),
            ID_MAIN_FIRST + 60);
  dlg_->RunCommand(ID_MAIN_FIRST + 60);
  EXPECT_EQ(dlg_->GetDataFile(), "/s/f60.qly");
}

// A list longer than a menu's id range fills the range and no more: its last
// item never takes the first id of the next range (a root, a tool).
TEST_F(DialogTest, FileMenusHoldNoMoreItemsThanTheirIdRange) {
  Start();
  QStringList list;
  for (int i = 0; i < 6001; ++i) list << QString("/s/f%1.qly").arg(i);
  dlg_->FileMenus().RecentFiles() = list;
  dlg_->FileMenus().MainFiles() = list;
  dlg_->FileMenus().Rebuild();
  for (const auto& [menu, last] : {std::pair{MENU_RECENT, ID_RECENT_LAST}, {MENU_MAIN, ID_MAIN_LAST}}) {
    const QList<QAction*> items = dlg_->SubMenu(menu)->actions();
    ASSERT_EQ(items.size(), last - (menu == MENU_RECENT ? ID_RECENT_FIRST : ID_MAIN_FIRST) + 1);
    EXPECT_EQ(items.last()->property("commandId").toInt(), last);
  }
  dlg_->RunCommand(ID_RECENT_LAST);
  EXPECT_EQ(dlg_->GetDataFile(), "/s/f1999.qly");
}

// An empty file menu cannot be opened from the menu bar (opening one leaves
// the bar unable to open it again for the rest of the run); it can as soon
// as its list offers an entry.
TEST_F(DialogTest, EmptyFileMenusCannotBeOpenedUntilTheyHoldEntries) {
  Start();
  QAction* recent = dlg_->SubMenu(MENU_RECENT)->menuAction();
  QAction* main = dlg_->SubMenu(MENU_MAIN)->menuAction();
  EXPECT_FALSE(recent->isEnabled());
  EXPECT_FALSE(main->isEnabled());
  dlg_->OpenDataFile("/data/s1.qly");
  EXPECT_FALSE(recent->isEnabled());  // the open store is not offered
  dlg_->OpenDataFile("/data/s2.qly");
  EXPECT_TRUE(recent->isEnabled());
  EXPECT_EQ(Captions(MENU_RECENT), QStringList{"[&0] s1 [data]"});
  EXPECT_FALSE(main->isEnabled());
}
