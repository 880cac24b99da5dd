// The application object: the command line, settings in the registry or a
// configuration file, the log, and the event scripts it runs.

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <climits>
#include <iostream>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/history/NavigationHistory.h"
#include "Ledgerwell/quicklist/FixedFlow.h"
#include "common/LedgerwellStand.h"
#include "common/NumberedList.h"
#include "common/SettingsTable.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/ui/Prompt.h"
#include "tests/Ledgerwell/DialogSupport.h"
#include "tests/Ledgerwell/TestSupport.h"

using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

namespace {

// An application object without a window, with its log in a temporary folder and scripted prompts.
// Registry and Ini look at the two places a setting can land without going through the app, so a
// test can tell where a write really went.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<CLedgerwellApp>("Quillery");
    app_->Log().SetFile(world_.Path("test.log").toStdString());
    auto scripted = std::make_unique<ScriptedPromptService>();
    prompts_ = scripted.get();
    previous_ = platform::ui::InstallPrompts(std::move(scripted));
  }
  // The app is still alive here and is destroyed with the fixture's members, before world_, which
  // holds its log file.
  void TearDown() override {
    EXPECT_TRUE(prompts_->Failures().isEmpty()) << prompts_->Failures().join('\n').toStdString();
    EXPECT_TRUE(prompts_->Finished());
    platform::ui::InstallPrompts(std::move(previous_));
  }
  // Reads the file anew on each call, so lines logged since the last call are seen. A log that
  // cannot be opened reads as empty; the tests therefore pair a check that a value is absent with
  // one that its key is present.
  QByteArray LogText() const {
    QFile file(world_.Path("test.log"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }
  // The settings as the parts below the window reach them.
  SettingsAccess& Library() { return app_->Settings(); }
  std::string Registry(const char* section, const char* key) const {
    return platform::Registry("Quillery").GetString(section, key, "<none>");
  }
  std::string Ini(const char* section, const char* key) const {
    return platform::ReadProfileString(section, key, "<none>", ini_.toStdString());
  }

  TempWorld world_;
  // Needs world_ to exist already, so it has to stay declared after it.
  QString ini_ = world_.Write("conf.ini", "; settings\n");
  std::unique_ptr<CLedgerwellApp> app_;
  ScriptedPromptService* prompts_ = nullptr;
  std::unique_ptr<platform::ui::PromptService> previous_;
};

}  // namespace

TEST_F(AppTest, SettingsRoundTripInBothModes) {
  for (const bool iniMode : {false, true}) {
    SCOPED_TRACE(iniMode ? "INI mode" : "registry mode");
    app_->SetConfigFile(iniMode ? ini_ : QString());
    EXPECT_EQ(app_->GetConfigFile().isEmpty(), !iniMode);
    // A section for each mode: with a shared one, the value written to the registry in the first
    // round would still be there in the second and spoil the check that INI mode leaves the
    // registry alone.
    const QString section = iniMode ? "IniSeg" : "RegSeg";

    // The text holds characters with a meaning of their own in an INI line, and must come back
    // unchanged. Reading it as "text" shows that the case of a key does not matter.
    app_->Settings().WriteSetting(section, "Text", "值 with \"quotes\" =;");
    EXPECT_EQ(app_->Settings().ReadSetting(section, "text", "def"), "值 with \"quotes\" =;");
    EXPECT_EQ(app_->Settings().ReadSetting(section, "Missing", "默认"), "默认");

    EXPECT_EQ(app_->Settings().WriteSettingInt(section, "Count", -42), 1);
    EXPECT_EQ(app_->Settings().ReadSettingInt(section, "COUNT", 7), -42);
    // Not a number: the registry gives the default, an INI file reads 0 as
    // Windows reads a value without leading digits.
    EXPECT_EQ(app_->Settings().ReadSettingInt(section, "Text", 7), iniMode ? 0 : 7);
    EXPECT_EQ(app_->Settings().ReadSettingInt(section, "Missing", 7), 7);

    // Each mode writes only its own place.
    EXPECT_EQ(Ini(section.toUtf8(), "Text") != "<none>", iniMode);
    EXPECT_EQ(Registry(section.toUtf8(), "Text") != "<none>", !iniMode);
  }
}

// Settings frozen at one moment read a list as it was then, in both modes,
// whatever is written afterwards.
TEST_F(AppTest, FrozenSettingsReadListsAsTheyWere) {
  for (const bool iniMode : {false, true}) {
    SCOPED_TRACE(iniMode ? "INI mode" : "registry mode");
    app_->SetConfigFile(iniMode ? ini_ : QString());
    CAppSettings& live = app_->Settings();
    live.WriteSettingInt("REDO_UNDU_SEG", "REDO_UNDU_NUM", 1);
    live.WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_FILE_0", "/then.qly");
    live.WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_ITEM_0", "then");
    const ListEntries then = ReadList(live, settings::kHistory);
    ASSERT_EQ(then.size(), 1u);
    // Taken between the two rounds of writes. If the frozen copy still looked at the live
    // settings, it would see the count 2 and the second entry below; it has to go on giving the
    // one entry in then.
    const std::unique_ptr<const SettingsAccess> frozen = live.Frozen();
    live.WriteSettingInt("REDO_UNDU_SEG", "REDO_UNDU_NUM", 2);
    live.WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_FILE_1", "/later.qly");
    live.WriteSetting("REDO_UNDU_SEG", "REDO_UNDU_NAME_ITEM_1", "later");
    EXPECT_EQ(ReadList(*frozen, settings::kHistory), then);
    EXPECT_EQ(ReadList(live, settings::kHistory).size(), 2u);
  }
}

TEST_F(AppTest, IniValuesAreCutAt20479Characters) {
  app_->SetConfigFile(ini_);
  // 25000 characters lie beyond the INI limit, so 20479 come back. The same value written in
  // registry mode returns whole, which shows that the cut belongs to the INI mode and not to
  // WriteSetting as such.
  const QString longValue(25000, 'x');
  app_->Settings().WriteSetting("Seg", "Long", longValue);
  EXPECT_EQ(app_->Settings().ReadSetting("Seg", "Long", "").size(), 20479);
  app_->SetConfigFile(QString());
  app_->Settings().WriteSetting("Seg", "Long", longValue);
  EXPECT_EQ(app_->Settings().ReadSetting("Seg", "Long", "").size(), 25000);
}

TEST_F(AppTest, RegistryOnlyKeysStayInTheRegistryInIniMode) {
  app_->SetConfigFile(ini_);
  struct Case {
    const char* section;
    const char* key;
    bool registry;
  };
  // The choice depends on section and key together: in LastOperator, FileNameDDE goes to the
  // registry while FileName goes to the file. The lower-case "systemconfig" shows that the section
  // is matched without regard to case.
  for (const Case& c : {Case{"SystemConfig", "StartAccess", true},
                        Case{"systemconfig", "HomeDirectory", true},
                        Case{"LastOperator", "FileNameDDE", true},
                        Case{"WORK_FLOW", "WORK_FLOW_ROOT", true},
                        Case{"FIXED_WORKFLOW", "Count", true},
                        Case{"LastOperator", "FileName", false},
                        Case{"EventScript", "EventScriptNumber", false}}) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    app_->Settings().WriteSetting(c.section, c.key, "v");
    EXPECT_EQ(app_->Settings().ReadSetting(c.section, c.key, ""), "v");
    // Each case is checked in both places, so a value written to both would fail as well as one
    // written to the wrong place.
    EXPECT_EQ(Registry(c.section, c.key) == "v", c.registry);
    EXPECT_EQ(Ini(c.section, c.key) == "v", !c.registry);
  }
}

TEST_F(AppTest, FailedWritesAreLoggedAndKeepTheirAnswers) {
  const QString folder = world_.Path("gone");
  QDir().mkpath(folder);
  const QString ini = world_.Write("gone/a.ini", "");
  app_->SetConfigFile(ini);
  // The folder goes only after SetConfigFile has accepted the file. Removed earlier, the app would
  // fall back to the registry and the writes below would not fail.
  QDir(folder).removeRecursively();
  // The answer is 1 although nothing could be written: a caller cannot learn of the failure from
  // it, and the log is where it shows.
  EXPECT_EQ(app_->Settings().WriteSettingInt("Seg", "Key", 3), 1);
  app_->Settings().WriteSetting("Seg", "Secret", "hunter2");
  const QByteArray log = LogText();
  EXPECT_TRUE(log.contains("[Seg]Key")) << log.toStdString();
  EXPECT_TRUE(log.contains("[Seg]Secret"));
  EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(AppTest, ConfigFileWithDotPrefixIsCompletedAndStored) {
  QDir::setCurrent(world_.Path());
  app_->SetConfigFile(".\\conf.ini");
  const QString full = world_.Path("conf.ini");
  EXPECT_EQ(QFileInfo(app_->GetConfigFile()), QFileInfo(full));
  // The full path is what gets stored under SystemConfig/File, so it does not depend on the folder
  // a later start happens in. The paths are compared as QFileInfo, which compares the files they
  // refer to and not their spelling.
  EXPECT_EQ(QFileInfo(QString::fromStdString(Registry("SystemConfig", "File"))), QFileInfo(full));
  EXPECT_EQ(QFileInfo(QDir::currentPath()), QFileInfo(world_.Path()));
}

TEST_F(AppTest, ConfigFileOnAnotherDriveIsFoundOnTheCurrentOne) {
  QDir().mkpath(world_.Path("cfg"));
  const QString real = world_.Write("cfg/a.ini", "[S]\nK=1\n");
  // A drive letter is put before a path that exists without it. The app drops the letter, finds
  // the file, and makes the file's folder the current one.
  app_->SetConfigFile("D:" + real);
  EXPECT_EQ(app_->GetConfigFile(), real);
  EXPECT_EQ(QFileInfo(QDir::currentPath()), QFileInfo(world_.Path("cfg")));
  EXPECT_EQ(app_->Settings().ReadSettingInt("S", "K", 0), 1);
}

TEST_F(AppTest, UnusableConfigFileFallsBackToRegistryMode) {
  platform::Registry("Quillery").SetString("SystemConfig", "File", "/no/such/conf.ini");
  // The expected message has to be scripted before SetConfigFile, which asks while it runs.
  prompts_->ExpectMessage("无法打开配置文件，自动切换到注册表模式", Answer::Ok, "/no/such/conf.ini");
  app_->SetConfigFile("/no/such/conf.ini");
  EXPECT_TRUE(app_->GetConfigFile().isEmpty());
  EXPECT_EQ(Registry("SystemConfig", "File"), "");
  // Registry mode itself asks nothing (an unexpected prompt fails the test).
  app_->SetConfigFile(QString());
}

// The path is fixed against the current folder while that is still the one the program was started
// in; loading a configuration file can change it later.
TEST(CommandLine, StorePathIsMadeAbsoluteAtOnce) {
  TempWorld world;
  QDir::setCurrent(world.Path());
  const QString cwd = QDir::currentPath();
  struct Case {
    QStringList arguments;
    QString path;
  };
  // The first argument after the program name that is not an option counts: "-x" is passed over
  // and "other" is ignored. ".\notes.qly" loses its dot prefix and is completed, while paths that
  // start with a slash or a drive letter stay as given.
  const Case cases[] = {
      {{"Quillery"}, ""},
      {{"Quillery", "notes.qly"}, cwd + "/notes.qly"},
      {{"Quillery", "-x", "sub/notes.qly", "other"}, cwd + "/sub/notes.qly"},
      {{"Quillery", ".\\notes.qly"}, cwd + "/notes.qly"},
      {{"Quillery", "/abs/notes.qly"}, "/abs/notes.qly"},
      {{"Quillery", "D:\\work\\notes.qly"}, "D:\\work\\notes.qly"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CLedgerwellApp::StorePathFromCommandLine(c.arguments), c.path)
        << c.arguments.join(' ').toStdString();
}

TEST_F(AppTest, ProgramsAreFoundInTheHomeFolderThenOnPath) {
  // Without a HomeDirectory entry the program's own folder serves as home. The slash at the end
  // matters, since file names are appended to it directly, as in home + "notepad++".
  EXPECT_EQ(app_->GetHomeDirectory(), QString::fromStdString(platform::ProgramDir()) + "/");
  const QString home = world_.Path("home") + "/";
  QDir().mkpath(home);
  platform::Registry("Quillery").SetString("SystemConfig", "HomeDirectory", home.toStdString());
  const QString panel = world_.Write("home/Rowan_Panel", "#!/bin/sh\n");
  // Makes the panel a file that can be run, as a real program in the home folder would be.
  QFile::setPermissions(panel, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  EXPECT_EQ(app_->GetHomeDirectory(), home);
  EXPECT_EQ(app_->GetListEditorPath(), panel);
  EXPECT_EQ(app_->GetAStylePath(), "/usr/bin/astyle");  // not in the home folder: PATH
  EXPECT_EQ(app_->GetExternalEditorPath(), home + "notepad++");  // nowhere: the home folder's
}

TEST_F(AppTest, WriteLogWritesLongLinesWhole) {
  const std::string text(5000, 'k');
  // Called as a free function, yet the line arrives in the log file set on app_. The "|7" after
  // 5000 characters shows that the end of the line was not cut off.
  WriteLog("%s|%d\n", text.c_str(), 7);
  EXPECT_TRUE(LogText().contains(QByteArray::fromStdString(text + "|7\n")));
}

namespace {

// Shared by the tests below and outside the fixture, because a native is a plain function and has
// no access to it; SetUp has to empty it.
std::vector<std::string> g_marks;

// A native the test scripts call, so a test sees which script ran.
bool Mark(ScriptCall& call) {
  g_marks.push_back(call.StringBytes(0));
  return true;
}

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_marks.clear();
    app_.SetConfigFile(world_.Write("conf.ini", ""));
    // Must come before any script runs, or the scripts' calls to Mark would find no such function.
    ASSERT_TRUE(app_.GetParamer().DefineNative("Mark", Mark, 1));
  }
  // Entries are numbered from 0 and the count says how many are read. Older entries with higher
  // numbers are not removed.
  void SetEntries(const std::vector<std::pair<QString, QString>>& entries) {
    app_.Settings().WriteSettingInt("EventScript", "EventScriptNumber", static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      app_.Settings().WriteSetting("EventScript", QString("EventScriptName_%1").arg(i), entries[i].first);
      app_.Settings().WriteSetting("EventScript", QString("EventScriptFile_%1").arg(i), entries[i].second);
    }
  }

  TempWorld world_;
  CLedgerwellApp app_{"Quillery"};
};

}  // namespace

TEST_F(EventTest, TableHoldsTheLastEntryOfEachName) {
  // The count is 4 and the entries are read in order, so c.js replaces a.js under the same name.
  // The entry with an empty name and file is not skipped but kept under the empty key.
  SetEntries({{"EVENT_NAME_STARTED", "a.js"},
              {"EVENT_NAME_CLOSED", "b.js"},
              {"EVENT_NAME_STARTED", "c.js"},
              {"", ""}});
  app_.LoadEventScripts();
  const std::map<std::string, std::string> expected = {
      {"", ""}, {"EVENT_NAME_CLOSED", "b.js"}, {"EVENT_NAME_STARTED", "c.js"}};
  EXPECT_EQ(app_.EventScripts(), expected);
}

TEST_F(EventTest, FiringRunsTheEventsScriptUntilTheEntryIsRemoved) {
  const QString started = world_.Write("started.js", "Mark('started');");
  const QString broken = world_.Write("broken.js", "Mark('before'); this is not a script");
  SetEntries({{kEventStarted, started},
              {kEventClosed, broken},
              {kEventLoadedData, world_.Path("missing.js")}});
  app_.LoadEventScripts();

  app_.FireEvent(kEventStarted);
  app_.FireEvent("event_name_started");  // names compare exactly
  app_.FireEvent(kEventClosed);          // does not compile: nothing runs, nothing breaks
  app_.FireEvent(kEventLoadedData);      // cannot be read
  EXPECT_EQ(g_marks, std::vector<std::string>{"started"});

  // Only one entry counts now. The broken script is still stored as entry 1 but is no longer read;
  // otherwise, as the later entry for closed, it would win. Started finds nothing to run, and
  // closed adds the second mark.
  SetEntries({{kEventClosed, started}});
  app_.LoadEventScripts();
  app_.FireEvent(kEventStarted);
  app_.FireEvent(kEventClosed);
  EXPECT_EQ(g_marks, (std::vector<std::string>{"started", "started"}));
}

TEST_F(AppTest, SettingsBatchSplitsRegistryKeysFromTheIniFile) {
  app_->SetConfigFile(ini_);
  SettingsBatch batch;
  batch.WriteSettingInt(u"REDO_UNDU_SEG", u"REDO_UNDU_NUM", -7);
  batch.WriteSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_ITEM_0", u"名字");
  // HomeDirectory belongs to the keys kept in the registry even in INI mode, so this one batch has
  // to be divided between two places.
  batch.WriteSetting(u"SystemConfig", u"HomeDirectory", u"/opt/q/");
  ASSERT_TRUE(Library().WriteSettings(batch));
  EXPECT_EQ(Ini("REDO_UNDU_SEG", "REDO_UNDU_NUM"), "-7");
  // The answers come in the order of the keys asked for, with the default "d" in the place of the
  // missing one.
  EXPECT_EQ(Library().ReadSettings(u"REDO_UNDU_SEG", {u"REDO_UNDU_NAME_ITEM_0", u"missing"}, u"d"),
            (std::vector<std::u16string>{u"名字", u"d"}));
  EXPECT_EQ(Registry("SystemConfig", "HomeDirectory"), "/opt/q/");
  EXPECT_EQ(Ini("SystemConfig", "HomeDirectory"), "<none>");

  // A line break anywhere refuses the whole batch before anything is written,
  // and the log names the key, never the value.
  SettingsBatch refused;
  // This write is fine by itself and comes first, so it would show if the batch were written piece
  // by piece. The count stays -7 because the second write is refused.
  refused.WriteSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NUM", u"9");
  refused.WriteSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_FILE_0", u"secret\nline");
  EXPECT_FALSE(Library().WriteSettings(refused));
  EXPECT_EQ(Ini("REDO_UNDU_SEG", "REDO_UNDU_NUM"), "-7");
  EXPECT_TRUE(LogText().contains("REDO_UNDU_NAME_FILE_0"));
  EXPECT_FALSE(LogText().contains("secret"));
}

TEST_F(AppTest, ALongHistorySavesAsOneWriteInBothModes) {
  // Loaded lists are not cut, so a history can grow this long between saves.
  constexpr int kEntries = 10000;
  SettingsBatch batch;
  batch.WriteSettingInt(u"REDO_UNDU_SEG", u"REDO_UNDU_NUM", kEntries);
  batch.WriteSettingInt(u"REDO_UNDU_SEG", u"REDO_UNDU_SELED", 17);
  for (int i = 0; i < kEntries; ++i) {
    const std::u16string n = QString::number(i).toStdU16String();
    batch.WriteSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_FILE_" + n, u"/s/" + n + u".qly");
    batch.WriteSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_ITEM_" + n, u"条目" + n);
  }
  // The same batch goes through the INI file first and then the registry, and each time the
  // history is loaded back before it is saved.
  for (const QString& ini : {ini_, QString()}) {
    app_->SetConfigFile(ini);
    ASSERT_TRUE(Library().WriteSettings(batch));
    CNavigationHistory history;
    history.LoadHistory(Library());
    ASSERT_EQ(history.Entries().size(), size_t{kEntries}) << ini.toStdString();
    EXPECT_EQ(history.CurrentIndex(), 17u);
    QElapsedTimer timer;
    // Only the save is timed; writing the batch and loading the history are left out.
    timer.start();
    ASSERT_TRUE(history.SaveHistory(Library(), nullptr));
    // Key by key, 20 002 writes each rewriting the whole file take minutes;
    // one replace stays far below the limit even in a sanitiser build on a
    // busy machine.
    EXPECT_LT(timer.elapsed(), 10000) << ini.toStdString();
    std::cout << (ini.isEmpty() ? "registry" : "INI") << " save of " << kEntries
              << " entries: " << timer.elapsed() << " ms\n";
  }
}

// In an INI file one pinned item whose name holds a line break (names come
// from store files) loses only its own entry: the others are saved, and the
// log names the list and the index, never the value.
TEST_F(AppTest, PinnedEntryWithALineBreakIsSkippedAndTheOthersSaved) {
  app_->SetConfigFile(ini_);
  CFixedFlow fixed;
  const struOperation kept1{u"/s/a.qly", u"甲"}, broken{u"/s/b.qly", u"secret\nline"},
      kept2{u"/s/c.qly", u"丙"};
  // Pinned in this order, the broken entry has index 1, which is the number the log gives. After
  // the save the third entry moves up, so the loaded list has no gap.
  for (const struOperation& entry : {kept1, broken, kept2}) fixed.Pin(entry);
  ASSERT_TRUE(fixed.Save(Library()));
  CFixedFlow loaded;
  loaded.Load(Library());
  EXPECT_EQ(loaded.Entries(), (std::vector<struOperation>{kept1, kept2}));
  EXPECT_TRUE(LogText().contains("pinned[1]")) << LogText().toStdString();
  EXPECT_FALSE(LogText().contains("secret"));
}

// A hostile event-script count in a registry of 2 000 lines costs no more
// than the list's cap, read in one go.
TEST_F(AppTest, HostileEventScriptCountLoadsAtOnce) {
  platform::Registry registry("Quillery");
  // The count claims INT_MAX entries while only entry 0 exists. The 2000 padding lines make the
  // registry slow to read, so a loop up to the count, or one that reads the registry again for
  // each entry, would run past the time limit.
  std::vector<platform::Registry::Write> writes{{"EventScript", "EventScriptNumber", INT_MAX},
                                                {"EventScript", "EventScriptName_0", std::string("EVENT_NAME_STARTED")},
                                                {"EventScript", "EventScriptFile_0", std::string("/s/start.js")}};
  for (int i = 0; i < 2000; ++i)
    writes.push_back({"Padding", "Line" + std::to_string(i), std::string("value")});
  ASSERT_TRUE(registry.SetValues(writes));
  QElapsedTimer timer;
  timer.start();
  app_->LoadEventScripts();
  EXPECT_LT(timer.elapsed(), 2000);
  // The real entry must survive the capped count; at throws if it is missing, which fails the
  // test.
  EXPECT_EQ(app_->EventScripts().at("EVENT_NAME_STARTED"), "/s/start.js");
}

TEST_F(AppTest, WithoutAWindowTheScriptsWindowNamesReadEmpty) {
  const QString script = world_.Write(
      "names.js",
      "SetValue('fixed_work_flow_name_0', '[' + GetValue('ROOT_CONF_FILE') + GetValue('EDIT_NAME')"
      " + GetValue('EDIT_VALUE') + ']');"
      "SetValue('EDIT_NAME', 'x'); SetValue('PROCESS_LIST', 'PROC_CAP=a&PROC_CUR=1&PROC_TOT=2');");
  ASSERT_TRUE(app_->GetParamer().RunScript(script.toStdString(), 0, std::nullopt));
  EXPECT_EQ(app_->Settings().ReadSetting("fixed_work_flow", "fixed_work_flow_name_0", "<none>"), "[]");
}

namespace {

using namespace res;

// The main window driven by event scripts through the parameter object.
class ScriptWindowTest : public DialogTest {
 protected:
  // Hides the MakeStore of DialogTest: it takes one item with its value and saves it with a store
  // object of its own, so the file exists before the window opens it.
  QString MakeStore(const QString& name, const std::string& item, const std::string& value) {
    const std::string path = world_.Path(name).toStdString();
    CLedgerwellStand store;
    std::string error;
    store.Open(path, error);
    store.SetValue(item, value);
    EXPECT_EQ(store.Save(path, error), 0) << error;
    return world_.Path(name);
  }
  // Event name -> script text, in the settings the window reads at start.
  void SetEvents(const std::vector<std::pair<QString, QByteArray>>& events) {
    app_->Settings().WriteSettingInt("EventScript", "EventScriptNumber", static_cast<int>(events.size()));
    for (size_t i = 0; i < events.size(); ++i) {
      const QString file = world_.Write(QString("event%1.js").arg(i), events[i].second);
      app_->Settings().WriteSetting("EventScript", QString("EventScriptName_%1").arg(i), events[i].first);
      app_->Settings().WriteSetting("EventScript", QString("EventScriptFile_%1").arg(i), file);
    }
  }
  QString Fixed(const QString& key) const {
    return app_->Settings().ReadSetting("fixed_work_flow", key, "<none>");
  }
  // The window's controls carry their id as object name, so the edit area is found by the number
  // as text.
  QString Shown() const {
    return dlg_->findChild<QPlainTextEdit*>(QString::number(IDC_VALUE))->toPlainText();
  }
  // Reads the file with a separate store object, so a value that is merely shown in the window
  // does not count as stored.
  static std::string Stored(const QString& path, const std::string& item) {
    CLedgerwellStand store;
    std::string error, value;
    EXPECT_EQ(store.Open(path.toStdString(), error), 0) << error;
    store.GetValue(item, value, false, false);
    return value;
  }
};

}  // namespace

TEST_F(ScriptWindowTest, StartScriptPinsTheOpenStoreAndItem) {
  const QString store = MakeStore("work.qly", "deploy", "make deploy");
  // The count goes through a name of its own: setting FIXED_WORK_FLOW_NUM_SET to 1 appears in the
  // settings as fixed_work_flow_num. The script can read the store and the item because both are
  // open by the time the start event fires.
  SetEvents({{kEventStarted,
              "SetValue('fixed_work_flow_name_0', GetValue('ROOT_CONF_FILE'));"
              "SetValue('fixed_work_flow_item_0', GetValue('EDIT_NAME'));"
              "SetValue('FIXED_WORK_FLOW_NUM_SET', '1');"}});
  dlg_->SetDataFile(store);
  Start();
  EXPECT_EQ(Fixed("fixed_work_flow_name_0"), store);
  EXPECT_EQ(Fixed("fixed_work_flow_item_0"), "deploy");
  EXPECT_EQ(app_->Settings().ReadSettingInt("fixed_work_flow", "fixed_work_flow_num", 0), 1);
}

TEST_F(ScriptWindowTest, APlainNameSetByOneScriptIsReadByALaterOne) {
  const QString other = MakeStore("other.qly", "x", "X");
  SetEvents({{kEventStarted, "SetValue('note', 'left at start');"},
             {kEventLoadedData, "SetValue('fixed_work_flow_item_1', GetValue('note'));"}});
  Start();
  // No store was given, so the loaded event has not fired during the start. It fires in
  // OpenDataFile below, and its script finds the note that the start script left.
  EXPECT_EQ(Fixed("fixed_work_flow_item_1"), "<none>");
  dlg_->OpenDataFile(other);
  EXPECT_EQ(Fixed("fixed_work_flow_item_1"), "left at start");
}

TEST_F(ScriptWindowTest, EditValueIsStoredInEditModeAndOnlyShownInViewMode) {
  const QString store = MakeStore("values.qly", "item", "old");
  SetEvents({{"SHOW", "SetValue('EDIT_VALUE', 'shown only');"},
             {"STORE", "SetValue('EDIT_VALUE', 'stored');"}});
  dlg_->SetDataFile(store);
  Start();
  // The window starts in view mode: the assignment changes the edit area while the file keeps
  // "old". After ID_ITEM_EDIT the same kind of assignment reaches the file.
  app_->FireEvent("SHOW");
  EXPECT_EQ(Shown(), "shown only");
  EXPECT_EQ(Stored(store, "item"), "old");
  dlg_->RunCommand(ID_ITEM_EDIT);
  app_->FireEvent("STORE");
  EXPECT_EQ(Stored(store, "item"), "stored");
}

// Scripts read the edit area as it is stored: every line break CR LF.
TEST_F(ScriptWindowTest, EditValueReadsLineBreaksAsTheyAreStored) {
  const QString store = MakeStore("lines.qly", "item", "one\r\ntwo");
  // Escaping turns the line break into plain text, so the setting shows exactly which characters
  // the script saw: %0D%0A for CR LF.
  SetEvents({{"COPY", "SetValue('fixed_work_flow_item_9', escape(GetValue('EDIT_VALUE')));"}});
  dlg_->SetDataFile(store);
  Start();
  // The empty file name stands for the store that is already open.
  dlg_->Items().GoTo(struOperation{u"", u"item"});
  app_->FireEvent("COPY");
  EXPECT_EQ(Fixed("fixed_work_flow_item_9"), "one%0D%0Atwo");
}

TEST_F(ScriptWindowTest, ProgressFromAScriptKeepsTheBarInRange) {
  // 3 of 10 gives 30. The second script gives 2147483647 * 100 / 1 = 214748364700, which does not
  // fit in 32 bits: the text shows it in full, while the bar stops at 100. An empty caption ends
  // the progress and hides the bar.
  SetEvents({{"COPY", "SetValue('PROCESS_LIST', 'PROC_CAP=Copy&PROC_CUR=3&PROC_TOT=10');"},
             {"HUGE", "SetValue('PROCESS_LIST', 'PROC_CAP=Copy&PROC_CUR=2147483647&PROC_TOT=1');"},
             {"DONE", "SetValue('PROCESS_LIST', 'PROC_CAP=&PROC_CUR=1');"}});
  Start();
  auto* text = dlg_->findChild<QLabel*>(QString::number(IDC_STATUS_TEXT));
  auto* bar = dlg_->findChild<QProgressBar*>(QString::number(IDC_STATUS_PROGRESS));
  app_->FireEvent("COPY");
  EXPECT_EQ(text->text(), "Copy 30%");
  EXPECT_EQ(bar->value(), 30);
  EXPECT_TRUE(bar->isVisible());
  app_->FireEvent("HUGE");
  EXPECT_EQ(text->text(), "Copy 214748364700%");
  EXPECT_EQ(bar->value(), 100);
  app_->FireEvent("DONE");
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(ScriptWindowTest, ScriptsOpenAStoreAndShowAnItem) {
  const QString first = MakeStore("first.qly", "one", "1");
  const QString second = MakeStore("second.qly", "two", "2");
  SetEvents({{"OPEN", "SetValue('ROOT_CONF_FILE', '" + second.toUtf8() + "');"},
             {"SHOW", "SetValue('EDIT_NAME', 'two');"}});
  dlg_->SetDataFile(first);
  Start();
  app_->FireEvent("OPEN");
  EXPECT_EQ(dlg_->GetDataFile(), second);
  // A freshly opened store shows its listing and not an item, so a script that wants an item has
  // to set EDIT_NAME after ROOT_CONF_FILE.
  EXPECT_EQ(dlg_->GetItemName(), QString::fromUtf8(kListingName));
  app_->FireEvent("SHOW");
  EXPECT_EQ(dlg_->GetItemName(), "two");
  EXPECT_EQ(Shown(), "2");
}
