// The single-value and FTP settings dialogs on real INI files and a loopback
// FTP server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "Rowan_Panel/DlgConfigFTP.h"
#include "Rowan_Panel/DlgSingleItemEdit.h"
#include "Rowan_Panel/Resource.h"
#include "tests/Rowan_Panel/RowanTestSupport.h"
#include "tests/TestFiles.h"
#include "tests/fixtures/FixtureProcess.h"

using namespace rowan;
using namespace rowan_test;
using platform::ui::Answer;

namespace {

// Drives the two dialogs through their own widgets, with no modal loop, and then compares every
// byte of the INI file with what should be there. Each test gets a fresh temporary folder and a
// prompt script. A message must be queued before the click or key that raises it, because an
// unexpected box and an expected one that never appears both fail the test. FTP listings run
// beside the dialog, so the browse tests wait on the event loop before they look at the tree. The
// bytes below stand ahead of the edited section in several tests, and a save must leave them
// alone.
const std::string kOther = "; 设置\r\n[Other]\r\nkey=1\r\n";

// Masks off the file type and keeps the permission bits. A failed stat gives -1, which equals no
// mode, so a missing file fails the comparison.
int ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class SmallDialog : public ::testing::Test {
 protected:
  template <typename Widget = QWidget>
  Widget* Control(CRowanDialog& dialog, int id) const {
    // The cast gives null when the control is of another class, and callers use the result
    // unchecked, so the type named must match the control behind the id.
    return qobject_cast<Widget*>(dialog.Control(id));
  }
  QString Text(CRowanDialog& dialog, int id) const { return Control<QLineEdit>(dialog, id)->text(); }
  void SetText(CRowanDialog& dialog, int id, const QString& text) const {
    Control<QLineEdit>(dialog, id)->setText(text);
  }
  // The listing runs beside the dialog; its result arrives through the loop.
  void Browse(CDlgConfigFTP& dialog) const {
    QTest::mouseClick(Control<QPushButton>(dialog, IDC_FTP_BROWSE), Qt::LeftButton);
    // The wait runs the event loop, which the result needs to arrive, for at most 30 seconds. On a
    // timeout the ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBrowsing(); }, 30000));
  }
  static void Key(CRowanDialog& dialog, Qt::Key key) {
    // With no focused child the key goes to the dialog itself.
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, key);
  }
  std::string Bytes() const { return test_support::ReadBytes(ini_); }
  QString Ini() const { return QString::fromStdString(ini_); }

  test_support::TempDir dir_;
  // Built from dir_, so it must stay declared after it. prompts_ comes last and is destroyed
  // first, which is when leftover prompts are reported.
  std::string ini_ = dir_.File("设置.ini");
  ScopedPrompts prompts_;
};

std::unique_ptr<CDlgSingleItemEdit> SingleItem(const QString& ini) {
  auto dialog = std::make_unique<CDlgSingleItemEdit>("单值标题", "脚本路径:", "节", "键", ini);
  dialog->OnInitDialog();
  dialog->show();
  return dialog;
}

TEST_F(SmallDialog, SingleValueShowsAndWritesOneKey) {
  auto dialog = SingleItem(Ini());
  EXPECT_EQ(dialog->windowTitle(), "单值标题");
  EXPECT_EQ(Control<QLabel>(*dialog, IDC_ITEM_VALUE_LABEL)->text(), "脚本路径:");
  EXPECT_EQ(Text(*dialog, IDC_ITEM_SECTION), "节");
  EXPECT_EQ(Text(*dialog, IDC_ITEM_KEY), "键");
  EXPECT_EQ(Text(*dialog, IDC_ITEM_VALUE), "");  // no file yet
  SetText(*dialog, IDC_ITEM_VALUE, "/home/用户/值 一");
  Control(*dialog, IDC_ITEM_VALUE)->setFocus();
  Key(*dialog, Qt::Key_Return);  // Enter outside a button is OK
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(Bytes(), "[节]\r\n键=/home/用户/值 一\r\n");

  // The value is stored quoted and with spaces around the equals sign. The dialog shows it without
  // the quotes, and OK rewrites the line in plain form even though nothing was edited.
  test_support::WriteBytes(ini_, kOther + "[节]\r\n键 = \"旧值\"\r\n");
  dialog = SingleItem(Ini());
  EXPECT_EQ(Text(*dialog, IDC_ITEM_VALUE), "旧值");
  QTest::mouseClick(Control<QPushButton>(*dialog, IDC_ITEM_OK), Qt::LeftButton);
  EXPECT_EQ(Bytes(), kOther + "[节]\r\n键=旧值\r\n");
}

TEST_F(SmallDialog, SingleValueWritesNothingUnlessOk) {
  const std::string before = kOther + "[节]\r\n键=旧值\r\n";
  test_support::WriteBytes(ini_, before);
  // 0 is the cancel button, 1 is Esc and 2 is the close box. Each round edits the value first, so
  // an unwanted save would show in the bytes.
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    auto dialog = SingleItem(Ini());
    SetText(*dialog, IDC_ITEM_VALUE, "新值");
    if (how == 0) QTest::mouseClick(Control<QPushButton>(*dialog, IDC_ITEM_CANCEL), Qt::LeftButton);
    if (how == 1) Key(*dialog, Qt::Key_Escape);
    if (how == 2) dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Bytes(), before);
  }
  // A line break would add a line: refused, and the dialog stays.
  auto dialog = SingleItem(Ini());
  // A lone CR, without LF, already counts as a line break.
  SetText(*dialog, IDC_ITEM_VALUE, "a\r[Other]");
  prompts_->ExpectMessage(QString("写入配置文件失败:%1: 键 的值含有换行符").arg(Ini()), Answer::Ok);
  QTest::mouseClick(Control<QPushButton>(*dialog, IDC_ITEM_OK), Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(Bytes(), before);
}

std::unique_ptr<CDlgConfigFTP> ConfigFtp(const QString& ini) {
  auto dialog = std::make_unique<CDlgConfigFTP>(ini, "同步");
  dialog->OnInitDialog();
  dialog->show();
  return dialog;
}

TEST_F(SmallDialog, FtpSettingsAreWrittenOnlyByEnter) {
  const std::string before = kOther + "[同步]\r\nFTP_SERVER=old.example\r\nFTP_PASS=\"旧 密码\"\r\n";
  test_support::WriteBytes(ini_, before);
  ::chmod(ini_.c_str(), 0644);
  for (bool closeBox : {false, true}) {
    auto dialog = ConfigFtp(Ini());
    EXPECT_EQ(dialog->windowTitle(), "Tidewell");
    EXPECT_EQ(Text(*dialog, IDC_FTP_SERVER), "old.example");
    EXPECT_EQ(Text(*dialog, IDC_FTP_PASSWORD), "旧 密码");
    EXPECT_EQ(Control<QLineEdit>(*dialog, IDC_FTP_PASSWORD)->echoMode(), QLineEdit::Password);
    SetText(*dialog, IDC_FTP_USER, "someone");
    if (closeBox)
      dialog->close();
    else
      Key(*dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Bytes(), before);
  }

  auto dialog = ConfigFtp(Ini());
  SetText(*dialog, IDC_FTP_USER, "用户");
  SetText(*dialog, IDC_FTP_PASSWORD, " 新 密码 ");
  SetText(*dialog, IDC_FTP_SERVER, "ftp.example:2121");
  Control(*dialog, IDC_FTP_PATH)->setFocus();
  Key(*dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  // Keys already in the file are rewritten where they stand, here server before password. The
  // missing ones are added at the end of the section, and empty fields get a key too. The password
  // keeps its outer spaces.
  EXPECT_EQ(Bytes(), kOther + "[同步]\r\nFTP_SERVER=ftp.example:2121\r\nFTP_PASS= 新 密码 \r\n"
                              "FTP_USER=用户\r\nFTP_PATH=\r\nLOCAL_PATH=\r\n");
  // The file was set to 0644 above, so this shows that a save also narrows the mode of an existing
  // file, which now holds a readable password.
  EXPECT_EQ(ModeOf(ini_), 0600);
}

TEST_F(SmallDialog, FtpSettingsWriteInTheirOrderAndReportFailures) {
  auto dialog = ConfigFtp(Ini());
  SetText(*dialog, IDC_FTP_PASSWORD, "pw");
  Key(*dialog, Qt::Key_Return);
  // In a new file the keys appear in the order the dialog writes them, unlike the previous test,
  // where the existing lines fixed part of the order.
  EXPECT_EQ(Bytes(), "[同步]\r\nFTP_USER=\r\nFTP_PASS=pw\r\nFTP_SERVER=\r\nFTP_PATH=\r\nLOCAL_PATH=\r\n");
  EXPECT_EQ(ModeOf(ini_), 0600);

  const std::string before = Bytes();
  dialog = ConfigFtp(Ini());
  SetText(*dialog, IDC_FTP_PATH, "/a\n/b");
  prompts_->ExpectMessage(QString("写入配置文件失败:%1: FTP_PATH 的值含有换行符").arg(Ini()), Answer::Ok);
  Key(*dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(Bytes(), before);

  // The system's reason is told in the program's words.
  const QString missing = QString::fromStdString(dir_.File("没有/设置.ini"));
  // The parent folder is never created. The dialog still opens, and the failure is told only when
  // Enter tries to save.
  dialog = ConfigFtp(missing);
  prompts_->ExpectMessage(QString("写入配置文件失败:%1: 文件夹不存在").arg(missing), Answer::Ok);
  Key(*dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SmallDialog, FtpBrowseFillsTheFolderTree) {
  test_support::TempDir root("rowan-ftp");
  for (const char* folder : {"a/c/d", "b", "带 空格"})
    std::filesystem::create_directories(root.File(folder));
  // A plain file in the root, which must not turn up among the folders.
  test_support::WriteBytes(root.File("f.txt"), "file");
  fixture_process::FixtureServer server({fixture_process::Fixture("ftp_server.py"), "--user", "同步者",
                                         "--password", "pw 1", "--root", root.Path(),
                                         "--time-limit", "120"});
  // The fixture prints its port as its first line.
  const QString host = QString("127.0.0.1:%1").arg(std::atoi(server.FirstLine().c_str()));

  auto dialog = ConfigFtp(Ini());
  auto* tree = Control<QTreeWidget>(*dialog, IDC_FTP_TREE);
  SetText(*dialog, IDC_FTP_SERVER, host);
  SetText(*dialog, IDC_FTP_USER, "同步者");
  SetText(*dialog, IDC_FTP_PASSWORD, "wrong");
  prompts_->ExpectMessage("FTP 浏览失败:用户名或密码不正确 " + host, Answer::Ok);
  Browse(*dialog);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  // After a refused login the button must work again, since the next step browses with the right
  // password.
  EXPECT_TRUE(Control(*dialog, IDC_FTP_BROWSE)->isEnabled());

  SetText(*dialog, IDC_FTP_PASSWORD, "pw 1");
  for (int round = 0; round < 2; ++round) {  // a second browse starts afresh
    Browse(*dialog);
    // If the old items were kept, the second round would count 6.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QStringList shown;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      shown << (*it)->text(0) + "=" + (*it)->data(0, Qt::UserRole).toString();
    // The iterator goes depth first, so c follows its parent a and comes before b. Folder d, at
    // the third level, is not listed. Each item carries its full path beside the short name.
    EXPECT_EQ(shown, (QStringList{"a=/a", "c=/a/c", "b=/b", "带 空格=/带 空格"}));
  }
  // Picks c under a. The path field takes the stored /a/c, not the visible name.
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  EXPECT_EQ(Text(*dialog, IDC_FTP_PATH), "/a/c");
  Key(*dialog, Qt::Key_Escape);
  // Choosing a folder fills only the field; after Esc nothing has reached the file.
  EXPECT_TRUE(Bytes().empty());
}

// A server that takes the connection and never answers leaves the dialog
// running its loop, and the button stops the listing; a closed port is told
// in the program's words.
TEST_F(SmallDialog, FtpBrowseCanBeStoppedAndFailuresAreToldInWords) {
  fixture_process::FixtureServer silent(
      {fixture_process::Fixture("hostile_ftp_server.py"), "--mode", "silent"});
  auto dialog = ConfigFtp(Ini());
  auto* tree = Control<QTreeWidget>(*dialog, IDC_FTP_TREE);
  auto* button = Control<QPushButton>(*dialog, IDC_FTP_BROWSE);

  SetText(*dialog, IDC_FTP_SERVER, QString("127.0.0.1:%1").arg(std::atoi(silent.FirstLine().c_str())));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(dialog->IsBrowsing());
  EXPECT_EQ(button->text(), "停止浏览");
  // The timer can fire only if the event loop keeps turning, so a listing that blocked the dialog
  // would fail here.
  bool ticked = false;
  QTimer::singleShot(200, [&] { ticked = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 5000));
  SetText(*dialog, IDC_FTP_USER, "typed while waiting");
  EXPECT_TRUE(dialog->IsBrowsing());
  // While a listing runs, the same button stops it. The state changes within the click, so no wait
  // is needed before the checks.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(dialog->IsBrowsing());
  EXPECT_EQ(button->text(), "FTP 浏览");
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  // A late message would be one nobody queued, and the prompt script would fail the test for it.
  QTest::qWait(300);  // a stopped listing shows nothing when it ends

  SetText(*dialog, IDC_FTP_SERVER, "127.0.0.1:1");
  prompts_->ExpectMessage("FTP 浏览失败:无法连接到服务器 127.0.0.1:1", Answer::Ok);
  Browse(*dialog);
  Key(*dialog, Qt::Key_Escape);
  EXPECT_TRUE(Bytes().empty());
}

// A listing past the bound a listing may hold is told as such, not as a
// broken connection.
TEST_F(SmallDialog, FtpBrowseOfAListingTooLargeSaysSo) {
  fixture_process::FixtureServer endless(
      {fixture_process::Fixture("hostile_ftp_server.py"), "--mode", "endless"});
  auto dialog = ConfigFtp(Ini());
  const QString host = QString("127.0.0.1:%1").arg(std::atoi(endless.FirstLine().c_str()));
  SetText(*dialog, IDC_FTP_SERVER, host);
  // The bound is part of the text, so changing the limit means changing this line too.
  prompts_->ExpectMessage("FTP 浏览失败:目录列表太大(超过32 MiB) " + host, Answer::Ok);
  Browse(*dialog);
  // What arrived before the bound was reached is not shown as a partial tree.
  EXPECT_EQ(Control<QTreeWidget>(*dialog, IDC_FTP_TREE)->topLevelItemCount(), 0);
  Key(*dialog, Qt::Key_Escape);
}

}  // namespace
