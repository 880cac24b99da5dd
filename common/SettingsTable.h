// The names of the main program's settings: every section, key and numbered
// list the program, its parts and its scripts' parameter object read or
// write, in one table. No other file spells them; the list editor gets them
// from here as its arguments.
//
// Names are ASCII, so one spelling serves the INI files (bytes of the system
// code page), the registry and the wide-text settings access.
#pragma once

#include <string>
#include <string_view>

namespace settings {

// A name of this table as wide text.
inline std::u16string Wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// ---------------------------------------------------------------------------
// Single values

// Always in the registry, whatever the mode.
inline constexpr char kSystemConfig[] = "SystemConfig";
inline constexpr char kConfigFile[] = "File";              // the configuration INI in use
inline constexpr char kHomeDirectory[] = "HomeDirectory";  // folder of the helper programs
inline constexpr char kStartAccess[] = "StartAccess";      // network store asked at start

inline constexpr char kLastOperator[] = "LastOperator";
inline constexpr char kLastStore[] = "FileName";       // store open when the window ended
inline constexpr char kLastFolder[] = "FilePath";      // folder of the store opened last
inline constexpr char kHandedOver[] = "FileNameDDE";   // registry: path from a second start

// Always in the registry.
inline constexpr char kWorkFlow[] = "WORK_FLOW";
inline constexpr char kWorkFlowRoot[] = "WORK_FLOW_ROOT";
inline constexpr char kBrowserTreeWidth[] = "BROWSER_TREE_WIDTH";  // the browser's splitter

// ---------------------------------------------------------------------------
// Numbered lists: a count key and, for entry n, the key prefix + n of its
// first value and, in two-value lists, of its second value. The cap is the
// most entries a list is read with: a larger count is damage (or a hostile
// file) and reading stops there, so no count can make a start read billions
// of keys. Lists that become menus are capped at their menu's id range.

struct ListShape {
  const char* name;          // how logs name the list
  const char* section;
  const char* countKey;
  const char* firstPrefix;
  const char* secondPrefix;  // empty: one value per entry
  const char* selectedKey;   // the list editor's selected row; empty: none
  int cap;
};

// Room of each menu built from a list (its command-id range).
inline constexpr int kMenuListCap = 2000;

// Recent stores, newest first; menu "最近使用文件".
inline constexpr ListShape kRecentFiles{"recent", "LastOperator", "FileN", "File_", "", "",
                                        kMenuListCap};
// Main stores; menu "主要文件".
inline constexpr ListShape kMainFiles{"main", "FixedFile", "FixedFileNumber", "FixedFile_", "",
                                      "FixedFileDefault", kMenuListCap};
// Pinned entries of the quick list: item name first, store file second (the
// list editor's column order).
inline constexpr ListShape kPinned{"pinned",
                                   "fixed_work_flow",
                                   "fixed_work_flow_num",
                                   "fixed_work_flow_item_",
                                   "fixed_work_flow_name_",
                                   "fixed_work_flow_default",
                                   10000};
// Tools: caption first, program text second; menu "工具".
inline constexpr ListShape kTools{"tools",          "ADDIN_TOOL_SEG",    "ADDIN_TOOL_NUM",
                                  "ADDIN_TOOL_NAME_", "ADDIN_TOOL_NAME2_", "ADDIN_TOOL_DEF",
                                  kMenuListCap};
// Event scripts: event name first, script second. Six events exist; a
// longer list only repeats them.
inline constexpr ListShape kEventScripts{"events",           "EventScript",
                                         "EventScriptNumber", "EventScriptName_",
                                         "EventScriptFile_",  "EventScriptDefault",
                                         1000};
// The navigation history: store file first, item second; the current entry.
inline constexpr ListShape kHistory{"history",              "REDO_UNDU_SEG",
                                    "REDO_UNDU_NUM",        "REDO_UNDU_NAME_FILE_",
                                    "REDO_UNDU_NAME_ITEM_", "REDO_UNDU_SELED",
                                    10000};
// A store's export list (its own INI beside the store): item, target path.
inline constexpr ListShape kExportList{"export",
                                       "EXPORT_ALL_FILE_SEG",
                                       "EXPORT_ALL_FILE_NUM",
                                       "EXPORT_ALL_FILE_NAME_",
                                       "EXPORT_ALL_FILE_NAME2_",
                                       "EXPORT_ALL_FILE_DEF",
                                       100000};
// Work-set roots, always in the registry, oldest first; the menu offers the
// newest of them.
inline constexpr ListShape kWorkSetRoots{"roots", "FIXED_WORKFLOW", "FIXED_WORKFLOW_NUMBER",
                                         "FIXED_WORKFLOW_", "", "", kMenuListCap};

// Working copies of protected stores' files on disk, always in the registry
// so that a run ending without its close sequence leaves them listed: path
// first, second the file's state when it was written ("mtime-ns size inode",
// empty once a read-back may not have reached the store file).
inline constexpr ListShape kWorkingCopies{"working copies", "EMBEDDED_WORK_COPY", "WORK_COPY_NUM",
                                          "WORK_COPY_", "WORK_COPY_STATE_", "", 10000};

// Room of the list editor's list dialog: it refuses a longer list rather
// than show it cut, so the lists lent to it are read up to this many.
inline constexpr int kListEditorCap = 100000;

// The key of value 0 (first) or 1 (second) of entry n.
inline std::string EntryKey(const ListShape& shape, int value, size_t n) {
  return (value == 0 ? shape.firstPrefix : shape.secondPrefix) + std::to_string(n);
}
inline bool HasSecond(const ListShape& shape) { return shape.secondPrefix[0] != '\0'; }

// Sections that live in the registry whatever the mode, and the one key of
// another section that does.
inline bool LivesInRegistry(std::string_view section, std::string_view key) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const auto is = [&](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return false;
    return true;
  };
  return is(section, kSystemConfig) || is(section, kWorkFlow) ||
         is(section, kWorkSetRoots.section) || is(section, kWorkingCopies.section) ||
         (is(section, kLastOperator) && is(key, kHandedOver));
}

// ---------------------------------------------------------------------------
// A network store's .inet file (its own INI): the store's address, and the
// file the exchanges are logged to.
inline constexpr char kInetSection[] = "INTERNET_URL_ITEM";
inline constexpr char kInetUrl[] = "INTERNET_URL_URL";
inline constexpr char kInetLog[] = "INTERNET_URL_LOG";

}  // namespace settings
