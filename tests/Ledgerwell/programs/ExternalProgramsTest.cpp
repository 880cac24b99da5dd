/*
 * Checks the exact argument words built for outside programs: the list editor, the network login,
 * the formatter and the user's own editor, and how a tool's configured text is turned into an
 * action. The receiving programs take their arguments by position, so whole vectors are compared,
 * empty words included. Most tests only call the building functions. One starts a real probe
 * process and compares what it received with what was sent.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../TestFiles.h"
#include "../../platform/probe/ProbeRecord.h"
#include "Ledgerwell/programs/ExternalPrograms.h"
#include "platform/CodePage.h"
#include "platform/Process.h"

namespace {

using Words = std::vector<std::string>;
using Kind = ToolAction::Kind;

// A home folder with blanks and Chinese, as a default install may have.
const std::string kEditor = "/home/张 三/Quillery 2/Rowan_Panel";
// The path contains blanks and must still arrive as one word.
const std::string kIni = "/home/张 三/工作 集/配置 1.ini";
// This whole text is one argument. It begins with the caption, followed by six Cap/Val pairs
// separated by bars, and goes where the other lists have a plain caption.
const std::string kEvents =
    "事件名称:|Cap=启动脚本&Val=EVENT_NAME_STARTED|Cap=关闭脚本&Val=EVENT_NAME_CLOSED"
    "|Cap=装入配置文件脚本&Val=EVENT_NAME_LOADED_CONF|Cap=装入数据文件脚本&Val=EVENT_NAME_LOADED_DATA"
    "|Cap=关闭数据文件脚本&Val=EVENT_NAME_CLOSE_DATA|Cap=数据项切换脚本&Val=EVENT_NAME_CHANGE_DATA";

// The words are written out by hand and not built from shared pieces, so a swapped or missing word
// in the tested function shows up. The INI path is at index 4 for every list.
Words Expected(EditedList list, const std::string& ini) {
  switch (list) {
    case EditedList::kMainFiles:
      return {kEditor, "编辑固工作集主要文件", "主要文件:", "文件", ini, "FixedFile", "FixedFile_",
              "FixedFileDefault", "FixedFileNumber"};
    case EditedList::kFixedFlow:
      return {kEditor, "编辑固定数据内容", "名称:", "文件:", ini, "fixed_work_flow", "fixed_work_flow_item_",
              "fixed_work_flow_default", "fixed_work_flow_num", "fixed_work_flow_name_"};
    case EditedList::kTools:
      return {kEditor, "Quillery 插件配置", "工具描述:", "执行文件:", ini, "ADDIN_TOOL_SEG", "ADDIN_TOOL_NAME_",
              "ADDIN_TOOL_DEF", "ADDIN_TOOL_NUM", "ADDIN_TOOL_NAME2_"};
    case EditedList::kEventScripts:
      return {kEditor, "编辑事件处理脚本", kEvents, "事件脚本:", ini, "EventScript", "EventScriptName_",
              "EventScriptDefault", "EventScriptNumber", "EventScriptFile_"};
    // Leaves the switch for the return below it, so every path returns a value. An enumerator
    // without a case of its own would also get the export words.
    case EditedList::kExportList:
      break;
  }
  return {kEditor, "配置工作集描述", "数据项目:", "存放路径:", ini, "EXPORT_ALL_FILE_SEG", "EXPORT_ALL_FILE_NAME_",
          "EXPORT_ALL_FILE_DEF", "EXPORT_ALL_FILE_NUM", "EXPORT_ALL_FILE_NAME2_"};
}

TEST(ListEditorArguments, EveryListInBothModesKeepsItsArgumentCount) {
  // A new EditedList value has to be added here by hand, or it goes untested.
  const EditedList lists[] = {EditedList::kMainFiles, EditedList::kFixedFlow, EditedList::kTools,
                              EditedList::kEventScripts, EditedList::kExportList};
  // Registry mode has no configuration INI: its place stays, empty.
  for (const std::string& ini : {kIni, std::string()}) {
    for (EditedList list : lists) {
      const Words argv = ListEditorArguments(list, kEditor, ini);
      EXPECT_EQ(argv, Expected(list, ini)) << static_cast<int>(list) << " ini=" << ini;
      // The main files list has nine words because it has no second key prefix at the end; the
      // others have ten. Checking the size separately also catches a mistake made in both Expected
      // and the tested function.
      EXPECT_EQ(argv.size(), list == EditedList::kMainFiles ? 9u : 10u);
    }
  }
  // Eleven words, seven of them empty. Leaving out the two before "LoadInternetConfig" would move
  // the path from index 5 to 3.
  EXPECT_EQ(NetworkLoginArguments(kEditor, "/home/张 三/网络 库.inet"),
            (Words{kEditor, "从Quillery获取配置", "", "", "LoadInternetConfig", "/home/张 三/网络 库.inet", "", "",
                   "", "", ""}));
}

TEST(ListEditorArguments, CaptionsArriveInTheSystemCodePage) {
  platform::PinSystemCodePage("GB18030");
  const Words argv = ListEditorArguments(EditedList::kTools, "Rowan_Panel", "a.ini");
  // Comes before the check because the pinned code page outlasts the call and would affect later
  // tests.
  platform::PinSystemCodePage("");
  // The ASCII part is unchanged and each of the four Chinese characters becomes two bytes.
  EXPECT_EQ(argv[1], "Quillery \xb2\xe5\xbc\xfe\xc5\xe4\xd6\xc3");
}

TEST(ListEditorArguments, EmptyArgumentsReachTheProgramInTheirPlaces) {
  test_support::TempDir temp;
  const std::string record = temp.File("record");
  // The child inherits the environment as it is at the start, so the variable must be set before
  // Start.
  setenv("PROBE_RECORD", record.c_str(), 1);
  const Words argv = NetworkLoginArguments(QUILLERY_PROCESS_PROBE, "/home/张 三/网络 库.inet");
  platform::ChildProcess editor;
  ASSERT_TRUE(editor.Start(argv));
  ASSERT_TRUE(editor.Wait());
  unsetenv("PROBE_RECORD");
  // The record includes the program's own path as the first word, so it can be compared with the
  // full argv.
  EXPECT_EQ(probe::Record(record).All("arg"), argv);
}

TEST(ProgramArguments, FormatterAndOutsideEditor) {
  const std::string file = "/tmp/kilnworks-x/text-y/42.cpp";
  EXPECT_EQ(FormatterArguments("/usr/bin/astyle", file),
            (Words{"/usr/bin/astyle", "--style=ansi", "--indent=spaces=4", "--lineend=windows", file}));

  // A configured editor wins over the visual text and is used as one path, blank included. Only
  // the visual text is split into words, with quotes keeping a blank inside a word. No words at
  // all, or an unclosed quote, gives nullopt.
  struct Case {
    std::string editor;
    const char* visual;
    std::optional<Words> argv;
  } const cases[] = {
      {"/home/张 三/notepad++", "gvim -f", Words{"/home/张 三/notepad++", file}},
      {"", "gvim -f", Words{"gvim", "-f", file}},
      {"", "'/opt/my editor/code' --wait", Words{"/opt/my editor/code", "--wait", file}},
      {"", "", std::nullopt},
      {"", "  ", std::nullopt},
      {"", "code 'unclosed", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ExternalEditorArguments(c.editor, c.visual, file), c.argv) << c.visual;
}

TEST(ChooseToolAction, ScriptProgramOrNothing) {
  // Text that starts with an upper-case "JS" and has something after it is a script, with
  // surrounding white space removed; a separator is not needed, as "JSx.js" shows. "JS" alone and
  // "js x" are ordinary programs. The tool index must lie from 0 to count - 1, otherwise nothing
  // is chosen. Empty text also chooses nothing, while blanks alone or an open quote count as bad
  // text. "$HOME;rm" stays one literal word because no shell expands it.
  struct Case {
    int tool;
    int count;
    const char* text;
    Kind kind;
    std::string script;
    Words words;
  } const cases[] = {
      {0, 1, "JS", Kind::kProgram, "", {"JS"}},
      {0, 1, "JS  d:\\s.js ", Kind::kScript, "d:\\s.js", {}},
      {0, 1, "JS\thttps://example.org/工具.js\r\n", Kind::kScript, "https://example.org/工具.js", {}},
      {0, 1, "JSx.js", Kind::kScript, "x.js", {}},
      {0, 1, "js x", Kind::kProgram, "", {"js", "x"}},
      {2, 3, "\"/opt/my tools/fmt\" --in-place", Kind::kProgram, "", {"/opt/my tools/fmt", "--in-place"}},
      {0, 1, "fmt $HOME;rm", Kind::kProgram, "", {"fmt", "$HOME;rm"}},
      {1, 1, "astyle", Kind::kNothing, "", {}},
      {0, 0, "astyle", Kind::kNothing, "", {}},
      {-1, 1, "astyle", Kind::kNothing, "", {}},
      {0, 1, "", Kind::kNothing, "", {}},
      {0, 1, "   ", Kind::kBadProgramText, "", {}},
      {0, 1, "fmt 'open", Kind::kBadProgramText, "", {}},
  };
  for (const Case& c : cases) {
    const ToolAction action = ChooseToolAction(c.tool, c.count, c.text);
    EXPECT_EQ(action.kind, c.kind) << c.text;
    EXPECT_EQ(action.script, c.script) << c.text;
    EXPECT_EQ(action.words, c.words) << c.text;
  }
}

}  // namespace
