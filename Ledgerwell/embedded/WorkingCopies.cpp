#include "Ledgerwell/embedded/WorkingCopies.h"

#include <unistd.h>

#include <cerrno>

#include "Ledgerwell/LedgerwellApp.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

const QString kSection = QStringLiteral("EMBEDDED_WORK_COPY");
const QString kCount = QStringLiteral("WORK_COPY_NUM");
const QString kEntry = QStringLiteral("WORK_COPY_%1");
const QString kState = QStringLiteral("WORK_COPY_STATE_%1");

QString StateText(const embedded::FileIdentity& state) {
  if (!state.IsRead()) return {};
  return QStringLiteral("%1 %2 %3").arg(state.mtimeNs).arg(state.size).arg(state.inode);
}

embedded::FileIdentity ParseState(const QString& text) {
  const QStringList parts = text.split(' ');
  if (parts.size() != 3) return {};
  return {parts[0].toLongLong(), parts[1].toLongLong(), static_cast<ino_t>(parts[2].toULongLong())};
}

}  // namespace

std::vector<CWorkingCopies::LeftCopy> CWorkingCopies::LeftOver() {
  std::vector<LeftCopy> left;
  const int count = app_.Settings().GetProfileInt(kSection, kCount, 0);
  for (int i = 0; i < count; ++i) {
    const QString path = app_.Settings().GetProfileString(kSection, kEntry.arg(i), QString());
    embedded::FileTime now;
    if (path.isEmpty() || !embedded::GetFileModificationTime(ToAnsi(path), now)) continue;
    const embedded::FileIdentity listed = ParseState(app_.Settings().GetProfileString(kSection, kState.arg(i), QString()));
    kept_[ToAnsi(path)] = listed;
    left.push_back({path, !listed.IsRead() || now.identity != listed});
  }
  if (count != 0) Save();  // the copies gone meanwhile leave the list
  return left;
}

void CWorkingCopies::Add(const std::string& path, const embedded::FileIdentity& state) {
  copies_[path] = Copy{state, state};
  kept_.erase(path);
  Save();
}

void CWorkingCopies::Settle(const std::string& path, const embedded::FileIdentity& state) {
  const auto copy = copies_.find(path);
  if (copy == copies_.end()) return;
  copy->second.settled = state;
  // Until the store is written the store file lacks what was read back.
  if (copy->second.listed.IsRead()) {
    copy->second.listed = {};
    Save();
  }
}

bool CWorkingCopies::Changed(const std::string& path) const {
  const auto copy = copies_.find(path);
  embedded::FileTime now;
  return copy != copies_.end() && embedded::GetFileModificationTime(path, now) &&
         now.identity != copy->second.settled;
}

void CWorkingCopies::End(const std::string& path) {
  const auto copy = copies_.find(path);
  if (copy == copies_.end()) return;
  const Copy state = copy->second;
  copies_.erase(copy);
  embedded::FileTime now;
  if (!embedded::GetFileModificationTime(path, now)) {
    Save();  // gone already
  } else if (now.identity != state.settled) {
    // Only the very file that was exported and settled goes; anything else
    // at that path is somebody's work.
    WriteLog("内嵌文件的临时副本含有存储中没有的更改,保留在磁盘上:%s\n", path.c_str());
    Keep(path, state.listed);
  } else {
    Remove(path);
  }
}

void CWorkingCopies::EndAll() {
  while (!copies_.empty()) {
    const std::string path = copies_.begin()->first;  // End erases the key
    End(path);
  }
}

void CWorkingCopies::Remove(const std::string& path) {
  copies_.erase(path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    // Still on disk: listed again, as one that may hold changes.
    WriteLog("无法删除内嵌文件的临时副本:%s\n", path.c_str());
    Keep(path, {});
    return;
  }
  kept_.erase(path);
  Save();
}

void CWorkingCopies::Keep(const std::string& path, const embedded::FileIdentity& listed) {
  kept_[path] = listed;
  Save();
}

void CWorkingCopies::Save() {
  std::map<std::string, embedded::FileIdentity> listed = kept_;
  for (const auto& [path, copy] : copies_) listed[path] = copy.listed;
  int i = 0;
  for (const auto& [path, state] : listed) {
    app_.Settings().WriteProfileString(kSection, kEntry.arg(i), FromAnsi(path));
    app_.Settings().WriteProfileString(kSection, kState.arg(i++), StateText(state));
  }
  app_.Settings().WriteProfileInt(kSection, kCount, i);
}
