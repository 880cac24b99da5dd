// The store front: which store object serves a path, opening stores (plain,
// protected, missing, unreadable, database), the recent list, the exception
// box and the network store's notifications.
#include <QDir>
#include <QProcess>
#include <QUrl>

#include "tests/Ledgerwell/FrontSupport.h"
#include "platform/Path.h"
#include "platform/Registry.h"

using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

namespace {

TEST(StoreKindTest, OnlyLowerAndUpperCaseExtensionsChooseABackEnd) {
  const struct {
    const char* path;
    StoreKind kind;
  } cases[] = {
      {"/d/a.mdb", StoreKind::Access},   {"/d/a.MDB", StoreKind::Access},
      {"/d/a.Mdb", StoreKind::Local},    {"/d/a.qly", StoreKind::Local},
      {"/d/a.QLY", StoreKind::Local},    {"/d/a.Qly", StoreKind::Local},
      {"/d/a.inet", StoreKind::Network}, {"/d/a.INET", StoreKind::Network},
      {"/d/a.Inet", StoreKind::Local},   {"/d/a.txt", StoreKind::Local},
      {"", StoreKind::Local},            {"C:\\x.y\\a", StoreKind::Local},
  };
  for (const auto& c : cases) EXPECT_EQ(CStoreFront::KindOf(c.path), c.kind) << c.path;
}

// AddRecent changes the list in place. A path already listed moves to the front: adding "b" to a,
// b, c gives b, a, c. A new one pushes the others down.
TEST(RecentListTest, NewestFirstOneEntryPerPathAtMost101) {
  QStringList list = {"a", "b", "c"};
  CStoreFront::AddRecent(list, "b");
  EXPECT_EQ(list, (QStringList{"b", "a", "c"}));
  CStoreFront::AddRecent(list, "d");
  EXPECT_EQ(list, (QStringList{"d", "b", "a", "c"}));
  CStoreFront::AddRecent(list, "B");  // paths compare case-sensitively
  EXPECT_EQ(list.first(), "B");
  EXPECT_EQ(list.size(), 5);

  // The list starts with the 101 entries "0" to "100". Adding "new" drops "100", so the size stays
  // 101 and "99" becomes the last entry.
  QStringList full;
  for (int i = 0; i < 101; ++i) full << QString::number(i);
  CStoreFront::AddRecent(full, "new");
  EXPECT_EQ(full.size(), 101);
  EXPECT_EQ(full.first(), "new");
  EXPECT_EQ(full.last(), "99");
  CStoreFront::AddRecent(full, "50");  // a full list first loses its last entry
  // The last entry goes even though the path is already listed: 101 entries lose "99" and the old
  // "50", which leaves 99, and the new "50" in front makes 100.
  EXPECT_EQ(full.size(), 100);
  EXPECT_EQ(full.count("50"), 1);
  EXPECT_EQ(full.first(), "50");
}

using OpenTest = FrontTest;

// Opening has effects in several places at once: the host's path and recent list, the saved folder
// setting, the process's working directory and the combo box.
TEST_F(OpenTest, PlainStoreFillsTheComboAndRecordsWhereItIs) {
  const QString path = MakeStore("notes.qly", {{"first", "1"}, {"所有信息", "junk"}, {"second", "2"}});
  app->WriteSetting("LastOperator", "FilePath", "/elsewhere");
  // The path is already second in the recent list, so the open has to move it to the front without
  // leaving a duplicate.
  host->recent = {"/other.qly", path};
  front->OpenDataFile(path);

  EXPECT_EQ(host->shownPath, path);
  EXPECT_EQ(front->StorePath(), path);
  EXPECT_EQ(host->recent, (QStringList{path, "/other.qly"}));
  EXPECT_GE(host->menuBuilds, 1);
  // The setting keeps the folder with a trailing slash, while the working directory is compared
  // without one.
  const QString folder = world.Path() + '/';
  EXPECT_EQ(app->ReadSetting("LastOperator", "FilePath", ""), folder);
  EXPECT_EQ(QDir::currentPath(), world.Path());
  // The reserved listing name is no item: it leaves the store on open.
  EXPECT_FALSE(ComboEntries().mid(1).contains("所有信息"));
  EXPECT_EQ(ComboEntries().first(), "所有信息");
  EXPECT_EQ(ComboEntries().size(), 3);
  // Row 0 is the listing of everything, so index 1 is the first real item.
  EXPECT_EQ(host->combo->currentIndex(), 1);
  std::string value;
  // The combo box alone could merely hide the reserved item. Asking the store itself shows that it
  // is gone from memory too.
  EXPECT_EQ(front->Current().GetValue("所有信息", value, false, false), STAND_NO_ITEM);
}

// A path with nothing at it opens without any message, becomes the current store and enters the
// recent list. Only a path that exists but cannot be read counts as a failure.
TEST_F(OpenTest, MissingFileIsAnEmptyStore) {
  const QString path = world.Path("new.qly");
  front->OpenDataFile(path);
  EXPECT_EQ(host->shownPath, path);
  EXPECT_EQ(ComboEntries(), QStringList{"所有信息"});
  EXPECT_EQ(host->recent.first(), path);
}

// A failed open must leave the path, the recent list and the combo box as they were. The change
// and save at the end show that writes still go to the store that was shown before.
TEST_F(OpenTest, UnreadableFileIsReportedAndTheShownStoreStays) {
  const QString shown = MakeStore("shown.qly", {{"k", "v"}});
  front->OpenDataFile(shown);
  const QString path = world.Path("folder.qly");
  QDir(world.Path()).mkdir("folder.qly");  // exists, cannot be read as a file
  prompts->ExpectMessage("读取文件出错:打开文件失败", Answer::Ok);
  front->OpenDataFile(path);
  EXPECT_EQ(front->StorePath(), shown);
  EXPECT_EQ(host->shownPath, shown);
  EXPECT_EQ(host->recent, QStringList{shown});
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "k"}));
  front->Current().SetValue("k", "changed");
  view->OnSave();
  EXPECT_EQ(StoredValue(shown, "k"), "changed");
}

// No save is called here. The changed value must still reach first.qly in the course of the failed
// open, so switching away cannot lose it.
TEST_F(OpenTest, FailedOpenKeepsUnsavedChangesOfOtherLoadedStores) {
  const QString first = MakeStore("first.qly", {{"a", "old"}});
  front->OpenDataFile(first);
  front->Current().SetValue("a", "changed");
  QDir(world.Path()).mkdir("broken.qly");
  prompts->ExpectMessage("读取文件出错:打开文件失败", Answer::Ok);
  front->OpenDataFile(world.Path("broken.qly"));
  EXPECT_EQ(StoredValue(first, "a"), "changed");
}

// A wrong password and a cancelled prompt end the same way: the message 密码错误 appears and no store
// is open. The prompt names the path being opened, which is not yet the current one.
TEST_F(OpenTest, ProtectedStoreAsksForThePasswordOfThePathBeingOpened) {
  const QString path = MakeStore("secret.qly", {{"银行密码", "123456"}, {"note", "n"}}, "pw");
  const QString prompt = QStringLiteral("请输入密码[%1]").arg(path);
  const struct {
    std::optional<QString> answer;
    bool opens;
  } cases[] = {{QString("pw"), true}, {QString("wrong"), false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    prompts->ExpectChoice(ScriptedPromptService::Kind::Password, c.answer);
    if (!c.opens) prompts->ExpectMessage("密码错误", Answer::Ok);
    front->OpenDataFile(path);
    EXPECT_TRUE(prompts->Shown().contains("password|" + prompt + "|")) << prompts->Shown().join('\n').toStdString();
    EXPECT_EQ(front->StorePath(), c.opens ? path : QString());
    EXPECT_EQ(host->shownPath, c.opens ? path : QString());
    if (c.opens) {
      EXPECT_TRUE(ComboEntries().contains("note"));
    }
    // Without this the store opened by the first case would still be loaded, and the later cases
    // could not show that the prompt comes again and that the path stays empty.
    front->Current().CloseAll();
  }
}

// Setting the password writes nothing by itself; the save applies it. The file is then read twice,
// once with the new password and once without, where Open must answer that a password is needed.
TEST_F(OpenTest, SetPasswordProtectsTheStoreOnTheNextSave) {
  const QString path = MakeStore("plain.qly", {{"k", "v"}});
  front->OpenDataFile(path);
  prompts->ExpectChoice(ScriptedPromptService::Kind::Password, QString("new pw"));
  front->OnSetPassword();
  view->OnSave();
  EXPECT_EQ(StoredValue(path, "k", "new pw"), "v");
  CLedgerwellStand plain;
  std::string error;
  EXPECT_EQ(plain.Open(path.toStdString(), error), STAND_NEED_PASSWORD);
}

// The file is an SQLite database under an .mdb name, since the extension picks the back end and
// the ODBC driver reads the content. Its single row in the Quillery table becomes the one item
// listed after 所有信息.
TEST_F(OpenTest, DatabaseStoreOpensThroughTheOdbcDriver) {
  const QString path = world.Path("items.mdb");
  const QString script = QStringLiteral(
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "c.execute('CREATE TABLE Quillery (iName VARCHAR(255), iValue LONGVARCHAR)')\n"
      "c.execute('CREATE TABLE parameter (iName VARCHAR(255), iValue LONGVARCHAR)')\n"
      "c.execute(\"INSERT INTO Quillery VALUES ('db item','from sqlite')\")\n"
      "c.commit()\n");
  // The script gets the path as its argument and builds both tables. If it fails there is nothing
  // to open, so the test stops here.
  ASSERT_EQ(QProcess::execute("/usr/bin/python3", {"-c", script, path}), 0);
  front->OpenDataFile(path);
  EXPECT_EQ(front->StorePath(), path);
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "db item"}));
  EXPECT_EQ(host->edit->toPlainText(), "from sqlite");
}

// Only the first file is created. The second path is never opened, so it need not exist.
TEST_F(OpenTest, DroppingSeveralFilesOpensTheFirst) {
  const QString a = MakeStore("a.qly", {{"from a", "1"}});
  prompts->ExpectMessage("只支持打开单个文件,将打开第一个文件.", Answer::Ok, "文件个数过多");
  front->OnDropFiles({a, world.Path("b.qly")});
  EXPECT_EQ(front->StorePath(), a);
}

// The last recorded prompt ends with the path the chooser started from, which must be the open
// store a.qly. A cancelled chooser leaves the current store, by then b.qly, in place.
TEST_F(OpenTest, ChoosingAStoreStartsAtTheOpenOne) {
  const QString a = MakeStore("a.qly", {{"x", "1"}});
  const QString b = MakeStore("b.qly", {{"y", "2"}});
  front->OpenDataFile(a);
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, b);
  front->OnChooseStore();
  EXPECT_TRUE(prompts->Shown().last().endsWith("|" + a));
  EXPECT_EQ(front->StorePath(), b);
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, std::nullopt);
  front->OnChooseStore();
  EXPECT_EQ(front->StorePath(), b);
}

// ---------------------------------------------------------------------------

using ExceptionBoxTest = FrontTest;

// Guarded turns the exception into a message box and returns false whatever the answer. Retry and
// Ignore let the program go on; Abort clears the configured file name and calls the exit function
// with 0.
TEST_F(ExceptionBoxTest, RetryAndIgnoreGoOnAbortEndsInRegistryMode) {
  int exitCode = -1;
  // The replacement keeps Abort from ending the test process. It refers to the local exitCode, so
  // it has to be taken out again before the test returns.
  CStoreFront::SetExitFunction([&](int code) { exitCode = code; });
  // A file name is set first so that its clearing can be seen. The later read passes "x" as the
  // default, so an empty result means the value was emptied.
  platform::Registry("Quillery").SetString("SystemConfig", "File", "/cfg/a.ini");
  const QString text = QStringLiteral("输出存取过程中发生异常[错误编号:7 错误原因:断开]");
  for (Answer answer : {Answer::Retry, Answer::Ignore, Answer::Abort}) {
    prompts->ExpectMessage(text, answer);
    EXPECT_FALSE(front->Guarded([] {
      throw new CLedgerwellStandException(7, platform::ui::ToAnsi(QStringLiteral("断开")));
    }));
    if (answer != Answer::Abort) {
      EXPECT_EQ(exitCode, -1);
    }
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(platform::Registry("Quillery").GetString("SystemConfig", "File", "x"), "");
  CStoreFront::SetExitFunction(nullptr);
}

// ---------------------------------------------------------------------------

class NotifyTest : public FrontTest {
 protected:
  // Two items are needed: reports about the selected one change the status area, and reports about
  // the other one must not.
  void SetUp() override {
    FrontTest::SetUp();
    front->OpenDataFile(MakeStore("n.qly", {{"shown", "v"}, {"other", "o"}}));
    Select("shown");
  }
  // As the pool's threads report: handled once the window's loop runs.
  void Notify(int kind, const std::string& record) {
    front->OnStoreNotify(kind, record, {});
    QCoreApplication::processEvents();
  }
  // The upload field carries either a plain word such as UPDATE or ERROR, or a whole serialized
  // record made by Status, so a progress report is one record nested in another.
  static std::string Record(const std::string& item, const std::string& upload) {
    API_ENCODE_DECODE::CNameValue record;
    record.SetValue("cmd", "update_insert", true, false);
    record.SetValue("item", item, true, false);
    record.SetValue("upload", upload, true, false);
    return record.Serialize();
  }
  static std::string Status(int percent) {
    API_ENCODE_DECODE::CNameValue status;
    status.SetValue("LOAD_STATUS", "LOAD_STATUS_LOADING", true, false);
    status.SetValue("LOAD_PROCESS", std::to_string(percent), true, false);
    return status.Serialize();
  }
};

// The three reports build on each other. Progress shows the status area, UPDATE hides it, and
// because it is hidden by then, the ERROR report has to bring it back itself.
TEST_F(NotifyTest, UploadReportsOfTheShownItemRunToTheirEnd) {
  Notify(1, Record("shown", Status(40)));
  EXPECT_TRUE(host->statusShown);
  EXPECT_EQ(host->status->text(), "正在上传:shown 40%");
  EXPECT_EQ(host->progress->value(), 40);

  Notify(1, Record("shown", "UPDATE"));
  EXPECT_FALSE(host->statusShown);

  Notify(1, Record("shown", "ERROR"));
  EXPECT_TRUE(host->statusShown);
  EXPECT_EQ(host->status->text(), "上传失败:shown");
}

// The texts cover another item's progress and failure, an unknown state for the shown item, text
// that is no record, and an empty report. The status area starts hidden and must stay so after
// each.
TEST_F(NotifyTest, ReportsOfAnotherItemOrWithoutAStatusChangeNothing) {
  for (const std::string& text :
       {Record("other", Status(10)), Record("other", "ERROR"), Record("shown", "LOAD_STATUS_X"),
        std::string("garbage"), std::string()}) {
    Notify(1, text);
    EXPECT_FALSE(host->statusShown) << text;
  }
}

TEST(ServerAddressTest, OnlyWebAddressesAreOpened) {
  TempWorld world;
  const QString local = world.Write("x.sh", "echo hi");
  const struct {
    QString address;
    bool opened;
  } cases[] = {{"https://example.org/start?a=1", true}, {"http://127.0.0.1:8080/", true},
               {local, false}, {"file://" + local, false}, {"javascript:alert(1)", false},
               {"https://", false}, {"ftp://host/x", false}, {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(CStoreFront::ServerAddress(c.address).has_value(), c.opened) << c.address.toStdString();
}

// The selected item holds "v" and the typing makes it "v+typed". Another item then changes in the
// store, and kind 0 asks for a refresh.
TEST_F(NotifyTest, RefreshShowsTheItemAgainAndKeepsThePendingEdit) {
  view->OnEditItem();
  TypeValue("+typed");
  front->Current().SetValueIn(front->StorePath().toStdString(), "other", "arrived");
  Notify(0, {});
  EXPECT_EQ(host->edit->toPlainText(), "v+typed");
  std::string value;
  // The typed text must be in the store's memory as well as on screen, though nothing was saved.
  front->Current().GetValue("shown", value, false, false);
  EXPECT_EQ(value, "v+typed");
}

}  // namespace
