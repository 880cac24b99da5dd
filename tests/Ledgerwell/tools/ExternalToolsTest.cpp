// The formatter, the outside editor and the tools in the real window, with
// the probe standing in for the programs (found in the home folder, through
// $VISUAL or as a tool's program text) and the real formatter: what each
// program gets, what comes back into the edit area, the modified flag and
// the mode afterwards, password items and stand-ins, failures, and the menu
// "工具".

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Ledgerwell/tools/ExternalTools.h"
#include "common/LedgerwellStand.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "tests/Ledgerwell/DialogSupport.h"
#include "tests/platform/probe/ProbeRecord.h"

using namespace res;
using platform::ui::Answer;
using platform::ui::ScriptedPromptService;
using Words = std::vector<std::string>;

namespace {

const QString kQuestion = QStringLiteral("当前密码受系统保护,编辑将会显示密码内容,是否继续?");
const QString kCannotStart = QStringLiteral("无法启动进程");
const QString kCannotOpen = QStringLiteral("无法打开临时文件");

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name), old_(qgetenv(name)) {}
  ~EnvGuard() {
    if (old_.isNull())
      qunsetenv(name_);
    else
      qputenv(name_, old_);
  }
  void Set(const QByteArray& value) const { qputenv(name_, value); }
  void Unset() const { qunsetenv(name_); }

 private:
  const char* name_;
  QByteArray old_;
};

class ExternalToolsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    home_ = world_.Path("home 主目录");
    QDir().mkpath(home_);
    app_->Settings().WriteProfileString("SystemConfig", "HomeDirectory", home_ + '/');
    record_.Set(world_.Path("record").toLocal8Bit());
    append_.Unset();
    visual_.Unset();
  }

  // The probe under a program's name in the home folder.
  QString Install(const QString& name) {
    const QString path = QDir(home_).filePath(name);
    EXPECT_TRUE(QFile::link(QUILLERY_PROCESS_PROBE, path));
    return path;
  }
  // A store with its items; an item whose value is "@file" holds this
  // file as an embedded file.
  QString MakeStore(const std::vector<std::pair<std::string, std::string>>& items,
                    const std::string& password = {}) {
    const std::string path = world_.Path("notes.qly").toStdString();
    const QString embedded = world_.Write("embedded.txt", "embedded");
    CLedgerwellStand store;
    std::string error;
    store.Open(path, error);
    for (const auto& [item, value] : items) {
      if (value == "@file")
        EXPECT_TRUE(store.AddFile(item, embedded.toStdString(), "2024-01-02 03:04:05"));
      else
        store.SetValue(item, value);
    }
    if (!password.empty()) store.SetPassword(password);
    EXPECT_EQ(store.Save(path, error), 0) << error;
    return world_.Path("notes.qly");
  }
  // The window on a store, showing one of its items.
  void Show(const std::vector<std::pair<std::string, std::string>>& items, const QString& item) {
    store_ = MakeStore(items);
    dlg_->SetDataFile(store_);
    Start();
    dlg_->OpenFileItem(store_, item);
  }
  std::string Stored(const std::string& name, const std::string& password = {}) const {
    CLedgerwellStand store;
    std::string error, value;
    store.SetStorePath(store_.toStdString());
    if (!password.empty()) store.SetPassword(password);
    EXPECT_EQ(store.Open(store_.toStdString(), error), 0) << error;
    store.GetValue(name, value, false, false);
    return value;
  }
  CEditCodeList* Edit() const { return dlg_->findChild<CEditCodeList*>(QString::number(IDC_VALUE)); }
  bool Modified() const { return Edit()->document()->isModified(); }
  // What the program recorded; empty when none ran. Read once.
  probe::Record Ran() const {
    const probe::Record seen(world_.Path("record").toStdString());
    QFile::remove(world_.Path("record"));
    return seen;
  }
  // Exchange folders still in the private temporary folder.
  static QStringList Leftovers() {
    return QDir(QString::fromStdString(platform::PrivateTempDir()))
        .entryList({QStringLiteral("text-*")}, QDir::AllEntries | QDir::Hidden);
  }
  void SetTools(const std::vector<std::pair<QString, QString>>& tools) {
    app_->Settings().WriteSettingInt("ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", static_cast<int>(tools.size()));
    for (size_t n = 0; n < tools.size(); ++n) {
      app_->Settings().WriteSetting("ADDIN_TOOL_SEG", QStringLiteral("ADDIN_TOOL_NAME_%1").arg(n), tools[n].first);
      app_->Settings().WriteSetting("ADDIN_TOOL_SEG", QStringLiteral("ADDIN_TOOL_NAME2_%1").arg(n), tools[n].second);
    }
  }
  static QString Probe() { return QStringLiteral(QUILLERY_PROCESS_PROBE); }

  QString home_, store_;
  EnvGuard record_{"PROBE_RECORD"}, append_{"PROBE_APPEND"}, visual_{"VISUAL"};
};

// Another item shown while the editor runs (a hot key, a script) never gets
// the text that came back for the first one.
TEST_F(ExternalToolsTest, TextBackFromTheEditorNeverGoesIntoAnotherItem) {
  Install("notepad++");
  Show({{"a", "alpha"}, {"b", "beta"}}, "a");
  append_.Set("+edited");
  EnvGuard sleep("PROBE_SLEEP_MS");
  sleep.Set("400");
  QTimer::singleShot(100, [this] { dlg_->OpenFileItem(store_, "b"); });
  prompts_->ExpectMessage(QStringLiteral("外部程序运行期间显示的条目已改变,返回的文本没有放入编辑区"),
                          Answer::Ok);
  dlg_->RunCommand(ID_EDIT_EXTERNALLY);
  EXPECT_EQ(dlg_->GetItemName(), "b");
  EXPECT_EQ(dlg_->GetEditText(), "beta");
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(prompts_->Finished());
  EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(ExternalToolsTest, FormatterRewritesThePrivateFileAndItsTextIsAnEdit) {
  const QString formatter = Install("astyle");
  Show({{"code", "int x;\r\n中文"}, {"other", "o"}}, "code");
  append_.Set("\r\n// 格式");

  dlg_->RunCommand(ID_FORMAT_CODE);
  const probe::Record seen = Ran();
  const Words argv = seen.All("arg");
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[0], formatter.toStdString());
  EXPECT_EQ(Words(argv.begin() + 1, argv.end() - 1),
            (Words{"--style=ansi", "--indent=spaces=4", "--lineend=windows"}));
  EXPECT_EQ(seen.One("last_mode"), "600");
  EXPECT_EQ(seen.One("last_content"), "int x;\r\n中文");
  EXPECT_FALSE(platform::FileExists(platform::FolderOf(argv.back())));
  EXPECT_TRUE(Leftovers().isEmpty());
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(Edit()->Text(), QStringLiteral("int x;\r\n中文\r\n// 格式"));
  // Like a typed change: 保存 shows, and one undo takes it back to the
  // stored text, which is no change.
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(dlg_->Control(IDC_SAVE)->isVisible());
  EXPECT_FALSE(Edit()->isReadOnly());
  Edit()->undo();
  EXPECT_EQ(Edit()->Text(), QStringLiteral("int x;\r\n中文"));
  EXPECT_FALSE(Modified());
  EXPECT_FALSE(dlg_->Control(IDC_SAVE)->isVisible());

  // A typed edit not yet committed stays pending, formatted; choosing
  // another item keeps it as it keeps typed text.
  Edit()->moveCursor(QTextCursor::End);
  QTest::keyClicks(Edit(), "!");
  dlg_->RunCommand(ID_FORMAT_CODE);
  EXPECT_TRUE(Modified());
  dlg_->OpenFileItem(store_, "other");
  dlg_->RunCommand(IDC_SAVE);
  EXPECT_EQ(Stored("code"), "int x;\r\n中文!\r\n// 格式");

  // Formatting that changes nothing changes no mode.
  dlg_->OpenFileItem(store_, "other");
  append_.Set("");
  dlg_->RunCommand(ID_FORMAT_CODE);
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(Edit()->isReadOnly());
}

TEST_F(ExternalToolsTest, EditorAndToolsLeaveAnEditThatSavingStores) {
  struct Case {
    const char* how;
    std::function<void()> setUp;
    int command;
    std::function<Words()> program;  // argv without the file
    const char* appended;
  } const cases[] = {
      {"notepad++ in the home folder", [&] { Install("notepad++"); }, ID_EDIT_EXTERNALLY,
       [&] { return Words{QDir(home_).filePath("notepad++").toStdString()}; }, ""},
      {"$VISUAL", [&] { visual_.Set(("'" + Probe() + "' -f").toLocal8Bit()); }, ID_EDIT_EXTERNALLY,
       [&] { return Words{Probe().toStdString(), "-f"}; }, "\r\n中文"},
      {"a tool", [&] { SetTools({{"t", "'" + Probe() + "' --in \"a b\""}}); }, ID_TOOL_FIRST,
       [&] { return Words{Probe().toStdString(), "--in", "a b"}; }, "+"},
  };
  Show({{"note", "same"}}, "note");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    c.setUp();
    dlg_->OpenFileItem(store_, "note");
    ASSERT_TRUE(Edit()->isReadOnly());
    append_.Set(c.appended);
    dlg_->RunCommand(c.command);
    Words argv = Ran().All("arg");
    ASSERT_FALSE(argv.empty());
    argv.pop_back();
    EXPECT_EQ(argv, c.program());
    // Edit mode as after the edit command; a text that came back unchanged
    // is no change.
    const std::string expected = Stored("note") + c.appended;
    EXPECT_EQ(Edit()->Text().toStdString(), expected);
    EXPECT_EQ(Modified(), *c.appended != '\0');
    EXPECT_FALSE(Edit()->isReadOnly());
    dlg_->RunCommand(IDC_SAVE);
    EXPECT_EQ(Stored("note"), expected);
    QFile::remove(QDir(home_).filePath("notepad++"));
    visual_.Unset();
  }
}

TEST_F(ExternalToolsTest, AProgramThatCannotStartIsToldOverTheWindowAndNothingChanges) {
  struct Case {
    const char* how;
    int command;
    QString toolText;
  } const cases[] = {
      {"no outside editor and no $VISUAL", ID_EDIT_EXTERNALLY, {}},
      {"a tool that is not there", ID_TOOL_FIRST, QStringLiteral("/nonexistent/tool -x")},
      {"a tool text left open", ID_TOOL_FIRST, QStringLiteral("tool 'open")},
  };
  Show({{"note", "kept"}}, "note");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SetTools({{"t", c.toolText}});
    dlg_->OpenFileItem(store_, "note");
    bool shownWhenTold = false;
    prompts_->ExpectMessage(kCannotStart, Answer::Ok, {}, [&] { shownWhenTold = dlg_->isVisible(); });
    dlg_->RunCommand(c.command);
    EXPECT_TRUE(prompts_->Finished());
    EXPECT_TRUE(shownWhenTold);
    EXPECT_EQ(Edit()->Text(), "kept");
    EXPECT_FALSE(Modified());
    EXPECT_FALSE(dlg_->Control(IDC_SAVE)->isVisible());
    EXPECT_TRUE(Edit()->isReadOnly());
    EXPECT_TRUE(Leftovers().isEmpty());
  }
}

// The password shown in the clear for a program that then cannot start is
// masked again.
TEST_F(ExternalToolsTest, AFailedStartMasksThePasswordAgain) {
  store_ = MakeStore({{"邮箱密码", "secret"}}, "pw");
  dlg_->SetDataFile(store_);
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  Start();
  dlg_->OpenFileItem(store_, QStringLiteral("邮箱密码"));
  prompts_->ExpectMessage(kQuestion, Answer::Yes, QStringLiteral("编辑密码"));
  prompts_->ExpectMessage(kCannotStart, Answer::Ok);
  dlg_->RunCommand(ID_EDIT_EXTERNALLY);
  EXPECT_TRUE(prompts_->Finished());
  EXPECT_EQ(Edit()->Text(), "******");
  EXPECT_TRUE(Edit()->isReadOnly());
}

TEST_F(ExternalToolsTest, AMaskedPasswordGoesOutOnlyAfterTheEditQuestion) {
  Install("notepad++");
  store_ = MakeStore({{"邮箱密码", "secret"}}, "pw");
  dlg_->SetDataFile(store_);
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  Start();
  dlg_->OpenFileItem(store_, QStringLiteral("邮箱密码"));
  ASSERT_EQ(Edit()->Text(), "******");

  prompts_->ExpectMessage(kQuestion, Answer::No, QStringLiteral("编辑密码"));
  dlg_->RunCommand(ID_EDIT_EXTERNALLY);
  EXPECT_TRUE(Ran().Empty());
  EXPECT_EQ(Edit()->Text(), "******");
  EXPECT_TRUE(Edit()->isReadOnly());

  append_.Set("2");
  prompts_->ExpectMessage(kQuestion, Answer::Yes, QStringLiteral("编辑密码"));
  dlg_->RunCommand(ID_EDIT_EXTERNALLY);
  EXPECT_EQ(Ran().One("last_content"), "secret");
  EXPECT_EQ(Edit()->Text(), "secret2");
  dlg_->RunCommand(IDC_SAVE);
  EXPECT_EQ(Stored("邮箱密码", "pw"), "secret2");
}

TEST_F(ExternalToolsTest, AStandInComesBackAsOneAndIsNeverStored) {
  Install("astyle");
  Install("notepad++");
  Show({{"note", "value"}, {"file", "@file"}}, "note");
  int fileEdits = 0;
  QObject::disconnect(&dlg_->Tools(), &CExternalTools::embeddedFileEditRequested, nullptr, nullptr);
  QObject::connect(&dlg_->Tools(), &CExternalTools::embeddedFileEditRequested, [&] { ++fileEdits; });
  append_.Set("\r\nextra");
  struct Case {
    const char* item;
    int command;
  } const cases[] = {{"所有信息", ID_EDIT_EXTERNALLY}, {"file", ID_FORMAT_CODE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    dlg_->OpenFileItem(store_, QString::fromUtf8(c.item));
    const QString shown = Edit()->Text();
    dlg_->RunCommand(c.command);
    EXPECT_EQ(Ran().One("last_content"), shown.toStdString());
    EXPECT_EQ(Edit()->Text(), shown + "\r\nextra");
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(Edit()->isReadOnly());
    dlg_->Items().CommitEdit();
    dlg_->RunCommand(IDC_SAVE);
  }
  EXPECT_EQ(Stored("note"), "value");
  CLedgerwellStand stored;
  std::string error;
  ASSERT_EQ(stored.Open(store_.toStdString(), error), 0);
  EXPECT_TRUE(stored.IsFile("file"));

  // The outside editor on an embedded file edits the file itself.
  dlg_->RunCommand(ID_EDIT_EXTERNALLY);
  EXPECT_EQ(fileEdits, 1);
  EXPECT_TRUE(Ran().Empty());
}

TEST_F(ExternalToolsTest, ATemporaryFileThatCannotBeMadeOrReadBackLeavesTheText) {
  Show({{"note", "kept"}}, "note");
  dlg_->RunCommand(ID_ITEM_EDIT);
  QTest::keyClicks(Edit(), "!");

  // A tool that removes the file it was given.
  SetTools({{"rm", "rm"}});
  prompts_->ExpectMessage(kCannotOpen, Answer::Ok);
  dlg_->RunCommand(ID_TOOL_FIRST);
  EXPECT_TRUE(prompts_->Finished());
  EXPECT_EQ(Edit()->Text(), "!kept");
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(Leftovers().isEmpty());

  // No room for the file: nothing is started.
  Install("astyle");
  const QString temp = QString::fromStdString(platform::PrivateTempDir());
  ASSERT_TRUE(QDir().rename(temp, temp + ".away"));
  QFile blocker(temp);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  prompts_->ExpectMessage(kCannotOpen, Answer::Ok);
  dlg_->RunCommand(ID_FORMAT_CODE);
  QFile::remove(temp);
  ASSERT_TRUE(QDir().rename(temp + ".away", temp));
  EXPECT_TRUE(Ran().Empty());
  EXPECT_EQ(Edit()->Text(), "!kept");
}

TEST_F(ExternalToolsTest, TheRealFormatterFormatsC) {
  Show({{"c", "int main(){\r\nif(x){puts(\"中文\");}}\r\n"}}, "c");
  dlg_->RunCommand(ID_FORMAT_CODE);
  EXPECT_EQ(Edit()->Text(), QStringLiteral("int main()\r\n{\r\n    if(x)\r\n    {\r\n        "
                                           "puts(\"中文\");\r\n    }\r\n}\r\n"));
  EXPECT_TRUE(Leftovers().isEmpty());  // its ".orig" backup too
}

// A value of one line ends in no line break: the formatter still breaks it
// into lines, and saving in edit mode stores what it made.
TEST_F(ExternalToolsTest, TheFormattedTextOfAOneLineValueIsSavedInEditMode) {
  Show({{"c", "int main(){if(1){return 0;}}"}}, "c");
  dlg_->RunCommand(ID_ITEM_EDIT);
  dlg_->RunCommand(ID_FORMAT_CODE);
  const QString formatted = QStringLiteral(
      "int main()\r\n{\r\n    if(1)\r\n    {\r\n        return 0;\r\n    }\r\n}");
  EXPECT_EQ(Edit()->Text(), formatted);
  EXPECT_TRUE(Modified());
  dlg_->RunCommand(IDC_SAVE);
  EXPECT_EQ(Stored("c"), formatted.toStdString());
  EXPECT_TRUE(Edit()->isReadOnly());
}

// Whatever line ends the program wrote, each is one line break in the area.
TEST_F(ExternalToolsTest, TextFromTheEditorKeepsEveryFormOfLineBreak) {
  Show({{"note", "a"}}, "note");
  visual_.Set(Probe().toLocal8Bit());
  append_.Set("\nLF\rCR\r\nCRLF\n");
  dlg_->RunCommand(ID_EDIT_EXTERNALLY);
  EXPECT_EQ(Edit()->Text(), "a\r\nLF\r\nCR\r\nCRLF\r\n");
  EXPECT_EQ(Edit()->blockCount(), 5);
  Ran();
}

TEST_F(ExternalToolsTest, TheToolsMenuFollowsTheConfiguration) {
  EXPECT_FALSE(dlg_->RunCommand(ID_TOOLS_PLACEHOLDER));
  Start();
  EXPECT_EQ(Captions(MENU_TOOLS), QStringList{"------"});

  SetTools({{QStringLiteral("格式 & 检查\tnow"), "fmt"}, {"B", "b"}});
  // The menu came back from compact mode.
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_EQ(Captions(MENU_TOOLS), QStringList{"------"});
  ASSERT_TRUE(keys_->Press(Ctrl(Qt::Key_1)));
  EXPECT_EQ(Captions(MENU_TOOLS), (QStringList{QStringLiteral("格式 && 检查 now"), "B"}));
  const QList<QAction*> items = dlg_->SubMenu(MENU_TOOLS)->actions();
  EXPECT_EQ(items[1]->property("commandId").toInt(), ID_TOOL_FIRST + 1);

  // A switch to a configuration with other tools.
  const QString ini = world_.Write("work.ini",
                                   "[ADDIN_TOOL_SEG]\r\nADDIN_TOOL_NUM=1\r\nADDIN_TOOL_NAME_0=Other\r\n"
                                   "ADDIN_TOOL_NAME2_0=" + QByteArray(QUILLERY_PROCESS_PROBE) +
                                       "\r\nADDIN_TOOL_NAME_1=Gone\r\nADDIN_TOOL_NAME2_1=" +
                                       QByteArray(QUILLERY_PROCESS_PROBE) + "\r\n");
  ASSERT_TRUE(dlg_->LoadConfigFile(ini));
  EXPECT_EQ(Captions(MENU_TOOLS), QStringList{"Other"});
  // A tool above the count does nothing, though its keys are still there.
  dlg_->RunCommand(ID_TOOL_FIRST + 1);
  EXPECT_TRUE(Ran().Empty());
  dlg_->RunCommand(ID_TOOL_FIRST);
  EXPECT_FALSE(Ran().Empty());

  // With no tools, the menu keeps what it holds.
  SetTools({});
  dlg_->Tools().RebuildToolsMenu();
  EXPECT_EQ(Captions(MENU_TOOLS), QStringList{"Other"});
}

// A count larger than the list (a damaged setting) makes no empty items:
// the menu shows the tools there are, each under its own id, and scrolls
// when it is longer than the screen.
TEST_F(ExternalToolsTest, ADamagedCountShowsTheToolsThatExist) {
  Start();
  SetTools({{"A", Probe()}, {"", ""}, {"C", Probe()}});
  app_->Settings().WriteSettingInt("ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", 2147483647);
  dlg_->Tools().RebuildToolsMenu();
  EXPECT_EQ(Captions(MENU_TOOLS), (QStringList{"A", "C"}));
  QMenu* menu = dlg_->SubMenu(MENU_TOOLS);
  EXPECT_EQ(menu->actions()[1]->property("commandId").toInt(), ID_TOOL_FIRST + 2);
  EXPECT_TRUE(menu->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, menu));
}

TEST_F(ExternalToolsTest, AScriptToolRunsItsLocalScript) {
  Show({{"note", "v"}}, "note");
  const QString script = world_.Write("tool 工具.js", "SetValue('tool_saw', GetValue('EDIT_NAME'));");
  SetTools({{"js", "JS  " + script + " "}});
  dlg_->RunCommand(ID_TOOL_FIRST);
  std::string saw;
  app_->GetParamer().GetValue("tool_saw", saw);
  EXPECT_EQ(saw, "note");
  EXPECT_TRUE(Leftovers().isEmpty());
}

}  // namespace
