#include "Ledgerwell/config/ListCommands.h"

#include <algorithm>
#include <vector>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/config/Configuration.h"
#include "Ledgerwell/history/HistoryPart.h"
#include "Ledgerwell/window/RunProgram.h"
#include "common/SettingsAccess.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::ToAnsi;

namespace {

std::u16string U16(const std::string& ascii) {
  return QString::fromLatin1(ascii).toStdU16String();
}

std::string Ansi(const std::u16string& text) { return ToAnsi(QString::fromStdU16String(text)); }

std::u16string FromIni(const std::string& text) {
  return platform::ui::FromAnsi(text).toStdU16String();
}

// The keys of entry n: the entry and, for lists with two values, the second.
std::vector<std::string> EntryKeys(const ListKeys& keys, int count) {
  std::vector<std::string> names;
  for (int n = 0; n < count; ++n) {
    names.push_back(keys.prefix + std::to_string(n));
    if (!keys.secondPrefix.empty()) names.push_back(keys.secondPrefix + std::to_string(n));
  }
  return names;
}

}  // namespace

ListKeys KeysOf(EditedList list) {
  // program, caption, two labels, INI file, section, entry prefix,
  // selected-row key, count key and the second prefix when there is one
  const std::vector<std::string> argv = ListEditorArguments(list, std::string(), std::string());
  return {argv[5], argv[8], argv[6], argv.size() > 9 ? argv[9] : std::string()};
}

// ---------------------------------------------------------------------------
// A registry list lent to the list editor

bool RegistryListCopy::Create(const SettingsAccess& settings, const ListKeys& keys) {
  Remove();
  keys_ = keys;
  if (!folder_.Create("list-")) return false;
  path_ = platform::JoinPath(folder_.Path(), keys.section + ".ini");

  const std::u16string section = U16(keys.section);
  const int count =
      std::clamp(settings.ReadSettingInt(section, U16(keys.countKey), 0), 0, kMaxListEntries);
  std::vector<platform::ProfileWrite> writes{{keys.section, keys.countKey, std::to_string(count)}};
  const std::vector<std::string> names = EntryKeys(keys, count);
  std::vector<std::u16string> wide;
  for (const std::string& name : names) wide.push_back(U16(name));
  const std::vector<std::u16string> values = settings.ReadSettings(section, wide, u"");
  for (size_t i = 0; i < names.size(); ++i)
    writes.push_back({keys.section, names[i], Ansi(values[i])});
  // A new file is made 0600 inside the 0700 folder: the list may name
  // private files and scripts.
  if (platform::WritePrivateProfileStrings(writes, path_)) return true;
  Remove();
  return false;
}

bool RegistryListCopy::CopyBack(SettingsAccess& settings) const {
  if (path_.empty()) return false;
  const int count =
      platform::GetPrivateProfileInt(keys_.section.c_str(), keys_.countKey.c_str(), -1, path_.c_str());
  if (count < 0 || count > kMaxListEntries) return false;
  const std::vector<std::string> names = EntryKeys(keys_, count);
  const std::vector<std::string> values =
      platform::ReadProfileStrings(keys_.section, names, "", path_);
  SettingsBatch batch;
  const std::u16string section = U16(keys_.section);
  batch.WriteSettingInt(section, U16(keys_.countKey), count);
  for (size_t i = 0; i < names.size(); ++i)
    batch.WriteSetting(section, U16(names[i]), FromIni(values[i]));
  return settings.WriteSettings(batch);
}

void RegistryListCopy::Remove() {
  folder_.Remove();
  path_.clear();
}

// ---------------------------------------------------------------------------
// The commands

CListCommands::CListCommands(WindowServices& window, CConfiguration& configuration,
                             CHistoryPart& history)
    : window_(window), configuration_(configuration), history_(history) {
  CommandRouter& router = window_.Router();
  router.Add(ID_EDIT_MAIN_FILES, [this] { OnEditMainFiles(); });
  router.Add(ID_EDIT_FIXED_FLOW, [this] { OnEditFixedFlow(); });
  router.Add(ID_CONFIG_TOOLS, [this] { OnConfigTools(); });
  router.Add(ID_CONFIG_EVENT_SCRIPTS, [this] { OnConfigEventScripts(); });
}

void CListCommands::OnEditMainFiles() {
  EditConfigurationList(EditedList::kMainFiles, Saved::kLists);
}

void CListCommands::OnEditFixedFlow() {
  EditConfigurationList(EditedList::kFixedFlow, Saved::kListsAndHistory);
}

// The tools menu follows the configuration, so the reload rebuilds it.
void CListCommands::OnConfigTools() {
  EditConfigurationList(EditedList::kTools, Saved::kListsAndHistory);
}

// The event table is all that depends on this list: no reload of the
// configuration, and so no store events.
void CListCommands::OnConfigEventScripts() {
  RunListEditor(EditedList::kEventScripts);
  window_.App().LoadEventScripts();
}

void CListCommands::EditConfigurationList(EditedList list, Saved saved) {
  configuration_.Switch(QStringLiteral("列表编辑"), [&] {
    configuration_.SaveMainFiles();
    configuration_.SaveRecentFiles();
    if (saved == Saved::kListsAndHistory) history_.SaveHistory();
    RunListEditor(list);
  });
}

void CListCommands::RunListEditor(EditedList list) {
  CLedgerwellApp& app = window_.App();
  const std::string program = ToAnsi(app.GetListEditorPath());
  const QString configFile = app.GetConfigFile();
  if (!configFile.isEmpty()) {
    RunProgramAndWait(window_, ListEditorArguments(list, program, ToAnsi(configFile)));
    return;
  }
  // Registry mode: the editor edits a private copy, which goes back into the
  // registry once it has ended.
  RegistryListCopy copy;
  if (!copy.Create(app, KeysOf(list))) {
    platform::ui::MessageBox(window_.Window(), QStringLiteral("无法打开临时文件"),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return;
  }
  RunProgramAndWait(window_, ListEditorArguments(list, program, copy.Path()));
  copy.CopyBack(app);
}
