/*
 * Turns settings and paths into argument vectors for outside programs, and sorts a tool's
 * configured text into script, program, unusable text or nothing. Each list's captions and keys
 * sit in one record, which both ShapeOf and ListEditorArguments read, so the two cannot disagree
 * about a list. Captions written here in UTF-8 are converted on the way out, while paths and
 * configured texts are taken as already being in the system code page.
 */
#include "Ledgerwell/programs/ExternalPrograms.h"

#include "platform/CodePage.h"
#include "platform/Process.h"

namespace {

// One list's captions, in UTF-8 as written here, and its keys.
struct ListColumns {
  const char* caption;
  const char* firstLabel;
  const char* secondLabel;
  const settings::ListShape& shape;
};

// The adjacent literals join into one argument. Each later piece has to open with "|", or its
// first entry would run into the Val before it.
constexpr const char* kEventChoices =
    "事件名称:|Cap=启动脚本&Val=EVENT_NAME_STARTED|Cap=关闭脚本&Val=EVENT_NAME_CLOSED"
    "|Cap=装入配置文件脚本&Val=EVENT_NAME_LOADED_CONF|Cap=装入数据文件脚本&Val=EVENT_NAME_LOADED_DATA"
    "|Cap=关闭数据文件脚本&Val=EVENT_NAME_CLOSE_DATA|Cap=数据项切换脚本&Val=EVENT_NAME_CHANGE_DATA";

// The records are static, so the returned reference stays valid after the call. The last list
// leaves the switch by break, which gives a value outside the enum a defined result too.
const ListColumns& ColumnsOf(EditedList list) {
  static const ListColumns kMainFiles{"编辑固工作集主要文件", "主要文件:", "文件", settings::kMainFiles};
  static const ListColumns kFixedFlow{"编辑固定数据内容", "名称:", "文件:", settings::kPinned};
  static const ListColumns kTools{"Quillery 插件配置", "工具描述:", "执行文件:", settings::kTools};
  static const ListColumns kEventScripts{"编辑事件处理脚本", kEventChoices, "事件脚本:",
                                         settings::kEventScripts};
  static const ListColumns kExportList{"配置工作集描述", "数据项目:", "存放路径:", settings::kExportList};
  switch (list) {
    case EditedList::kMainFiles: return kMainFiles;
    case EditedList::kFixedFlow: return kFixedFlow;
    case EditedList::kTools: return kTools;
    case EditedList::kEventScripts: return kEventScripts;
    case EditedList::kExportList: break;
  }
  return kExportList;
}

// The list editor reads its arguments in the system code page.
std::string Fixed(const char* utf8) { return platform::Utf8ToAnsi(utf8); }

// The range from tab to CR covers codes 9 to 13. Comparing directly keeps the answer independent
// of the locale, and bytes of multibyte characters above 127 never match, whether char is signed
// or not.
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result points into the caller's text and is valid no longer than that text.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

const settings::ListShape& ShapeOf(EditedList list) { return ColumnsOf(list).shape; }

std::vector<std::string> ListEditorArguments(EditedList list, const std::string& program,
                                             const std::string& iniFile) {
  const ListColumns& columns = ColumnsOf(list);
  const settings::ListShape& shape = columns.shape;
  std::vector<std::string> argv{program,
                                Fixed(columns.caption),
                                Fixed(columns.firstLabel),
                                Fixed(columns.secondLabel),
                                iniFile,
                                shape.section,
                                shape.firstPrefix,
                                shape.selectedKey,
                                shape.countKey};
  if (settings::HasSecond(shape)) argv.emplace_back(shape.secondPrefix);
  return argv;
}

std::vector<std::string> NetworkLoginArguments(const std::string& program, const std::string& inetFile) {
  // Arguments go by position, so the empty ones hold places. LoadInternetConfig stands where list
  // mode has the INI file, and the .inet file where it has the section.
  return {program, Fixed("从Quillery获取配置"), "", "", "LoadInternetConfig", inetFile, "", "", "", "", ""};
}

std::vector<std::string> FormatterArguments(const std::string& program, const std::string& file) {
  // Values keep CR LF line ends; without this a text that ends in no line
  // break would come back with no line break at all.
  return {program, "--style=ansi", "--indent=spaces=4", "--lineend=windows", file};
}

std::optional<std::vector<std::string>> ExternalEditorArguments(const std::string& editor,
                                                                std::string_view visual,
                                                                const std::string& file) {
  // The editor is one path, not a command line; it is not split, so blanks in it do no harm.
  if (!editor.empty()) return std::vector<std::string>{editor, file};
  std::optional<std::vector<std::string>> words = platform::SplitShellWords(visual);
  if (!words || words->empty()) return std::nullopt;
  // Appended after the split, so a path with blanks stays one argument: "gvim -f" and "my
  // file.txt" give three words.
  words->push_back(file);
  return words;
}

ToolAction ChooseToolAction(int tool, int count, std::string_view programText) {
  ToolAction action;
  if (tool < 0 || tool >= count || programText.empty()) return action;
  // No blank is needed after the prefix: "JSrun" and "JS run " both give the script "run". "JS"
  // alone is too short and is split as a program name.
  if (programText.size() > 2 && programText.starts_with("JS")) {
    action.kind = ToolAction::Kind::kScript;
    action.script = Trimmed(programText.substr(2));
    return action;
  }
  std::optional<std::vector<std::string>> words = platform::SplitShellWords(programText);
  if (!words || words->empty()) {
    action.kind = ToolAction::Kind::kBadProgramText;
    return action;
  }
  action.kind = ToolAction::Kind::kProgram;
  action.words = std::move(*words);
  return action;
}
