// Configuration switching in the real window: the store lists a
// configuration keeps, the configuration items of the menu, the chooser,
// registry mode, work sets put in use by the window or by a script, and the
// events each switch fires.

#include <QDir>
#include <QLabel>

#include <cstdio>
#include <gtest/gtest.h>

#include "Ledgerwell/config/Configuration.h"
#include "common/NumberedList.h"
#include "common/ProfileSettings.h"
#include "platform/Profile.h"
#include "platform/ui/HotKeys.h"
#include "tests/Ledgerwell/config/ConfigSupport.h"
#include "tests/TestFiles.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::Answer;
using platform::ui::ToAnsi;
using platform::ui::ScriptedPromptService;

namespace {

TEST(StoredPaths, EntriesBesideTheIniAreHeldCompletedAndWrittenBackAsRead) {
  TempWorld world;
  QDir(world.Path()).mkpath("work/sub");
  const QString folder = world.Path("work");
  for (const char* name : {"work/a.qly", "work/sub/b.qly", "abs.qly", "drive.qly"})
    world.Write(name, "");
  struct Case {
    QString read;
    QString held;  // empty: dropped
  };
  const std::vector<Case> cases = {
      {"./a.qly", folder + "/a.qly"},
      {".\\sub\\b.qly", folder + "/sub/b.qly"},
      {world.Path("abs.qly"), world.Path("abs.qly")},
      // Found again on the current folder's drive, and kept as found.
      {"D:" + world.Path("drive.qly"), world.Path("drive.qly")},
      {"./missing.qly", ""},
      {world.Path("missing.qly"), ""},
      {"", ""},
  };
  QStringList read, held;
  for (const Case& c : cases) {
    read << c.read;
    if (!c.held.isEmpty()) held << c.held;
  }
  StoredPaths stored;
  EXPECT_EQ(stored.Load(read, folder), held);
  EXPECT_EQ(stored.Stored(folder + "/a.qly"), "./a.qly");
  EXPECT_EQ(stored.Stored(folder + "/sub/b.qly"), ".\\sub\\b.qly");
  EXPECT_EQ(stored.Stored(world.Path("abs.qly")), world.Path("abs.qly"));
  EXPECT_EQ(stored.Stored(world.Path("drive.qly")), world.Path("drive.qly"));

  // Registry mode has no configuration folder: entries stay as read and are
  // found from the current folder.
  QDir::setCurrent(folder);
  EXPECT_EQ(stored.Load({"./a.qly", "./missing.qly"}, QString()), QStringList{"./a.qly"});
  EXPECT_EQ(stored.Stored("./a.qly"), "./a.qly");
}

class ConfigurationTest : public ConfigWindowTest {
 protected:
  // A new window of the same program run, as the next start makes it.
  void Restart() {
    app_->SetMainWindow(nullptr);
    finished_.reset();
    dlg_ = std::make_unique<CLedgerwellDlg>(*app_);
    dlg_->SetHotKeyService(std::make_unique<platform::ui::RecordingHotKeys>());
    app_->SetMainWindow(dlg_.get());
    finished_ = std::make_unique<QSignalSpy>(dlg_.get(), &QDialog::finished);
    Start();
  }
  // Event scripts for the store's close and load and the configuration's
  // load, each tracing "<tag>-close", "<tag>-loaded", "<tag>-conf".
  QStringList EventLines(const QString& tag, const QString& onConf = {}) {
    return {"[EventScript]",
            "EventScriptNumber=3",
            "EventScriptName_0=EVENT_NAME_CLOSE_DATA",
            "EventScriptFile_0=" + TraceScript(tag + "-close.js", tag + "-close"),
            "EventScriptName_1=EVENT_NAME_LOADED_DATA",
            "EventScriptFile_1=" + TraceScript(tag + "-loaded.js", tag + "-loaded"),
            "EventScriptName_2=EVENT_NAME_LOADED_CONF",
            "EventScriptFile_2=" + TraceScript(tag + "-conf.js", tag + "-conf", onConf)};
  }
};

TEST_F(ConfigurationTest, ListsDropWhatIsGoneKeepKeysAboveTheCountAndSurviveARestart) {
  QDir(world_.Path()).mkpath("work");
  const QString kept = MakeStore("kept.qly");
  const QString beside = MakeStore("work/beside.qly");
  const QString ini = MakeIni(
      "work/conf.ini",
      {"[LastOperator]", "FileName=./beside.qly", "FilePath=./", "FileN=3", "File_0=" + kept,
       "File_1=/no/such.qly", "File_2=./beside.qly", "File_3=above", "[FixedFile]",
       "FixedFileNumber=2", "FixedFile_0=./beside.qly", "FixedFile_1=/gone.qly",
       "FixedFile_2=above"});
  UseAtStart(ini);
  Start();
  // The last store, named beside the configuration, is open and heads the
  // recent list.
  EXPECT_EQ(dlg_->GetDataFile(), beside);
  EXPECT_EQ(dlg_->RecentFiles(), (QStringList{beside, kept}));
  EXPECT_EQ(dlg_->MainFiles(), QStringList{beside});
  const QString opened = MakeStore("opened.qly");
  dlg_->OpenDataFile(opened);
  Close();

  const QByteArray written = Read(ini);
  for (const QString& line :
       QStringList{"FileN=3", "File_0=" + opened, "File_1=./beside.qly", "File_2=" + kept,
                   "File_3=above", "FixedFileNumber=1", "FixedFile_0=./beside.qly",
                   "FixedFile_1=/gone.qly", "FixedFile_2=above"})
    EXPECT_TRUE(written.contains((line + '\n').toUtf8())) << line.toStdString() << '\n'
                                                          << written.toStdString();

  Restart();
  EXPECT_EQ(dlg_->RecentFiles(), (QStringList{beside, opened, kept}));
  EXPECT_EQ(dlg_->MainFiles(), QStringList{beside});
}

TEST_F(ConfigurationTest, OpenStoreJoinsTheMainFilesOnceAndTheTwentyFirstIsReplaced) {
  Start();
  const auto status = [this] {
    auto* text = dlg_->findChild<QLabel*>(QString::number(IDC_STATUS_TEXT));
    return text->isVisible() ? text->text() : QString();
  };
  dlg_->RunCommand(ID_ADD_MAIN_FILE);  // no store open: nothing to add
  EXPECT_TRUE(dlg_->MainFiles().isEmpty());
  EXPECT_EQ(status(), QStringLiteral("没有打开的存储文件,没有添加到主要文件中"));

  QStringList& main = dlg_->MainFiles();
  for (int n = 0; n < 21; ++n) main << QStringLiteral("/m/%1.qly").arg(n);
  const QString store = MakeStore("open.qly");
  dlg_->OpenDataFile(store);
  dlg_->RunCommand(ID_ADD_MAIN_FILE);
  ASSERT_EQ(main.size(), 21);
  EXPECT_EQ(main[19], "/m/19.qly");
  EXPECT_EQ(main.last(), store);
  EXPECT_EQ(status(), QStringLiteral("已添加到主要文件中:") + store);
  dlg_->RunCommand(ID_ADD_MAIN_FILE);
  EXPECT_EQ(main.size(), 21);
  EXPECT_EQ(status(), QStringLiteral("已在主要文件中:") + store);
  // The menu names every entry but the open store.
  EXPECT_EQ(Captions(MENU_MAIN).size(), 20);
  EXPECT_EQ(Captions(MENU_MAIN).first(), "[&0] 0 [m]");
}

TEST_F(ConfigurationTest, ChooserAndRegistryModeSwitchReloadAndRebuildTheMenu) {
  const QString listed = MakeStore("listed.qly");
  const QString ini = MakeIni("a&b.ini", {"[FixedFile]", "FixedFileNumber=1", "FixedFile_0=" + listed});
  const QString store = MakeStore("open.qly", {{"x", "1"}});
  dlg_->SetDataFile(store);
  Start();
  EXPECT_EQ(ConfigItems(), QStringList{"设置为本地模式[&L]"});
  dlg_->RunCommand(ID_ADD_MAIN_FILE);

  prompts_->ExpectChoice(ScriptedPromptService::Kind::OpenFile, ini);
  dlg_->RunCommand(ID_CONFIG_INI_MODE);
  EXPECT_EQ(app_->GetConfigFile(), ini);
  EXPECT_EQ(RegistryFile(), ini);
  QString shown = ini;
  shown.replace('&', "&&");
  EXPECT_EQ(ConfigItems(),
            (QStringList{"设置为注册表模式[&R]", QStringLiteral("改变本地配置[&F] ") + shown}));
  EXPECT_EQ(dlg_->MainFiles(), QStringList{listed});
  EXPECT_EQ(dlg_->GetDataFile(), store);  // opened again
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Quillery[%1][%2]").arg(store, ini));
  // What was added before the switch stayed with the registry's lists.
  EXPECT_EQ(app_->GetProfileInt("FixedFile", "FixedFileNumber", 0), 1);
  EXPECT_EQ(app_->GetProfileString("FixedFile", "FixedFile_0", {}), store);

  prompts_->ExpectChoice(ScriptedPromptService::Kind::OpenFile, std::nullopt);
  dlg_->RunCommand(ID_CONFIG_CHANGE_FILE);
  EXPECT_EQ(app_->GetConfigFile(), ini);

  dlg_->RunCommand(ID_CONFIG_REGISTRY_MODE);
  EXPECT_EQ(app_->GetConfigFile(), "");
  EXPECT_EQ(RegistryFile(), "");
  EXPECT_EQ(ConfigItems(), QStringList{"设置为本地模式[&L]"});
  EXPECT_EQ(dlg_->MainFiles(), QStringList{store});
}

TEST_F(ConfigurationTest, AnIniThatDoesNotOpenIsToldOnceAndLeavesRegistryMode) {
  Start();
  prompts_->ExpectChoice(ScriptedPromptService::Kind::OpenFile, QString("/no/such/conf.ini"));
  prompts_->ExpectMessage(QStringLiteral("无法打开配置文件，自动切换到注册表模式"), Answer::Ok);
  dlg_->RunCommand(ID_WORKSET_SWITCH);
  EXPECT_EQ(app_->GetConfigFile(), "");
  EXPECT_EQ(RegistryFile(), "");
  EXPECT_EQ(ConfigItems(), QStringList{"设置为本地模式[&L]"});
}

TEST_F(ConfigurationTest, WorkSetFiresTheStoreEventsWithTheOldScriptsThenLoadedConfWithTheNew) {
  const QString a = MakeIni("a.ini", EventLines("A"));
  const QString b = MakeIni("b.ini", EventLines("B"));
  // Followers run once the configuration is in place, before its events
  // are loaded.
  std::vector<std::string> followed;
  UseAtStart(a);
  dlg_->SetDataFile(MakeStore("s.qly"));
  dlg_->FollowConfiguration(
      [&] { followed.push_back(app_->EventScripts().at("EVENT_NAME_LOADED_CONF")); });
  Start();
  EXPECT_EQ(Trace(), "");
  EXPECT_TRUE(dlg_->LoadConfigFile(b));
  EXPECT_EQ(Trace(), "A-close;A-loaded;B-conf;");
  EXPECT_EQ(RegistryFile(), b);

  // A script puts a work set in use the same way.
  ASSERT_TRUE(app_->GetParamer().RunScript(
      std::nullopt, 0, ("SetValue('ROOT_FLOW_FILE', '" + a + "')").toStdString()));
  EXPECT_EQ(Trace(), "A-close;A-loaded;B-conf;B-close;B-loaded;A-conf;");
  EXPECT_EQ(app_->GetConfigFile(), a);
  EXPECT_EQ(RegistryFile(), a);
  EXPECT_EQ(followed, (std::vector<std::string>{world_.Path("A-conf.js").toStdString(),
                                                world_.Path("B-conf.js").toStdString()}));
}

TEST_F(ConfigurationTest, ASwitchAskedForByTheSwitchsOwnEventsIsRefused) {
  const QString a = MakeIni("a.ini", {});
  const QString c = MakeIni("c.ini", EventLines("C", "SetValue('ROOT_FLOW_FILE', '" + a + "');"));
  Start();
  EXPECT_TRUE(dlg_->LoadConfigFile(c));
  EXPECT_EQ(Trace(), "C-conf;");
  EXPECT_EQ(app_->GetConfigFile(), c);
  const QByteArray log = Read(world_.Path("test.log"));
  EXPECT_TRUE(log.contains("配置切换尚未结束")) << log.toStdString();
}

}  // namespace

namespace {

void SetByHand(const QString& ini, const char* section, const char* key, const QString& value) {
  ASSERT_TRUE(platform::WritePrivateProfileString(section, key, value.toUtf8().constData(),
                                                  ini.toUtf8().constData()));
}

// Lists edited by hand while the window runs: the main files this run did not
// change stay as edited, and the recent list this run changed gets the edit
// and the change together.
TEST_F(ConfigurationTest, HandEditsOfTheListsSurviveTheClose) {
  const QString a = MakeStore("a.qly"), b = MakeStore("b.qly"), c = MakeStore("c.qly"),
                d = MakeStore("d.qly");
  const QString ini = MakeIni("conf.ini", {"[FixedFile]", "FixedFileNumber=2", "FixedFile_0=" + a,
                                           "FixedFile_1=" + b, "[LastOperator]", "FileN=1",
                                           "File_0=" + a});
  UseAtStart(ini);
  dlg_->SetDataFile(d);
  Start();
  SetByHand(ini, "FixedFile", "FixedFileNumber", "3");
  SetByHand(ini, "FixedFile", "FixedFile_2", c);
  SetByHand(ini, "LastOperator", "FileN", "2");
  SetByHand(ini, "LastOperator", "File_1", c);
  Close();

  const ProfileSettings file(ini.toStdString());
  EXPECT_EQ(ReadList(file, settings::kMainFiles),
            (ListEntries{{a.toStdU16String(), {}}, {b.toStdU16String(), {}}, {c.toStdU16String(), {}}}));
  EXPECT_EQ(ReadList(file, settings::kRecentFiles),
            (ListEntries{{d.toStdU16String(), {}}, {a.toStdU16String(), {}}, {c.toStdU16String(), {}}}));
}

// A store named in another code page (bytes that are no UTF-8) stays in the
// recent list, opens under its own name and is written back byte for byte.
TEST_F(ConfigurationTest, StoreNamedInAnotherCodePageKeepsItsBytes) {
  const std::string latin = world_.Path("caf").toStdString() + "\xe9.qly";
  ASSERT_EQ(std::rename(MakeStore("latin.qly").toStdString().c_str(), latin.c_str()), 0);
  const QString other = MakeStore("other.qly");
  const std::string ini = world_.Path("conf.ini").toStdString();
  test_support::WriteBytes(ini, "[LastOperator]\nFileN=3\nFile_0=" + other.toStdString() +
                                    "\nFile_1=" + latin + "\nFile_2=/no/such.qly\n");
  UseAtStart(QString::fromStdString(ini));
  Start();
  ASSERT_EQ(dlg_->RecentFiles().size(), 2);
  dlg_->OpenDataFile(dlg_->RecentFiles()[1]);
  EXPECT_EQ(ToAnsi(dlg_->GetDataFile()), latin);
  Close();

  const std::string written = test_support::ReadBytes(ini);
  for (const std::string& line : {std::string("FileN=2\n"), "File_0=" + latin + "\n", "File_1=" + other.toStdString() + "\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line << '\n' << written;
  std::remove(latin.c_str());  // Qt cannot name it to remove the world
}

// A configuration that names its store and folder beside itself keeps them
// so after use, so the moved folder opens its own store.
TEST_F(ConfigurationTest, RelativeEntriesStayRelativeAndFollowTheMovedFolder) {
  QDir(world_.Path()).mkpath("wsR");
  const QString r1 = MakeStore("wsR/r1.qly"), r2 = MakeStore("wsR/r2.qly");
  const QString ini =
      MakeIni("wsR/conf.ini", {"[LastOperator]", "FileName=./r1.qly", "FilePath=.", "FileN=2",
                               "File_0=./r1.qly", "File_1=.\\r2.qly"});
  UseAtStart(ini);
  Start();
  ASSERT_EQ(dlg_->GetDataFile(), r1);
  dlg_->RunCommand(ID_RECENT_FIRST);  // r2: the open store is not offered
  ASSERT_EQ(dlg_->GetDataFile(), r2);
  Close();
  app_->RecordLastStore(dlg_->GetDataFile());  // as the run does once the window has ended

  const QByteArray written = Read(ini);
  for (const char* line : {"FileName=./r2.qly\n", "FilePath=.\n", "File_0=.\\r2.qly\n",
                           "File_1=./r1.qly\n"})
    EXPECT_TRUE(written.contains(line)) << line << written.toStdString();

  ASSERT_TRUE(QDir(world_.Path()).rename("wsR", "wsR-moved"));
  UseAtStart(world_.Path("wsR-moved/conf.ini"));
  Restart();
  EXPECT_EQ(dlg_->GetDataFile(), world_.Path("wsR-moved/r2.qly"));
}

}  // namespace

// The work set's folder is deleted while the window runs: quitting names the
// lists it could not write, as it names stores, and No keeps the window.
TEST_F(ConfigurationTest, ListsThatCannotBeWrittenAtQuitAreNamed) {
  QDir(world_.Path()).mkpath("gone");
  const QString ini = MakeIni("gone/conf.ini", {"[LastOperator]", "FileN=0"});
  UseAtStart(ini);
  dlg_->SetDataFile(MakeStore("a.qly"));
  Start();
  ASSERT_TRUE(QDir(world_.Path("gone")).removeRecursively());
  const QString question =
      QStringLiteral("以下列表未能写入设置,退出将丢失其中的更改.仍要退出吗?\n最近使用文件:") + ini;
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(question, Answer::No, QStringLiteral("退出"));
  dlg_->close();
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_TRUE(dlg_->isVisible());

  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(question, Answer::Yes, QStringLiteral("退出"));
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
}
