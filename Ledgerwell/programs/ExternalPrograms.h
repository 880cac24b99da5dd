// What the main window's external-program commands start: the argument
// vectors of the list editor, the formatter and the outside editor, and what a
// configured tool does. Pure functions, so every vector is checked without
// starting anything.
//
// All texts are narrow strings in the system code page, as the programs
// receive them; the fixed captions are converted to it here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/SettingsTable.h"

// The numbered lists the list editor edits in list mode.
enum class EditedList {
  kMainFiles,     // settings::kMainFiles
  kFixedFlow,     // settings::kPinned
  kTools,         // settings::kTools
  kEventScripts,  // settings::kEventScripts
  kExportList,    // settings::kExportList, of a store's export list
};

// The keys of the list.
const settings::ListShape& ShapeOf(EditedList list);

// The list editor in list mode: program, caption, first label, second label,
// INI file, section, entry key prefix, selected-row key, count key and, for
// every list but the main files, the second key prefix. 9 elements for the
// main files, 10 for the others; an empty INI path stays an empty element.
std::vector<std::string> ListEditorArguments(EditedList list, const std::string& program,
                                             const std::string& iniFile);

// The list editor's network login for a network store's .inet file:
// 11 elements, the empty ones kept.
std::vector<std::string> NetworkLoginArguments(const std::string& program, const std::string& inetFile);

// The formatter on the exchanged file.
std::vector<std::string> FormatterArguments(const std::string& program, const std::string& file);

// The outside editor on the exchanged file: the editor found in the home
// folder or PATH (empty when none was), else the words of $VISUAL (a graphical
// editor that waits for its window, such as "gvim -f"), the file appended.
// Nothing when neither names a program or $VISUAL cannot be split. A terminal
// editor from $EDITOR is never used: it has no terminal to run in.
std::optional<std::vector<std::string>> ExternalEditorArguments(const std::string& editor,
                                                                std::string_view visual,
                                                                const std::string& file);

// What running tool n does.
struct ToolAction {
  enum class Kind {
    kNothing,         // no such tool, or no program text
    kScript,          // run the script `script`
    kProgram,         // start `words` with the exchanged file appended
    kBadProgramText,  // the program text names no program or cannot be split
  };
  Kind kind = Kind::kNothing;
  std::string script;
  std::vector<std::string> words;
};

// Tool n of count tools, with the program text configured for it. A text of
// more than two characters that begins with "JS" (exact case) is a script
// reference, the rest with white space trimmed at both ends; any other text is
// split into shell words.
ToolAction ChooseToolAction(int tool, int count, std::string_view programText);
