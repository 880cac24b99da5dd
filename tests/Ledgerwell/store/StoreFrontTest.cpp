// The store front: which store object serves a path, opening stores (plain,
// protected, missing, unreadable, database), the recent list, the exception
// box, the network store's notifications and uploads against the loopback
// store server, progress in the status area, and items typed while no store
// is open.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <thread>

#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "tests/Ledgerwell/FrontSupport.h"
#include "tests/fixtures/StoreServer.h"

using platform::ui::Answer;
using platform::ui::ScriptedPromptService;
using quillery::test::StoreServer;

namespace {

// The extension has to match in one of two spellings, all lower or all upper case. A mixed one
// such as a.Mdb or a.Inet falls back to Local, and so do an unknown extension, an empty path and a
// path whose dot stands in a folder name.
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
  // The path is streamed into the check because EXPECT_EQ goes on after a failure, so a failing
  // run names every wrong row.
  for (const auto& c : cases) EXPECT_EQ(CStoreFront::KindOf(c.path), c.kind) << c.path;
}

// A path already in the list moves to the front instead of being added twice: a, b, c with b gives
// b, a, c.
TEST(RecentListTest, NewestFirstOneEntryPerPathAtMost101) {
  QStringList list = {"a", "b", "c"};
  CFileMenus::AddRecent(list, "b");
  EXPECT_EQ(list, (QStringList{"b", "a", "c"}));
  CFileMenus::AddRecent(list, "d");
  EXPECT_EQ(list, (QStringList{"d", "b", "a", "c"}));
  CFileMenus::AddRecent(list, "B");  // paths compare case-sensitively
  EXPECT_EQ(list.first(), "B");
  // Five entries, since the four from before still include "b" and "B" counts as another path.
  EXPECT_EQ(list.size(), 5);

  QStringList full;
  // Fills the list with "0" to "100", which is 101 entries. Adding "new" then has to push out
  // "100", so "99" becomes the last one.
  for (int i = 0; i < 101; ++i) full << QString::number(i);
  CFileMenus::AddRecent(full, "new");
  EXPECT_EQ(full.size(), 101);
  EXPECT_EQ(full.first(), "new");
  EXPECT_EQ(full.last(), "99");
  CFileMenus::AddRecent(full, "50");  // a full list first loses its last entry
  // Traced: the list holds "new" and "0" to "99", 101 entries. Dropping "99" leaves 100, taking
  // out the old "50" leaves 99, and putting "50" in front makes 100. A re-added path therefore
  // shortens a full list by one.
  EXPECT_EQ(full.size(), 100);
  EXPECT_EQ(full.count("50"), 1);
  EXPECT_EQ(full.first(), "50");
}

using OpenTest = FrontTest;

TEST_F(OpenTest, PlainStoreFillsTheComboAndRecordsWhereItIs) {
  const QString path = MakeStore("notes.qly", {{"first", "1"}, {"所有信息", "junk"}, {"second", "2"}});
  // A value other than the expected folder, so that the check below can pass only when the open
  // itself has written the setting.
  app->Settings().WriteSetting("LastOperator", "FilePath", "/elsewhere");
  // The path starts in second place, so the recent list has to move it to the front and keep the
  // other entry, not merely add one.
  host->recent = {"/other.qly", path};
  front->OpenDataFile(path);

  EXPECT_EQ(host->shownPath, path);
  EXPECT_EQ(front->StorePath(), path);
  EXPECT_EQ(host->recent, (QStringList{path, "/other.qly"}));
  EXPECT_GE(host->menuBuilds, 1);
  // The setting keeps the folder with a slash at its end, while the process's current directory,
  // also changed by the open, is compared without one.
  const QString folder = world.Path() + '/';
  EXPECT_EQ(app->Settings().ReadSetting("LastOperator", "FilePath", ""), folder);
  EXPECT_EQ(QDir::currentPath(), world.Path());
  // The reserved listing name is no item: it leaves the store on open.
  EXPECT_FALSE(ComboEntries().mid(1).contains("所有信息"));
  EXPECT_EQ(ComboEntries().first(), "所有信息");
  // Three entries: the listing name and the two ordinary items. The stored item with the reserved
  // name would make a fourth if it were let through.
  EXPECT_EQ(ComboEntries().size(), 3);
  // Index 0 is the listing entry, so a store with items opens on its first real item.
  EXPECT_EQ(host->combo->currentIndex(), 1);
  std::string value;
  // Asks the store itself, since the combo could hide the reserved item while a later save still
  // wrote it back.
  EXPECT_EQ(front->Current().GetValue("所有信息", value, false, false), STAND_NO_ITEM);
}

// During the start the folder of the opened store waits for the window to be
// drawn before it goes to the settings; a close or the end of the front
// during the start still writes it.
TEST_F(OpenTest, TheStartRecordsTheFolderOnceTheWindowIsDrawn) {
  const QString path = MakeStore("notes.qly", {{"first", "1"}});
  const QString folder = world.Path() + '/';
  // Reads the setting anew at each call, so the same expression serves before and after the start
  // is finished.
  const auto lastFolder = [&] { return app->Settings().ReadSetting("LastOperator", "FilePath", ""); };
  const struct {
    const char* how;
    std::function<void()> finish;
  } cases[] = {
      {"drawn", [&] { front->FinishStart(); }},
      {"closed", [&] { front->SaveModifiedStores(); }},
      {"gone", [&] {
         // This row has to stay the last one: it destroys the front and the view, and any later
         // round would use them in its first lines.
         view.reset();
         front.reset();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Set back in each round. Otherwise the folder written by the round before would still be
    // there, and the check that nothing has been written yet would fail.
    app->Settings().WriteSetting("LastOperator", "FilePath", "/elsewhere");
    // This call is what makes the following open hold the folder back. The plain open tested
    // above, made without it, finds the folder in the settings as soon as OpenDataFile returns.
    front->StartAccess();
    front->OpenDataFile(path);
    EXPECT_EQ(front->StorePath(), path);
    EXPECT_EQ(lastFolder(), "/elsewhere");
    c.finish();
    EXPECT_EQ(lastFolder(), folder);
  }
}

// A path that does not exist is opened, not refused: it becomes the shown store and enters the
// recent list, with the listing entry alone in the combo. A path that exists but cannot be read is
// handled differently, as the next test shows.
TEST_F(OpenTest, MissingFileIsAnEmptyStore) {
  const QString path = world.Path("new.qly");
  front->OpenDataFile(path);
  EXPECT_EQ(host->shownPath, path);
  EXPECT_EQ(ComboEntries(), QStringList{"所有信息"});
  EXPECT_EQ(host->recent.first(), path);
}

TEST_F(OpenTest, UnreadableFileIsReportedAndTheShownStoreStays) {
  const QString shown = MakeStore("shown.qly", {{"k", "v"}});
  front->OpenDataFile(shown);
  const QString path = world.Path("folder.qly");
  // A folder is used because its path exists; a path with nothing behind it would open as an empty
  // store and report no error.
  QDir(world.Path()).mkdir("folder.qly");  // exists, cannot be read as a file
  prompts->ExpectMessage("读取文件出错:" + path + " 打开文件失败", Answer::Ok);
  front->OpenDataFile(path);
  EXPECT_EQ(front->StorePath(), shown);
  EXPECT_EQ(host->shownPath, shown);
  EXPECT_EQ(host->recent, QStringList{shown});
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "k"}));
  // Changing and saving an item shows that the front still works on the earlier store. The path
  // and the combo alone could look right while the current store had already been switched.
  front->Current().SetValue("k", "changed");
  view->OnSave();
  EXPECT_EQ(StoredValue(shown, "k"), "changed");
}

TEST_F(OpenTest, FailedOpenKeepsUnsavedChangesOfOtherLoadedStores) {
  const QString first = MakeStore("first.qly", {{"a", "old"}});
  front->OpenDataFile(first);
  front->Current().SetValue("a", "changed");
  QDir(world.Path()).mkdir("broken.qly");
  prompts->ExpectMessage("读取文件出错:" + world.Path("broken.qly") + " 打开文件失败", Answer::Ok);
  front->OpenDataFile(world.Path("broken.qly"));
  // No save is called here. The value has to be in the first store's file once the failed open
  // returns, so a change to a loaded store does not depend on the next open succeeding.
  EXPECT_EQ(StoredValue(first, "a"), "changed");
}

TEST_F(OpenTest, ProtectedStoreAsksForThePasswordOfThePathBeingOpened) {
  const QString path = MakeStore("secret.qly", {{"银行密码", "123456"}, {"note", "n"}}, "pw");
  const QString prompt = QStringLiteral("请输入密码[%1]").arg(path);
  const struct {
    std::optional<QString> answer;
    bool opens;
  } cases[] = {{QString("wrong"), false}, {std::nullopt, false}, {QString("pw"), true}};
  // The failing answers come before the right one, so each of them is tested while no store is
  // shown and the path stays empty.
  for (const auto& c : cases) {
    prompts->ExpectChoice(ScriptedPromptService::Kind::Password, c.answer);
    // A wrong password is answered by a message, a cancelled question by none, so the message is
    // scripted for the wrong answer alone.
    if (c.answer && !c.opens) prompts->ExpectMessage("密码错误", Answer::Ok);
    front->OpenDataFile(path);
    EXPECT_TRUE(prompts->Shown().contains("password|" + prompt + "|")) << prompts->Shown().join('\n').toStdString();
    EXPECT_EQ(front->StorePath(), c.opens ? path : QString());
    EXPECT_EQ(host->shownPath, c.opens ? path : QString());
    if (c.opens) {
      EXPECT_TRUE(ComboEntries().contains("note"));
    }
    // Unloads what the round may have opened, so that the next answer meets a front with no loaded
    // store.
    front->Current().CloseAll();
  }
}

// A cancelled question and a wrong password fail the open alike (only the
// wrong password is told): the store shown before, with its unsaved edit,
// stays the one shown and saved.
TEST_F(OpenTest, AnOpenWithoutTheRightPasswordLeavesTheShownStoreCurrent) {
  const QString secret = MakeStore("secret.qly", {{"hidden", "h"}}, "pw");
  for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>("wrong")}) {
    SCOPED_TRACE(answer.value_or("<cancelled>").toStdString());
    // Each round gets its own file name. With a shared name the second round would meet a store
    // already loaded and edited by the first.
    const QString shown = MakeStore(answer ? "typo.qly" : "cancel.qly", {{"k", "v"}});
    front->OpenDataFile(shown);
    front->Current().SetValue("k", "edited");
    prompts->ExpectChoice(ScriptedPromptService::Kind::Password, answer);
    if (answer) prompts->ExpectMessage("密码错误", Answer::Ok);
    front->OpenDataFile(secret);
    EXPECT_TRUE(prompts->Finished());
    EXPECT_EQ(front->StorePath(), shown);
    EXPECT_EQ(host->shownPath, shown);
    EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "k"}));
    EXPECT_EQ(host->recent.first(), shown);
    EXPECT_FALSE(host->recent.contains(secret));
    // The edit was made before the failed open and is saved after it, which shows that the failure
    // neither dropped the edit nor turned the save towards the protected store.
    view->OnSave();
    EXPECT_EQ(StoredValue(shown, "k"), "edited");
  }
  // The protected file still opens with its own password and holds its old value, so neither
  // failed open wrote to it.
  EXPECT_EQ(StoredValue(secret, "hidden", "pw"), "h");

  // The next open of the protected store starts afresh.
  prompts->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  front->OpenDataFile(secret);
  EXPECT_EQ(front->StorePath(), secret);
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "hidden"}));
}

// A protected store loaded earlier asks for its password when shown again;
// a wrong one leaves its unsaved items loaded, and closing writes them.
TEST_F(OpenTest, AWrongPasswordForALoadedStoreKeepsItsUnsavedItems) {
  const QString secret = MakeStore("secret.qly", {{"hidden", "h"}}, "pw");
  const QString other = MakeStore("other.qly", {{"k", "v"}});
  prompts->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  front->OpenDataFile(secret);
  front->Current().SetValue("hidden", "edited");
  front->OpenDataFile(other);
  // Showing the loaded store again asks a second time although the right password was given
  // earlier, hence another scripted answer, this time a wrong one.
  prompts->ExpectChoice(ScriptedPromptService::Kind::Password, QString("wrong"));
  prompts->ExpectMessage("密码错误", Answer::Ok);
  front->OpenDataFile(secret);
  EXPECT_EQ(front->StorePath(), other);
  EXPECT_TRUE(front->SaveModifiedStores().isEmpty());
  // Read back with "pw": the edit has reached the file under the password of the first open, so
  // the wrong answer has not taken that password's place in the loaded store.
  EXPECT_EQ(StoredValue(secret, "hidden", "pw"), "edited");
}

// The new password is typed twice; only two equal answers set it.
TEST_F(OpenTest, SetPasswordAsksTwiceAndProtectsTheStoreOnTheNextSave) {
  // The three rows that set nothing come first. Once the last row has set the password it stays
  // set, and the check for an empty password would fail in any row after it.
  const struct {
    std::optional<QString> first, second;
    bool set;
  } cases[] = {{QString("new pw"), QString("new pv"), false},
               {QString("new pw"), std::nullopt, false},
               {std::nullopt, std::nullopt, false},
               {QString("new pw"), QString("new pw"), true}};
  const QString path = MakeStore("plain.qly", {{"k", "v"}});
  front->OpenDataFile(path);
  for (const auto& c : cases) {
    prompts->ExpectChoice(ScriptedPromptService::Kind::Password, c.first);
    // Cancelling the first question ends the dialog, so a second answer is scripted only when the
    // first was given. A mismatch is told, a cancel is not.
    if (c.first) prompts->ExpectChoice(ScriptedPromptService::Kind::Password, c.second);
    if (c.first && c.second && !c.set) prompts->ExpectMessage("两次输入的密码不一致", Answer::Ok);
    front->OnSetPassword();
    EXPECT_EQ(front->Current().GetPassword(), c.set ? "new pw" : "");
    // No item has changed at this point, so a new password by itself has to be enough for the save
    // to rewrite the file. The fresh store object below then opens it without a password, or is
    // told that one is needed.
    view->OnSave();
    CLedgerwellStand plain;
    std::string error;
    EXPECT_EQ(plain.Open(path.toStdString(), error), c.set ? STAND_NEED_PASSWORD : STAND_OK);
  }
  EXPECT_EQ(StoredValue(path, "k", "new pw"), "v");
  EXPECT_TRUE(prompts->Shown().contains(QStringLiteral("password|请再次输入密码[%1]|").arg(path)))
      << prompts->Shown().join('\n').toStdString();
}

TEST_F(OpenTest, DatabaseStoreOpensThroughTheOdbcDriver) {
  const QString path = world.Path("items.mdb");
  // Builds the database with two tables of the same two columns and puts one row into the first.
  // The connection has to commit, or the row would be lost when the script ends.
  const QString script = QStringLiteral(
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "c.execute('CREATE TABLE Quillery (iName VARCHAR(255), iValue LONGVARCHAR)')\n"
      "c.execute('CREATE TABLE parameter (iName VARCHAR(255), iValue LONGVARCHAR)')\n"
      "c.execute(\"INSERT INTO Quillery VALUES ('db item','from sqlite')\")\n"
      "c.commit()\n");
  // With -c, Python puts "-c" into sys.argv[0], so the path arrives as sys.argv[1]. ASSERT stops
  // the test here, since the checks below mean nothing without the database.
  ASSERT_EQ(QProcess::execute("/usr/bin/python3", {"-c", script, path}), 0);
  front->OpenDataFile(path);
  EXPECT_EQ(front->StorePath(), path);
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "db item"}));
  EXPECT_EQ(host->edit->toPlainText(), "from sqlite");
}

TEST_F(OpenTest, DroppingSeveralFilesOpensTheFirst) {
  const QString a = MakeStore("a.qly", {{"from a", "1"}});
  prompts->ExpectMessage("只支持打开单个文件,将打开第一个文件.", Answer::Ok, "文件个数过多");
  // The second path is not created on disk; the front has to take the first entry after the
  // message and leave the rest alone.
  front->OnDropFiles({a, world.Path("b.qly")});
  EXPECT_EQ(front->StorePath(), a);
}

TEST_F(OpenTest, ChoosingAStoreStartsAtTheOpenOne) {
  const QString a = MakeStore("a.qly", {{"x", "1"}});
  const QString b = MakeStore("b.qly", {{"y", "2"}});
  front->OpenDataFile(a);
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, b);
  front->OnChooseStore();
  // The last prompt shown ends with the path of the open store, which is where the file choice
  // starts. A cancelled choice further down leaves the open store as it was.
  EXPECT_TRUE(prompts->Shown().last().endsWith("|" + a));
  EXPECT_EQ(front->StorePath(), b);
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, std::nullopt);
  front->OnChooseStore();
  EXPECT_EQ(front->StorePath(), b);
}

// ---------------------------------------------------------------------------

using ExceptionBoxTest = FrontTest;

TEST_F(ExceptionBoxTest, RetryAndIgnoreGoOnAbortEndsInRegistryMode) {
  int exitCode = -1;
  // Replaces the end of the process by a note of the exit code, so the test can go on after Abort.
  CStoreFront::SetExitFunction([&](int code) { exitCode = code; });
  // Gives Abort something to clear. The check at the end reads with the default "x" and expects an
  // empty string, so the entry must exist and be empty, not just be missing.
  platform::Registry("Quillery").SetString("SystemConfig", "File", "/cfg/a.ini");
  const QString text = QStringLiteral("输出存取过程中发生异常[错误编号:7 错误原因:断开]");
  // Abort comes last because exitCode keeps its value: a Retry or Ignore after it would find 0
  // where -1 is expected.
  for (Answer answer : {Answer::Retry, Answer::Ignore, Answer::Abort}) {
    prompts->ExpectMessage(text, answer);
    EXPECT_FALSE(front->Guarded([] {
      // The exception is thrown as a pointer, which a handler catching by reference does not
      // match. Guarded has to catch the pointer type, and it returns false for each of the three
      // answers.
      throw new CLedgerwellStandException(7, platform::ui::ToAnsi(QStringLiteral("断开")));
    }));
    if (answer != Answer::Abort) {
      EXPECT_EQ(exitCode, -1);
    }
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(platform::Registry("Quillery").GetString("SystemConfig", "File", "x"), "");
  // The function set above refers to the local exitCode, so it must be removed before this test
  // returns and the variable is gone.
  CStoreFront::SetExitFunction(nullptr);
}

// ---------------------------------------------------------------------------

class NotifyTest : public FrontTest {
 protected:
  // Two items are stored and one is selected, so the tests can send reports both for the item on
  // display and for one that is not.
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
  // Builds the text of an upload report. The upload field holds either a plain word such as UPDATE
  // or ERROR, or a whole second record serialized by Status, so a progress report is a record
  // inside a record.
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

// Follows one item through its states: a percentage opens the status area, UPDATE closes it, and
// ERROR opens it again with the failure text even though the display was already closed.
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

// The inputs cover three ways of being ignored: a valid report for another item, the shown item
// with an unknown status word, and text that is no record at all, including an empty one.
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
  // The script really exists, so its plain path and its file address are turned down for what they
  // are and not because nothing is found there.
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

TEST_F(NotifyTest, RefreshShowsTheItemAgainAndKeepsThePendingEdit) {
  view->OnEditItem();
  TypeValue("+typed");
  // Changes an item that is not on display, as a background arrival would, while the typed text is
  // still pending in the editor.
  front->Current().SetValueIn(front->StorePath().toStdString(), "other", "arrived");
  Notify(0, {});
  EXPECT_EQ(host->edit->toPlainText(), "v+typed");
  std::string value;
  // The store is asked as well as the editor: the refresh has to bring the typed text into the
  // store, not just leave it on the screen.
  front->Current().GetValue("shown", value, false, false);
  EXPECT_EQ(value, "v+typed");
}

}  // namespace

namespace {

class NetworkTest : public FrontTest {
 protected:
  void SetUp() override {
    // Set before the base set-up, so that whatever is created there already finds its state folder
    // inside the temporary world. TearDown removes the variable again, since it would otherwise
    // stay for later tests in the same process.
    qputenv("XDG_STATE_HOME", world.Path().toLocal8Bit());
    FrontTest::SetUp();
    // The list editor is looked for here first; without a stand-in no
    // program of the build answers a login.
    QDir().mkpath(world.Path("home"));
    app->Settings().WriteProfileString("SystemConfig", "HomeDirectory", world.Path("home") + '/');
    server = std::make_unique<StoreServer>();
  }
  void TearDown() override {
    // The base fixture is taken down while the server still runs, the reverse of the order in
    // SetUp.
    FrontTest::TearDown();
    server.reset();
    qunsetenv("XDG_STATE_HOME");
  }
  QString InetFile(const std::string& url) {
    // The file name is the same for each call, so a second call in one test replaces the address
    // written by the first. Tests that loop over addresses rely on this.
    const QString path = world.Path("remote.inet");
    platform::WritePrivateProfileString("INTERNET_URL_ITEM", "INTERNET_URL_URL", url.c_str(),
                                        path.toStdString().c_str());
    return path;
  }

  // A stand-in for the list editor's login: it records its argument count,
  // the mode and the store file, one line per run, and writes address into
  // the store file when given one.
  void InstallListEditor(const QByteArray& address) {
    // The script sleeps 0.3 s so that the window check, which fires after 100 ms, falls within its
    // run. It logs with >>, so a second run would add a second line instead of hiding behind the
    // first.
    QByteArray script = "#!/bin/sh\nsleep 0.3\nprintf '%s|%s|%s\\n' \"$#\" \"$4\" \"$5\" >> '" +
                        world.Path("login.log").toLocal8Bit() + "'\n";
    // The address is passed as an argument of printf and not as part of its format, so a percent
    // sign in it is written as it stands. The single > replaces the whole store file.
    if (!address.isEmpty())
      script += "printf '[INTERNET_URL_ITEM]\\nINTERNET_URL_URL=%s\\n' '" + address + "' > \"$5\"\n";
    const QString editor = world.Write("home/Rowan_Panel", script);
    // The written file needs the execute permission, or it could not be started as a program.
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QStringList LoginRuns() const {
    QFile log(world.Path("login.log"));
    // No log means that the login has not run, which is reported as an empty list and not as an
    // error.
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // Whether the window was off the screen while the login ran.
  void WatchWindowWhileLoginRuns() {
    // The timer can fire during the login only if the open keeps the event loop turning while it
    // waits. Otherwise the flag is set late or not at all, and the tests that expect a hidden
    // window fail. With the host as context, the call is dropped if the host is destroyed first.
    QTimer::singleShot(100, host.get(), [this] { hiddenDuringLogin = host->isHidden(); });
  }

  std::unique_ptr<StoreServer> server;
  bool hiddenDuringLogin = false;
};

TEST_F(NetworkTest, ValuesArriveInTheBackgroundAndTheViewFollows) {
  server->seedItem("notes", "greeting", "hello from the server");
  const QString inet = InetFile(server->storeUrl("notes"));
  front->OpenDataFile(inet);
  EXPECT_EQ(front->StorePath(), inet);
  // The item names are complete when the open returns, so they are checked at once; the value is
  // fetched later and has to be waited for.
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "greeting"}));
  // First the download state, then the value once the pool has it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host->edit->toPlainText() == "hello from the server"; }, 20000))
      << host->edit->toPlainText().toStdString();

  view->OnEditItem();
  TypeValue(" again");
  view->OnSave();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return server->item("notes", "greeting") == std::string("hello from the server again"); },
      20000));
  // The final report of the upload ends the upload display.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !host->statusShown; }, 5000))
      << host->status->text().toStdString();
}

// The user names an item, starts editing and saves while the item's read is
// still on its way: what was typed is uploaded, and the read that answers
// later replaces it neither on screen nor in the store.
TEST_F(NetworkTest, ValueTypedWhileTheReadIsPendingIsUploadedAndKept) {
  front->OpenDataFile(InetFile(server->storeUrl("notes")));
  // An item the server has, which the window has not read yet.
  server->seedItem("notes", "old", "server value");
  // The two names give the late read different answers: the server has no "fresh" yet when it is
  // typed, while "old" has a value there that differs from the typed one.
  for (const char* name : {"fresh", "old"}) {
    SCOPED_TRACE(name);
    // Holds back the answer to this item's read. The 4000 ms wait below has to outlast the delay,
    // or the last checks would pass before the late answer had a chance to overwrite anything.
    server->addFault({.store = "notes", .cmd = "get_item", .item = name, .delay = 3});
    host->combo->lineEdit()->selectAll();
    QTest::keyClicks(host->combo->lineEdit(), name);
    view->ToggleViewEdit();  // Ctrl+E
    TypeValue("typed value");
    view->OnSave();  // Ctrl+S, long before the read answers
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->item("notes", name) == std::string("typed value"); }, 20000))
        << server->item("notes", name).value_or("(none)");
    // The late answer arrives and is shown over nothing the user typed.
    QTest::qWait(4000);
    EXPECT_EQ(host->edit->toPlainText(), "typed value");
    std::string value;
    front->Current().GetValue(name, value, false, false);
    EXPECT_EQ(value, "typed value");
    // Checked again after the late answer, to show that the old value was not sent back over the
    // upload either.
    EXPECT_EQ(server->item("notes", name), std::string("typed value"));
  }
}

TEST_F(NetworkTest, LoginSuppliesTheMissingServerAddressAndTheStoreOpens) {
  server->seedItem("notes", "greeting", "hello");
  InstallListEditor(QByteArray::fromStdString(server->storeUrl("notes")));
  const QString inet = world.Write("nowhere.inet", "[INTERNET_URL_ITEM]\n");
  WatchWindowWhileLoginRuns();
  // Opened by a relative name: the login still gets the absolute path.
  QDir::setCurrent(world.Path());
  front->OpenDataFile("nowhere.inet");
  // The line holds the number of arguments, the fourth and the fifth: 10, the mode and the
  // absolute store path. A list of one line also proves that the login ran once.
  EXPECT_EQ(LoginRuns(), QStringList{"10|LoadInternetConfig|" + inet});
  EXPECT_TRUE(hiddenDuringLogin);
  EXPECT_TRUE(host->isVisible());
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "greeting"}));
}

TEST_F(NetworkTest, LoginThatSuppliesNoAddressRunsOnceAndTheStoreErrorIsShown) {
  InstallListEditor({});
  const QString inet = world.Write("nowhere.inet", "[INTERNET_URL_ITEM]\n");
  WatchWindowWhileLoginRuns();
  // Unlike an unreadable local file, this store is reported and still becomes the shown one, as
  // the checks at the end confirm.
  prompts->ExpectMessage("读取文件出错:" + inet, platform::ui::Answer::Ok);
  front->OpenDataFile(inet);
  // One line in the log: a login that leaves the address missing must not be started again by the
  // same open, or the user could be caught in a loop.
  EXPECT_EQ(LoginRuns(), QStringList{"10|LoadInternetConfig|" + inet});
  EXPECT_TRUE(hiddenDuringLogin);
  EXPECT_TRUE(host->isVisible());
  // Shown empty until a later login supplies the address.
  EXPECT_EQ(front->StorePath(), inet);
  EXPECT_EQ(ComboEntries(), QStringList{"所有信息"});
}

TEST_F(NetworkTest, MissingListEditorIsToldAndTheWindowComesBack) {
  const QString inet = world.Write("nowhere.inet", "[INTERNET_URL_ITEM]\n");
  // Told over the window, which is back by then.
  bool shownDuringMessage = false;
  // No editor is installed in this test, so starting it fails. Two messages have to come in this
  // order: first that the process did not start, then that the store could not be read.
  prompts->ExpectMessage("无法启动进程", platform::ui::Answer::Ok, {},
                         [&] { shownDuringMessage = host->isVisible(); });
  prompts->ExpectMessage("读取文件出错:" + inet, platform::ui::Answer::Ok);
  front->OpenDataFile(inet);
  EXPECT_TRUE(shownDuringMessage);
  EXPECT_TRUE(host->isVisible());
  EXPECT_EQ(front->StorePath(), inet);
  EXPECT_EQ(ComboEntries(), QStringList{"所有信息"});
}

TEST_F(NetworkTest, StartAccessAsksTheConfiguredStoreForItsStartItems) {
  const QString inet = InetFile(server->storeUrl("start"));
  app->Settings().WriteProfileString("SystemConfig", "StartAccess", inet);
  front->StartAccess();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Counted afresh at each poll, because the list of requests is gone through from its
        // beginning each time; a counter kept outside would add the same requests again.
        int asked = 0;
        for (const auto& request : server->requests())
          if (request.at("cmd") == "get_item" &&
              (request.at("item") == "start_access" || request.at("item") == "start_stat"))
            ++asked;
        return asked == 2;
      },
      20000));
}

// Linux keeps one folder for each thread of the process under /proc/self/task, so the number of
// entries is the number of threads. The entries . and .. are left out of the count.
int ThreadCount() {
  return static_cast<int>(
      QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST_F(NetworkTest, StartAccessWithoutAConfiguredServerStartsNoRequestPool) {
  const QString noServer = world.Write("nowhere.inet", "[INTERNET_URL_ITEM]\n");
  // Two ways of having no server: an empty setting, and a network store file whose section lacks
  // the address.
  for (const QString& value : {QString(), noServer}) {
    app->Settings().WriteProfileString("SystemConfig", "StartAccess", value);
    const int before = ThreadCount();
    front->StartAccess();
    // A request pool would start its threads right away.
    EXPECT_EQ(ThreadCount(), before) << value.toStdString();
  }
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace

namespace {

// The box's text holds libcurl's own words; the box is answered with Ignore.
class CapturingPrompts : public platform::ui::ScriptedPromptService {
 public:
  // Collects the text instead of comparing it with a scripted one, as part of it is not known in
  // advance. Prompts other than messages still go to the scripted base class.
  platform::ui::Answer Message(QWidget*, const QString& text, const QString&,
                               platform::ui::Buttons, platform::ui::Icon) override {
    texts << text;
    return platform::ui::Answer::Ignore;
  }
  QStringList texts;
};

TEST_F(NetworkTest, UnreachableServerGoesToTheExceptionBox) {
  // The port has to be read before the server is destroyed; the address built from it then leads
  // to a port where nothing answers.
  const int port = server->port();
  server.reset();  // nothing listens there any more
  const QString inet = InetFile("http://127.0.0.1:" + std::to_string(port) + "/interface.asp?db_name=x");
  auto capture = std::make_unique<CapturingPrompts>();
  CapturingPrompts* box = capture.get();
  // InstallPrompts hands back the service that was in place, which is kept here to be put back
  // below. From now on the raw pointer box is the test's way to the new service, which it no
  // longer owns.
  auto scripted = platform::ui::InstallPrompts(std::move(capture));
  front->OpenDataFile(inet);
  // The texts are copied while the capturing service is still installed, as box must not be used
  // once it has been replaced. The scripted service is back before the first ASSERT, so a failure
  // there cannot leave the wrong one in place.
  const QStringList texts = box->texts;
  platform::ui::InstallPrompts(std::move(scripted));
  ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("输出存取过程中发生异常[错误编号:1 错误原因:")))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QString::number(port)));
  server = std::make_unique<StoreServer>();
}

// The common network failures read in the program's own words, naming the
// server; libcurl's English text goes to the log only.
TEST_F(NetworkTest, CommonNetworkFailuresAreToldInTheProgramsOwnWords) {
  StoreServer https({.https = true});  // its CA is not trusted here
  const int closedPort = server->port();
  server.reset();
  const struct {
    std::string url;
    QString text;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/interface.asp?db_name=x",
       QStringLiteral("无法连接到服务器 127.0.0.1:%1").arg(closedPort)},
      {"http://quillery-test.invalid/interface.asp?db_name=x",
       QStringLiteral("找不到服务器的名称 quillery-test.invalid")},
      {https.storeUrl("x"),
       QStringLiteral("服务器的证书不受信任,无法建立安全连接 127.0.0.1:%1").arg(https.port())},
  };
  for (const auto& c : cases) {
    const QString inet = InetFile(c.url);
    auto capture = std::make_unique<CapturingPrompts>();
    CapturingPrompts* box = capture.get();
    auto scripted = platform::ui::InstallPrompts(std::move(capture));
    front->OpenDataFile(inet);
    const QStringList texts = box->texts;
    platform::ui::InstallPrompts(std::move(scripted));
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    // Compared as a whole and not by its beginning, so any of libcurl's own text left in the
    // message would fail the row.
    EXPECT_EQ(texts[0],
              QStringLiteral("输出存取过程中发生异常[错误编号:1 错误原因:%1]").arg(c.text));
  }
  QFile log(world.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Three failures, three log entries: each row has to leave exactly one.
  EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("网络错误 ")), 3);
  server = std::make_unique<StoreServer>();
}

}  // namespace

namespace {

// A reply larger than the protocol can carry is a failed read: the window
// shows the failure and nothing of the reply is kept, in memory or on disk.
TEST_F(NetworkTest, OversizedReplyIsAFailedReadAndNothingOfItIsKept) {
  server->seedItem("notes", "big", "small value");
  // One byte more than 64 MiB: 64 shifted left by 20 is 67108864, so the reply is filled with
  // 67108865 bytes.
  const long oversized = (64l << 20) + 1;
  server->addFault({.store = "notes", .cmd = "get_item", .item = "big", .fill = oversized});
  front->OpenDataFile(InetFile(server->storeUrl("notes")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return host->edit->toPlainText() == QStringLiteral("读取网络数据失败"); }, 60000))
      << host->edit->toPlainText().left(80).toStdString();
  std::string value;
  front->Current().GetValue("big", value, false, true);
  // The limit leaves room for a short text but not for a part of the huge reply, so a value cut
  // off at the maximum would fail too.
  EXPECT_LT(value.size(), 1000u);
  front->OpenDataFile(world.Path("other.qly"));  // the network store's cache is written
  // Looks through the whole temporary world, which also holds the state folder set in SetUp. No
  // file may reach 1 MiB, or 1048576 bytes, so even a small part of the 64 MiB reply kept on disk
  // would be noticed.
  QDirIterator files(world.Path(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) EXPECT_LT(QFileInfo(files.next()).size(), 1 << 20) << files.filePath().toStdString();
}

}  // namespace

namespace {

using ProgressTest = FrontTest;

// The percentage is cut off, not rounded: 2 of 3 is 66.67 and shows as 66. A total of 0 must give
// 0% and not a division by zero.
TEST_F(ProgressTest, PercentOfDoneInTheStatusText) {
  const struct {
    int64_t done, total;
    const char* text;
    int percent;
  } cases[] = {{45, 90, "读取 50%", 50}, {2, 3, "读取 66%", 66}, {5, 0, "读取 0%", 0},
               {90, 90, "读取 100%", 100}};
  const std::string caption = platform::ui::ToAnsi(QStringLiteral("读取"));
  const ProgressCallback report = front->Progress();
  for (const auto& c : cases) {
    report(caption.c_str(), c.done, c.total, nullptr);
    EXPECT_TRUE(host->statusShown);
    EXPECT_EQ(host->status->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(host->progress->value(), c.percent);
  }
  // A report from another thread waits for the window's thread.
  host->statusShown = false;
  // The thread is joined before the check, so the report has certainly been made; that nothing
  // shows yet proves it is queued until processEvents runs. 1 of 4 then appears as 25%.
  std::thread([&] { report(caption.c_str(), 1, 4, nullptr); }).join();
  EXPECT_FALSE(host->statusShown);
  QCoreApplication::processEvents();
  EXPECT_EQ(host->status->text(), "读取 25%");
  // The front goes first: no window any more, nothing is reported.
  std::thread([&] { report(caption.c_str(), 1, 2, nullptr); }).join();
  // A report is still queued when the front is destroyed. Running the event loop afterwards must
  // drop it, without touching the front that is gone. The flag is cleared first because the 25%
  // report had set it.
  view.reset();
  front.reset();
  host->statusShown = false;
  QCoreApplication::processEvents();
  EXPECT_FALSE(host->statusShown);
}

}  // namespace

namespace {

// Expected whenever a save ends without a store, after a cancelled choice as well as after an open
// that failed. In the second case the message of the failed open comes first.
const QString kNotSaved = QStringLiteral("没有保存:还没有打开存储文件,输入的条目仍只在内存中");

class UnsavedItemsTest : public FrontTest {
 protected:
  // Enters an item the way a user does while no store is open: the name goes into the combo,
  // editing starts, and the value is typed.
  void AddItem(const QString& name, const QString& value) {
    host->combo->setEditText(name);
    view->OnEditItem();
    TypeValue(value);
  }
  // Reads the value from the current store object in memory, since these items have no file yet
  // from which StoredValue could read.
  std::string HeldValue(const std::string& name) {
    std::string value;
    front->Current().GetValue(name, value, false, false);
    return value;
  }
};

TEST_F(UnsavedItemsTest, SaveAsksForAStoreAndWritesTheItemsThere) {
  AddItem("server", "ssh me@host");
  // The first save is cancelled at the file choice. It has to return false and keep the item,
  // because the second save further down must still find it.
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, std::nullopt);
  prompts->ExpectMessage(kNotSaved, Answer::Ok);
  EXPECT_FALSE(view->OnSave());
  EXPECT_EQ(HeldValue("server"), "ssh me@host");
  EXPECT_TRUE(front->StorePath().isEmpty());

  // A password given before there is a store protects the new one.
  prompts->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  prompts->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  front->OnSetPassword();
  AddItem("notes", "buy milk");
  const QString path = world.Path("first.qly");
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, path);
  EXPECT_TRUE(view->OnSave());
  EXPECT_EQ(front->StorePath(), path);
  EXPECT_EQ(host->shownPath, path);
  // Both items are in the new file: the one whose first save was cancelled and the one added
  // later. They are read with the password that was set while there was no file.
  EXPECT_EQ(StoredValue(path, "server", "pw"), "ssh me@host");
  EXPECT_EQ(StoredValue(path, "notes", "pw"), "buy milk");
  // The item being worked on stays selected. An ordinary open would have gone to the first item of
  // the store instead.
  EXPECT_EQ(host->combo->currentText(), "notes");
  EXPECT_EQ(host->edit->toPlainText(), "buy milk");
  EXPECT_EQ(host->recent.first(), path);
}

// The chosen store is merged with the items in memory: "old" is kept from the file, and for "same"
// the typed value wins over "before". No question is scripted for the clash.
TEST_F(UnsavedItemsTest, AnExistingStoreKeepsItsOwnItemsBesideTheNewOnes) {
  const QString path = MakeStore("old.qly", {{"old", "kept"}, {"same", "before"}});
  AddItem("same", "typed");
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, path);
  EXPECT_TRUE(view->OnSave());
  EXPECT_EQ(StoredValue(path, "old"), "kept");
  EXPECT_EQ(StoredValue(path, "same"), "typed");
}

TEST_F(UnsavedItemsTest, AStoreThatDoesNotOpenIsNotWrittenAndTheItemsStayInMemory) {
  const QString secret = MakeStore("secret.qly", {{"mine", "theirs"}}, "pw");
  QDir(world.Path()).mkdir("broken.qly");
  const struct {
    QString chosen;
    std::optional<QString> password;
    QString failure;
  } cases[] = {
      {secret, QString("wrong"), QStringLiteral("密码错误")},
      {world.Path("broken.qly"), std::nullopt,
       QStringLiteral("读取文件出错:%1 打开文件失败").arg(world.Path("broken.qly"))},
  };
  // Added once, before the loop, so the second row also proves that the item has survived the
  // failed save of the first.
  AddItem("mine", "typed");
  for (const auto& c : cases) {
    prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, c.chosen);
    if (c.password) prompts->ExpectChoice(ScriptedPromptService::Kind::Password, c.password);
    prompts->ExpectMessage(c.failure, Answer::Ok);
    // The order matters: the reason why the store did not open comes first, then the notice that
    // nothing was saved.
    prompts->ExpectMessage(kNotSaved, Answer::Ok);
    EXPECT_FALSE(view->OnSave());
    EXPECT_TRUE(front->StorePath().isEmpty());
    EXPECT_TRUE(host->shownPath.isEmpty());
    EXPECT_EQ(HeldValue("mine"), "typed");
    EXPECT_TRUE(ComboEntries().contains("mine"));
  }
  // The item in memory has the same name as the one in the protected file, so a write despite the
  // wrong password would show here as "typed".
  EXPECT_EQ(StoredValue(secret, "mine", "pw"), "theirs");
}

}  // namespace
