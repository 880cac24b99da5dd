// The list editor's four list commands in the real window, with the process
// probe installed as the list editor in the home folder: what it is started
// with, what is written before it starts, what it may hold, and how its edits
// come back in INI mode and in registry mode.

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include "Ledgerwell/config/Configuration.h"
#include "Ledgerwell/config/ListCommands.h"
#include "Ledgerwell/programs/ExternalPrograms.h"
#include "common/NumberedList.h"
#include "common/ProfileSettings.h"
#include "platform/Profile.h"
#include "platform/ui/Text.h"
#include "tests/Ledgerwell/config/ConfigSupport.h"
#include "tests/platform/probe/ProbeRecord.h"

using namespace res;
using platform::ui::ToAnsi;

namespace {

struct ListCase {
  const char* name;
  int command;
  EditedList list;
  bool savesLists;
  bool savesHistory;
  // What the editor writes, and a setting that shows it arrived.
  const char* edits;
  const char* section;
  const char* key;
  const char* value;
};

const ListCase kCases[] = {
    {"MainFiles", ID_EDIT_MAIN_FILES, EditedList::kMainFiles, true, false,
     "FixedFileNumber=1\nFixedFile_0=@", "FixedFile", "FixedFile_0", "@"},
    {"FixedFlow", ID_EDIT_FIXED_FLOW, EditedList::kFixedFlow, true, true,
     "fixed_work_flow_num=1\nfixed_work_flow_name_0=@\nfixed_work_flow_item_0=条目",
     "fixed_work_flow", "fixed_work_flow_item_0", "条目"},
    {"Tools", ID_CONFIG_TOOLS, EditedList::kTools, true, true,
     "ADDIN_TOOL_NUM=1\nADDIN_TOOL_NAME_0=格式化\nADDIN_TOOL_NAME2_0=astyle", "ADDIN_TOOL_SEG",
     "ADDIN_TOOL_NAME_0", "格式化"},
    {"EventScripts", ID_CONFIG_EVENT_SCRIPTS, EditedList::kEventScripts, false, false,
     "EventScriptNumber=1\nEventScriptName_0=EVENT_NAME_CLOSED\nEventScriptFile_0=/s/关闭.js",
     "EventScript", "EventScriptFile_0", "/s/关闭.js"},
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListCommandsTest : public ConfigWindowTest,
                         public ::testing::WithParamInterface<std::tuple<ListCase, bool>> {
 protected:
  void SetUp() override {
    ConfigWindowTest::SetUp();
    UseProbeAsListEditor();
  }
  QString Replaced(const char* text) const {
    return QString::fromUtf8(text).replace('@', other_);
  }

  QString other_;
};

TEST_P(ListCommandsTest, ListsAreWrittenFirstAndTheEditorsEditsComeBack) {
  const auto& [c, iniMode] = GetParam();
  other_ = MakeStore("other.qly", {{"y", "1"}});
  const QString store = MakeStore("open.qly", {{"x", "value"}});
  const QString ini = MakeIni("conf.ini", {"[FixedFile]", "FixedFileNumber=0", "FixedFile_5=above"});
  if (iniMode) {
    UseAtStart(ini);
  } else {
    app_->Settings().WriteSettingInt("FixedFile", "FixedFileNumber", 0);
    app_->Settings().WriteSetting("FixedFile", "FixedFile_5", "above");
  }
  dlg_->SetDataFile(store);
  QString toolsSeen;
  QObject::connect(&dlg_->Configuration(), &CConfiguration::switched, [&] {
    toolsSeen = app_->Settings().ReadSetting("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME_0", "-");
  });
  Start();
  dlg_->OpenFileItem(store, "x");       // a history entry
  dlg_->RunCommand(ID_ADD_MAIN_FILE);   // a main file not written yet

  const QString record = world_.Path("probe.rec");
  ScopedEnv recordTo("PROBE_RECORD", record.toLocal8Bit());
  ScopedEnv snapshot("PROBE_SNAPSHOT", "4");
  ScopedEnv edits("PROBE_INI_SET", Replaced(c.edits).toUtf8());
  dlg_->RunCommand(c.command);
  EXPECT_TRUE(dlg_->isVisible());

  const probe::Record started(record.toStdString());
  ASSERT_FALSE(started.Empty());
  const std::vector<std::string> args = started.All("arg");
  ASSERT_GE(args.size(), 5u);
  EXPECT_EQ(args, ListEditorArguments(c.list, ToAnsi(app_->GetListEditorPath()), args[4]));
  // Only the standard descriptors: no lock file, log or store stays open in
  // the editor.
  for (const std::string& fd : started.All("fd"))
    EXPECT_TRUE(fd.starts_with("0:") || fd.starts_with("1:") || fd.starts_with("2:")) << fd;
  const std::vector<std::string> fds = started.All("fd");
  EXPECT_NE(std::find(fds.begin(), fds.end(), "0:/dev/null"), fds.end());

  const QString seen = QString::fromStdString(started.One("snap_content"));
  if (iniMode) {
    EXPECT_EQ(QString::fromStdString(args[4]), ini);
    EXPECT_EQ(seen.contains("FixedFile_0=" + store), c.savesLists) << seen.toStdString();
    EXPECT_EQ(seen.contains("REDO_UNDU_NUM="), c.savesHistory) << seen.toStdString();
  } else {
    // A private copy of the list, gone once the editor has ended.
    EXPECT_EQ(started.One("snap_mode"), "600");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(args[4])));
    if (c.list == EditedList::kMainFiles) {
      EXPECT_TRUE(seen.contains("FixedFile_0=" + store)) << seen.toStdString();
    }
    EXPECT_EQ(app_->Settings().GetProfileString("FixedFile", "FixedFile_5", {}), "above");
  }

  EXPECT_EQ(app_->Settings().ReadSetting(c.section, c.key, "-"), Replaced(c.value));
  switch (c.list) {
    case EditedList::kMainFiles:
      EXPECT_EQ(dlg_->FileMenus().MainFiles(), QStringList{other_});
      EXPECT_EQ(Captions(MENU_MAIN), QStringList{"[&0] other [" + QDir(world_.Path()).dirName() + "]"});
      break;
    case EditedList::kTools:
      EXPECT_EQ(toolsSeen, "格式化");
      break;
    case EditedList::kEventScripts:
      EXPECT_EQ(app_->EventScripts().at("EVENT_NAME_CLOSED"), ToAnsi("/s/关闭.js"));
      EXPECT_EQ(toolsSeen, "");  // no switch: the followers did not run
      break;
    default:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachListInBothModes, ListCommandsTest,
    ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ListCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "InIniMode" : "InRegistryMode");
    });

// A missing list editor is told; the window comes back and reloads.
TEST_F(ConfigWindowTest, MissingListEditorIsToldAndTheWindowComesBack) {
  app_->Settings().WriteProfileString("SystemConfig", "HomeDirectory", world_.Path("nothing") + '/');
  int followed = 0;
  QObject::connect(&dlg_->Configuration(), &CConfiguration::switched, [&] { ++followed; });
  Start();
  prompts_->ExpectMessage(QStringLiteral("无法启动进程"), platform::ui::Answer::Ok);
  dlg_->RunCommand(ID_EDIT_MAIN_FILES);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(followed, 1);
}

}  // namespace

namespace {

// The copy holds the list as the registry has it; what comes back replaces the
// count and the entries below it, and a copy without a count changes nothing.
TEST(RegistryListCopy, LendsTheListPrivatelyAndTakesBackOnlyAList) {
  TempWorld world;
  CLedgerwellApp app("Quillery");
  app.Settings().WriteSettingInt("ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", 2);
  for (const auto& [key, value] : {std::pair{"ADDIN_TOOL_NAME_0", "甲"}, {"ADDIN_TOOL_NAME2_0", "a"},
                                   {"ADDIN_TOOL_NAME_1", "乙"}, {"ADDIN_TOOL_NAME2_1", "b"},
                                   {"ADDIN_TOOL_NAME_7", "above"}})
    app.Settings().WriteSetting("ADDIN_TOOL_SEG", key, QString::fromUtf8(value));

  QString folder;
  {
    RegistryListCopy copy;
    ASSERT_TRUE(copy.Create(app.Settings(), ShapeOf(EditedList::kTools)));
    const QString path = QString::fromStdString(copy.Path());
    folder = QFileInfo(path).path();
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777,
              QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    const std::string file = copy.Path();
    EXPECT_EQ(platform::ReadProfileString("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME_1", "", file),
              ToAnsi("乙"));
    EXPECT_EQ(platform::ReadProfileString("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME_7", "-", file), "-");

    ASSERT_TRUE(platform::WritePrivateProfileString("ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", "1",
                                                    file.c_str()));
    ASSERT_TRUE(platform::WritePrivateProfileString("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME2_0",
                                                    ToAnsi("丙 \"x y\"").c_str(), file.c_str()));
    ASSERT_TRUE(copy.CopyBack(app.Settings()));
    EXPECT_EQ(app.Settings().ReadSettingInt("ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", 0), 1);
    EXPECT_EQ(app.Settings().ReadSetting("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME2_0", {}), "丙 \"x y\"");
    EXPECT_EQ(app.Settings().ReadSetting("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME_1", {}), "乙");
    EXPECT_EQ(app.Settings().ReadSetting("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME_7", {}), "above");

    ASSERT_TRUE(platform::WritePrivateProfileString("ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", nullptr,
                                                    file.c_str()));
    EXPECT_FALSE(copy.CopyBack(app.Settings()));
    EXPECT_EQ(app.Settings().ReadSettingInt("ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", 0), 1);
  }
  EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace

namespace {

// The copy goes back only when the editor changed it, and then into the list
// as the registry holds it at that moment: a tool added by hand meanwhile
// stays, and so do tools above the menu's cap, which the copy lends too.
TEST(RegistryListCopy, TakesBackOnlyTheEditorsChange) {
  TempWorld world;
  CLedgerwellApp app("Quillery");
  const settings::ListShape& tools = settings::kTools;
  const auto tool = [](int n) {
    const std::u16string number = QString::number(n).toStdU16String();
    return ListEntry{u"工具" + number, u"/bin/t" + number};
  };
  struct Case {
    const char* name;
    int tools;
    bool edited;
  };
  const Case cases[] = {{"unchanged", 2, false}, {"edited", 2, true}, {"long unchanged", 2500, false},
                        {"long edited", 2500, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListEntries entries;
    for (int n = 0; n < c.tools; ++n) entries.push_back(tool(n));
    ASSERT_TRUE(WriteList(app.Settings(), tools, entries));

    RegistryListCopy copy;
    ASSERT_TRUE(copy.Create(app.Settings(), ShapeOf(EditedList::kTools)));
    const ProfileSettings lent(copy.Path());
    EXPECT_EQ(lent.ReadSettingInt(u"ADDIN_TOOL_SEG", u"ADDIN_TOOL_NUM", 0), c.tools);
    // A tool added by hand while the editor runs.
    entries.push_back({u"手加", u"/bin/hand"});
    ASSERT_TRUE(WriteList(app.Settings(), tools, entries));
    if (c.edited) {
      const std::string file = copy.Path();
      ASSERT_TRUE(platform::WritePrivateProfileString("ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME2_0",
                                                      "/bin/edited", file.c_str()));
      entries[0].second = u"/bin/edited";
    }
    ASSERT_TRUE(copy.CopyBack(app.Settings()));
    EXPECT_EQ(ReadList(ProfileSettings(), {"", "ADDIN_TOOL_SEG", "ADDIN_TOOL_NUM", "ADDIN_TOOL_NAME_",
                                           "ADDIN_TOOL_NAME2_", "", 100000}),
              entries);
  }
}

}  // namespace

namespace {

// The session ends while the list editor runs and after it saved a third main
// file: the window waits for the editor, reads the list again and writes no
// older copy over it.
TEST_F(ConfigWindowTest, SessionEndWhileTheListEditorRunsTakesItsListFirst) {
  UseProbeAsListEditor();
  const QString a = MakeStore("a.qly"), b = MakeStore("b.qly"), c = MakeStore("c.qly");
  UseAtStart(MakeIni("conf.ini", {"[FixedFile]", "FixedFileNumber=2", "FixedFile_0=" + a,
                                  "FixedFile_1=" + b}));
  Start();
  ScopedEnv edits("PROBE_INI_SET", ("FixedFileNumber=3\nFixedFile_2=" + c).toUtf8());
  ScopedEnv runs("PROBE_SLEEP_MS", "1500");
  int finishedWhileEditing = -1;
  QTimer::singleShot(300, dlg_.get(), [&] { dlg_->EndSession(); });
  QTimer::singleShot(1000, dlg_.get(), [&] { finishedWhileEditing = finished_->count(); });
  dlg_->RunCommand(ID_EDIT_MAIN_FILES);

  EXPECT_TRUE(QTest::qWaitFor([&] { return finished_->count() == 1; }, 5000));
  EXPECT_EQ(finishedWhileEditing, 0);
  EXPECT_EQ(dlg_->FileMenus().MainFiles(), (QStringList{a, b, c}));
  EXPECT_EQ(app_->Settings().ReadSettingInt("FixedFile", "FixedFileNumber", 0), 3);
  EXPECT_EQ(app_->Settings().ReadSetting("FixedFile", "FixedFile_2", ""), c);
}

}  // namespace
