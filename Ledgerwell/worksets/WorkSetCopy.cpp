// Copying a work set: the INI and the stores it names into a target folder,
// the copy's keys rewritten to name the copies.
//
// Nothing is written through a link or half written under a final name:
// every file goes to a private temporary file in its folder and is renamed
// over its path. The stores go first and the INI last, so a copy that names
// its stores appears only once they are there.

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/worksets/WorkSets.h"
#include "common/SettingsTable.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

// The keys of a work set that name files, in the order they are copied.
struct FileList {
  const char* section;
  const char* countKey;  // null: a single key
  const char* key;       // the key, or the prefix of key n
  bool mustOpen;         // a file that does not open is reported, not copied
};

constexpr FileList kFileLists[] = {
    {settings::kMainFiles.section, settings::kMainFiles.countKey, settings::kMainFiles.firstPrefix,
     true},
    {settings::kPinned.section, settings::kPinned.countKey, settings::kPinned.secondPrefix, true},
    {settings::kHistory.section, settings::kHistory.countKey, settings::kHistory.firstPrefix, true},
    {settings::kRecentFiles.section, settings::kRecentFiles.countKey,
     settings::kRecentFiles.firstPrefix, true},
    {settings::kLastOperator, nullptr, settings::kLastStore, false},
};

// Values are read whole, however long.
constexpr uint32_t kWholeValue = std::numeric_limits<uint32_t>::max();

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const QString& path) {
  struct stat info {};
  if (::stat(ToAnsi(path).c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

bool SameFile(const QString& a, const QString& b) {
  const std::optional<FileId> idA = IdOf(a);
  return idA && idA == IdOf(b);
}

bool Exists(const QString& path) {
  struct stat info {};
  return ::lstat(ToAnsi(path).c_str(), &info) == 0;
}

// A stored path (Windows separators allowed) as a path of this system; a
// relative one lies in the work set's own folder.
QString Resolve(const QString& value, const QString& folder) {
  QString path = value;
  path.replace(u'\\', u'/');
  const bool drive = path.size() >= 2 && path[1] == u':' && path[0].isLetter();
  if (path.startsWith(u'/') || drive) return QDir::cleanPath(path);
  return QDir::cleanPath(folder + u'/' + path);
}

// The keys key0, key1, ... below count that the section holds, by number.
std::vector<std::string> ListKeys(const FileList& list, int count, const std::string& file) {
  std::map<int, std::string> found;
  const std::string prefix = list.key;
  for (const std::string& key : platform::ProfileKeys(list.section, file)) {
    if (key.size() <= prefix.size() || strncasecmp(key.c_str(), prefix.c_str(), prefix.size()))
      continue;
    const std::string digits = key.substr(prefix.size());
    bool ok = false;
    const int n = QString::fromStdString(digits).toInt(&ok);
    if (ok && n >= 0 && n < count && std::to_string(n) == digits) found.emplace(n, key);
  }
  std::vector<std::string> keys;
  for (const auto& [n, key] : found) keys.push_back(list.key + std::to_string(n));
  return keys;
}

// One key of the source that names a file.
struct FileKey {
  const FileList* list;
  std::string key;
  QString value;
  QString source;  // the value resolved
};

// Copies from into a new private file in the folder of to; the temporary
// file's path, or empty when the copy failed (nothing is left behind).
std::string CopyBeside(const QString& from, const QString& to) {
  const int in = platform::OpenRegularFile(ToAnsi(from));
  if (in < 0) return {};
  const std::string folder = platform::FolderToOpen(ToAnsi(to));
  std::string temp, prefix = ".";
  prefix.append(platform::FileNameOf(ToAnsi(to))).append(".");
  const int out = platform::CreateUniqueFile(folder, prefix, ".tmp", temp);
  bool ok = out >= 0;
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0 && platform::WriteAll(out, buffer, static_cast<size_t>(n));
  }
  ::close(in);
  if (out >= 0) {
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) ::unlink(temp.c_str());
  }
  return ok ? temp : std::string();
}

// Renames temp over to; a link at to is replaced, never followed.
bool PutInPlace(const std::string& temp, const QString& to) {
  if (::rename(temp.c_str(), ToAnsi(to).c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

QString CopyFailed(const QString& from, const QString& to) {
  return QStringLiteral("拷贝文件失败 \n从:%1\n到:%2\n").arg(from, to);
}

// What a copy will do, worked out from the source before anything is
// written: the copy path of every store and the keys of the copied INI.
class CopyPlan {
 public:
  CopyPlan(const QString& source, const QString& target) : source_(source), target_(target) {}

  // Reads the source's file keys and gives each store its copy path.
  void Make() {
    const std::string file = ToAnsi(source_);
    const QString folder = FromAnsi(platform::FolderOf(file));
    std::vector<std::vector<FileKey>> lists;
    for (const FileList& list : kFileLists) {
      int count = 1;
      std::vector<std::string> keys{list.key};
      if (list.countKey) {
        count = platform::GetPrivateProfileInt(list.section, list.countKey, 0, file.c_str());
        keys = ListKeys(list, count, file);
      }
      const std::vector<std::string> values =
          platform::ReadProfileStrings(list.section, keys, std::string(), file, kWholeValue);
      std::vector<FileKey>& read = lists.emplace_back();
      for (size_t k = 0; k < keys.size(); ++k) {
        const QString value = FromAnsi(values[k]);
        read.push_back({&list, keys[k], value, Resolve(value, folder)});
        if (const auto id = IdOf(read.back().source)) sourceIds_.insert(*id);
      }
      counts_.push_back(count);
    }
    for (size_t l = 0; l < lists.size(); ++l) {
      const FileList& list = kFileLists[l];
      if (list.countKey) WriteIniInt(list.section, list.countKey, counts_[l]);
      for (const FileKey& key : lists[l]) Assign(key);
    }
    writes_.push_back({settings::kLastOperator, settings::kLastFolder, ToAnsi(target_)});
  }

  // The writes into the copied INI, in the order they are made.
  const std::vector<platform::ProfileWrite>& Writes() const { return writes_; }
  // Source path -> copy path, in the order of the source paths.
  const std::map<QString, QString>& Copies() const { return copyOf_; }
  const QStringList& Failures() const { return failures_; }
  // A failure is told at once and shown with the others at the end.
  void Fail(const QString& line) {
    CWorkSets::Report(line);
    failures_ << line;
  }

 private:
  void WriteIniInt(const char* section, const char* key, int value) {
    writes_.push_back({section, key, std::to_string(value)});
  }

  // A file named twice is copied once; two files of one name get the counter
  // form. An existing file that is another listed store is never a copy
  // path, so no store is overwritten before it was copied itself.
  void Assign(const FileKey& key) {
    if (key.value.isEmpty()) return;
    if (key.list->mustOpen && !OpensForReading(key.source)) {
      Fail(QStringLiteral("固定文件无法打开:%1\n").arg(key.value));
      return;
    }
    auto known = copyOf_.find(key.source);
    if (known == copyOf_.end()) {
      QString copy = CWorkSets::MakeCopyName(key.value, target_, std::nullopt);
      for (int counter = 0; Taken(copy, key.source); ++counter)
        copy = CWorkSets::MakeCopyName(key.value, target_, counter);
      known = copyOf_.emplace(key.source, copy).first;
      sourceOf_.emplace(copy, key.source);
    }
    writes_.push_back({key.list->section, key.key, ToAnsi(known->second)});
  }

  bool Taken(const QString& copy, const QString& source) const {
    if (sourceOf_.count(copy)) return true;
    const std::optional<FileId> id = IdOf(copy);
    return id && sourceIds_.count(*id) && id != IdOf(source);
  }

  QString source_;
  QString target_;
  std::set<FileId> sourceIds_;
  std::vector<int> counts_;
  std::map<QString, QString> copyOf_;
  std::map<QString, QString> sourceOf_;
  std::vector<platform::ProfileWrite> writes_;
  QStringList failures_;
};

}  // namespace

QString CWorkSets::MakeTargetIniName(const QString& source, const QString& target) {
  return target + u'/' + FromAnsi(platform::FileNameOf(ToAnsi(QString(source).replace(u'\\', u'/'))));
}

QString CWorkSets::MakeCopyName(const QString& source, const QString& target,
                                std::optional<int> counter) {
  const platform::PathParts parts = platform::SplitPath(ToAnsi(source));
  QString name = FromAnsi(parts.name);
  if (counter) name += QString::asprintf("_%04d", *counter);
  return target + QStringLiteral("/files/") + name + FromAnsi(parts.ext);
}

void CWorkSets::Report(const QString& line) {
  const std::string text = ToAnsi(line);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  WriteLog("%s", text.c_str());
}

int CWorkSets::CopyWorkSet(const QString& source, const QString& target) {
  Report(QStringLiteral("导出配置文件:%1\n").arg(source));
  Report(QStringLiteral("导出目标目录:%1\n").arg(target));
  QWidget* window = window_.Window();
  const QString ini = MakeTargetIniName(source, target);
  if (!OpensForReading(source)) {
    const QString line = CopyFailed(source, ini);
    Report(line);
    platform::ui::MessageBox(window, line, platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return -1;
  }
  if (SameFile(source, ini)) {
    platform::ui::MessageBox(window, QStringLiteral("不能把工作集拷贝到它自己所在的目录"),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return -1;
  }
  CopyPlan plan(source, target);
  plan.Make();

  QStringList existing;
  if (Exists(ini)) existing << ini;
  for (const auto& [from, to] : plan.Copies())
    if (Exists(to) && !SameFile(from, to)) existing << to;
  if (!existing.isEmpty() &&
      platform::ui::MessageBox(
          window, QStringLiteral("目标目录中已经有这些文件,要覆盖吗?\n%1").arg(existing.join(u'\n')),
          platform::ui::Buttons::YesNo, platform::ui::Icon::Question) != platform::ui::Answer::Yes) {
    return -1;
  }

  platform::MakeFolders(ToAnsi(target + QStringLiteral("/files")));
  for (const auto& [from, to] : plan.Copies()) {
    if (SameFile(from, to)) continue;
    const std::string temp = CopyBeside(from, to);
    if (temp.empty() || !PutInPlace(temp, to)) plan.Fail(CopyFailed(from, to));
  }
  // The INI's keys are rewritten in its temporary file, before it takes the
  // place of whatever lies at its path.
  const std::string temp = CopyBeside(source, ini);
  const bool rewritten = !temp.empty() && platform::WritePrivateProfileStrings(plan.Writes(), temp);
  if (!temp.empty() && !rewritten) ::unlink(temp.c_str());
  if (!rewritten || !PutInPlace(temp, ini)) plan.Fail(CopyFailed(source, ini));

  if (!plan.Failures().isEmpty())
    platform::ui::MessageBox(window, plan.Failures().join(QString()), platform::ui::Buttons::Ok,
                             platform::ui::Icon::Warning);
  return 0;
}
