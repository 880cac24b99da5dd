#include "Ledgerwell/config/ListCommands.h"

#include <algorithm>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/config/Configuration.h"
#include "Ledgerwell/history/HistoryPart.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "common/NumberedList.h"
#include "common/ProfileSettings.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::ToAnsi;

// ---------------------------------------------------------------------------
// A registry list lent to the list editor

namespace {

// The lent file is read whole: the editor keeps every character of a value.
ProfileSettings LentFile(const std::string& path) {
  ProfileSettings file(path);
  file.ReadWholeValues();
  return file;
}

}  // namespace

bool RegistryListCopy::Create(const SettingsAccess& settings, const settings::ListShape& shape) {
  Remove();
  shape_ = shape;
  shape_.cap = std::max(shape.cap, settings::kListEditorCap);
  if (!folder_.Create("list-")) return false;
  path_ = platform::JoinPath(folder_.Path(), std::string(shape.section) + ".ini");
  // A new file is made 0600 inside the 0700 folder: the list may name
  // private files and scripts.
  ProfileSettings copy = LentFile(path_);
  if (WriteList(copy, shape_, ReadList(settings, shape_))) {
    // What the file holds is what the editor starts from: an entry the file
    // could not take stays in the settings as another writer's entry.
    held_.emplace(shape_).Load(copy);
    return true;
  }
  Remove();
  return false;
}

bool RegistryListCopy::CopyBack(SettingsAccess& settings) {
  if (path_.empty() || !held_) return false;
  const ProfileSettings copy = LentFile(path_);
  if (copy.ReadSettingInt(settings::Wide(shape_.section), settings::Wide(shape_.countKey), -1) < 0)
    return false;
  const ListEntries edited = ReadList(copy, shape_);
  return edited == held_->Base() || held_->Save(settings, edited).has_value();
}

void RegistryListCopy::Remove() {
  held_.reset();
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
  if (!copy.Create(app.Settings(), ShapeOf(list))) {
    platform::ui::MessageBox(window_.Window(), QStringLiteral("无法打开临时文件"),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return;
  }
  RunProgramAndWait(window_, ListEditorArguments(list, program, copy.Path()));
  copy.CopyBack(app.Settings());
}
