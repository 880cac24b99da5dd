// The navigation history in the real window: moving back and forward across
// stores with the hot keys and the menu, the menu's texts, an edit that is
// not saved yet, an entry whose item is gone, the list a new window starts
// with, and when that list is read.

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "Ledgerwell/history/HistoryPart.h"
#include "common/LedgerwellStand.h"
#include "tests/Ledgerwell/DialogSupport.h"

using namespace res;
using platform::ui::Answer;

namespace {

class HistoryWindowTest : public DialogTest {
 protected:
  // Three stores looked at in turn: A, then B, then C.
  void LookAtThree() {
    a_ = MakeStore("alpha.qly", {{"a1", "A1"}});
    b_ = MakeStore("be&ta.qly", {{"b&1\tx", "B1"}});
    c_ = MakeStore("gamma.qly", {{"c1", "C1"}});
    Start();
    dlg_->OpenFileItem(a_, "a1");
    dlg_->OpenFileItem(b_, "b&1\tx");
    dlg_->OpenFileItem(c_, "c1");
  }
  std::vector<struOperation> Three() const {
    return {{a_.toStdU16String(), u"a1"}, {b_.toStdU16String(), u"b&1\tx"},
            {c_.toStdU16String(), u"c1"}};
  }
  CNavigationHistory& Model() { return dlg_->History().Model(); }
  QString Shown() const {
    return dlg_->findChild<QPlainTextEdit*>(QString::number(IDC_VALUE))->toPlainText();
  }
  QStringList HistoryItems() const {
    return Captions(MENU_EDIT).mid(kHistoryItemsPosition);
  }
  void Close() {
    prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
    dlg_->close();
    ASSERT_EQ(finished_->count(), 1);
  }

  // A new window of the same program run, as the next start makes it.
  void Reopen() {
    app_->SetMainWindow(nullptr);
    finished_.reset();
    dlg_ = std::make_unique<CLedgerwellDlg>(*app_);
    app_->SetMainWindow(dlg_.get());
    finished_ = std::make_unique<QSignalSpy>(dlg_.get(), &QDialog::finished);
    auto keys = std::make_unique<platform::ui::RecordingHotKeys>();
    keys_ = keys.get();
    dlg_->SetHotKeyService(std::move(keys));
    Start();
  }

  QString a_, b_, c_;
};

TEST_F(HistoryWindowTest, HotKeysAndMenuMoveAcrossStoresWithoutRecording) {
  LookAtThree();
  ASSERT_EQ(Model().Entries(), Three());
  const QString back = QStringLiteral("回退[&B] b&&1 x be&&ta");
  const QString forward = QStringLiteral("前进[&G] b&&1 x be&&ta");
  EXPECT_EQ(HistoryItems(), QStringList{back});

  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Down)));
  EXPECT_EQ(dlg_->GetDataFile(), b_);
  EXPECT_EQ(Shown(), "B1");
  EXPECT_EQ(HistoryItems(), (QStringList{QStringLiteral("回退[&B] a1 alpha"),
                                         QStringLiteral("前进[&G] c1 gamma")}));
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Down)));
  EXPECT_EQ(dlg_->GetDataFile(), a_);
  EXPECT_EQ(Shown(), "A1");
  EXPECT_EQ(HistoryItems(), QStringList{forward});
  dlg_->RunCommand(ID_NAV_BACK);  // at the first entry nothing happens
  EXPECT_EQ(dlg_->GetDataFile(), a_);
  EXPECT_EQ(Model().CurrentIndex(), 0u);

  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Up)));
  EXPECT_EQ(dlg_->GetDataFile(), b_);
  dlg_->SubMenu(MENU_EDIT)->actions().last()->trigger();
  EXPECT_EQ(dlg_->GetDataFile(), c_);
  EXPECT_EQ(Shown(), "C1");
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Up)));  // at the last entry nothing happens
  EXPECT_EQ(Model().CurrentIndex(), 2u);
  EXPECT_EQ(Model().Entries(), Three());
  EXPECT_EQ(HistoryItems(), QStringList{back});
}

TEST_F(HistoryWindowTest, AnUnsavedEditSurvivesMovingBackWithinAStore) {
  const QString d = MakeStore("delta.qly", {{"d1", "D1"}, {"d2", "D2"}});
  Start();
  dlg_->OpenFileItem(d, "d1");
  dlg_->OpenFileItem(d, "d2");
  dlg_->RunCommand(ID_ITEM_EDIT);
  auto* edit = dlg_->findChild<QPlainTextEdit*>(QString::number(IDC_VALUE));
  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit, "++");
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Down)));
  EXPECT_EQ(Shown(), "D1");
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Up)));
  EXPECT_EQ(Shown(), "D2++");
  Close();
  CLedgerwellStand stored;
  std::string error, value;
  ASSERT_EQ(stored.Open(d.toStdString(), error), 0) << error;
  stored.GetValue("d2", value, false, false);
  EXPECT_EQ(value, "D2++");
}

TEST_F(HistoryWindowTest, GoingBackToADeletedItemOpensItsStoreAndShowsNothingNew) {
  a_ = MakeStore("alpha.qly", {{"a1", "A1"}});
  b_ = MakeStore("beta.qly", {{"b1", "B1"}});
  // A saved list whose first entry names an item its store no longer holds.
  app_->Settings().WriteSettingInt("REDO_UNDU_SEG", "REDO_UNDU_NUM", 2);
  app_->Settings().WriteSettingInt("REDO_UNDU_SEG", "REDO_UNDU_SELED", 1);
  app_->Settings().WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_FILE_0", b_);
  app_->Settings().WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_ITEM_0", "gone");
  app_->Settings().WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_FILE_1", a_);
  app_->Settings().WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_ITEM_1", "a1");
  dlg_->SetDataFile(a_);
  Start();
  const std::vector<struOperation> saved = {{b_.toStdU16String(), u"gone"},
                                            {a_.toStdU16String(), u"a1"}};
  ASSERT_EQ(Model().Entries(), saved);
  EXPECT_EQ(HistoryItems(), QStringList{QStringLiteral("回退[&B] gone beta")});
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Down)));
  EXPECT_EQ(dlg_->GetDataFile(), b_);
  EXPECT_NE(dlg_->GetItemName(), "gone");
  EXPECT_EQ(Model().Entries(), saved);
  EXPECT_EQ(Model().CurrentIndex(), 0u);
}

// An item deleted from the open store is no place to go back to: the keys
// and the menu go past it.
TEST_F(HistoryWindowTest, AnItemDeletedFromTheStoreIsLeftOutOfMoves) {
  const QString d = MakeStore("delta.qly", {{"d1", "D1"}, {"d2", "D2"}, {"d3", "D3"}});
  Start();
  for (const char* item : {"d1", "d2", "d3"}) dlg_->OpenFileItem(d, item);
  dlg_->Front().Current().DeleteValue("d2");
  dlg_->History().UpdateHistoryMenu();
  EXPECT_EQ(HistoryItems(), QStringList{QStringLiteral("回退[&B] d1 delta")});

  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Down)));
  EXPECT_EQ(Shown(), "D1");
  EXPECT_EQ(HistoryItems(), QStringList{QStringLiteral("前进[&G] d3 delta")});
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Up)));
  EXPECT_EQ(Shown(), "D3");
  EXPECT_EQ(Model().CurrentIndex(), 2u);
}

TEST_F(HistoryWindowTest, ANewWindowStartsWithTheSameListAndPosition) {
  LookAtThree();
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Down)));
  Close();
  Reopen();
  EXPECT_EQ(Model().Entries(), Three());
  EXPECT_EQ(Model().CurrentIndex(), 1u);
  EXPECT_EQ(HistoryItems(), (QStringList{QStringLiteral("回退[&B] a1 alpha"),
                                         QStringLiteral("前进[&G] c1 gamma")}));

  // The end of the session saves it too.
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Down)));
  dlg_->EndSession();
  ASSERT_EQ(finished_->count(), 1);
  Reopen();
  EXPECT_EQ(Model().Entries(), Three());
  EXPECT_EQ(Model().CurrentIndex(), 0u);
}

// A list another run of the program saved: entries 0 to count-1 of store
// "/saved/<name>.qly", the entry at current being the current one.
std::vector<struOperation> SaveList(SettingsAccess& settings, const std::u16string& name, int count,
                                    int current) {
  CNavigationHistory saved;
  for (int i = 0; i < count; ++i)
    saved.AddHistory({u"/saved/" + name + u".qly", u"item " + QString::number(i).toStdU16String()});
  for (int back = count - 1; back > current; --back) saved.GoBack();
  EXPECT_TRUE(saved.SaveHistory(settings, nullptr));
  return saved.Entries();
}

std::vector<struOperation> SavedList(const SettingsAccess& settings) {
  CNavigationHistory read;
  read.LoadHistory(settings);
  return read.Entries();
}

// The saved list is read once the window is drawn, and its menu items then
// show it.
TEST_F(HistoryWindowTest, TheSavedListIsReadOnceTheWindowIsDrawn) {
  const std::vector<struOperation> saved = SaveList(app_->Settings(), u"a", 3, 1);
  Start();
  EXPECT_EQ(HistoryItems(), (QStringList{QStringLiteral("回退[&B] item 0 a"),
                                         QStringLiteral("前进[&G] item 2 a")}));
  EXPECT_EQ(Model().Entries(), saved);
}

// The list is read from the settings as the start found them: a
// configuration switched to before it was read (a started-event script may
// switch) changes nothing of what is read, and the list goes on into the new
// configuration.
TEST_F(HistoryWindowTest, AConfigurationSwitchedToBeforeTheListIsReadChangesNothingOfIt) {
  const std::vector<struOperation> saved = SaveList(app_->Settings(), u"a", 3, 1);
  ASSERT_TRUE(dlg_->OnInitDialog());
  const QString ini = world_.Write("conf.ini", "[REDO_UNDU_SEG]\nREDO_UNDU_NUM=1\n"
                                               "REDO_UNDU_NAME_FILE_0=/saved/ini.qly\n"
                                               "REDO_UNDU_NAME_ITEM_0=item 0\n");
  ASSERT_TRUE(dlg_->LoadConfigFile(ini));
  EXPECT_EQ(Model().Entries(), saved);
  EXPECT_EQ(Model().CurrentIndex(), 2u);  // a switch makes the last entry current
  dlg_->EndSession();
  ASSERT_EQ(finished_->count(), 1);
  EXPECT_EQ(app_->GetConfigFile(), ini);
  EXPECT_EQ(SavedList(app_->Settings()), saved);
}

// A run that ends before its saved list was ever read (the session ended
// during the start) writes no list: what another run saved meanwhile stays.
TEST_F(HistoryWindowTest, ARunEndingBeforeItsListWasReadLeavesTheSavedOneAlone) {
  SaveList(app_->Settings(), u"first", 3, 2);
  ASSERT_TRUE(dlg_->OnInitDialog());
  const std::vector<struOperation> later = SaveList(app_->Settings(), u"later", 2, 0);
  dlg_->EndSession();
  ASSERT_EQ(finished_->count(), 1);
  EXPECT_EQ(SavedList(app_->Settings()), later);
}

}  // namespace
