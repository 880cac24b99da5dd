#include "Ledgerwell/embedded/WorkingCopies.h"

#include <unistd.h>

#include "Ledgerwell/LedgerwellApp.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

const QString kSection = QStringLiteral("EMBEDDED_WORK_COPY");
const QString kCount = QStringLiteral("WORK_COPY_NUM");
const QString kEntry = QStringLiteral("WORK_COPY_%1");

}  // namespace

QStringList CWorkingCopies::TakeLeftOver() {
  QStringList left;
  const int count = app_.GetProfileInt(kSection, kCount, 0);
  for (int i = 0; i < count; ++i) {
    const QString path = app_.GetProfileString(kSection, kEntry.arg(i), QString());
    embedded::FileTime time;
    if (!path.isEmpty() && embedded::GetFileModificationTime(ToAnsi(path), time)) left << path;
  }
  if (count != 0) Save();
  return left;
}

void CWorkingCopies::Add(const std::string& path, const embedded::FileIdentity& state) {
  copies_[path] = state;
  Save();
}

void CWorkingCopies::Settle(const std::string& path, const embedded::FileIdentity& state) {
  if (const auto copy = copies_.find(path); copy != copies_.end()) copy->second = state;
}

void CWorkingCopies::End(const std::string& path) {
  const auto copy = copies_.find(path);
  if (copy == copies_.end()) return;
  embedded::FileTime now;
  if (embedded::GetFileModificationTime(path, now)) {
    // Only the very file that was exported and settled goes; anything else
    // at that path is somebody's work.
    if (now.identity != copy->second)
      WriteLog("内嵌文件的临时副本在读回之后又被修改,保留在磁盘上:%s\n", path.c_str());
    else if (::unlink(path.c_str()) != 0)
      WriteLog("无法删除内嵌文件的临时副本:%s\n", path.c_str());
  }
  copies_.erase(copy);
  Save();
}

void CWorkingCopies::EndAll() {
  while (!copies_.empty()) End(copies_.begin()->first);
}

void CWorkingCopies::Save() {
  int i = 0;
  for (const auto& [path, state] : copies_) app_.WriteProfileString(kSection, kEntry.arg(i++), FromAnsi(path));
  app_.WriteProfileInt(kSection, kCount, i);
}
