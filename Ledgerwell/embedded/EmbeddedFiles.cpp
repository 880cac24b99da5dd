#include "Ledgerwell/embedded/EmbeddedFiles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/embedded/ExportPaths.h"
#include "Ledgerwell/embedded/FileTime.h"
#include "Ledgerwell/store/ItemView.h"
#include "Ledgerwell/store/StoreFront.h"
#include "Ledgerwell/programs/ExternalPrograms.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "common/LedgerwellStand.h"
#include "common/SettingsTable.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/ui/BrowseFolder.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiThread.h"

using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::FromAnsi;
using platform::ui::Icon;
using platform::ui::ToAnsi;
using ExportAccess = CLedgerwellStand::ExportAccess;

namespace {

constexpr int kReadAttempts = 3;
constexpr std::chrono::milliseconds kStopPollMs{10};

const char* const kListSection = settings::kExportList.section;
const char* const kListCount = settings::kExportList.countKey;
const char* const kListName = settings::kExportList.firstPrefix;
const char* const kListTarget = settings::kExportList.secondPrefix;

const QString kChangeCaption = QStringLiteral("文件更改");

std::string Key(const char* prefix, int row) { return prefix + std::to_string(row); }

// A target not yet given to another row of the list: "<name>_<n><ext>" on a
// clash, so no export overwrites another of the same run.
std::string UniqueTarget(const std::string& folder, const std::string& base, const std::string& ext,
                         std::set<std::string>& taken) {
  std::string target = platform::JoinPath(folder, base + ext);
  for (int n = 1; taken.count(target); ++n)
    target = platform::JoinPath(folder, base + "_" + std::to_string(n) + ext);
  taken.insert(target);
  return target;
}

}  // namespace

CEmbeddedFiles::CEmbeddedFiles(WindowServices& window, CStoreFront& front, CItemView& view,
                               QComboBox& combo)
    : window_(window),
      front_(front),
      view_(view),
      combo_(combo),
      open_(&CItemView::OpenValue),
      watcher_(*this),
      copies_(window.App()) {
  CommandRouter& router = window_.Router();
  router.Add(res::ID_IMPORT_EMBEDDED, [this] { OnImportEmbeddedFile(); });
  router.Add(res::ID_EXPORT_EMBEDDED, [this] { ExportEmbeddedFile(true); });
  router.Add(res::ID_EXPORT_ALL_EMBEDDED, [this] { OnExportAllEmbeddedFiles(); });
}

// A report under way is let through unanswered (stopping_), so the watcher
// thread can end before the window goes.
CEmbeddedFiles::~CEmbeddedFiles() {
  stopping_ = true;
  watcher_.SignalStop();
  while (!watcher_.WaitForEnd(kStopPollMs))
    QCoreApplication::sendPostedEvents(&receiver_, QEvent::MetaCall);
  watcher_.Join();
}

CLedgerwellStand& CEmbeddedFiles::Store() { return front_.Current(); }

std::u16string CEmbeddedFiles::StorePath() const { return front_.StorePath().toStdU16String(); }

void CEmbeddedFiles::Tell(const QString& text) {
  platform::ui::MessageBox(window_.Window(), text, Buttons::Ok, Icon::Warning);
}

// ---------------------------------------------------------------------------
// Items

QString CEmbeddedFiles::BuildFileItemText(const QString& name) {
  const std::string item = ToAnsi(name);
  if (!Store().IsFile(item)) {
    Tell(QStringLiteral("文件装入失败"));
    return {};
  }
  return FromAnsi(view_.FileSummary(item));
}

void CEmbeddedFiles::AddItemNameToCombo(const QString& name) { view_.AddEntry(name); }

void CEmbeddedFiles::OnImportEmbeddedFile() {
  view_.CommitEdit();
  const QString name = combo_.currentText();
  if (name.isEmpty()) {
    Tell(QStringLiteral("没有条目名称:请先在上面输入要导入文件的条目名称"));
    return;
  }
  if (CItemView::IsReservedName(name)) {
    Tell(QStringLiteral("[%1]是系统保留的名称,不能作为条目名称").arg(name));
    return;
  }
  auto& prompts = platform::ui::Prompts();
  if (prompts.Message(window_.Window(), QStringLiteral("导入文件将覆盖原有数值,继续吗?"),
                      QStringLiteral("数值覆盖提醒"), Buttons::YesNo,
                      Icon::Question) != Answer::Yes) {
    window_.HideProgress();
    return;
  }
  platform::ui::FileQuery query;
  query.filter = QStringLiteral("所有文件(*)");
  const std::optional<QString> file = prompts.OpenFile(window_.Window(), query);
  if (!file) {
    window_.HideProgress();
    return;
  }
  const std::string path = ToAnsi(*file);
  embedded::FileTime time;
  if (!embedded::GetFileModificationTime(path, time)) {
    Tell(QStringLiteral("获取文件修改时间失败"));
    window_.HideProgress();
    return;
  }
  if (!ImportFile(ToAnsi(name), path, embedded::FileTimeText(time.seconds))) {
    Tell(QStringLiteral("读取文件失败"));
    window_.HideProgress();
    return;
  }
  view_.ShowFileSummary(name, BuildFileItemText(name));
  AddItemNameToCombo(name);
  window_.HideProgress();
}

// A file of many megabytes takes seconds to encode: the window keeps painting
// its progress meanwhile.
bool CEmbeddedFiles::ImportFile(const std::string& item, const std::string& path,
                                const std::string& time) {
  bool added = false;
  front_.Guarded(
      [&] { platform::ui::RunBesideUi([&] { added = Store().AddFile(item, path, time); }); });
  return added;
}

// ---------------------------------------------------------------------------
// Export

void CEmbeddedFiles::ExportEmbeddedFile(bool askTarget) {
  const QString name = combo_.currentText();
  const std::string item = ToAnsi(name);
  if (!Store().IsFile(item)) {
    Tell(QStringLiteral("不是文件对象"));
    return;
  }
  std::string target;
  bool watch = false;
  if (!ChooseTarget(askTarget, item, target, watch)) return;
  embedded::FileTime time;
  if (!embedded::GetFileModificationTime(target, time)) {
    Tell(QStringLiteral("获取文件修改时间失败"));
    return;
  }
  // The watch takes the file as just written before anything opens it:
  // opening waits for the desktop's answer, and a scan meanwhile must not
  // take our own write for an edit. A protected store's older copy stays
  // watched: it may still be open in an editor, and what is saved there
  // must reach the store or at least never be lost unheard of.
  if (watch) {
    const bool working = !Store().GetPassword().empty();
    watcher_.AddWatch(target, name.toStdU16String(), StorePath(),
                      working ? embedded::CFileWatcher::OlderWatches::kKeep
                              : embedded::CFileWatcher::OlderWatches::kReplace);
    if (working) copies_.Add(target, time.identity);
  }
  if (open_(FromAnsi(target)))
    emit fileOpened();
  else
    view_.CannotOpen(FromAnsi(target));
}

// Where the export goes, and whether it is written there and watched. False
// when nothing is to be opened (cancelled, or the file could not be made,
// which the user was told).
bool CEmbeddedFiles::ChooseTarget(bool askTarget, const std::string& item, std::string& target,
                                  bool& watch) {
  if (askTarget) return AskTarget(item, target) && Extract(target, item, ExportAccess::kUsual);
  switch (AskAboutOlderExport(item, target)) {
    case OlderExport::kCancel:
      return false;
    case OlderExport::kKeep:
      // Opened as it is and still watched; made again only when it is gone,
      // and then watched afresh, so a scan meanwhile cannot take the new
      // file for an edit of the old one.
      watch = !platform::FileExists(target);
      if (watch) watcher_.RemoveWatch(target);
      return !watch || Extract(target, item, ExportAccess::kOwnerOnly);
    case OlderExport::kNone:
    case OlderExport::kReplace:
      break;
  }
  target = NewExportPath(item, false);
  if (!target.empty()) target = embedded::CreateExportFile(target);
  if (target.empty()) {
    Tell(QStringLiteral("无法打开临时文件"));
    return false;
  }
  watch = true;
  if (Extract(target, item, ExportAccess::kOwnerOnly)) return true;
  ::unlink(target.c_str());  // nothing but the empty file made above
  return false;
}

// The item's export path in the store's ".docs" folder; empty when there is
// no usable folder (no store file yet, or not a private folder of the user).
std::string CEmbeddedFiles::NewExportPath(const std::string& item, bool withoutTimeStamp) {
  const std::string store = ToAnsi(front_.StorePath());
  if (store.empty()) return {};
  return embedded::MakeExportPath(store, Store().GetFileFieldText(item, kFileOrigin),
                                  withoutTimeStamp);
}

// The save chooser, starting at the export path without time stamp. A
// cancelled chooser exports nothing.
bool CEmbeddedFiles::AskTarget(const std::string& item, std::string& target) {
  const std::string proposal = NewExportPath(item, true);
  if (proposal.empty()) {
    Tell(QStringLiteral("无法打开临时文件"));
    return false;
  }
  QString ext = FromAnsi(Store().GetFileFieldText(item, kFileExtension));
  if (ext.startsWith('.')) ext.remove(0, 1);
  const QString all = QStringLiteral("所有文件(*)");
  platform::ui::FileQuery query;
  query.start = FromAnsi(proposal);
  query.filter = all;
  if (!ext.isEmpty()) query.filter = QStringLiteral("文件(*.%1);;%2").arg(ext, all);
  const std::optional<QString> chosen = platform::ui::Prompts().SaveFile(window_.Window(), query);
  if (!chosen || chosen->isEmpty()) return false;
  target = ToAnsi(*chosen);
  return true;
}

// When the item has a watched export already, the user chooses between a
// new one (its watch replaces the older one's), the older one (older) and
// nothing.
CEmbeddedFiles::OlderExport CEmbeddedFiles::AskAboutOlderExport(const std::string& item,
                                                                std::string& older) {
  if (!watcher_.FindWatchByItem(FromAnsi(item).toStdU16String(), StorePath(), older))
    return OlderExport::kNone;
  const QString question =
      QStringLiteral(
          "内嵌文件被已经被打开\r\n所属[%1-%2]\r\n\r\n是 继续打开将关闭上次打开的文件的监控.\r\n否 "
          "将直接打开上次导出的文件[如果文件已经被打开，可能会失败。]\r\n是否继续打开?")
          .arg(FromAnsi(item), front_.StorePath());
  switch (platform::ui::Prompts().Message(window_.Window(), question,
                                          QStringLiteral("重复打开文件"), Buttons::YesNoCancel,
                                          Icon::Question)) {
    case Answer::Yes: return OlderExport::kReplace;
    case Answer::No: return OlderExport::kKeep;
    default: return OlderExport::kCancel;
  }
}

bool CEmbeddedFiles::Extract(const std::string& target, const std::string& item,
                             ExportAccess access) {
  std::string error;
  bool done = false;
  front_.Guarded([&] { done = Store().ExtractFile(target, item, error, access); });
  if (!done) Tell(QStringLiteral("导出文件失败,失败原因[%1]").arg(FromAnsi(error)));
  return done;
}

// ---------------------------------------------------------------------------
// Export of every embedded file

bool CEmbeddedFiles::ChooseExportFolder(QWidget* owner, QString& folder) {
  return BrowseFolder(folder, QStringLiteral("选择一个目录"), QStringLiteral("选择导出目录"), owner);
}

void CEmbeddedFiles::OnExportAllEmbeddedFiles() {
  const std::string store = ToAnsi(front_.StorePath());
  const std::string list = store.empty() ? std::string() : embedded::GetExportListPath(store);
  if (list.empty()) {
    Tell(QStringLiteral("无法打开临时文件"));
    return;
  }
  ::unlink(list.c_str());
  std::vector<std::string> names;
  front_.Guarded([&] { Store().GetNameList(names); });
  std::vector<platform::ProfileWrite> rows;
  std::set<std::string> taken;
  std::string folder;
  int count = 0;
  for (const std::string& name : names) {
    if (!Store().IsFile(name)) continue;
    if (count == 0) {
      QString chosen;
      if (!ChooseExportFolder(window_.Window(), chosen) || chosen.isEmpty()) return;
      folder = ToAnsi(chosen);
    }
    const std::string source = Store().GetFileFieldText(name, kFileOrigin);
    const std::string target = UniqueTarget(folder, embedded::ExportBaseName(source),
                                            platform::SplitPath(source).ext, taken);
    rows.push_back({kListSection, Key(kListName, count), name});
    rows.push_back({kListSection, Key(kListTarget, count), target});
    ++count;
  }
  if (count == 0) {
    Tell(QStringLiteral("没有内嵌文件"));
    return;
  }
  window_.HideProgress();
  rows.push_back({kListSection, kListCount, std::to_string(count)});
  if (!platform::WritePrivateProfileStrings(rows, list)) {
    Tell(QStringLiteral("无法打开临时文件"));
    return;
  }
  RunProgramAndWait(window_, ListEditorArguments(EditedList::kExportList,
                                                 ToAnsi(window_.App().GetListEditorPath()), list));
  // The rows as the user left them, each read whole.
  const int edited = std::min(platform::GetPrivateProfileInt(kListSection, kListCount, 0, list.c_str()),
                              settings::kExportList.cap);
  for (int row = 0; row < edited; ++row) {
    const std::vector<std::string> values = platform::ReadProfileStrings(
        kListSection, {Key(kListName, row), Key(kListTarget, row)}, "", list, UINT32_MAX);
    std::string error;
    bool done = false;
    front_.Guarded(
        [&] { done = Store().ExtractFile(values[1], values[0], error, ExportAccess::kUsual); });
    if (!done) Tell(FromAnsi(error));
  }
}

// ---------------------------------------------------------------------------
// The watcher's reports

void CEmbeddedFiles::StartWatcher() {
  stopping_ = false;
  watcher_.Start();
}

int CEmbeddedFiles::WatchedFileCount() const {
  return static_cast<int>(watcher_.WatchedFileCount());
}

void CEmbeddedFiles::Rescan() { watcher_.Rescan(); }

// Waits for the thread in a local loop that takes no user input, so a report
// it is sending now is still asked and answered. Inside a change's handling
// (the session ends while its question is up) the report under way waits for
// this very call: the thread is only told to stop.
bool CEmbeddedFiles::StopWatcher() {
  watcher_.SignalStop();
  if (handling_) {
    stopping_ = true;
    return std::exchange(reloaded_, false);
  }
  if (!watcher_.WaitForEnd(std::chrono::milliseconds(0))) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (watcher_.WaitForEnd(std::chrono::milliseconds(0))) loop.quit();
    });
    poll.start(kStopPollMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  watcher_.Join();
  return std::exchange(reloaded_, false);
}

void CEmbeddedFiles::ReportChangedFile(const std::string& path) {
  QMetaObject::invokeMethod(&receiver_, [this, path] { Receive(path); },
                            Qt::BlockingQueuedConnection);
}

void CEmbeddedFiles::Receive(const std::string& path) {
  if (stopping_) return;
  if (std::find(held_.begin(), held_.end(), path) == held_.end()) held_.push_back(path);
  if (handling_) return;  // the handling under way takes it next
  if (ProgramRunning()) {
    if (!heldForProgram_) {
      heldForProgram_ = true;
      AfterProgramEnds(&receiver_, [this] {
        heldForProgram_ = false;
        HandleReports();
      });
    }
    return;
  }
  HandleReports();
}

void CEmbeddedFiles::HandleReports() {
  if (handling_) return;
  handling_ = true;
  while (!held_.empty() && !stopping_) {
    const std::string path = held_.front();
    held_.pop_front();
    OnWatchedFileChanged(path);
  }
  handling_ = false;
}

void CEmbeddedFiles::OnWatchedFileChanged(const std::string& path) {
  embedded::WatchEntry entry;
  if (!watcher_.GetWatch(path, entry)) return;
  embedded::FileTime now;
  const auto read = readBack_.find(path);
  if (read != readBack_.end() && embedded::GetFileModificationTime(path, now) &&
      now.identity == read->second)
    return;  // that state was read back while its question was up
  const QString file = FromAnsi(path);
  const QString item = QString::fromStdU16String(entry.itemName);
  const QString store = QString::fromStdU16String(entry.storePath);
  if (platform::ui::Prompts().Message(
          window_.Window(),
          QStringLiteral("一个被编辑的内部文件:%1 被更改，是否重新装入.\r\n所属[%2-%3]")
              .arg(file, item, store),
          kChangeCaption, Buttons::YesNo, Icon::Question) != Answer::Yes) {
    AskRemoveWatch(path);
    return;
  }
  view_.CommitEdit();
  view_.GoTo(struOperation{entry.storePath, entry.itemName});
  // Only the item's own store takes the file: one that did not open (gone,
  // its password declined) leaves the change to be asked about again.
  if (front_.StorePath() != store) {
    watcher_.ResetWatchTime(path);
    window_.HideProgress();
    return;
  }
  if (!ReadBack(path, ToAnsi(item))) return;
  view_.ShowFileSummary(item, BuildFileItemText(item));
  AddItemNameToCombo(item);
  window_.HideProgress();
  AskRemoveWatch(path);
}

// The file is read into the item; a save still under way while it is read
// shows as another identity afterwards, and the file is read again.
bool CEmbeddedFiles::ReadBack(const std::string& path, const std::string& item) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    embedded::FileTime before;
    if (!embedded::GetFileModificationTime(path, before)) {
      Tell(QStringLiteral("获取文件修改时间失败"));
      window_.HideProgress();
      watcher_.ResetWatchTime(path);
      return false;
    }
    bool added = false;
    front_.Guarded(
        [&] { added = Store().AddFile(item, path, embedded::FileTimeText(before.seconds)); });
    if (!added) break;
    reloaded_ = true;
    embedded::FileTime after;
    if (embedded::GetFileModificationTime(path, after) && after.identity == before.identity) {
      watcher_.SetWatchIdentity(path, before.identity);
      readBack_[path] = before.identity;
      copies_.Settle(path, before.identity);
      return true;
    }
  }
  watcher_.ResetWatchTime(path);
  Tell(QStringLiteral("读取文件失败"));
  window_.HideProgress();
  return false;
}

void CEmbeddedFiles::AskRemoveWatch(const std::string& path) {
  if (platform::ui::Prompts().Message(
          window_.Window(), QStringLiteral("是否删除对内部文件:%1 的监控?").arg(FromAnsi(path)),
          kChangeCaption, Buttons::YesNo, Icon::Question) != Answer::Yes)
    return;
  watcher_.RemoveWatch(path);
  readBack_.erase(path);
  EndWorkingCopy(path);
}

// A copy holding what its item lacks goes only when the user says so, told
// what is lost; Enter keeps it, and a kept one is on the next start's list.
void CEmbeddedFiles::EndWorkingCopy(const std::string& path) {
  if (copies_.Changed(path) &&
      platform::ui::Prompts().Message(
          window_.Window(),
          QStringLiteral("内嵌文件的临时副本:%1 含有存储中没有的更改.\r\n删除它将丢失这些更改,是否删除?")
              .arg(FromAnsi(path)),
          kChangeCaption, Buttons::YesNoKeepByDefault, Icon::Warning) == Answer::Yes) {
    copies_.Remove(path);
    return;
  }
  copies_.End(path);
}

void CEmbeddedFiles::OfferLeftWorkingCopies() {
  const std::vector<CWorkingCopies::LeftCopy> left = copies_.LeftOver();
  if (left.empty()) return;
  QStringList lines;
  for (const CWorkingCopies::LeftCopy& copy : left)
    lines << (copy.changed ? QStringLiteral("%1 [含有存储中没有的更改]").arg(copy.path) : copy.path);
  if (platform::ui::Prompts().Message(
          window_.Window(),
          QStringLiteral("以下内嵌文件的临时副本仍在磁盘上:\n%1\n是否删除它们?").arg(lines.join('\n')),
          QStringLiteral("内嵌文件"), Buttons::YesNoKeepByDefault, Icon::Question) != Answer::Yes)
    return;  // kept: named again at the next start
  for (const CWorkingCopies::LeftCopy& copy : left) copies_.Remove(ToAnsi(copy.path));
}
