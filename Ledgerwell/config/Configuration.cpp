#include "Ledgerwell/config/Configuration.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/history/HistoryPart.h"
#include "Ledgerwell/store/StoreFront.h"
#include "Ledgerwell/window/FileMenus.h"
#include "common/NumberedList.h"
#include "common/SettingsTable.h"
#include "platform/Path.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::ToAnsi;

namespace {

// A path inside a menu text: "&" would mark an accelerator, a tab would start
// the shortcut column.
QString MenuName(const QString& path) {
  QString shown = path;
  shown.replace('&', QLatin1String("&&"));
  shown.replace('\t', ' ');
  return shown;
}

std::u16string U16(const QString& text) { return text.toStdU16String(); }

// Cleared however the switch ends.
class SwitchScope {
 public:
  explicit SwitchScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~SwitchScope() { flag_ = false; }
  SwitchScope(const SwitchScope&) = delete;
  SwitchScope& operator=(const SwitchScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Stored paths

bool StoredPaths::IsDotPath(const QString& entry) {
  return entry == QLatin1String(".") || entry.startsWith(QLatin1String("./")) ||
         entry.startsWith(QLatin1String(".\\"));
}

QString StoredPaths::Complete(const QString& entry, const QString& folder) {
  if (folder.isEmpty()) return entry;
  if (entry == QLatin1String(".")) return folder;
  if (!entry.startsWith(QLatin1String("./")) && !entry.startsWith(QLatin1String(".\\")))
    return entry;
  QString rest = entry.mid(2);
  rest.replace('\\', '/');
  return folder + '/' + rest;
}

QStringList StoredPaths::Load(const QStringList& read, const QString& folder) {
  readAs_.clear();
  QStringList kept;
  for (const QString& entry : read) {
    const QString completed = Complete(entry, folder);
    const QString found = ResolveFilePath(completed);
    if (found.isEmpty()) continue;
    if (completed != entry && found == completed) readAs_[found] = entry;
    kept << found;
  }
  return kept;
}

QString StoredPaths::Stored(const QString& path) const {
  const auto it = readAs_.find(path);
  return it == readAs_.end() ? path : it->second;
}

// ---------------------------------------------------------------------------
// Construction

CConfiguration::CConfiguration(WindowServices& window, CStoreFront& front, CFileMenus& menus,
                               CHistoryPart& history)
    : window_(window),
      front_(front),
      menus_(menus),
      history_(history),
      heldRecent_(settings::kRecentFiles),
      heldMain_(settings::kMainFiles) {
  CommandRouter& router = window_.Router();
  router.Add(ID_ADD_MAIN_FILE, [this] { OnAddMainFile(); });
  for (int id : {ID_CONFIG_INI_MODE, ID_CONFIG_CHANGE_FILE, ID_WORKSET_SWITCH})
    router.Add(id, [this] { OnChooseConfigFile(); });
  router.Add(ID_CONFIG_REGISTRY_MODE, [this] { OnRegistryMode(); });
}

QString CConfiguration::ConfigFolder() const {
  const QString file = window_.App().GetConfigFile();
  return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

// ---------------------------------------------------------------------------
// Loading the configuration into the window

void CConfiguration::LoadConfiguration() {
  using namespace settings;
  CLedgerwellApp& app = window_.App();
  app.SetConfigFile(app.GetProfileString(kSystemConfig, kConfigFile, QString()));
  history_.Model().SetCurrentToLast();
  LoadRecentFiles();
  LoadMainFiles();
  const QString folder = ConfigFolder();
  const QString lastStore = app.ReadSetting(kLastOperator, kLastStore, QString());
  const QString lastFolder = app.ReadSetting(kLastOperator, kLastFolder, QString());
  // A configuration that names its store and folder beside itself keeps
  // naming them so, however often they are written again.
  app.SetDotPaths(StoredPaths::IsDotPath(lastStore) || StoredPaths::IsDotPath(lastFolder));
  QString store = front_.StorePath();
  if (store.isEmpty()) store = front_.StartPath();
  if (store.isEmpty()) store = StoredPaths::Complete(lastStore, folder);
  const QString current = StoredPaths::Complete(lastFolder, folder);
  if (!current.isEmpty()) platform::SetCurrentDir(ToAnsi(current));
  if (const QString found = ResolveFilePath(store); !found.isEmpty()) store = found;
  if (!store.isEmpty()) front_.OpenDataFile(store);
  // A configuration without a store still shows its own lists.
  window_.RebuildFileMenus();
}

void CConfiguration::FollowConfiguration(std::function<void()> step) {
  followers_.push_back(std::move(step));
}

// ---------------------------------------------------------------------------
// Switching

bool CConfiguration::Switch(const QString& what, const std::function<void()>& change,
                            const std::function<void()>& after) {
  if (switching_) {
    WriteLog("配置切换尚未结束,不再切换:%s\n", ToAnsi(what).c_str());
    return false;
  }
  SwitchScope scope(switching_);
  change();
  RebuildConfigMenu();
  LoadConfiguration();
  for (const auto& step : followers_) step();
  if (after) after();
  return true;
}

// The registry keeps the path as it was settled (completed, or found on the
// current drive), or nothing when the file could not be used: the next load
// then neither completes it again nor repeats the message.
void CConfiguration::UseConfigFile(const QString& path) {
  CLedgerwellApp& app = window_.App();
  // What the user added to the lists stays with the configuration it was
  // added to.
  SaveMainFiles();
  SaveRecentFiles();
  app.SetConfigFile(path);
  app.WriteProfileString(settings::kSystemConfig, settings::kConfigFile, app.GetConfigFile());
}

// The new configuration's events fire inside the switch, so a script that
// switches again from them is refused instead of firing them once more.
bool CConfiguration::LoadConfigFile(const QString& path) {
  return Switch(path, [&] { UseConfigFile(path); }, [this] {
    CLedgerwellApp& app = window_.App();
    app.LoadEventScripts();
    app.FireEvent(kEventLoadedConf);
  });
}

void CConfiguration::OnChooseConfigFile() {
  platform::ui::FileQuery query;
  query.filter = QStringLiteral("Quillery系统配置文件(*.ini);;所有文件(*)");
  const std::optional<QString> chosen = window_.Prompts().OpenFile(window_.Window(), query);
  if (!chosen) return;
  Switch(*chosen, [&] { UseConfigFile(*chosen); });
}

void CConfiguration::OnRegistryMode() {
  Switch(QString(), [&] { UseConfigFile(QString()); });
}

void CConfiguration::RebuildConfigMenu() {
  QMenu* operate = window_.SubMenu(MENU_OPERATE);
  if (!operate) return;
  const QList<QAction*> actions = operate->actions();
  for (qsizetype i = kConfigItemsPosition; i < actions.size(); ++i) {
    operate->removeAction(actions[i]);
    delete actions[i];
  }
  const QString file = window_.App().GetConfigFile();
  if (file.isEmpty()) {
    window_.AddCommand(operate, QStringLiteral("设置为本地模式[&L]"), ID_CONFIG_INI_MODE);
    return;
  }
  window_.AddCommand(operate, QStringLiteral("设置为注册表模式[&R]"), ID_CONFIG_REGISTRY_MODE);
  window_.AddCommand(operate, QStringLiteral("改变本地配置[&F] %1").arg(MenuName(file)),
                     ID_CONFIG_CHANGE_FILE);
}

// ---------------------------------------------------------------------------
// Recent and main store files

QStringList CConfiguration::LoadList(HeldList& held, StoredPaths& stored) {
  QStringList read;
  for (const ListEntry& entry : held.Load(window_.App()))
    read << QString::fromStdU16String(entry.first);
  return stored.Load(read, ConfigFolder());
}

// A list this run did not change is not written: what the list editor or a
// hand edit left in the file stays. A changed one is merged into the file's
// list, and the window holds the merged list from then on.
bool CConfiguration::SaveList(HeldList& held, QStringList& list, StoredPaths& stored) {
  ListEntries entries;
  for (const QString& path : list) entries.push_back({U16(stored.Stored(path)), {}});
  const std::optional<ListEntries> written = held.Save(window_.App(), entries);
  if (!written) return entries == held.Base();
  QStringList read;
  for (const ListEntry& entry : *written) read << QString::fromStdU16String(entry.first);
  list = stored.Load(read, ConfigFolder());
  return true;
}

QStringList CConfiguration::SaveFileLists() {
  const QString file = window_.App().GetConfigFile();
  const QString where = file.isEmpty() ? QStringLiteral("注册表") : file;
  QStringList failed;
  if (!SaveList(heldMain_, menus_.MainFiles(), storedMain_))
    failed << QStringLiteral("主要文件:%1").arg(where);
  if (!SaveList(heldRecent_, menus_.RecentFiles(), storedRecent_))
    failed << QStringLiteral("最近使用文件:%1").arg(where);
  return failed;
}

int CConfiguration::LoadRecentFiles() {
  menus_.RecentFiles() = LoadList(heldRecent_, storedRecent_);
  return static_cast<int>(menus_.RecentFiles().size());
}

int CConfiguration::SaveRecentFiles() {
  SaveList(heldRecent_, menus_.RecentFiles(), storedRecent_);
  return static_cast<int>(menus_.RecentFiles().size());
}

int CConfiguration::LoadMainFiles() {
  menus_.MainFiles() = LoadList(heldMain_, storedMain_);
  return static_cast<int>(menus_.MainFiles().size());
}

int CConfiguration::SaveMainFiles() {
  SaveList(heldMain_, menus_.MainFiles(), storedMain_);
  return static_cast<int>(menus_.MainFiles().size());
}

void CConfiguration::OnAddMainFile() {
  const QString store = front_.StorePath();
  QStringList& main = menus_.MainFiles();
  // Without an open store there is nothing to add: an empty entry would only
  // be dropped again at the next load.
  if (store.isEmpty()) {
    window_.ShowStatus(QStringLiteral("没有打开的存储文件,没有添加到主要文件中"), 0);
    return;
  }
  if (main.contains(store)) {
    window_.ShowStatus(QStringLiteral("已在主要文件中:%1").arg(store), 100);
    return;
  }
  if (main.size() > kMainFilesCap) main.removeLast();
  main << store;
  menus_.BuildFileMenu(ID_MAIN_FIRST, window_.SubMenu(MENU_MAIN), main);
  window_.ShowStatus(QStringLiteral("已添加到主要文件中:%1").arg(store), 100);
}
