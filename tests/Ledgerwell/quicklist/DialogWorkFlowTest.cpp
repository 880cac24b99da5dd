// The quick list's rows in the real window: which pairs show, in which
// order, which one is selected, the buttons, pinning and unpinning, and the
// compact layout.

#include <QHeaderView>
#include <gtest/gtest.h>

#include "tests/Ledgerwell/quicklist/QuickListSupport.h"

using namespace res;

namespace {

class RowsTest : public QuickListTest {
 protected:
  // Looked at: alpha a1, beta b1, alpha a2 (reopening alpha shows a1 on
  // the way), then back to beta b1, which is pinned after a store that is
  // nowhere.
  void LookAtTwoStores() {
    a_ = MakeStore("alpha.qly", {{"a1", "A1"}, {"a2", "A2"}});
    b_ = MakeStore("beta.qly", {{"b1", "B1"}});
    WritePinned({{"/gone/notes.qly", "note"}, {b_, "b1"}});
    Start();
    dlg_->OpenFileItem(a_, "a1");
    dlg_->OpenFileItem(b_, "b1");
    dlg_->OpenFileItem(a_, "a2");
    dlg_->RunCommand(ID_NAV_BACK);
    dlg_->RunCommand(ID_NAV_BACK);
    struOperation current;
    ASSERT_TRUE(dlg_->History().GetCurrentHistoryEntry(current));
    ASSERT_EQ(current, (struOperation{b_.toStdU16String(), u"b1"}));
  }
  void SetBoxes(bool pinned, bool recent) {
    Control<QCheckBox>(CDialogWorkFlow::IDC_SHOW_PINNED)->setChecked(pinned);
    Control<QCheckBox>(CDialogWorkFlow::IDC_SHOW_RECENT)->setChecked(recent);
  }
  bool Visible(int id) { return Control<QWidget>(id)->isVisibleTo(&List()); }

  QString a_, b_;
};

}  // namespace

TEST_F(RowsTest, RowsFollowTheBoxesAndTheCurrentHistoryEntryIsSelected) {
  LookAtTwoStores();
  ShowList();
  struct Case {
    bool pinned, recent;
    QStringList rows;
    int selected;
  };
  // The recent pairs run newest first and never repeat a pinned pair, even
  // while the pinned rows are not shown.
  const Case cases[] = {
      {true, true, {"F note", "F b1", "D a2", "D a1"}, 1},
      {true, false, {"F note", "F b1"}, 1},
      {false, true, {"D a2", "D a1"}, 0},
      {false, false, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pinned << c.recent);
    SetBoxes(c.pinned, c.recent);
    EXPECT_EQ(RowTexts(), c.rows);
    EXPECT_EQ(Rows().SelectedRow(), c.selected);
    if (c.selected >= 0) {
      EXPECT_EQ(Rows().currentRow(), c.selected);
    }
    const bool pinnedSelected = c.selected >= 0 && RowTexts()[c.selected].startsWith('F');
    EXPECT_EQ(Visible(CDialogWorkFlow::IDC_UNPIN), pinnedSelected);
    EXPECT_EQ(Visible(CDialogWorkFlow::IDC_PIN), !pinnedSelected);
  }
  SetBoxes(true, true);
  EXPECT_EQ(List().windowTitle(), app_->GetConfigFile());
  const QStringList columns = {Rows().Text(2, CListWorkFlow::COL_KIND),
                               Rows().Text(2, CListWorkFlow::COL_ITEM),
                               Rows().Text(2, CListWorkFlow::COL_TITLE),
                               Rows().Text(2, CListWorkFlow::COL_FILE)};
  EXPECT_EQ(columns, (QStringList{"D", "a2", "alpha", a_}));
  // Selecting a row switches the buttons.
  SelectRow("D a1");
  EXPECT_TRUE(Visible(CDialogWorkFlow::IDC_PIN));
  EXPECT_FALSE(Visible(CDialogWorkFlow::IDC_UNPIN));
}

TEST_F(RowsTest, CompactModeShowsTheListAloneAndNormalModeBringsTheRightButtonBack) {
  LookAtTwoStores();
  ShowList();
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  ASSERT_TRUE(dlg_->IsCompactMode());
  for (int id : {CDialogWorkFlow::IDC_PIN, CDialogWorkFlow::IDC_UNPIN,
                 CDialogWorkFlow::IDC_SHOW_PINNED, CDialogWorkFlow::IDC_SHOW_RECENT})
    EXPECT_FALSE(Visible(id)) << id;
  EXPECT_FALSE(Rows().horizontalHeader()->isVisibleTo(&List()));
  EXPECT_EQ(Rows().geometry(), QRect(5, 5, List().width() - 5, List().height() - 5));
  SelectRow("D a1");  // a selection in compact mode shows no button
  EXPECT_FALSE(Visible(CDialogWorkFlow::IDC_PIN));

  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_TRUE(Rows().horizontalHeader()->isVisibleTo(&List()));
  EXPECT_EQ(Rows().geometry(), QRect(0, 30, List().width(), List().height() - 30));
  EXPECT_TRUE(Visible(CDialogWorkFlow::IDC_SHOW_PINNED));
  EXPECT_TRUE(Visible(CDialogWorkFlow::IDC_PIN));
  EXPECT_FALSE(Visible(CDialogWorkFlow::IDC_UNPIN));
}

TEST_F(RowsTest, PinningMovesARecentRowToTheEndOfThePinnedOnesAndUnpinningBringsItBack) {
  LookAtTwoStores();
  ShowList();
  SelectRow("D a1");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  EXPECT_EQ(RowTexts(), (QStringList{"F note", "F b1", "F a1", "D a2"}));
  EXPECT_EQ(Pinned(), (Pairs{{"/gone/notes.qly", "note"}, {b_, "b1"}, {a_, "a1"}}));

  SelectRow("F a1");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  EXPECT_EQ(Pinned().size(), 3u);  // pinned already: nothing

  SelectRow("F b1");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_UNPIN), Qt::LeftButton);
  EXPECT_EQ(RowTexts(), (QStringList{"F note", "F a1", "D a2", "D b1"}));
  EXPECT_EQ(Pinned(), (Pairs{{"/gone/notes.qly", "note"}, {a_, "a1"}}));
}

TEST_F(RowsTest, PairsThatJoinToTheSameTextArePinnedSideBySide) {
  Start();
  dlg_->History().AddHistory("a:b", "c");
  dlg_->History().AddHistory("a", "b:c");
  ShowList();
  for (const QString& row : {QString("D c"), QString("D b:c")}) {
    SelectRow(row);
    QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  }
  EXPECT_EQ(RowTexts(), (QStringList{"F c", "F b:c"}));
  EXPECT_EQ(Pinned(), (Pairs{{"a:b", "c"}, {"a", "b:c"}}));
  SelectRow("F c");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_UNPIN), Qt::LeftButton);
  EXPECT_EQ(Pinned(), (Pairs{{"a", "b:c"}}));
}

// Items typed before any store was opened are looked at without a store
// file; the list editor may leave a pinned entry without one.
TEST_F(RowsTest, AnEntryWithAnEmptyFieldIsNeverPinnedButCanBeUnpinned) {
  Start();
  WritePinned({{"", "loose item"}});
  dlg_->History().AddHistory("", "typed");
  ShowList();
  SelectRow("D typed");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  EXPECT_EQ(RowTexts(), (QStringList{"F loose item", "D typed"}));
  EXPECT_EQ(Pinned(), (Pairs{{"", "loose item"}}));
  SelectRow("F loose item");
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_UNPIN), Qt::LeftButton);
  EXPECT_EQ(RowTexts(), QStringList{"D typed"});
  EXPECT_EQ(Pinned(), Pairs{});
}

// A configuration file takes no line break, and a folder that is gone takes
// nothing: the user is told at once, and the row shows what the settings
// hold instead of a pin that was never stored.
TEST_F(RowsTest, APinTheSettingsCannotKeepIsToldAtOnce) {
  QDir(world_.Path()).mkpath("work");
  const QString ini = world_.Write("work/work.ini", "[other]\nkept=1\n");
  app_->Settings().WriteProfileString("SystemConfig", "File", ini);
  Start();
  dlg_->History().AddHistory("a.qly", "two\nlines");
  dlg_->History().AddHistory("a.qly", "plain");
  ShowList();
  SelectRow("D two\nlines");
  prompts_->ExpectMessage(QStringLiteral("无法固定:two\nlines\n名称中有换行符,本地配置文件无法保存."),
                          platform::ui::Answer::Ok);
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  EXPECT_EQ(RowTexts(), (QStringList{"D plain", "D two\nlines"}));
  EXPECT_EQ(Pinned(), Pairs{});

  ASSERT_TRUE(QDir(world_.Path("work")).removeRecursively());
  SelectRow("D plain");
  prompts_->ExpectMessage(QStringLiteral("无法保存固定列表:") + ini, platform::ui::Answer::Ok);
  QTest::mouseClick(Control<QPushButton>(CDialogWorkFlow::IDC_PIN), Qt::LeftButton);
  EXPECT_EQ(RowTexts(), (QStringList{"D plain", "D two\nlines"}));
}
