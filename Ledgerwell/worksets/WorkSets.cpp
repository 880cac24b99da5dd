/*
 * Keeps the current work-set root, a remembered list of roots with its menu, and the export and
 * import of work sets. The list lives in the settings as a count and numbered keys; the menu is
 * refilled from there, so a new root must be stored before the menu is rebuilt. Menu position,
 * command id and the path held in each item's data tie a chosen entry back to its root. Export and
 * import both move the process's current folder before they copy, so paths are made absolute
 * beforehand.
 */
#include "Ledgerwell/worksets/WorkSets.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/window/FileMenus.h"
#include "common/SettingsTable.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/ui/BrowseFolder.h"
#include "platform/ui/MenuScroll.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

const QString kRootSection = QString::fromLatin1(settings::kWorkFlow);
const QString kRootKey = QString::fromLatin1(settings::kWorkFlowRoot);
const QString kRootsSection = QString::fromLatin1(settings::kWorkSetRoots.section);
const QString kRootCountKey = QString::fromLatin1(settings::kWorkSetRoots.countKey);
const QString kRootKeyPrefix = QString::fromLatin1(settings::kWorkSetRoots.firstPrefix);

QString RootKey(int n) { return kRootKeyPrefix + QString::number(n); }

// The menu offers the newest roots, as many as its id range holds.
static_assert(settings::kWorkSetRoots.cap <= ID_WORKSET_DIR_LAST - ID_WORKSET_DIR_FIRST + 1);

// Both separators count, so a root stored with a trailing backslash does not gain a slash after
// it.
bool EndsWithSeparator(const QString& path) {
  return path.endsWith(u'/') || path.endsWith(u'\\');
}

}  // namespace

// The handlers capture this object, so it has to live as long as the router can still call them.
CWorkSets::CWorkSets(WindowServices& window) : window_(window) {
  CommandRouter& router = window_.Router();
  router.Add(ID_WORKSET_SET_ROOT, [this] { OnSetWorkSetRoot(); });
  router.Add(ID_WORKSET_EXPORT, [this] { OnExportWorkSet(); });
  router.Add(ID_WORKSET_IMPORT, [this] { OnImportWorkSet(); });
  router.AddRange(ID_WORKSET_DIR_FIRST, ID_WORKSET_DIR_LAST,
                  [this](int id) { OnWorkSetRootMenu(id); });
}

QString CWorkSets::DefaultRoot() {
  return FromAnsi(platform::HomeDir()) +
         QStringLiteral("/日常工作/管理/记事/工作集");
}

void CWorkSets::Start() {
  CLedgerwellApp& app = window_.App();
  root_ = app.GetProfileString(kRootSection, kRootKey, DefaultRoot());
  const QString completed = CompleteDotPath(root_);
  // Stored again only when the completed path differs from the one read.
  if (completed != root_) SetRoot(completed);
  RebuildWorkSetRootMenu(kRefillRoots);
}

void CWorkSets::Close() {
  RebuildWorkSetRootMenu(kRemoveRoots);
  // Written even if nothing changed, so a default root that was merely in use becomes a stored
  // setting.
  window_.App().WriteProfileString(kRootSection, kRootKey, root_);
}

void CWorkSets::SetRoot(const QString& root) {
  root_ = root;
  window_.App().WriteProfileString(kRootSection, kRootKey, root_);
}

// ---------------------------------------------------------------------------
// Roots

void CWorkSets::OnSetWorkSetRoot() {
  QString folder = root_;
  if (!BrowseFolder(folder, QStringLiteral("选择一个目录"), QStringLiteral("选择导出目录"),
                    window_.Window()))
    return;
  // The order matters for the last step: the rebuild reads the stored list, so the new root has to
  // be in it by then.
  SetRoot(folder);
  AddWorkSetRoot(folder);
  RebuildWorkSetRootMenu(kRefillRoots);
}

// The remembered roots are read straight from the registry file, all in one
// reading: the application reads a registry value at a time.
platform::Registry CWorkSets::Registry() const {
  return platform::Registry(ToAnsi(window_.App().ProgramName()));
}

// Only the keys below the count that the registry holds name roots: a count
// larger than the list (a damaged setting) names no more of them.
std::vector<std::pair<int, std::string>> CWorkSets::RootKeys(int count) const {
  std::vector<std::pair<int, std::string>> keys;
  for (const std::string& name : Registry().Names(ToAnsi(kRootsSection))) {
    const QString key = FromAnsi(name);
    if (!key.startsWith(kRootKeyPrefix, Qt::CaseInsensitive)) continue;
    const QString digits = key.mid(kRootKeyPrefix.size());
    bool number = false;
    const int n = digits.toInt(&number);
    // The digits must be in plain form, so each number has one spelling. With a count of 3, the
    // suffix "2" is taken, "3" is out of range, and "02" or "+2" is refused. The name is kept as
    // the registry spells it, because the prefix was matched without regard to case.
    if (number && n >= 0 && n < count && digits == QString::number(n)) keys.emplace_back(n, name);
  }
  // Highest number first, which is the newest root, as AddWorkSetRoot numbers upwards.
  std::sort(keys.begin(), keys.end(), std::greater<>());
  return keys;
}

void CWorkSets::AddWorkSetRoot(const QString& root) {
  CLedgerwellApp& app = window_.App();
  const int count = app.GetProfileInt(kRootsSection, kRootCountKey, 0);
  std::vector<std::string> keys;
  for (auto& [n, name] : RootKeys(count)) keys.push_back(std::move(name));
  // The comparison is exact on the converted text: "/a/b" and "/a/b/" are two different roots. A
  // root found in the list keeps its old number and place.
  const std::string wanted = ToAnsi(root);
  for (const std::string& value : Registry().GetStrings(ToAnsi(kRootsSection), keys))
    if (value == wanted) return;
  // A negative count starts the list over at 0. With a count of 3 the root goes to key 3 and the
  // count becomes 4; the count is written last, so it does not cover a key before its value is
  // there.
  const int next = std::max(count, 0);
  app.WriteProfileString(kRootsSection, RootKey(next), root);
  app.WriteProfileInt(kRootsSection, kRootCountKey, next + 1);
}

// The roots hang below the first entry of the speed-up menu. Null when that menu is absent or
// empty, or when its first entry opens no submenu; callers then do nothing.
QMenu* CWorkSets::RootMenu() const {
  QMenu* speedUp = window_.SubMenu(MENU_SPEEDUP);
  if (!speedUp || speedUp->actions().isEmpty()) return nullptr;
  return speedUp->actions().first()->menu();
}

// The root stored last comes first. Only as many roots as the id range holds
// are offered (the newest), so a root's id never reaches the tools' ids; an
// empty value is no root.
void CWorkSets::RebuildWorkSetRootMenu(int mode) {
  QMenu* menu = RootMenu();
  if (!menu) return;
  // The first kFixedItems entries stay. The index does not advance because the later entries move
  // up after each removal, and removeAction only detaches an action, so it is deleted separately.
  while (menu->actions().size() > kFixedItems) {
    QAction* item = menu->actions().at(kFixedItems);
    menu->removeAction(item);
    delete item;
  }
  if (mode == kRemoveRoots) return;
  std::vector<std::pair<int, std::string>> keys =
      RootKeys(window_.App().GetProfileInt(kRootsSection, kRootCountKey, 0));
  // The keys are sorted newest first, so cutting the tail drops the oldest roots.
  if (keys.size() > static_cast<size_t>(settings::kWorkSetRoots.cap)) keys.resize(settings::kWorkSetRoots.cap);
  std::vector<std::string> names;
  for (const auto& key : keys) names.push_back(key.second);
  const std::vector<std::string> roots = Registry().GetStrings(ToAnsi(kRootsSection), names);
  int id = ID_WORKSET_DIR_FIRST;
  for (size_t index = 0; index < roots.size(); ++index) {
    QString root = FromAnsi(roots[index]);
    // A skipped value uses up no id, which keeps ids and menu positions in step; OnWorkSetRootMenu
    // finds the item by that relation.
    if (root.trimmed().isEmpty()) continue;
    if (!EndsWithSeparator(root)) root += u'/';
    // The label carries the root's stored number, not its place in the menu, so the two differ
    // once the list is longer than one entry.
    window_.AddCommand(menu, RootMenuText(root, keys[index].first), id++)->setData(root);
  }
  platform::ui::LetMenuScroll(*menu);
}

// Names a root by its last folder and that folder's parent; a root with
// fewer levels is named by its whole path.
QString CWorkSets::RootMenuText(const QString& root, int n) {
  const platform::PathParts parts = platform::SplitPath(ToAnsi(root));
  QStringList pieces = FromAnsi(parts.dir).split(QRegularExpression(QStringLiteral("[/\\\\]")));
  // A trailing separator leaves an empty last piece, which would otherwise be taken for the folder
  // name.
  if (!pieces.isEmpty() && pieces.last().isEmpty()) pieces.removeLast();
  QString name = root;
  QString parent = root;
  // A leading slash yields an empty first piece. A folder part "/data/sets/" gives "", "data",
  // "sets" and the label "sets [data]"; "/sets/" gives two pieces and "sets [sets]"; "/" leaves
  // one piece and the whole path is used.
  if (pieces.size() >= 3) {
    name = pieces.at(pieces.size() - 1);
    parent = pieces.at(pieces.size() - 2);
  } else if (pieces.size() == 2) {
    name = parent = pieces.at(1);
  }
  const QString accelerator = CFileMenus::MenuAccelerator(n);
  // The parent is empty for a doubled leading separator, as in "//sets/", and the brackets are
  // then left out. Passing all texts to one arg call keeps a percent sign in a folder name from
  // being read as a placeholder.
  if (parent.isEmpty()) return QStringLiteral("[&%1] %2").arg(accelerator, name);
  return QStringLiteral("[&%1] %2 [%3]").arg(accelerator, name, parent);
}

void CWorkSets::OnWorkSetRootMenu(int id) {
  QMenu* menu = RootMenu();
  if (!menu) return;
  // The first id of the range maps to the entry right after the fixed ones; value() yields null
  // for a position past the end.
  const QAction* item = menu->actions().value(kFixedItems + id - ID_WORKSET_DIR_FIRST);
  if (!item || !item->data().isValid()) return;
  // The item's data is the path with its trailing separator, and that form becomes the current
  // root.
  SetRoot(item->data().toString());
  if (showBrowser_) showBrowser_(true);
}

// ---------------------------------------------------------------------------
// Export and import

void CWorkSets::OnExportWorkSet() {
  const QString configFile = window_.App().GetConfigFile();
  if (configFile.isEmpty()) {
    platform::ui::MessageBox(window_.Window(), QStringLiteral("注册表模式下没有可导出的工作集"),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Information);
    return;
  }
  QString folder;
  if (!BrowseFolder(folder, QStringLiteral("选择一个目录"), QStringLiteral("选择导出目录"),
                    window_.Window()))
    return;
  ExportWorkSetTo(configFile, folder);
}

void CWorkSets::OnImportWorkSet() {
  platform::ui::FileQuery query;
  query.title = QStringLiteral("打开");
  query.filter = QStringLiteral("Quillery系统配置文件(*.ini);;所有文件(*)");
  const std::optional<QString> source = platform::ui::Prompts().OpenFile(window_.Window(), query);
  if (!source || source->isEmpty()) return;
  QString folder;
  if (!BrowseFolder(folder, QStringLiteral("选择倒入目标目录"), QStringLiteral("选择倒入目标目录"),
                    window_.Window()))
    return;
  ImportWorkSetFrom(*source, folder);
}

// The copy names its stores relative to its own folder, which becomes the
// current folder when the copy is put in use; the INI is made absolute first,
// since the current folder moves to the target.
void CWorkSets::ExportWorkSetTo(const QString& configFile, const QString& folder) {
  const QString source = QFileInfo(configFile).absoluteFilePath();
  // The copy below goes to ".", so without this move it would land in whatever folder happened to
  // be current.
  if (!platform::SetCurrentDir(ToAnsi(folder))) {
    const QString line = QStringLiteral("拷贝文件失败 \n从:%1\n到:%2\n").arg(source, folder);
    Report(line);
    platform::ui::MessageBox(window_.Window(), line, platform::ui::Buttons::Ok,
                             platform::ui::Icon::Warning);
    return;
  }
  CopyWorkSet(source, QStringLiteral("."));
}

void CWorkSets::ImportWorkSetFrom(const QString& source, const QString& folder) {
  const QString absolute = QFileInfo(source).absoluteFilePath();
  // Resolved before the current folder changes; a relative target would otherwise be taken from
  // the source's folder.
  const QString target = QFileInfo(folder).absoluteFilePath();
  platform::SetCurrentDir(platform::FolderOf(ToAnsi(absolute)));
  CopyWorkSet(absolute, target);
}
