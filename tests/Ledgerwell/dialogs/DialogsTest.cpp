/*
 * Builds the dialogs directly, acts on them with simulated clicks and keys, and compares their end
 * codes, captions and contents with fixed values. Controls are found through their numeric id,
 * which the dialogs set as the Qt object name. The tests that end a dialog go through EndCode,
 * which opens it without a nested event loop, runs the action and reads the code from the finished
 * signal. The other checks read the widgets straight after construction or after show.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include "Ledgerwell/dialogs/AboutDlg.h"
#include "Ledgerwell/dialogs/DlgFindInDirectory.h"
#include "Ledgerwell/dialogs/DlgHotKey.h"
#include "Ledgerwell/dialogs/FileValueOpertionDlg.h"
#include "QtPrint.h"

namespace {

// The answer is null when no child has both this name and this type, so check it before use unless
// the control is known to exist.
template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
  return dialog.findChild<Widget*>(QString::number(id));
}

// Shows the dialog, does `act` and answers the end code, or -1 when the
// dialog did not end.
template <typename Act>
int EndCode(QDialog& dialog, Act act) {
  // The spy has to be attached before the action runs, since a signal sent earlier would not be
  // recorded.
  QSignalSpy finished(&dialog, &QDialog::finished);
  // With show instead of exec control returns here at once, so the action can run in line.
  dialog.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  act();
  // The signal is looked for right after the action, without waiting, so a dialog that ended later
  // would count as -1.
  return finished.isEmpty() ? -1 : finished.first().first().toInt();
}

// The codes are the dialog's own and differ from QDialog's Accepted (1) and Rejected (0): cancel
// gives 2, not 0.
TEST(FileValueOpertionDlg, EachButtonEndsWithItsCode) {
  const struct {
    int id;
    const char16_t* text;
    int code;
  } cases[] = {
      {CFileValueOpertionDlg::IDC_EDIT_FILE, u"编辑文件[&E]", 6},
      {CFileValueOpertionDlg::IDC_REPLACE_BY_TEXT, u"用文本替代[&R]", 7},
      {CFileValueOpertionDlg::IDC_VIEW_FILE, u"查看文件[&S]", 9},
      {CFileValueOpertionDlg::IDC_CANCEL, u"取消[&C]", 2},
  };
  for (const auto& c : cases) {
    // Each case gets a new dialog, so no end code or focus carries over from the one before.
    CFileValueOpertionDlg dialog(QStringLiteral("a.txt[修改]"), QStringLiteral("12 字节"));
    auto* button = Control<QPushButton>(dialog, c.id);
    ASSERT_NE(button, nullptr) << c.id;
    EXPECT_EQ(button->text(), QString::fromUtf16(c.text));
    EXPECT_EQ(EndCode(dialog, [&] { QTest::mouseClick(button, Qt::LeftButton); }), c.code) << c.id;
  }
}

TEST(FileValueOpertionDlg, EnterEditsUnlessAnotherButtonHasFocusAndEscOrClosingCancels) {
  const struct {
    const char* label;
    std::function<void(QDialog&)> act;
    int code;
  } cases[] = {
      {"Enter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 6},
      {"Enter on the view button",
       [](QDialog& d) {
         // With the focus here, Enter must press this button and give 9. The same key sent to the
         // dialog itself gives 6, the code for editing.
         auto* view = Control<QPushButton>(d, CFileValueOpertionDlg::IDC_VIEW_FILE);
         view->setFocus();
         QTest::keyClick(view, Qt::Key_Return);
       },
       9},
      {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
      {"close", [](QDialog& d) { d.close(); }, 2},
  };
  for (const auto& c : cases) {
    // Braces are needed: with parentheses this line would declare a function instead of a dialog.
    CFileValueOpertionDlg dialog{QString(), QString()};
    EXPECT_EQ(EndCode(dialog, [&] { c.act(dialog); }), c.code) << c.label;
  }
}

TEST(FileValueOpertionDlg, ShowsCaptionAndInformation) {
  // The text looks like markup on purpose: a label left to detect its format could show it in bold
  // and drop the tags. The empty caption brings up the default title.
  CFileValueOpertionDlg untitled(QString(), QStringLiteral("<b>not markup</b>"));
  EXPECT_EQ(untitled.windowTitle(), QStringLiteral("选择如何编辑内嵌文件?"));
  auto* info = Control<QLabel>(untitled, CFileValueOpertionDlg::IDC_INFORMATION);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->text(), QStringLiteral("<b>not markup</b>"));
  EXPECT_EQ(info->textFormat(), Qt::PlainText);
  EXPECT_TRUE(untitled.windowFlags().testFlag(Qt::Tool));
  CFileValueOpertionDlg titled(QStringLiteral("a.txt[修改]"), QString());
  EXPECT_EQ(titled.windowTitle(), QStringLiteral("a.txt[修改]"));
}

TEST(DlgHotKey, ShowsTheTwelveLinesWithTheirBlanksAndClosesOnEsc) {
  const QStringList expected{
      QStringLiteral("CTRL+TAB           拷贝并且隐藏窗口-唤醒显示窗口"),
      QStringLiteral("CTRL+E      CTRL+e 编辑窗口内容    "),
      QStringLiteral("CTRL+M      CTRL+m 最大化窗口      "),
      QStringLiteral("CTRL+1             编辑窗口最大化  "),
      QStringLiteral("CTRL+2             唤醒工作流系统  "),
      QStringLiteral("CTRL+UP            前进            "),
      QStringLiteral("CTRL+DOWN          后退            "),
      QStringLiteral("CTRL+F      CTRL+f 查找            "),
      QStringLiteral("CTRL+RETURN        打开当前选择内容"),
      QStringLiteral("CTRL+S      CTRL+s 保存内容        "),
      QString(),
      QStringLiteral(">>>>>>>>>>>按ESC关闭窗口<<<<<<<<<<<<<"),
  };
  CDlgHotKey dialog;
  auto* text = Control<QPlainTextEdit>(dialog, CDlgHotKey::IDC_HOTKEY_TEXT);
  ASSERT_NE(text, nullptr);
  // Splitting keeps empty parts, so the blank eleventh line and the trailing blanks both count in
  // the comparison.
  EXPECT_EQ(text->toPlainText().split(u'\n'), expected);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->textCursor().position(), 0);
  // The key goes to the text box, not the dialog, which also proves that the box does not swallow
  // Esc.
  EXPECT_EQ(EndCode(dialog, [&] { QTest::keyClick(text, Qt::Key_Escape); }), QDialog::Rejected);
}

TEST(AboutDlg, NamesTheProgramAndClosesOnOk) {
  CAboutDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("关于 Quillery"));
  // No name is given, so this takes the first push button found; a second button in the dialog
  // could change which one is tested.
  auto* ok = dialog.findChild<QPushButton*>();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));
  EXPECT_EQ(EndCode(dialog, [&] { QTest::mouseClick(ok, Qt::LeftButton); }), QDialog::Accepted);
}

TEST(DlgFindInDirectory, HoldsItsControlsHidden) {
  CDlgFindInDirectory panel;
  EXPECT_FALSE(panel.isVisible());
  EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
  auto* scope = Control<QComboBox>(panel, CDlgFindInDirectory::IDC_SCOPE);
  ASSERT_NE(scope, nullptr);
  QStringList scopes;
  for (int i = 0; i < scope->count(); ++i) scopes << scope->itemText(i);
  // Comparing the whole list pins the order of the choices as well as their text.
  EXPECT_EQ(scopes, (QStringList{QStringLiteral("在当内容中查找"), QStringLiteral("在当前文档中查找"),
                                 QStringLiteral("在目录中查找所有")}));
  auto* results = Control<QTreeWidget>(panel, CDlgFindInDirectory::IDC_RESULTS);
  ASSERT_NE(results, nullptr);
  const QTreeWidgetItem* header = results->headerItem();
  EXPECT_EQ((QStringList{header->text(0), header->text(1), header->text(2)}),
            (QStringList{QStringLiteral("关键字"), QStringLiteral("值"), QStringLiteral("文件")}));
  EXPECT_EQ(results->columnWidth(1), 400);
  // A child counts as visible only while its window is, so without this show the progress bar
  // check below would pass for any bar.
  panel.show();
  EXPECT_FALSE(Control<QProgressBar>(panel, CDlgFindInDirectory::IDC_PROGRESS)->isVisible());
  // These are looked up as plain QWidget, so only their presence under the id is checked, not
  // their type.
  for (int id : {CDlgFindInDirectory::IDC_FIND_TEXT, CDlgFindInDirectory::IDC_FIND_FOLDER,
                 CDlgFindInDirectory::IDC_FIND})
    EXPECT_NE(panel.findChild<QWidget*>(QString::number(id)), nullptr) << id;
}

}  // namespace
