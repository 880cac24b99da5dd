// The list editor's command line: which mode each argument vector selects, and
// the built program run as the main program runs it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>

#include "tests/Rowan_Panel/RowanTestSupport.h"
#include "Rowan_Panel/Rowan_PanelApp.h"
#include "tests/TestFiles.h"

using namespace rowan_test;

namespace {

QStringList Numbered(int count) {
  QStringList arguments{kProgram};
  for (int i = 1; i < count; ++i) arguments << QString::number(i);
  return arguments;
}

}  // namespace

TEST(CommandLine, CountSelectsTheMode) {
  for (int count = 1; count <= 12; ++count) {
    SCOPED_TRACE(count);
    const CRowan_PanelApp app(Numbered(count));
    const RowanMode expected = count == 6                 ? RowanMode::FtpSettings
                               : count == 7               ? RowanMode::SingleValue
                               : count == 9 || count == 10 ? RowanMode::List
                               : count == 11               ? RowanMode::UnknownWord
                                                           : RowanMode::Usage;
    EXPECT_EQ(app.Mode(), expected);
    EXPECT_EQ(app.NeedsWindow(), expected != RowanMode::UnknownWord);
  }
  QStringList command = Numbered(11);
  command[4] = "InitInstallIniFile";
  EXPECT_EQ(CRowan_PanelApp(command).Mode(), RowanMode::LastOperator);
  EXPECT_FALSE(CRowan_PanelApp(command).NeedsWindow());
  EXPECT_EQ(CRowan_PanelApp(command).CommandArguments()[5], "6");
  command[4] = "LoadInternetConfig";
  EXPECT_EQ(CRowan_PanelApp(command).Mode(), RowanMode::NetworkConfig);
  EXPECT_TRUE(CRowan_PanelApp(command).NeedsWindow());
  for (const char* word : {"initinstallinifile", "INITINSTALLINIFILE", "loadinternetconfig", ""}) {
    command[4] = word;
    EXPECT_EQ(CRowan_PanelApp(command).Mode(), RowanMode::UnknownWord) << word;
  }
}

TEST(CommandLine, MainProgramListsReachTheirKeys) {
  struct Case {
    QStringList arguments;
    QString section, prefix, selected, count, second;
  };
  const QString ini = "/home/用户/配置 文件.ini";
  const Case cases[] = {
      {MainFilesLine(ini), "FixedFile", "FixedFile_", "FixedFileDefault", "FixedFileNumber", ""},
      {FixedFlowLine(ini), "fixed_work_flow", "fixed_work_flow_item_", "fixed_work_flow_default",
       "fixed_work_flow_num", "fixed_work_flow_name_"},
      {ToolsLine(ini), "ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME_", "ADDIN_TOOL_DEF", "ADDIN_TOOL_NUM",
       "ADDIN_TOOL_NAME2_"},
      {EventScriptsLine(ini), "EventScript", "EventScriptName_", "EventScriptDefault",
       "EventScriptNumber", "EventScriptFile_"},
      {ExportListLine(ini), "EXPORT_ALL_FILE_SEG", "EXPORT_ALL_FILE_NAME_", "EXPORT_ALL_FILE_DEF",
       "EXPORT_ALL_FILE_NUM", "EXPORT_ALL_FILE_NAME2_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1].toStdString());
    const CRowan_PanelApp app(c.arguments);
    EXPECT_EQ(app.Mode(), RowanMode::List);
    EXPECT_EQ(app.List().caption, c.arguments[1]);
    EXPECT_EQ(app.List().firstLabel, c.arguments[2]);  // the choice list stays one argument
    EXPECT_EQ(app.List().secondLabel, c.arguments[3]);
    EXPECT_EQ(app.List().iniFile, ini);
    EXPECT_EQ(app.List().section, c.section);
    EXPECT_EQ(app.List().entryPrefix, c.prefix);
    EXPECT_EQ(app.List().selectedKey, c.selected);
    EXPECT_EQ(app.List().countKey, c.count);
    EXPECT_EQ(app.List().secondPrefix, c.second);
  }
  // In registry mode the main program passes an empty INI path: the count
  // and so the mode stay. So does a caption that looks like a Qt option.
  QStringList registryMode = ToolsLine("");
  registryMode[1] = "-reverse";
  const CRowan_PanelApp app(registryMode);
  EXPECT_EQ(app.Mode(), RowanMode::List);
  EXPECT_EQ(app.List().caption, "-reverse");
  EXPECT_TRUE(app.List().iniFile.isEmpty());
  EXPECT_EQ(app.List().secondPrefix, "ADDIN_TOOL_NAME2_");
}

// The built program, started the way the main program starts it, in a
// private world without a display.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world_.isValid()); }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      QDir(world_.path()).mkpath(name);
      QFile::setPermissions(world_.filePath(name),
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      env.insert(name, world_.filePath(name));
    }
    if (!env.contains("LSAN_OPTIONS"))
      env.insert("LSAN_OPTIONS", "suppressions=" QUILLERY_FIXTURES_DIR "/../lsan.supp");
    return env;
  }
  // Runs the program to its end; its exit code (-1 when it did not end).
  int Run(const QStringList& arguments, QString* errors = nullptr, bool display = false) {
    QProcess process;
    QProcessEnvironment env = Environment();
    if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(world_.path());
    process.start(QStringLiteral(QUILLERY_BIN_DIR "/Rowan_Panel"), arguments);
    if (!process.waitForFinished(30000)) return -1;
    if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  static QStringList LastOperator(const QString& word, const QString& ini, const QString& value) {
    return {"从Quillery获取配置", "", "", word, "", ini, value, "", "", ""};
  }
  std::string Bytes(const QString& path) const { return test_support::ReadBytes(path.toStdString()); }

  QTemporaryDir world_;
};

TEST_F(ProgramRun, LastOperatorIsWrittenWithoutADisplay) {
  const QString ini = world_.filePath("安装 配置.ini");
  QString errors;
  EXPECT_EQ(Run(LastOperator("InitInstallIniFile", ini, "/home/用户/笔记 本.qly"), &errors), 0)
      << errors.toStdString();
  EXPECT_EQ(Bytes(ini), "[LastOperator]\r\nFileName=/home/用户/笔记 本.qly\r\n");

  const std::string before = Bytes(ini);
  EXPECT_EQ(Run(LastOperator("initinstallinifile", ini, "/other.qly"), &errors), 2);
  EXPECT_EQ(errors.trimmed(), "未知的命令:initinstallinifile");
  EXPECT_EQ(Bytes(ini), before);

  // A line break would add a line to the file: the write is refused.
  EXPECT_EQ(Run(LastOperator("InitInstallIniFile", ini, "/a\n[Other]\nx=1"), &errors), 1);
  EXPECT_EQ(errors.trimmed(), "写入失败:" + ini);
  EXPECT_EQ(Bytes(ini), before);
}

// A file named in another code page is the file written, byte for byte: no
// look-alike file appears beside it.
TEST_F(ProgramRun, LastOperatorReachesAFileNamedInAnotherCodePage) {
  const std::string ini = world_.filePath("conf").toStdString() + "\xff.ini";
  test_support::WriteBytes(ini, "[Other]\r\nx=1\r\n");
  QProcess process;
  process.setProcessEnvironment(Environment());
  process.setWorkingDirectory(world_.path());
  process.start("/bin/sh", {"-c",
                            QString::fromStdString(test_support::ExecWithBytes(
                                {"", "", "", "InitInstallIniFile", "", ini, "VALUE", "", "", ""})),
                            QStringLiteral(QUILLERY_BIN_DIR "/Rowan_Panel")});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_EQ(test_support::ReadBytes(ini), "[Other]\r\nx=1\r\n[LastOperator]\r\nFileName=VALUE\r\n");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(world_.path().toStdString()))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
  std::filesystem::remove(ini);  // Qt cannot name it to remove the folder
}

// Without a display nothing aborts: a refused command line prints its
// message, a mode with a window says it needs one, and both end with 2.
TEST_F(ProgramRun, WithoutADisplayEveryModeEndsWithALine) {
  const QString ini = world_.filePath("列表.ini");
  const QString noDisplay = "Rowan_Panel: 没有可用的显示,无法打开窗口";
  const std::pair<QStringList, QString> cases[] = {
      {{"a", "b", "c", ini, "S", "P", "K"}, "rwp filename seg name value"},
      {{"-reverse", "b", "c", "", "S", "P", "K", "N"}, "没有指定配置文件"},
      {LastOperator("LoadInternetConfig", "", ""), "没有指定需要配置的初始化文件名."},
      {{"a", "b", "c", ini, "S", "P", "K", "N"}, noDisplay},             // a list
      {{"标题", "值:", "", "节", "键", ini}, noDisplay},                  // one value
      {{"", "", "", ini, "同步"}, noDisplay},                             // FTP settings
      {{"登录", "", "", "LoadInternetConfig", "a.inet", "", "", "", "", ""}, noDisplay},
  };
  for (const auto& [arguments, expected] : cases) {
    SCOPED_TRACE(expected.toStdString());
    QString errors;
    EXPECT_EQ(Run(arguments, &errors), 2);
    EXPECT_EQ(errors, expected + "\n");
  }
  EXPECT_TRUE(QDir(world_.path()).entryList(QDir::Files).isEmpty());
}

// The message box waits for a click that never comes, so the test reads the
// line printed before it and stops the program.
TEST_F(ProgramRun, RefusedCommandLinesPrintTheirMessageFirstAndWriteNothing) {
  const std::pair<QStringList, QString> cases[] = {
      {{"a", "b", "c", "list.ini", "S", "P", "K"}, "rwp filename seg name value"},  // 8 with the program
      {{"-reverse", "b", "c", "", "S", "P", "K", "N"}, "没有指定配置文件"},  // 9, no INI path
      {LastOperator("LoadInternetConfig", "", ""), "没有指定需要配置的初始化文件名."},
  };
  for (const auto& [arguments, expected] : cases) {
    QProcess process;
    QProcessEnvironment env = Environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(world_.path());
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(QUILLERY_BIN_DIR "/Rowan_Panel"), arguments);
    QByteArray errors;
    for (int i = 0; i < 300 && !errors.contains('\n'); ++i) {
      if (process.waitForReadyRead(100)) errors += process.readAllStandardError();
      if (process.state() == QProcess::NotRunning) break;
    }
    process.kill();
    process.waitForFinished(5000);
    const QString first = QString::fromUtf8(errors).section('\n', 0, 0);
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(QDir(world_.path()).entryList(QDir::Files).isEmpty());
  }
}
