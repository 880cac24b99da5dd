// The numbered-list dialog on real INI files: what each command writes, and
// that every other byte of the file stays as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "Rowan_Panel/Resource.h"
#include "tests/Rowan_Panel/RowanTestSupport.h"
#include "Rowan_Panel/Rowan_PanelApp.h"
#include "Rowan_Panel/Rowan_PanelDlg.h"
#include "tests/TestFiles.h"
#include "platform/Profile.h"
#include "tests/platform/PlatformTestSupport.h"
#include "platform/ui/Text.h"

using namespace rowan;
using namespace rowan_test;
using platform::ui::Answer;
using platform::ui::ToAnsi;
using Kind = platform::ui::ScriptedPromptService::Kind;

namespace {

// Comments, other sections (one with the same key names) and CR LF lines,
// none of which a save may touch.
const std::string kHead =
    "; 列表文件\r\n"
    "[Other]\r\n"
    "P0=outside\r\n"
    "\r\n"
    "[List]\r\n"
    "; rows\r\n";
const std::string kTail =
    "\r\n"
    "[Tail]\r\n"
    "x=1\r\n";

std::string ListFile(const std::string& rows) { return kHead + rows + kTail; }

const std::string kFiveKeysCountThree =
    "N=3\r\nK=1\r\nP0=甲\r\nP1=乙\r\nP2=丙\r\nP3=丁\r\nP4=戊\r\nQ0=一\r\nQ1=二\r\nQ2=三\r\n";

class ListDialog : public ::testing::Test {
 protected:
  QStringList Line(bool second, const QString& firstLabel = "值:") const {
    QStringList line{kProgram, "编辑列表", firstLabel, "值2:", QString::fromStdString(ini_),
                     "List", "P", "K", "N"};
    if (second) line << "Q";
    return line;
  }
  void Open(const QStringList& arguments) {
    app_ = std::make_unique<CRowan_PanelApp>(arguments);
    dlg_ = std::make_unique<CRowan_PanelDlg>(app_->List());
    ASSERT_TRUE(dlg_->OnInitDialog());
    dlg_->show();
  }
  template <typename Widget = QWidget>
  Widget* Control(int id) const {
    return qobject_cast<Widget*>(dlg_->Control(id));
  }
  QTableWidget* List() const { return Control<QTableWidget>(IDC_LIST); }
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = List()->item(row, column);
    return item ? item->text() : QString("<none>");
  }
  void Select(int row) const { List()->selectRow(row); }
  void Click(int id) const { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
  // The key goes where the dialog's focus is, as a user's key would.
  void Key(Qt::Key key) const {
    QTest::keyClick(dlg_->focusWidget() ? dlg_->focusWidget() : dlg_.get(), key);
  }
  // The entry key of the row the edits show (empty: no row selected).
  QString Shown() const { return Control<QLineEdit>(IDC_NAME)->text(); }
  std::string Bytes() const { return test_support::ReadBytes(ini_); }
  void Write(const std::string& bytes) const { test_support::WriteBytes(ini_, bytes); }

  test_support::TempDir dir_;
  std::string ini_ = dir_.File("列表 配置.ini");
  ScopedPrompts prompts_;
  std::unique_ptr<CRowan_PanelApp> app_;
  std::unique_ptr<CRowan_PanelDlg> dlg_;
};

TEST_F(ListDialog, DeleteSavesTheRenumberedRowsAndLeavesKeysAboveTheCount) {
  Write(ListFile(kFiveKeysCountThree));
  Open(Line(false));
  ASSERT_EQ(List()->rowCount(), 3);
  EXPECT_EQ(Cell(2, 0), "2");
  EXPECT_EQ(Cell(2, 1), "P2");
  EXPECT_EQ(Cell(2, 2), "丙");
  EXPECT_EQ(Cell(2, 3), "");  // no second prefix: no second key is read
  EXPECT_TRUE(Shown().isEmpty());

  Select(1);
  EXPECT_EQ(Shown(), "P1");
  Click(IDC_DELETE);
  EXPECT_EQ(Bytes(), ListFile("N=2\r\nK=-1\r\nP0=甲\r\nP1=丙\r\nP2=丙\r\nP3=丁\r\nP4=戊\r\n"
                              "Q0=一\r\nQ1=二\r\nQ2=三\r\n"));
  ASSERT_EQ(List()->rowCount(), 2);
  EXPECT_EQ(Cell(1, 1), "P1");
  EXPECT_EQ(Cell(1, 2), "丙");
  EXPECT_EQ(Shown(), "P1");  // the row now at the deleted index is selected

  Select(1);
  Click(IDC_DELETE);  // the last row: nothing left to select
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(Bytes(), ListFile("N=1\r\nK=-1\r\nP0=甲\r\nP1=丙\r\nP2=丙\r\nP3=丁\r\nP4=戊\r\n"
                              "Q0=一\r\nQ1=二\r\nQ2=三\r\n"));
}

TEST_F(ListDialog, SecondValuesOnlyWithASecondPrefix) {
  Write(ListFile(kFiveKeysCountThree));
  Open(Line(false));
  for (int id : {IDC_VALUE2_LABEL, IDC_VALUE2, IDC_BROWSE_VALUE2})
    EXPECT_TRUE(Control(id)->isHidden()) << id;
  Select(0);
  Control<QComboBox>(IDC_VALUE)->setEditText("新值");
  Click(IDC_APPLY);
  EXPECT_EQ(Bytes(), ListFile("N=3\r\nK=0\r\nP0=新值\r\nP1=乙\r\nP2=丙\r\nP3=丁\r\nP4=戊\r\n"
                              "Q0=一\r\nQ1=二\r\nQ2=三\r\n"));

  Open(Line(true));
  for (int id : {IDC_VALUE2_LABEL, IDC_VALUE2, IDC_BROWSE_VALUE2})
    EXPECT_FALSE(Control(id)->isHidden()) << id;
  EXPECT_EQ(Control<QLabel>(IDC_VALUE2_LABEL)->text(), "值2:");
  EXPECT_EQ(Cell(1, 3), "二");
  Select(1);
  EXPECT_EQ(Control<QLineEdit>(IDC_VALUE2)->text(), "二");
  Control<QLineEdit>(IDC_VALUE2)->setText("贰");
  Click(IDC_APPLY);
  EXPECT_EQ(Bytes(), ListFile("N=3\r\nK=1\r\nP0=新值\r\nP1=乙\r\nP2=丙\r\nP3=丁\r\nP4=戊\r\n"
                              "Q0=一\r\nQ1=贰\r\nQ2=三\r\n"));
}

// Closing without an edit writes nothing; saving one row leaves every other
// row's bytes as the file had them (a quoted value, one longer than a read
// buffer holds).
TEST_F(ListDialog, UntouchedRowsKeepTheirBytes) {
  const std::string rows = "N=3\r\nP0=\"quoted value\"\r\nP1=" + std::string(30000, 'v') +
                           "\r\nP2=甲\r\n";
  Write(ListFile(rows));
  Open(Line(false));
  dlg_->close();
  EXPECT_EQ(Bytes(), ListFile(rows));

  Open(Line(false));
  Select(2);
  Control<QComboBox>(IDC_VALUE)->setEditText("乙");
  Click(IDC_APPLY);
  dlg_->close();
  EXPECT_EQ(Bytes(), ListFile("N=3\r\nP0=\"quoted value\"\r\nP1=" + std::string(30000, 'v') +
                              "\r\nP2=乙\r\nK=2\r\n"));
}

// A value moved to another key keeps every character: one longer than a read
// buffer holds keeps its end, one with padding or quotes of its own is stored
// so that it reads back the same.
TEST_F(ListDialog, MovedValuesKeepEveryCharacter) {
  const std::string longValue(30000, 'v');
  Write(ListFile("N=3\r\nP0=\" padded \"\r\nP1=" + longValue + "\r\nP2=\"'quoted'\"\r\n"));
  Open(Line(false));
  Select(1);
  Click(IDC_MOVE_UP);
  Select(2);
  Click(IDC_MOVE_UP);
  EXPECT_EQ(Bytes(), ListFile("N=3\r\nP0=" + longValue + "\r\nP1=\"'quoted'\"\r\nP2=\" padded \"\r\nK=-1\r\n"));
  dlg_->close();
  Open(Line(false));
  EXPECT_EQ(Cell(0, 2).size(), 30000);
  EXPECT_EQ(Cell(1, 2), "'quoted'");
  EXPECT_EQ(Cell(2, 2), " padded ");
}

// Another writer changes the list while the dialog is open: a save merges
// into the list as the file holds it then. Rows added meanwhile stay and the
// count covers them; a row both changed keeps the value typed here, and the
// other writer's value stays as a row of its own.
TEST_F(ListDialog, SavesMergeIntoTheListAsTheFileHoldsItNow) {
  Write(ListFile("N=2\r\nP0=甲\r\nP1=乙\r\n"));
  Open(Line(false));
  const auto byHand = [&](const char* key, const char* value) {
    ASSERT_TRUE(platform::WritePrivateProfileString("List", key, ToAnsi(value).c_str(), ini_.c_str()));
  };
  byHand("N", "3");
  byHand("P2", "手加");
  Select(0);
  Control<QComboBox>(IDC_VALUE)->setEditText("新");
  Click(IDC_APPLY);
  EXPECT_EQ(Bytes(), ListFile("N=3\r\nP0=新\r\nP1=乙\r\nP2=手加\r\nK=0\r\n"));
  ASSERT_EQ(List()->rowCount(), 3);
  EXPECT_EQ(Cell(2, 2), "手加");
  EXPECT_EQ(Shown(), "P0");

  byHand("P1", "改");
  Select(1);
  Control<QComboBox>(IDC_VALUE)->setEditText("我");
  Click(IDC_APPLY);
  EXPECT_EQ(Bytes(), ListFile("N=4\r\nP0=新\r\nP1=我\r\nP2=手加\r\nK=1\r\nP3=改\r\n"));
  ASSERT_EQ(List()->rowCount(), 4);
  EXPECT_EQ(Cell(3, 2), "改");

  // A row only the other writer changed keeps its new value (after the rows
  // of this dialog) through a delete here.
  byHand("P2", "手改");
  Select(0);
  Click(IDC_DELETE);
  EXPECT_EQ(Bytes(), ListFile("N=3\r\nP0=我\r\nP1=改\r\nP2=手改\r\nK=-1\r\nP3=改\r\n"));
  EXPECT_EQ(Cell(2, 2), "手改");
}

TEST_F(ListDialog, ChoicesShowCaptionsAndStoreCodes) {
  Write(ListFile("N=2\r\nP0=EVENT_NAME_CLOSED\r\nQ0=close.js\r\nP1=自己的\r\nQ1=m.js\r\n"));
  Open(Line(true, kEventChoices));
  auto* combo = Control<QComboBox>(IDC_VALUE);
  EXPECT_EQ(Control<QLabel>(IDC_VALUE_LABEL)->text(), "事件名称:");
  EXPECT_EQ(combo->count(), 6);
  EXPECT_EQ(Cell(0, 2), "关闭脚本");
  EXPECT_EQ(Cell(1, 2), "自己的");  // a value outside the choices is shown as it is

  Select(0);
  EXPECT_EQ(combo->currentText(), "关闭脚本");
  Click(IDC_APPLY);  // the caption stands for the code the file holds: nothing changed
  EXPECT_EQ(Bytes(), ListFile("N=2\r\nP0=EVENT_NAME_CLOSED\r\nQ0=close.js\r\nP1=自己的\r\n"
                              "Q1=m.js\r\n"));

  combo->setCurrentIndex(combo->findText("启动脚本"));
  Click(IDC_APPLY);  // the chosen caption goes to the file as its code
  Select(1);
  Click(IDC_APPLY);
  EXPECT_EQ(Bytes(), ListFile("N=2\r\nP0=EVENT_NAME_STARTED\r\nQ0=close.js\r\nP1=自己的\r\n"
                              "Q1=m.js\r\nK=0\r\n"));
  EXPECT_EQ(Cell(0, 2), "启动脚本");
}

TEST_F(ListDialog, FirstLabelSplitsIntoLabelAndChoices) {
  struct Case {
    QString argument;
    QString label;
    QStringList items;  // sorted
  };
  const Case cases[] = {
      {"值:", "值:", {}},
      {"", "", {}},
      {"abc|", "abc|", {}},  // nothing after the bar: one piece
      {"标签|Cap=仅标题|Val=仅值|Cap=甲&Val=a|Cap=&Val=b",
       "标签",
       {"Cap=&Val=b", "Cap=仅标题", "Val=仅值", "甲"}},  // a half choice is listed raw
      {"L|Cap=%E4%B8%80&Val=1", "L", {"一"}},  // names and values are unescaped once
  };
  Write(ListFile("N=1\r\nP0=仅标题\r\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.toStdString());
    Open(Line(false, c.argument));
    auto* combo = Control<QComboBox>(IDC_VALUE);
    EXPECT_EQ(Control<QLabel>(IDC_VALUE_LABEL)->text(), c.label);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(Cell(0, 2), "仅标题");  // a raw piece maps nothing
  }
}

TEST_F(ListDialog, MovesSwapValuesAndKeepKeys) {
  const std::string rows = "N=3\r\nK=1\r\nP0=甲\r\nP1=乙\r\nP2=丙\r\nQ0=一\r\nQ1=二\r\nQ2=三\r\n";
  Write(ListFile(rows));
  Open(Line(true));
  Select(1);
  Click(IDC_MOVE_UP);
  // The view is filled again before the save, so no row is selected then.
  const std::string moved = ListFile("N=3\r\nK=-1\r\nP0=乙\r\nP1=甲\r\nP2=丙\r\nQ0=二\r\nQ1=一\r\nQ2=三\r\n");
  EXPECT_EQ(Bytes(), moved);
  EXPECT_EQ(Cell(0, 1), "P0");
  EXPECT_EQ(Cell(0, 2), "乙");
  EXPECT_EQ(Shown(), "P0");  // the moved row stays selected

  prompts_->ExpectMessage("已经是最开始一行，不能再移动", Answer::Ok);
  Click(IDC_MOVE_UP);
  EXPECT_EQ(Bytes(), moved);

  Select(2);
  prompts_->ExpectMessage("已经是最后一行，不能再移动", Answer::Ok);
  Click(IDC_MOVE_DOWN);
  EXPECT_EQ(Bytes(), moved);

  Select(0);
  Click(IDC_MOVE_DOWN);
  EXPECT_EQ(Bytes(), ListFile(rows.substr(0, 5) + "K=-1\r\nP0=甲\r\nP1=乙\r\nP2=丙\r\nQ0=一\r\nQ1=二\r\nQ2=三\r\n"));
  EXPECT_EQ(Shown(), "P1");
}

// Add writes nothing by itself: the close box saves the new row, Enter
// (wherever the focus is, buttons aside) and Esc end without saving.
TEST_F(ListDialog, AddedRowReachesTheFileOnlyThroughTheCloseBox) {
  const std::string rows = "N=1\r\nP0=甲\r\n";
  struct Case {
    const char* how;
    int focus;
    Qt::Key key;  // Key_unknown: the close box
    std::string after;
  };
  const Case cases[] = {
      {"Esc", IDC_LIST, Qt::Key_Escape, ListFile(rows)},
      {"Enter in the list", IDC_LIST, Qt::Key_Return, ListFile(rows)},
      {"Enter in the value", IDC_VALUE, Qt::Key_Enter, ListFile(rows)},
      {"Enter in the second value", IDC_VALUE2, Qt::Key_Return, ListFile(rows)},
      {"close box", IDC_LIST, Qt::Key_unknown,
       ListFile("N=2\r\nP0=甲\r\nP1=\r\nQ1=\r\nK=1\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Write(ListFile(rows));
    Open(Line(true));
    Click(IDC_ADD);
    EXPECT_EQ(List()->rowCount(), 2);
    EXPECT_EQ(Shown(), "P1");
    Control(c.focus)->setFocus();
    if (c.key == Qt::Key_unknown)
      dlg_->close();
    else
      Key(c.key);
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_EQ(Bytes(), c.after);
  }
}

TEST_F(ListDialog, EnterPressesTheFocusedButton) {
  Write(ListFile("N=1\r\nP0=甲\r\n"));
  Open(Line(false));
  Select(0);
  Control<QComboBox>(IDC_VALUE)->setEditText("乙");
  Control(IDC_APPLY)->setFocus();
  Key(Qt::Key_Return);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(Bytes(), ListFile("N=1\r\nP0=乙\r\nK=0\r\n"));
  for (int id : {IDC_APPLY, IDC_ADD, IDC_DELETE})
    EXPECT_FALSE(Control<QPushButton>(id)->isDefault()) << id;
}

TEST_F(ListDialog, ChosenFileBecomesTheValue) {
  Write(ListFile("N=1\r\nP0=甲\r\nQ0=一\r\n"));
  Open(Line(true));
  Select(0);
  prompts_->ExpectChoice(Kind::OpenFile, std::nullopt);
  Click(IDC_BROWSE_VALUE);
  EXPECT_EQ(Bytes(), ListFile("N=1\r\nP0=甲\r\nQ0=一\r\n"));

  prompts_->ExpectChoice(Kind::OpenFile, QString("/home/用户/新 文件.qly"));
  Click(IDC_BROWSE_VALUE);
  prompts_->ExpectChoice(Kind::OpenFile, QString("/srv/无扩展名"));
  Click(IDC_BROWSE_VALUE2);
  EXPECT_EQ(Bytes(), ListFile("N=1\r\nP0=/home/用户/新 文件.qly\r\nQ0=/srv/无扩展名\r\nK=0\r\n"));
}

// A value with a line break would add lines to the file: the whole save is
// refused, the file stays, the row stays on screen, and the close box does
// not close until the user backs out with Esc.
TEST_F(ListDialog, RefusedSaveKeepsFileAndRows) {
  const std::string before = ListFile("N=2\r\nP0=甲\r\nP1=乙\r\n");
  Write(before);
  Open(Line(false));
  Select(1);
  const QString refused =
      QString("保存列表失败:%1: P1 的值含有换行符").arg(QString::fromStdString(ini_));
  prompts_->ExpectChoice(Kind::OpenFile, QString("/tmp/a\nb.qly"));
  prompts_->ExpectMessage(refused, Answer::Ok);
  Click(IDC_BROWSE_VALUE);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(Cell(1, 2), "/tmp/a\nb.qly");

  prompts_->ExpectMessage(refused, Answer::Ok);
  dlg_->close();
  EXPECT_TRUE(dlg_->isVisible());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(Bytes(), before);
}

// A character the system code page lacks would come back as '?': the save
// is refused as a line break is.
TEST_F(ListDialog, ValueTheCodePageCannotHoldRefusesTheSave) {
  ini_ = dir_.File("latin.ini");
  const std::string before = ListFile("N=1\r\nP0=a\r\n");
  Write(before);
  platform_test::ScopedCodePage latin("ISO-8859-1");
  Open(Line(false));
  Select(0);
  Control<QComboBox>(IDC_VALUE)->setEditText("中");
  prompts_->ExpectMessage(QString("保存列表失败:%1: P0 的值含有当前字符集无法保存的字符")
                              .arg(QString::fromStdString(ini_)),
                          Answer::Ok);
  Click(IDC_APPLY);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(ListDialog, UnwritableFileIsReportedAndTheDialogStays) {
  ini_ = dir_.File("folder.ini");
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(ini_)));
  Open(Line(false));
  EXPECT_EQ(List()->rowCount(), 0);
  Click(IDC_ADD);
  prompts_->ExpectMessage(QString("保存列表失败:%1: 同名的文件夹已经存在").arg(QString::fromStdString(ini_)),
                          Answer::Ok);
  dlg_->close();
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(List()->rowCount(), 1);
  EXPECT_TRUE(QDir(QString::fromStdString(ini_)).isEmpty());
}

TEST_F(ListDialog, ListsThatCannotBeEditedEndWithoutWriting) {
  Write(ListFile("N=100001\r\nP0=甲\r\n"));
  app_ = std::make_unique<CRowan_PanelApp>(Line(false));
  prompts_->ExpectMessage("列表行数过多:100001", Answer::Ok);
  EXPECT_FALSE(CRowan_PanelDlg(app_->List()).OnInitDialog());
  EXPECT_EQ(Bytes(), ListFile("N=100001\r\nP0=甲\r\n"));

  // In registry mode the main program would pass an empty path; the list
  // editor says so instead of showing a list whose changes go nowhere.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir_.Path()));
  prompts_->ExpectMessage("没有指定配置文件", Answer::Ok, "");
  EXPECT_EQ(CRowan_PanelApp(ToolsLine("")).InitInstance(), kExitRefused);
  EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{"列表 配置.ini"});
  QDir::setCurrent(cwd);
}

TEST_F(ListDialog, ScreenshotShowsChineseRows) {
  Write(ListFile("N=3\r\nP0=EVENT_NAME_STARTED\r\nQ0=/home/用户/脚本/启动.js\r\n"
                 "P1=EVENT_NAME_CHANGE_DATA\r\nQ1=/home/用户/脚本/切换.js\r\nP2=自定义事件\r\nQ2=\r\n"));
  Open(Line(true, kEventChoices));
  Select(1);
  EXPECT_EQ(dlg_->windowTitle(), "编辑列表");
  prompts_->ExpectMessage("Rowan_Panel 1.0 版", Answer::Ok, "关于 Rowan_Panel");
  ASSERT_FALSE(dlg_->actions().isEmpty());
  dlg_->actions().first()->trigger();
  QTest::qWait(50);
  QDir().mkpath(QUILLERY_ARTIFACTS_DIR);
  const QPixmap shot = dlg_->grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QStringLiteral(QUILLERY_ARTIFACTS_DIR) + "/rowan-panel.png"));
}

}  // namespace
