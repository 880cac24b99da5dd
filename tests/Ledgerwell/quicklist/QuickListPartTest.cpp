// Showing and hiding the quick list, choosing an entry from it, the names
// scripts pin entries with, and another configuration's entries.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "Ledgerwell/StoredPaths.h"
#include "tests/Ledgerwell/quicklist/QuickListSupport.h"

using namespace res;
using platform::ui::Answer;

namespace {

// Two stores with different item names let a test tell from the item and value shown which store
// was opened.
class ChooseTest : public QuickListTest {
 protected:
  void SetUp() override {
    QuickListTest::SetUp();
    a_ = MakeStore("alpha.qly", {{"a1", "A1"}, {"a2", "A2"}});
    b_ = MakeStore("beta.qly", {{"b1", "B1"}});
  }
  // The row is named as RowTexts spells it, such as "F a2", and Return goes to the table itself,
  // as from a user who has moved to that row.
  void Choose(const QString& row) {
    ShowList();
    SelectRow(row);
    QTest::keyClick(&Rows(), Qt::Key_Return);
  }
  // The widget's visibility and the part's own flag are checked together, because the next toggle
  // goes by the part's state and the two could drift apart.
  void ExpectHidden() {
    EXPECT_FALSE(List().isVisible());
    EXPECT_FALSE(Part().Shown());
  }

  QString a_, b_;
};

}  // namespace

// The window starts on the beta store, so a choice has to switch the store as well as the item.
TEST_F(ChooseTest, ChoosingOpensTheStoreAtTheItemAndHidesTheList) {
  WritePinned({{a_, "a2"}});
  dlg_->SetDataFile(b_);
  Start();
  Choose("F a2");
  ExpectHidden();
  EXPECT_EQ(dlg_->GetDataFile(), a_);
  EXPECT_EQ(dlg_->GetItemName(), "a2");
  EXPECT_EQ(Shown(), "A2");

  // A double-click chooses too, also below the rows: the row selected last
  // is chosen.
  dlg_->OpenFileItem(b_, "b1");
  // The window was put back on beta just before, so finding A2 again can only be the work of the
  // double-click.
  ShowList();
  SelectRow("F a2");
  QTest::mouseDClick(Rows().viewport(), Qt::LeftButton, {},
                     QPoint(10, Rows().viewport()->height() - 5));
  ExpectHidden();
  EXPECT_EQ(dlg_->GetDataFile(), a_);
  EXPECT_EQ(Shown(), "A2");
}

// The failed choice must leave the store, the item and the value on screen untouched, and must not
// create the missing store on disk.
TEST_F(ChooseTest, AMissingStoreIsReportedAndTheWindowStaysAsItWas) {
  WritePinned({{world_.Path("gone.qly"), "x"}});
  dlg_->SetDataFile(b_);
  Start();
  dlg_->OpenFileItem(b_, "b1");
  // The answer has to be queued before the choice is made, since the message appears while the key
  // press is still being handled.
  prompts_->ExpectMessage(QStringLiteral("文件不存在，可能已经被删除"), Answer::Ok);
  Choose("F x");
  ExpectHidden();
  EXPECT_EQ(dlg_->GetDataFile(), b_);
  EXPECT_EQ(dlg_->GetItemName(), "b1");
  EXPECT_EQ(Shown(), "B1");
  EXPECT_FALSE(QFile::exists(world_.Path("gone.qly")));
}

TEST_F(ChooseTest, AStoreOnAnotherDriveOpensFromTheConfigurationsDrive) {
  // This system's paths have no drive: the second try is the path itself.
  WritePinned({{"D:" + a_, "a1"}});
  Start();
  Choose("F a1");
  EXPECT_EQ(dlg_->GetDataFile(), a_);
  EXPECT_EQ(Shown(), "A1");
  // The path that worked is used for opening alone; the pinned entry keeps the drive it was
  // written with.
  EXPECT_EQ(Pinned(), (Pairs{{"D:" + a_, "a1"}}));
}

// The retry keeps the store's folders and takes nothing but the drive from the configuration:
// D:\work\notes.qly with E:\conf\work.ini gives E:/work/notes.qly, without conf. A configuration
// without a drive leaves /work/notes.qly. A store path without a drive gets an empty result,
// meaning there is no second try.
TEST(QuickListDrive, TheSecondTryPutsTheStoreOnTheConfigurationsDrive) {
  struct Case {
    const char* file;
    const char* config;
    const char* retry;
  };
  const Case cases[] = {
      {"D:\\work\\notes.qly", "E:\\conf\\work.ini", "E:/work/notes.qly"},
      {"d:/work/notes.qly", "E:\\work.ini", "E:/work/notes.qly"},
      {"D:\\work\\notes.qly", "/home/me/work.ini", "/work/notes.qly"},
      {"D:\\work\\notes.qly", "", "/work/notes.qly"},
      {"/home/me/notes.qly", "E:\\conf\\work.ini", ""},
      {"notes.qly", "E:\\conf\\work.ini", ""},
      {"", "E:\\conf\\work.ini", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OnDriveOf(c.file, c.config), QString(c.retry))
        << c.file << " with " << c.config;
}

TEST_F(ChooseTest, ChoosingWhileTheWindowIsHiddenCopiesOnlyTheChosenValue) {
  // The last pair names a1 in the beta store, which has no such item, while alpha does. Its value
  // A1 is on screen at that moment, so copying whatever the edit area holds would show up as a
  // wrong clipboard text.
  WritePinned({{a_, "a2"}, {a_, "gone"}, {world_.Path("gone.qly"), "x"}, {b_, "a1"}});
  dlg_->SetDataFile(a_);
  Start();
  dlg_->OpenFileItem(a_, "a1");
  // This hot key hides the main window, while the hot keys themselves go on working.
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_Tab)));
  ASSERT_FALSE(dlg_->isVisible());
  QClipboard* clipboard = QGuiApplication::clipboard();

  struct Case {
    const char* row;
    const char* clipboard;
  };
  // The item missing from its store (or from the other store) leaves the
  // edit area with the value shown before: that is never copied.
  const Case cases[] = {{"F a2", "A2"}, {"F gone", "old"}, {"F x", "old"}, {"F a1", "old"}};
  // Each round starts with A1 on screen and "old" in the clipboard, so a copy of the earlier value
  // and no copy at all can be told apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    dlg_->OpenFileItem(a_, "a1");
    clipboard->setText("old");
    // This row alone points to a store that does not exist. The other failing rows name existing
    // stores that lack the item, and those raise no message.
    if (QString(c.row) == "F x")
      prompts_->ExpectMessage(QStringLiteral("文件不存在，可能已经被删除"), Answer::Ok);
    ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_2)));
    ASSERT_TRUE(List().isVisible());
    SelectRow(c.row);
    QTest::keyClick(&Rows(), Qt::Key_Return);
    EXPECT_EQ(clipboard->text(), c.clipboard);
    // Choosing from the list must not bring the main window back; the value goes to the clipboard
    // in its place.
    EXPECT_FALSE(dlg_->isVisible());
    ExpectHidden();
  }
}

// Nothing is pinned here, so clearing the box for recent entries leaves no row for Return to
// choose.
TEST_F(ChooseTest, ChoosingFromAnEmptyListOnlyHidesIt) {
  Start();
  dlg_->OpenFileItem(b_, "b1");
  ShowList();
  Control<QCheckBox>(CDialogWorkFlow::IDC_SHOW_RECENT)->setChecked(false);
  ASSERT_EQ(Rows().rowCount(), 0);
  QTest::keyClick(&Rows(), Qt::Key_Return);
  ExpectHidden();
  EXPECT_EQ(dlg_->GetDataFile(), b_);
}

// The same action is run twice for each way in: the first run must show the list and the second
// must hide it.
TEST_F(QuickListTest, CommandsKeysAndTheListItselfShowAndHideIt) {
  Start();
  struct Toggle {
    const char* how;
    std::function<void()> act;
  };
  const Toggle toggles[] = {
      {"command", [this] { dlg_->RunCommand(ID_SHOW_QUICK_LIST); }},
      {"menu", [this] { dlg_->RunCommand(ID_WORKSET_SHOW); }},
      {"hot key", [this] { ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_2))); }},
      {"F1",
       [this] {
         // The main window is activated again before each press, because F1 inside the list asks
         // for the work set browser and does not toggle. A failed ASSERT in here leaves the
         // lambda, not the test.
         dlg_->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
         QTest::keyClick(dlg_.get(), Qt::Key_F1);
       }},
  };
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.how);
    t.act();
    EXPECT_TRUE(List().isVisible());
    EXPECT_TRUE(Part().Shown());
    t.act();
    EXPECT_FALSE(List().isVisible());
    EXPECT_FALSE(Part().Shown());
  }
  // Esc and closing hide it; the next toggle shows it again.
  for (const auto& hide : std::initializer_list<std::function<void()>>{
           [this] { QTest::keyClick(&Rows(), Qt::Key_Escape); }, [this] { List().close(); }}) {
    // The command toggles, so it shows the list here only if the hiding before it also reached the
    // part's flag. Had Esc hidden just the widget, the next command would take the list for shown
    // and hide it.
    dlg_->RunCommand(ID_SHOW_QUICK_LIST);
    hide();
    EXPECT_FALSE(List().isVisible());
    EXPECT_FALSE(Part().Shown());
  }
  dlg_->RunCommand(ID_SHOW_QUICK_LIST);
  EXPECT_TRUE(List().isVisible());
  // The list is a top-level window without a parent, which is what lets it stay on screen while
  // the main window is hidden.
  EXPECT_TRUE(List().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(List().parentWidget(), nullptr);
}

// The list does not open the browser itself but emits a signal, and unlike F1 in the main window
// the key leaves the list visible.
TEST_F(QuickListTest, F1InTheListAsksForTheWorkSetBrowser) {
  Start();
  ShowList();
  QSignalSpy browser(&Part(), &CQuickListPart::workSetBrowserRequested);
  List().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&List()));
  QTest::keyClick(&Rows(), Qt::Key_F1);
  EXPECT_EQ(browser.count(), 1);
  EXPECT_TRUE(List().isVisible());
}

TEST_F(QuickListTest, AnotherConfigurationBringsItsOwnPinnedEntries) {
  Start();
  // The pair is written after the start and still appears, since the list reads its entries when
  // it is first shown.
  WritePinned({{"/s/registry.qly", "kept in the registry"}});
  ShowList();
  ASSERT_EQ(RowTexts(), QStringList{"F kept in the registry"});
  const QString ini =
      world_.Write("work.ini",
                   "[fixed_work_flow]\nfixed_work_flow_num=1\n"
                   "fixed_work_flow_name_0=/s/work.qly\nfixed_work_flow_item_0=in the work set\n");
  // The list is on screen while the configuration changes, so its rows and title must be replaced
  // in place, without hiding and showing it.
  ASSERT_TRUE(dlg_->LoadConfigFile(ini));
  EXPECT_EQ(RowTexts(), QStringList{"F in the work set"});
  EXPECT_EQ(List().windowTitle(), ini);
}

// The start of the main window does not wait for the list: it is made when
// first shown, with the entries of the configuration in use by then.
TEST_F(QuickListTest, TheListIsMadeWhenFirstShownWithTheEntriesInUseThen) {
  Start();
  // Counting top-level windows by object name goes round Part().Dialog(), so the check does not
  // depend on what that call does when there is no dialog yet.
  const auto lists = [] {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
      count += widget->objectName() == QString::number(CDialogWorkFlow::IDD);
    return count;
  };
  EXPECT_EQ(lists(), 0);
  const QString ini =
      world_.Write("work.ini",
                   "[fixed_work_flow]\nfixed_work_flow_num=1\n"
                   "fixed_work_flow_name_0=/s/work.qly\nfixed_work_flow_item_0=in the work set\n");
  ASSERT_TRUE(dlg_->LoadConfigFile(ini));
  // Loading a configuration must not make the list either; the pins are looked up when it is
  // shown.
  EXPECT_EQ(lists(), 0);
  ShowList();
  EXPECT_EQ(lists(), 1);
  EXPECT_EQ(RowTexts(), QStringList{"F in the work set"});
  EXPECT_EQ(List().windowTitle(), ini);
}

// ---------------------------------------------------------------------------
// Scripts

namespace {

class ScriptPinTest : public QuickListTest {
 protected:
  // Stores the events as numbered name and file pairs plus their count, with each script body in a
  // file of its own. The tests call it before Start.
  void SetEvents(const std::vector<std::pair<QString, QString>>& events) {
    app_->Settings().WriteSettingInt("EventScript", "EventScriptNumber", static_cast<int>(events.size()));
    for (size_t i = 0; i < events.size(); ++i) {
      const QString file = world_.Write(QString("event%1.js").arg(i), events[i].second.toUtf8());
      app_->Settings().WriteSetting("EventScript", QString("EventScriptName_%1").arg(i), events[i].first);
      app_->Settings().WriteSetting("EventScript", QString("EventScriptFile_%1").arg(i), file);
    }
  }
  // Reads back what a script left with SetValue, which is how a script hands its result to the
  // test; name is the script's variable.
  std::string Bag(const std::string& name) {
    std::string value;
    app_->GetParamer().GetValue(name, value);
    return value;
  }
};

}  // namespace

TEST_F(ScriptPinTest, WhatAScriptPinsShowsAndWhatTheListPinsAScriptReads) {
  const QString a = MakeStore("alpha.qly", {{"a1", "A1"}, {"a2", "A2"}});
  // PIN fills index 0 from the store and item on screen and sets the count last. READ joins the
  // count and the pair at index 1 with bars, so one text shows what a script sees.
  SetEvents({{"PIN",
              "SetValue('fixed_work_flow_name_0', GetValue('ROOT_CONF_FILE'));"
              "SetValue('fixed_work_flow_item_0', GetValue('EDIT_NAME'));"
              "SetValue('FIXED_WORK_FLOW_NUM_SET', '1');"},
             {"READ",
              "SetValue('seen', GetValue('FIXED_WORK_FLOW_NUM_SET') + '|' +"
              " GetValue('fixed_work_flow_name_1') + '|' + GetValue('fixed_work_flow_item_1'));"}});
  Start();
  dlg_->OpenFileItem(a, "a1");
  app_->FireEvent("PIN");
  // Opening a2 after the script ran gives the list a second row, D a2, to pin below the scripted
  // one.
  dlg_->OpenFileItem(a, "a2");
  ShowList();
  EXPECT_EQ(RowTexts(), (QStringList{"F a1", "D a2"}));
  EXPECT_EQ(Rows().Text(0, CListWorkFlow::COL_FILE), a);

  SelectRow("D a2");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  app_->FireEvent("READ");
  // Pinning from the list appends at index 1, after the script's entry, and the script reads the
  // new count of 2 without a restart.
  EXPECT_EQ(Bag("seen"), ("2|" + a + "|a2").toStdString());
}

// The list was filled when one pair was stored, and the script then adds b1 at index 1. If pinning
// wrote the list's older copy, a2 would land on index 1 and b1 would be lost; the expected order
// a1, b1, a2 shows that the stored pairs are read again first.
TEST_F(ScriptPinTest, AnEntryAScriptAddsWhileTheListIsShownSurvivesAPinInTheList) {
  const QString a = MakeStore("alpha.qly", {{"a1", "A1"}, {"a2", "A2"}});
  const QString b = MakeStore("beta.qly", {{"b1", "B1"}});
  WritePinned({{a, "a1"}});
  SetEvents({{"ADD", QString("SetValue('fixed_work_flow_name_1', '%1');"
                             "SetValue('fixed_work_flow_item_1', 'b1');"
                             "SetValue('FIXED_WORK_FLOW_NUM_SET', '2');")
                         .arg(b)}});
  Start();
  dlg_->OpenFileItem(a, "a2");
  ShowList();
  app_->FireEvent("ADD");
  SelectRow("D a2");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  EXPECT_EQ(Pinned(), (Pairs{{a, "a1"}, {b, "b1"}, {a, "a2"}}));
  EXPECT_EQ(RowTexts(), (QStringList{"F a1", "F b1", "F a2"}));
}
