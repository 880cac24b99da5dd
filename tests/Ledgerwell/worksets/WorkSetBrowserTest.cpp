// The work-set browser in the real window over real work-set files: what each
// tree item lists, what the cells show and write back, renaming, dropping,
// deleting and using work sets, the time cells' picker, the focus row after
// a fill, revealing a file, and Chinese names in a GB18030 locale.

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <unistd.h>

#include "Ledgerwell/quicklist/QuickListPart.h"
#include "Ledgerwell/worksets/CrGridCtrl.h"
#include "Ledgerwell/worksets/FileItemSelect.h"
#include "Ledgerwell/worksets/WorkSetBrowser.h"
#include "grid/CellEditors.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/ui/Text.h"
#include "tests/Ledgerwell/DialogSupport.h"
#include "tests/Ledgerwell/QtPrint.h"
#include "tests/grid/GridTestSupport.h"

using platform::ui::Answer;
using platform::ui::FromAnsi;
using platform::ui::ToAnsi;
using Kind = platform::ui::ScriptedPromptService::Kind;
using Col = CCrGridCtrl::Column;
using Values = std::vector<std::pair<const char*, QString>>;

namespace {

class WorkSetBrowserTest : public DialogTest {
 protected:
  // A work-set file below the root with its GLOBAL_SETTING values; the
  // folders on the way are made.
  QString WorkSet(const QString& relative, const Values& values = {}) {
    const QString path = Root() + '/' + relative;
    platform::MakeFolders(platform::FolderOf(ToAnsi(path)), 0700);
    platform::WritePrivateProfileString("Other", "Key", "kept", ToAnsi(path).c_str());
    for (const auto& [key, value] : values)
      platform::WritePrivateProfileString("GLOBAL_SETTING", key, ToAnsi(value).c_str(),
                                          ToAnsi(path).c_str());
    return path;
  }
  QString Root() const { return world_.Path(QStringLiteral("root")); }
  static QString Read(const QString& path, const char* key) {
    return FromAnsi(platform::ReadProfileString("GLOBAL_SETTING", key, "<none>", ToAnsi(path)));
  }
  static bool Exists(const QString& path) { return platform::FileExists(ToAnsi(path)); }

  // The window starts with the root in the registry and shows the browser.
  void Open() {
    platform::MakeFolders(ToAnsi(Root()), 0700);
    app_->Settings().WriteProfileString("WORK_FLOW", "WORK_FLOW_ROOT", Root());
    Start();
    ShowBrowser();
    ASSERT_TRUE(Browser()->isVisible());
  }
  CFileItemSelect* Browser() const { return dlg_->WorkSetBrowser().Browser(); }
  // The rows come from a worker thread: waits until the listing has added them all.
  void Listed() const {
    QElapsedTimer waited;
    waited.start();
    while (Browser()->IsListing() && waited.elapsed() < 10000) QTest::qWait(2);
    ASSERT_FALSE(Browser()->IsListing());
  }
  void ShowBrowser() {
    dlg_->WorkSetBrowser().ShowWorkSetBrowser(true);
    Listed();
  }
  void Command(int id) {
    Browser()->OnCommand(id);
    Listed();
  }
  CCrGridCtrl& Grid() const { return *Browser()->Grid(); }
  QTreeWidgetItem* TreeItem(const QString& text) const {
    const QList<QTreeWidgetItem*> found =
        Browser()->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  void Select(const QString& treeText) {
    QTreeWidgetItem* item = TreeItem(treeText);
    ASSERT_NE(item, nullptr) << treeText.toStdString();
    Browser()->Tree()->setCurrentItem(item);
    Listed();
  }
  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < Grid().GetRowCount(); ++row) texts << Grid().CellText(column, row);
    return texts;
  }
  int Row(const QString& path) const { return Grid().RowOfPath(path); }
  // Types into the edit of a text cell; the edit stays pending until the
  // focus leaves the cell.
  void Type(int column, int row, const QString& text) {
    ASSERT_TRUE(Grid().SetCurCell(column, row));
    auto* edit = dynamic_cast<QLineEdit*>(Grid().GetCellCtrl(column, row));
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    edit->setModified(true);
  }
  void Commit(int row) {
    Grid().SetCurCell(Col::COL_USE, row);
    QCoreApplication::processEvents();  // the grid's queued work: rename, picker
    Listed();
  }
  // A right-click on the row through the browser's window, as the pointer
  // gives it, then a click on the menu's item id once the menu shows.
  void RightClick(int row, int id) {
    CCrGridCtrl& grid = Grid();
    const QPoint at = grid.viewport()->mapTo(
        Browser(), QPoint(grid.ScreenLeft(Col::COL_DESC + 1) + 5, grid.ScreenTop(row + 1) + 5));
    bool picked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      poll.stop();
      for (QAction* action : menu->actions())
        if (action->data().toInt() == id) {
          picked = true;
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        }
    });
    poll.start();
    QTest::mouseClick(Browser()->windowHandle(), Qt::RightButton, {}, at);
    EXPECT_TRUE(picked) << id;
    QCoreApplication::processEvents();
    Listed();
  }
  // An environment variable for this test only.
  void SetEnv(const char* name, const QString& value) {
    saved_.emplace_back(name, qgetenv(name));
    qputenv(name, value.toLocal8Bit());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) value.isNull() ? qunsetenv(name) : qputenv(name, value);
    DialogTest::TearDown();
  }
  std::vector<std::pair<const char*, QByteArray>> saved_;

  void Click(int column, int row) {
    ASSERT_TRUE(Grid().SetCurCell(column, row));
    auto* button = dynamic_cast<QAbstractButton*>(Grid().GetCellCtrl(column, row));
    ASSERT_NE(button, nullptr);
    button->click();
    QCoreApplication::processEvents();
    Listed();
  }
};

TEST_F(WorkSetBrowserTest, EachTreeItemListsItsWorkSetsInProgressFirst) {
  WorkSet("a.ini");
  WorkSet("2024plan.ini");  // digits in the name, no flag: in progress
  WorkSet("done.ini", {{"FINISH_FLAG", "12abc"}});
  WorkSet("sub/b.ini", {{"FINISH_FLAG", "1"}});
  WorkSet("sub/deep/c.ini", {{"FINISH_FLAG", "0"}});
  platform::WritePrivateProfileString("x", "y", "z", ToAnsi(Root() + "/sub/notes.txt").c_str());
  Open();

  QTreeWidgetItem* top = TreeItem(QStringLiteral("工作集根节点"));
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->childCount(), 2);
  EXPECT_EQ(top->child(0)->text(0), "sub");
  EXPECT_EQ(top->child(0)->child(0)->text(0), "deep");
  EXPECT_EQ(top->child(1)->text(0), QStringLiteral("分类任务"));

  const struct {
    QString item;
    QString caption;
    QStringList titles;
  } cases[] = {
      {QStringLiteral("工作集根节点"), Root(), {"2024plan", "a", "done"}},
      {QStringLiteral("所有任务"), Root(), {"2024plan", "a", "c", "done", "b"}},
      {QStringLiteral("所有进行中任务"), Root(), {"2024plan", "a", "c"}},
      {QStringLiteral("所有完成任务"), Root(), {"done", "b"}},
      {QStringLiteral("sub"), Root() + "/sub", {"b"}},
      {QStringLiteral("deep"), Root() + "/sub/deep", {"c"}},
      {QStringLiteral("分类任务"), Root() + "/sub/deep", {"c"}},  // lists nothing new
  };
  for (const auto& c : cases) {
    Select(c.item);
    EXPECT_EQ(Column(Col::COL_TITLE), c.titles) << c.item.toStdString();
    EXPECT_EQ(Browser()->windowTitle(), c.caption) << c.item.toStdString();
  }
  Select(QStringLiteral("所有任务"));
  EXPECT_EQ(Column(Col::COL_FINISHED), QStringList({"0", "0", "0", "12abc", "1"}));
  EXPECT_EQ(Grid().GetCellData(Col::COL_FINISHED, 3).text, QStringLiteral("完成"));
  EXPECT_EQ(Grid().GetCellData(Col::COL_FINISHED, 3).value, 1);
  EXPECT_EQ(Grid().GetCellData(Col::COL_FINISHED, 0).text, QStringLiteral("进行中"));
}

TEST_F(WorkSetBrowserTest, CellsShowTheFileAndEveryColumnWritesBack) {
  const QString w = WorkSet("w.ini", {{"PROCESS", "35"}, {"TIME_BEGIN", "2012-04-21 10:30:15"}});
  const QString long_ = WorkSet("x.ini", {{"GLOBAL_DESC", QString(3000, 'd')}});
  Open();
  Select(QStringLiteral("所有进行中任务"));
  const int row = Row(w);
  ASSERT_GE(row, 0);
  EXPECT_EQ(Grid().CellText(Col::COL_DESC, row), "w");  // the title stands in
  EXPECT_EQ(Grid().CellText(Col::COL_DESC, Row(long_)), QString(3000, 'd'));
  EXPECT_EQ(Grid().CellText(Col::COL_PATH, row), w);
  EXPECT_EQ(Grid().GetCellData(Col::COL_PROGRESS, row), (CellData{"35", 35}));
  EXPECT_EQ(Grid().GetCellData(Col::COL_BEGIN, row).text, "2012-04-21 10:30:15");

  Type(Col::COL_DESC, row, QStringLiteral("新的描述"));
  Commit(row);
  EXPECT_EQ(Read(w, "GLOBAL_DESC"), QStringLiteral("新的描述"));

  ASSERT_TRUE(Grid().SetCurCell(Col::COL_PROGRESS, row));
  auto* combo = dynamic_cast<QComboBox*>(Grid().GetCellCtrl(Col::COL_PROGRESS, row));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 21);
  EXPECT_EQ(combo->currentText(), "35%");  // the bare number chooses its item
  combo->setCurrentIndex(8);
  Commit(row);
  EXPECT_EQ(Read(w, "PROCESS"), "40%");

  Click(Col::COL_FINISHED, row);
  Commit(row);
  EXPECT_EQ(Read(w, "FINISH_FLAG"), "1");
  EXPECT_EQ(Row(w), -1) << "a finished work set leaves the in-progress view";
  EXPECT_EQ(Column(Col::COL_TITLE), QStringList{"x"});
  EXPECT_EQ(Read(w, "TIME_BEGIN"), "2012-04-21 10:30:15");
  EXPECT_EQ(FromAnsi(platform::ReadProfileString("Other", "Key", "", ToAnsi(w))), "kept");
}

TEST_F(WorkSetBrowserTest, RenameAsksOnceAndNeverReplacesAFile) {
  const QString w = WorkSet("w.ini");
  const QString other = WorkSet("other.ini", {{"GLOBAL_DESC", "mine"}});
  Open();
  const QString renamed = Root() + "/renamed.ini";

  Type(Col::COL_TITLE, Row(w), "w");  // the same title asks nothing
  Commit(Row(w));

  prompts_->ExpectMessage(QStringLiteral("将任务从[w]命名为[renamed]吗?"), Answer::Yes,
                          QStringLiteral("确认工作集命名"));
  Type(Col::COL_TITLE, Row(w), "renamed");
  Commit(Row(w));
  ASSERT_TRUE(Exists(renamed));
  EXPECT_FALSE(Exists(w));
  const int row = Row(renamed);
  ASSERT_GE(row, 0);
  Type(Col::COL_DESC, row, "after rename");
  Commit(row);
  EXPECT_EQ(Read(renamed, "GLOBAL_DESC"), "after rename");
  EXPECT_FALSE(Exists(w)) << "the description went to the renamed file";

  // Answered 否, the cell shows the name the file kept, also after a name
  // cleared with BackSpace.
  for (const QString& title : {QStringLiteral("kept"), QString()}) {
    prompts_->ExpectMessage(QStringLiteral("将任务从[renamed]命名为[%1]吗?").arg(title), Answer::No);
    Type(Col::COL_TITLE, row, title);
    Commit(row);
    EXPECT_EQ(Grid().CellText(Col::COL_TITLE, row), "renamed") << title.toStdString();
    EXPECT_TRUE(Exists(renamed));
  }

  for (const QString& title : {QStringLiteral("other"), QString(), QStringLiteral(".."),
                               QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("x\ty")}) {
    prompts_->ExpectMessage(QStringLiteral("将任务从[renamed]命名为[%1]吗?").arg(title), Answer::Yes);
    prompts_->ExpectMessage(QStringLiteral("重命名工作集失败"), Answer::Ok);
    Type(Col::COL_TITLE, row, title);
    Commit(row);
    EXPECT_EQ(Grid().CellText(Col::COL_TITLE, row), "renamed") << title.toStdString();
    EXPECT_TRUE(Exists(renamed));
  }
  EXPECT_EQ(Read(other, "GLOBAL_DESC"), "mine");
}

TEST_F(WorkSetBrowserTest, PendingEditsLandInTheirOwnFilesWhenAnotherFolderIsChosen) {
  const QString a = WorkSet("a.ini");
  const QString b = WorkSet("sub/b.ini");
  Open();
  Select(QStringLiteral("工作集根节点"));
  Type(Col::COL_DESC, Row(a), "typed");
  Select(QStringLiteral("sub"));
  EXPECT_EQ(Read(a, "GLOBAL_DESC"), "typed");
  EXPECT_EQ(Read(b, "GLOBAL_DESC"), "<none>");
  EXPECT_EQ(Column(Col::COL_DESC), QStringList{"b"});

  // A pending tick asks for a listing of its own while the folder changes:
  // the folder chosen is what stays listed.
  ASSERT_TRUE(Grid().SetCurCell(Col::COL_FINISHED, Row(b)));
  dynamic_cast<QAbstractButton*>(Grid().GetCellCtrl(Col::COL_FINISHED, Row(b)))->click();
  Select(QStringLiteral("工作集根节点"));
  EXPECT_EQ(Read(b, "FINISH_FLAG"), "1");
  EXPECT_EQ(Browser()->windowTitle(), Root());
  EXPECT_EQ(Column(Col::COL_TITLE), QStringList{"a"});
}

TEST_F(WorkSetBrowserTest, DropCopiesOrMovesWithoutReplacingAFile) {
  enum Where { kSame, kOther };
  // Each case has its own folder c with the marked c/x.ini and the folder
  // c/c-to holding c/c-to/y.ini; "%1" stands for c-to.
  const struct {
    const char* name;
    int kind;
    Where where;
    QStringList existing;  // taken names
    QString expected;      // the new file
    bool sourceStays;
  } cases[] = {
      {"copy-same", CCrGridCtrl::MARK_COPY, kSame, {}, "x_0.ini", true},
      {"copy-same-taken", CCrGridCtrl::MARK_COPY, kSame, {"x_0.ini"}, "x_1.ini", true},
      {"copy-other", CCrGridCtrl::MARK_COPY, kOther, {}, "%1/x.ini", true},
      {"copy-other-taken", CCrGridCtrl::MARK_COPY, kOther, {"%1/x.ini"}, "%1/x_0.ini", true},
      {"move-other", CCrGridCtrl::MARK_MOVE, kOther, {}, "%1/x.ini", false},
      {"move-same", CCrGridCtrl::MARK_MOVE, kSame, {}, QString(), true},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromUtf8(c.name);
    const QString to = name + "-to";
    const auto path = [&](const QString& relative) { return name + '/' + QString(relative).replace("%1", to); };
    const QString x = WorkSet(path("x.ini"), {{"GLOBAL_DESC", "source"}});
    WorkSet(path("%1/y.ini"));
    for (const QString& taken : c.existing) WorkSet(path(taken), {{"GLOBAL_DESC", "taken"}});
    ShowBrowser();
    Select(name);
    Grid().SetCurCell(Col::COL_USE, Row(x));
    Command(c.kind == CCrGridCtrl::MARK_COPY ? CFileItemSelect::ID_TASK_MARK
                                                          : CFileItemSelect::ID_TASK_MOVE);
    if (c.where == kOther) Select(to);
    Command(CFileItemSelect::ID_TASK_DROP);

    EXPECT_EQ(Exists(x), c.sourceStays);
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(Read(Root() + '/' + path(c.expected), "GLOBAL_DESC"), "source");
    }
    for (const QString& taken : c.existing) EXPECT_EQ(Read(Root() + '/' + path(taken), "GLOBAL_DESC"), "taken");
    const bool moved = c.kind == CCrGridCtrl::MARK_MOVE && !c.sourceStays;
    EXPECT_EQ(Grid().MarkedKind(), moved ? CCrGridCtrl::MARK_NONE : c.kind);
    const QString listed = c.where == kOther ? Root() + '/' + path("%1") : Root() + '/' + name;
    EXPECT_EQ(Browser()->windowTitle(), listed) << "the drop lists the folder again";
  }

  // The marked file is gone: neither copy can be made.
  const QString gone = WorkSet("gone/x.ini");
  WorkSet("gone/y.ini");
  ShowBrowser();
  Select(QStringLiteral("gone"));
  Grid().SetCurCell(Col::COL_USE, Row(gone));
  Command(CFileItemSelect::ID_TASK_MARK);
  ASSERT_TRUE(platform::FileExists(ToAnsi(gone)));
  ::unlink(ToAnsi(gone).c_str());
  prompts_->ExpectMessage(QStringLiteral("文件拷贝出错"), Answer::Ok);
  Command(CFileItemSelect::ID_TASK_DROP);
  EXPECT_EQ(Grid().MarkedPath(), gone);
}

TEST_F(WorkSetBrowserTest, ActionsNeedAFocusRowWithAPath) {
  const QString w = WorkSet("w.ini");
  platform::MakeFolders(ToAnsi(Root() + "/empty"), 0700);
  Open();
  Grid().SetCurCell(Col::COL_USE, Row(w));
  Command(CFileItemSelect::ID_TASK_MARK);
  Select(QStringLiteral("empty"));
  ASSERT_EQ(Grid().GetRowCount(), 0);
  for (int id : {CFileItemSelect::ID_TASK_DROP, CFileItemSelect::ID_TASK_DELETE,
                 CFileItemSelect::ID_TASK_USE, CFileItemSelect::ID_TASK_MOVE})
    Command(id);
  Grid().EditTimeCell(CCrGridCtrl::IDC_TIME_BEGIN);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Exists(w));
  EXPECT_EQ(Grid().MarkedPath(), w);
  EXPECT_TRUE(Browser()->isVisible());
  EXPECT_TRUE(app_->GetConfigFile().isEmpty());
}

TEST_F(WorkSetBrowserTest, TheConfigurationsRowTakesTheFocusAndEveryRowCanBeScrolledTo) {
  const QString c = WorkSet("c.ini");
  WorkSet("a.ini");
  WorkSet("b.ini");
  for (int i = 0; i < 60; ++i) WorkSet(QStringLiteral("many/m%1.ini").arg(i, 2, 10, QChar('0')));
  platform::MakeFolders(ToAnsi(Root() + "/empty"), 0700);
  app_->Settings().WriteProfileString("SystemConfig", "File", c);
  Open();
  ASSERT_EQ(app_->GetConfigFile(), c);
  EXPECT_EQ(Grid().GetCurRow(), Row(c));
  EXPECT_EQ(Grid().GetCurCol(), Col::COL_USE);
  EXPECT_EQ(Row(c), 2);

  Select(QStringLiteral("empty"));
  QSignalSpy reports(&Grid(), &CCrGridCtrl::rowChanged);
  Select(QStringLiteral("many"));
  EXPECT_EQ(Grid().GetCurRow(), 0);  // no row is the configuration
  ASSERT_EQ(Grid().GetRowCount(), 60);
  EXPECT_EQ(Grid().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The fill reports its end once all rows are in (painting reports rows after).
  EXPECT_TRUE(reports.contains(QVariantList({-1, -1})));
  EXPECT_EQ(reports.count(QVariantList({-1, -1})), 1);
  ASSERT_TRUE(Grid().SetCurCell(Col::COL_TITLE, 59));
  EXPECT_GT(Grid().ScrollPosition().y(), 0);
}

TEST_F(WorkSetBrowserTest, TimeCellsRunThePickerFromTheCellsTime) {
  std::tm fixed{};
  fixed.tm_year = 2020 - 1900;
  fixed.tm_mon = 0;
  fixed.tm_mday = 2;
  fixed.tm_hour = 3;
  fixed.tm_min = 4;
  fixed.tm_sec = 5;
  fixed.tm_isdst = -1;
  const time_t now = mktime(&fixed);
  platform::SetTimeSource([now] { return now; });
  struct Restore {
    ~Restore() { platform::SetTimeSource(nullptr); }
  } restore;
  const struct {
    QString cell;
    int button;
    std::optional<QString> picked;
    QString start;
  } cases[] = {
      {"2012-04-21 10:30:15", CCrGridCtrl::IDC_TIME_BEGIN, "2013-05-06 07:08:09", "2012-04-21 10:30:15"},
      {"2012-04-21 23-59-59", CCrGridCtrl::IDC_TIME_END, "2012-04-21 23-59-59", "2012-04-21 23-59-59"},
      {"1970-01-01 08:00:00", CCrGridCtrl::IDC_TIME_BEGIN, "1970-01-01 09:00:00", "1970-01-01 08:00:00"},
      {"", CCrGridCtrl::IDC_TIME_BEGIN, "2020-01-02 03:04:05", "2020-01-02 03:04:05"},
      {"garbage", CCrGridCtrl::IDC_TIME_END, std::nullopt, "2020-01-02 03:04:05"},
      {"2012-13-40 10:00:00", CCrGridCtrl::IDC_TIME_END, std::nullopt, "2020-01-02 03:04:05"},
  };
  const QString w = WorkSet("w.ini");
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell.toStdString());
    const bool begin = c.button == CCrGridCtrl::IDC_TIME_BEGIN;
    const char* key = begin ? "TIME_BEGIN" : "TIME_END";
    const int column = begin ? Col::COL_BEGIN : Col::COL_END;
    platform::WritePrivateProfileString("GLOBAL_SETTING", key, ToAnsi(c.cell).c_str(), ToAnsi(w).c_str());
    ShowBrowser();
    prompts_->ExpectChoice(Kind::DateTime, c.picked);
    Click(column, Row(w));
    const QString caption = begin ? QStringLiteral("请输入工作集 w 的开始时间 ")
                                  : QStringLiteral("请输入工作集 w 的结束时间 ");
    EXPECT_EQ(prompts_->Shown().back(), QStringLiteral("datetime|%1|%2").arg(caption, c.start));
    const QString expected = c.picked.value_or(c.cell);
    EXPECT_EQ(Read(w, key), expected);
    EXPECT_EQ(Grid().CellText(column, Row(w)), expected);
    auto* button = dynamic_cast<QAbstractButton*>(Grid().GetCellCtrl(column, Row(w)));
    EXPECT_EQ(button->text(), expected);
  }
}

TEST_F(WorkSetBrowserTest, UseRenameMoveAndDeleteFollowTheConfigurationInUse) {
  const QString a = WorkSet("a.ini");
  const QString b = WorkSet("b.ini");
  WorkSet("sub/s.ini");
  Open();
  Click(Col::COL_USE, Row(a));
  EXPECT_EQ(app_->GetConfigFile(), a);
  EXPECT_EQ(app_->Settings().GetProfileString("SystemConfig", "File", ""), a);
  EXPECT_FALSE(Browser()->isVisible());

  // A work set whose file went away is not put in use.
  ShowBrowser();
  ::unlink(ToAnsi(b).c_str());
  Click(Col::COL_USE, Row(b));
  EXPECT_EQ(app_->GetConfigFile(), a);

  ShowBrowser();
  prompts_->ExpectMessage(QStringLiteral("将任务从[a]命名为[a2]吗?"), Answer::Yes);
  Type(Col::COL_TITLE, Row(a), "a2");
  Commit(Row(a));
  const QString a2 = Root() + "/a2.ini";
  EXPECT_EQ(app_->GetConfigFile(), a2);
  EXPECT_EQ(app_->Settings().GetProfileString("SystemConfig", "File", ""), a2);
  EXPECT_TRUE(dlg_->windowTitle().endsWith('[' + a2 + ']')) << dlg_->windowTitle().toStdString();

  Grid().SetCurCell(Col::COL_USE, Row(a2));
  Command(CFileItemSelect::ID_TASK_MOVE);
  Select(QStringLiteral("sub"));
  Command(CFileItemSelect::ID_TASK_DROP);
  const QString moved = Root() + "/sub/a2.ini";
  EXPECT_FALSE(Exists(a2));
  EXPECT_EQ(app_->GetConfigFile(), moved);
  EXPECT_EQ(app_->Settings().GetProfileString("SystemConfig", "File", ""), moved);

  ShowBrowser();  // opens on the configuration's folder
  EXPECT_EQ(Browser()->Tree()->currentItem()->text(0), "sub");
  EXPECT_EQ(Grid().GetCurRow(), Row(moved));
  Command(CFileItemSelect::ID_TASK_DELETE);
  EXPECT_FALSE(Exists(moved));
  EXPECT_EQ(Row(moved), -1);
  EXPECT_TRUE(app_->GetConfigFile().isEmpty());
  EXPECT_EQ(app_->Settings().GetProfileString("SystemConfig", "File", "x"), "");
}

TEST_F(WorkSetBrowserTest, DoubleClickRevealsTheFileAndHidesTheWindows) {
  const QString w = WorkSet("w.ini");
  Open();
  QStringList revealed;
  Grid().SetRevealer([&](const QString& path) {
    revealed << path;
    return true;
  });
  const QPoint cell(Grid().ScreenLeft(Col::COL_DESC + 1) + 5, Grid().ScreenTop(Row(w) + 1) + 5);
  QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(revealed, QStringList{w});
  EXPECT_FALSE(Browser()->isVisible());
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_TRUE(keys_->Press(Ctrl(Qt::Key_Tab)));  // one press shows the window again
  EXPECT_TRUE(dlg_->isVisible());
}

TEST_F(WorkSetBrowserTest, ContextMenuAndPropertyPane) {
  Open();
  QStringList items;
  for (QAction* action : Browser()->ContextMenu()->actions())
    items << QStringLiteral("%1 %2").arg(action->data().toInt()).arg(action->text());
  EXPECT_EQ(items, QStringList({QStringLiteral("32850 标记任务[&C]"), QStringLiteral("32853 移动任务[&X]"),
                                QStringLiteral("32854 放下任务[&P]"), QStringLiteral("32858 完成任务"),
                                QStringLiteral("32862 删除任务[&D]"), QStringLiteral("32863 属性")}));
  EXPECT_EQ(Browser()->ContextMenu()->title(), QStringLiteral("项目列表"));
  QAction* properties = Browser()->ContextMenu()->actions().back();
  EXPECT_FALSE(properties->isEnabled());
  EXPECT_TRUE(properties->isChecked());

  // The menu opens over the grid and the tree as over the browser itself.
  for (QWidget* target : {Grid().viewport(), Browser()->Tree()->viewport(), static_cast<QWidget*>(Browser())}) {
    QWidget* opened = nullptr;
    QTimer::singleShot(0, [&] {
      opened = QApplication::activePopupWidget();
      if (opened) opened->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), target->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(target, &event);
    EXPECT_EQ(opened, Browser()->ContextMenu()) << target->objectName().toStdString();
  }

  const int gridWidth = Grid().width();
  Command(CFileItemSelect::ID_TASK_PROPERTIES);
  EXPECT_TRUE(Browser()->PropertyPane()->isVisible());
  EXPECT_LT(Grid().width(), gridWidth);
  EXPECT_LE(Grid().geometry().right(), Browser()->PropertyPane()->geometry().left());
  Command(CFileItemSelect::ID_TASK_PROPERTIES);
  EXPECT_FALSE(Browser()->PropertyPane()->isVisible());
  EXPECT_EQ(Grid().width(), gridWidth);

  QTest::keyClick(Browser(), Qt::Key_Return);
  EXPECT_TRUE(Browser()->isVisible());
  QTest::keyClick(Browser(), Qt::Key_Escape);
  EXPECT_FALSE(Browser()->isVisible());
}

TEST_F(WorkSetBrowserTest, AnEmptyRootIsToldAtStartUp) {
  app_->Settings().WriteProfileString("WORK_FLOW", "WORK_FLOW_ROOT", "");
  prompts_->ExpectMessage(QStringLiteral("没有设置项目配置文件目录"), Answer::Ok);
  Start();
  EXPECT_EQ(Browser()->Tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(Browser()->isVisible());
}

TEST_F(WorkSetBrowserTest, ChineseNamesAndTextsInAGb18030Locale) {
  // The names on disk are GB18030 bytes, which only the pinned code page
  // can remove again.
  struct Pin {
    QString file, folder;
    Pin() { platform::PinSystemCodePage("GB18030"); }
    ~Pin() {
      ::unlink(ToAnsi(file).c_str());
      ::rmdir(ToAnsi(folder).c_str());
      platform::PinSystemCodePage("");
    }
  } pin;
  const QString w = WorkSet(QStringLiteral("项目/计划.ini"), {{"GLOBAL_DESC", QStringLiteral("中文描述")}});
  pin.file = w;
  pin.folder = Root() + QStringLiteral("/项目");
  Open();
  Select(QStringLiteral("项目"));
  ASSERT_EQ(Column(Col::COL_TITLE), QStringList{QStringLiteral("计划")});
  EXPECT_EQ(Column(Col::COL_DESC), QStringList{QStringLiteral("中文描述")});
  Type(Col::COL_DESC, 0, QStringLiteral("新描述"));
  Commit(0);
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(ToAnsi(w), bytes));
  EXPECT_NE(bytes.find("GLOBAL_DESC=" + ToAnsi(QStringLiteral("新描述"))), std::string::npos);
  EXPECT_EQ(ToAnsi(QStringLiteral("新描述")).size(), 6u);  // two bytes a character
}

// Rows read on the worker thread come in the order a listing made at once
// gives: by path, in-progress ones first, each with its own file's values.
TEST_F(WorkSetBrowserTest, AListingOnTheWorkerThreadGivesTheRowsInTheirOrder) {
  QStringList paths;
  for (int i = 0; i < 300; ++i) {
    const QString relative = QStringLiteral("f%1/w%2.ini").arg(i % 7).arg(i * 37 % 1000, 3, 10, QChar('0'));
    paths << WorkSet(relative, {{"FINISH_FLAG", i % 3 == 0 ? "1" : "0"},
                                {"GLOBAL_DESC", QStringLiteral("描述 %1").arg(i)}});
  }
  Open();
  QStringList sorted = paths;
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.toStdU16String() < b.toStdU16String();
  });
  QStringList expected;
  for (bool finished : {false, true})
    for (const QString& path : sorted)
      if ((Read(path, "FINISH_FLAG") == "1") == finished) expected << path;
  Select(QStringLiteral("所有任务"));
  EXPECT_EQ(Column(Col::COL_PATH), expected);
  QStringList descriptions;
  for (const QString& path : expected) descriptions << Read(path, "GLOBAL_DESC");
  EXPECT_EQ(Column(Col::COL_DESC), descriptions);

  // Rows that arrive while the user is on a finished row go in before it;
  // the focus stays on that file.
  Grid().ClearRows();
  WorkSetRow done;
  done.path = Root() + "/done.ini";
  done.title = "done";
  done.isFinished = true;
  Grid().AddRows({done});
  WorkSetRow open;
  open.path = Root() + "/open.ini";
  open.title = "open";
  Grid().AddRows({open});
  EXPECT_EQ(Column(Col::COL_TITLE), QStringList({"open", "done"}));
  EXPECT_EQ(Grid().FocusPath(), done.path);

  // A listing started again before the first one ended shows only its own rows.
  Browser()->Tree()->setCurrentItem(TreeItem(QStringLiteral("所有任务")));
  Select(QStringLiteral("f3"));
  for (const QString& path : Column(Col::COL_PATH)) EXPECT_TRUE(path.startsWith(Root() + "/f3/"));
}

// Ticking 完成 and clicking on lists the folder again once the click is
// handled (the row leaves for the finished ones) and puts the focus on a row. No edit
// box of that may stay over the grid: clicking a time cell scrolls the grid
// to the right and runs the picker, and the bar's arrow scrolls back, all
// without a box left behind or its picture copied along a row.
TEST_F(WorkSetBrowserTest, ATickedRowListedAgainLeavesNoEditorOverTheGrid) {
  QStringList paths;
  for (const char* name : {"a", "b", "c", "d", "e"}) paths << WorkSet(QStringLiteral("f/%1.ini").arg(name));
  Open();
  Select(QStringLiteral("f"));
  CCrGridCtrl& grid = Grid();
  QWidget* viewport = grid.viewport();
  const auto click = [&](int column, int row) {
    const int x = grid.ScreenLeft(column + 1) + std::min(grid.ColumnWidthAt(column + 1) / 2, 10);
    ASSERT_LT(x, viewport->width()) << column;
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                      QPoint(x, grid.ScreenTop(row + 1) + grid.RowHeight() / 2));
    QCoreApplication::processEvents();  // the picker runs after the click
    Listed();
  };
  click(Col::COL_FINISHED, 1);
  ASSERT_EQ(grid.GetCurCol(), Col::COL_FINISHED);
  // The click after the tick reaches the row it was aimed at: c's picker opens.
  prompts_->ExpectChoice(Kind::DateTime, std::nullopt);
  click(Col::COL_BEGIN, 2);
  ASSERT_FALSE(prompts_->Shown().isEmpty());
  EXPECT_TRUE(prompts_->Shown().back().startsWith(QStringLiteral("datetime|请输入工作集 c 的开始时间 |")))
      << prompts_->Shown().back().toStdString();
  EXPECT_EQ(Column(Col::COL_TITLE), (QStringList{"a", "c", "d", "e", "b"}));
  EXPECT_EQ(grid.GetCurCol(), Col::COL_USE);
  EXPECT_EQ(gridtest::ShownEditors(grid),
            QList<QWidget*>{dynamic_cast<QWidget*>(grid.GetCellCtrl(Col::COL_USE, 0))});

  prompts_->ExpectChoice(Kind::DateTime, QStringLiteral("2024-03-11 09:30:00"));
  click(Col::COL_BEGIN, 3);
  EXPECT_EQ(Read(paths[4], "TIME_BEGIN"), "2024-03-11 09:30:00");
  ASSERT_GT(grid.ScrollPosition().x(), 0);
  gridtest::ArrowBackToTheLeft(grid);
  EXPECT_EQ(grid.ScrollPosition().x(), 0);
  EXPECT_TRUE(gridtest::ShownEditors(grid).isEmpty());
  EXPECT_TRUE(gridtest::ShowsAFullRepaint(grid));
}

// Choosing folders with the keyboard leaves the keyboard in the tree.
TEST_F(WorkSetBrowserTest, TheTreeKeepsTheKeyboard) {
  WorkSet("a/x.ini");
  WorkSet("b/y.ini");
  WorkSet("c/z.ini");
  Open();
  Browser()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Browser()));
  QTreeWidget* tree = Browser()->Tree();
  tree->setCurrentItem(TreeItem("a"));
  Listed();
  tree->setFocus();
  for (const char* next : {"b", "c"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    Listed();
    EXPECT_EQ(QApplication::focusWidget(), tree) << next;
    EXPECT_EQ(tree->currentItem()->text(0), next);
    EXPECT_EQ(Grid().GetRowCount(), 1) << next;
  }
}

// The tree pane scrolls sideways to the end of a deep folder's name, and its
// splitter to the grid keeps the position it was dragged to.
TEST_F(WorkSetBrowserTest, DeepFoldersScrollAndTheSplitterKeepsItsPlace) {
  QString deep;
  for (int level = 1; level <= 8; ++level) deep += QStringLiteral("深层文件夹第%1级/").arg(level);
  WorkSet(deep + "w.ini");
  Open();
  QTreeWidget* tree = Browser()->Tree();
  tree->expandAll();
  QTreeWidgetItem* deepest = TreeItem(QStringLiteral("深层文件夹第8级"));
  ASSERT_NE(deepest, nullptr);
  QCoreApplication::processEvents();
  QScrollBar* bar = tree->horizontalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_GT(bar->maximum(), 0);
  // The picture of the deepest row changes as the pane scrolls: more of the
  // name lies beyond its right edge.
  const auto rowPicture = [&] {
    QCoreApplication::processEvents();
    const QRect row(0, tree->visualItemRect(deepest).top(), tree->viewport()->width(),
                    tree->visualItemRect(deepest).height());
    return tree->viewport()->grab(row).toImage();
  };
  bar->setValue(0);
  const QImage start = rowPicture();
  bar->setValue(bar->maximum());
  const QImage end = rowPicture();
  EXPECT_NE(start, end);

  // Dragging the splitter's handle widens the tree; the next browser opens so.
  QSplitterHandle* handle = Browser()->Splitter()->handle(1);
  ASSERT_NE(handle, nullptr);
  const int before = Browser()->TreeWidth();
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  mouse(QEvent::MouseMove, grip + QPoint(120, 0), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, grip + QPoint(120, 0), Qt::NoButton);
  const int widened = Browser()->TreeWidth();
  EXPECT_EQ(widened, before + 120);
  EXPECT_GE(Grid().mapTo(Browser(), QPoint(0, 0)).x(), widened);
  Browser()->hide();
  EXPECT_EQ(app_->Settings().GetProfileInt("WORK_FLOW", "BROWSER_TREE_WIDTH", -1), widened);
  CFileItemSelect again(*dlg_, dlg_->Configuration(), nullptr);
  again.SetRoot(Root());
  ASSERT_TRUE(again.OnInitDialog());
  EXPECT_EQ(again.TreeWidth(), widened);
}

// A right-click makes the row under the pointer the focus row before the menu
// opens, so the menu acts on the row the user clicked; a deleted work set
// goes to the desktop's trash, where it can be restored.
TEST_F(WorkSetBrowserTest, TheContextMenuActsOnTheRowRightClicked) {
  SetEnv("HOME", world_.Path());
  SetEnv("XDG_DATA_HOME", world_.Path("data"));
  QStringList paths;
  for (const char* name : {"任务341_发布", "任务342", "任务343", "任务345"})
    paths << WorkSet(QStringLiteral("f/%1.ini").arg(QString::fromUtf8(name)));
  const QString other = WorkSet("f/g/other.ini");
  Open();
  Select(QStringLiteral("f"));
  ASSERT_TRUE(Grid().SetCurCell(Col::COL_USE, Row(paths[0])));

  RightClick(Row(paths[3]), CFileItemSelect::ID_TASK_DELETE);
  EXPECT_TRUE(Exists(paths[0]));
  EXPECT_FALSE(Exists(paths[3]));
  EXPECT_EQ(Row(paths[3]), -1);
  EXPECT_TRUE(Exists(world_.Path(QStringLiteral("data/Trash/files/任务345.ini"))));
  EXPECT_TRUE(Exists(world_.Path(QStringLiteral("data/Trash/info/任务345.ini.trashinfo"))));

  RightClick(Row(paths[1]), CFileItemSelect::ID_TASK_MOVE);
  EXPECT_EQ(Grid().MarkedPath(), paths[1]);
  EXPECT_EQ(Grid().MarkedKind(), CCrGridCtrl::MARK_MOVE);
  Select(QStringLiteral("g"));
  RightClick(Row(other), CFileItemSelect::ID_TASK_DROP);
  EXPECT_FALSE(Exists(paths[1]));
  EXPECT_TRUE(Exists(Root() + QStringLiteral("/f/g/任务342.ini")));
}

// Where there is no trash a work set is deleted for good only once the user agrees.
TEST_F(WorkSetBrowserTest, WithoutATrashDeletingAsksFirst) {
  SetEnv("HOME", world_.Path());
  SetEnv("XDG_DATA_HOME", world_.Write("not a folder", "") + "/data");
  const QString a = WorkSet("a.ini");
  const QString b = WorkSet("b.ini");
  Open();
  ASSERT_TRUE(Grid().SetCurCell(Col::COL_USE, Row(a)));
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    prompts_->ExpectMessage(QStringLiteral("删除工作集文件 b.ini 吗?"), answer);
    RightClick(Row(b), CFileItemSelect::ID_TASK_DELETE);
    EXPECT_EQ(Exists(b), answer == Answer::No);
    EXPECT_TRUE(Exists(a));
  }
}

// With nothing to show the file in, the user is told and the windows stay.
TEST_F(WorkSetBrowserTest, ADoubleClickThatOpensNothingIsToldAndTheWindowsStay) {
  const QString w = WorkSet("w.ini");
  Open();
  Grid().SetRevealer([](const QString&) { return false; });
  const QString told = QStringLiteral("无法打开:%1").arg(w);
  prompts_->ExpectMessage(told, Answer::Ok);
  const QPoint cell(Grid().ScreenLeft(Col::COL_DESC + 1) + 5, Grid().ScreenTop(Row(w) + 1) + 5);
  QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, cell);
  EXPECT_TRUE(Browser()->isVisible());
  EXPECT_TRUE(dlg_->isVisible());
  QFile log(world_.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(told));
}

// Folders made in reverse order come out sorted at every level, and the
// window has them only after it got control back: the folders are read
// beside it.
TEST_F(WorkSetBrowserTest, TheTreeIsReadBesideTheWindowAndSortedAtEveryLevel) {
  const QStringList names{"子项目5", "子项目4", "子项目3", "子项目2", "子项目1", "子项目0"};
  for (const QString& top : {QStringLiteral("项目1"), QStringLiteral("项目0")})
    for (const QString& name : names) WorkSet(top + '/' + name + "/deep" + name + "/w.ini");
  Open();
  dlg_->WorkSetBrowser().ShowWorkSetBrowser(true);
  QTreeWidgetItem* root = TreeItem(QStringLiteral("工作集根节点"));
  EXPECT_EQ(root->childCount(), 1);  // the categories only, until the folders are read
  EXPECT_TRUE(Browser()->IsListing());
  Listed();
  const auto children = [](const QTreeWidgetItem* item) {
    QStringList texts;
    for (int n = 0; n < item->childCount(); ++n) texts << item->child(n)->text(0);
    return texts;
  };
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(children(root), (QStringList{QStringLiteral("项目0"), QStringLiteral("项目1"), QStringLiteral("分类任务")}));
  for (int top = 0; top < 2; ++top) {
    EXPECT_EQ(children(root->child(top)), sorted);
    EXPECT_EQ(children(root->child(top)->child(2)), QStringList{"deep" + sorted[2]});
  }
}

// A root with more folders than any tree of work sets holds (a wrong root,
// "/" say) is read up to the bound, and the user is told the tree stops there.
TEST_F(WorkSetBrowserTest, ATreeBeyondTheBoundStopsThereAndSaysSo) {
  // In memory: a disk takes a minute to remove so many folders.
  QTemporaryDir memory(QStringLiteral("/dev/shm/quillery-XXXXXX"));
  if (!memory.isValid()) GTEST_SKIP() << "no /dev/shm";
  QDir root(memory.path());
  for (size_t n = 0; n <= CFolderTreeRead::kMaxFolders; ++n)
    ASSERT_TRUE(root.mkdir(QStringLiteral("d%1").arg(n, 5, 10, QChar('0'))));
  prompts_->ExpectMessage(QStringLiteral("工作集根目录下的文件夹超过20000个,文件夹树只列出了前20000个"), Answer::Ok);
  app_->Settings().WriteProfileString("WORK_FLOW", "WORK_FLOW_ROOT", memory.path());
  Start();
  ShowBrowser();
  EXPECT_EQ(TreeItem(QStringLiteral("工作集根节点"))->childCount(), static_cast<int>(CFolderTreeRead::kMaxFolders) + 1);
}

TEST_F(WorkSetBrowserTest, ScreenshotShowsTheBrowser) {
  WorkSet(QStringLiteral("日常/周报.ini"),
          {{"GLOBAL_DESC", QStringLiteral("整理本周工作")}, {"PROCESS", "40%"},
           {"TIME_BEGIN", "2026-12-14 09:00:00"}, {"TIME_END", "2026-12-18 23-59-59"}});
  WorkSet(QStringLiteral("日常/发布.ini"), {{"FINISH_FLAG", "1"}, {"PROCESS", "100%"}});
  WorkSet(QStringLiteral("项目/接口.ini"), {{"GLOBAL_DESC", QStringLiteral("网络接口")}});
  Open();
  Select(QStringLiteral("所有任务"));
  QTest::qWait(50);
  QDir().mkpath(QUILLERY_ARTIFACTS_DIR);
  const QPixmap shot = Browser()->grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QStringLiteral(QUILLERY_ARTIFACTS_DIR) + "/workset-browser.png"));
}

}  // namespace

namespace {

// A remembered root chosen in the menu and F1 in the quick list both show the
// browser on the root now in use, with its tree read again.
TEST_F(WorkSetBrowserTest, RootMenuAndQuickListShowItOnTheRootInUse) {
  const QString other = world_.Path(QStringLiteral("other"));
  const QString w = other + QStringLiteral("/w.ini");
  platform::MakeFolders(ToAnsi(other), 0700);
  platform::WritePrivateProfileString("GLOBAL_SETTING", "DESCRIPTION", "x", ToAnsi(w).c_str());
  ASSERT_TRUE(platform::Registry("Quillery").SetValues(
      {{"FIXED_WORKFLOW", "FIXED_WORKFLOW_0", ToAnsi(other)},
       {"FIXED_WORKFLOW", "FIXED_WORKFLOW_NUMBER", 1}}));
  Open();
  Browser()->hide();

  ASSERT_TRUE(dlg_->RunCommand(res::ID_WORKSET_DIR_FIRST));
  Listed();
  EXPECT_TRUE(Browser()->isVisible());
  EXPECT_GE(Row(w), 0);

  Browser()->hide();
  const QString again = other + QStringLiteral("/again.ini");
  platform::WritePrivateProfileString("GLOBAL_SETTING", "DESCRIPTION", "y", ToAnsi(again).c_str());
  emit dlg_->QuickList().workSetBrowserRequested();
  Listed();
  EXPECT_TRUE(Browser()->isVisible());
  EXPECT_GE(Row(again), 0);
}

}  // namespace
