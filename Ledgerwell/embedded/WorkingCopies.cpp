/*
 * Tracks exported files in two maps, the watched copies and the kept ones, and writes both into
 * one settings list as copies come, settle and go. A file's identity (modification time, size,
 * inode) is compared with the last state known to equal its item, and that decides whether the end
 * of its watching deletes the file or keeps it. LeftOver fills the kept map from the stored list,
 * so it has to run before the first Add: a save made earlier would write the list without the
 * previous run's entries.
 */
#include "Ledgerwell/embedded/WorkingCopies.h"

#include <unistd.h>

#include <cerrno>

#include "Ledgerwell/LedgerwellApp.h"
#include "common/NumberedList.h"
#include "common/SettingsTable.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

// Modification time 1700, size 42 and inode 9 become "1700 42 9". An unread state becomes an empty
// text, which ParseState turns back into an unread one.
std::u16string StateText(const embedded::FileIdentity& state) {
  if (!state.IsRead()) return {};
  return QStringLiteral("%1 %2 %3")
      .arg(state.mtimeNs)
      .arg(state.size)
      .arg(state.inode)
      .toStdU16String();
}

embedded::FileIdentity ParseState(const std::u16string& text) {
  const QStringList parts = QString::fromStdU16String(text).split(' ');
  if (parts.size() != 3) return {};
  return {parts[0].toLongLong(), parts[1].toLongLong(), static_cast<ino_t>(parts[2].toULongLong())};
}

}  // namespace

std::vector<CWorkingCopies::LeftCopy> CWorkingCopies::LeftOver() {
  std::vector<LeftCopy> left;
  const ListEntries listed = ReadList(app_.Settings(), settings::kWorkingCopies);
  for (const ListEntry& entry : listed) {
    const QString path = QString::fromStdU16String(entry.first);
    embedded::FileTime now;
    // An entry passed over here never reaches kept_, which is how the Save below drops it.
    if (path.isEmpty() || !embedded::GetFileModificationTime(ToAnsi(path), now)) continue;
    const embedded::FileIdentity state = ParseState(entry.second);
    kept_[ToAnsi(path)] = state;
    left.push_back({path, !state.IsRead() || now.identity != state});
  }
  if (!listed.empty()) Save();  // the copies gone meanwhile leave the list
  return left;
}

void CWorkingCopies::Add(const std::string& path, const embedded::FileIdentity& state) {
  copies_[path] = Copy{state, state};
  // A new export may take the path of a kept copy. Left in kept_, that entry would stay listed
  // when End finds the file gone, as that branch clears copies_ alone.
  kept_.erase(path);
  Save();
}

void CWorkingCopies::Settle(const std::string& path, const embedded::FileIdentity& state) {
  const auto copy = copies_.find(path);
  if (copy == copies_.end()) return;
  copy->second.settled = state;
  // Until the store is written the store file lacks what was read back.
  if (copy->second.listed.IsRead()) {
    // With no state listed, LeftOver reports the copy as changed whatever its file looks like.
    // Later calls find the state already cleared and skip the save.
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
  // Taken before the erase, which destroys the element the iterator points to.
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
  // A watched copy replaces a kept entry of the same path, so each path is listed once.
  for (const auto& [path, copy] : copies_) listed[path] = copy.listed;
  ListEntries entries;
  for (const auto& [path, state] : listed)
    entries.push_back({FromAnsi(path).toStdU16String(), StateText(state)});
  WriteList(app_.Settings(), settings::kWorkingCopies, entries);
}
