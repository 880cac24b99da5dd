#include "Ledgerwell/worksets/WorkSetFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "common/DirectoryFiles.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace worksetfile {

namespace {

// A value is read whole: a description is the user's own text.
constexpr uint32_t kWholeValue = std::numeric_limits<uint32_t>::max();

QString Part(const QString& path, bool folder, bool title, bool extension) {
  std::u16string folderPart, titlePart, extensionPart;
  SplitFilePath(path.toStdU16String(), &folderPart, nullptr, &titlePart, &extensionPart);
  std::u16string out;
  if (folder) out += folderPart;
  if (title) out += titlePart;
  if (extension) out += extensionPart;
  return QString::fromStdU16String(out);
}

}  // namespace

QString Read(const QString& path, const char* key, const QString& def) {
  return FromAnsi(
      platform::ReadProfileString(kSection, key, ToAnsi(def), ToAnsi(path), kWholeValue));
}

// A line break never stands in a value, so it marks a key that is missing.
QStringList ReadAll(const QString& path, const std::vector<std::pair<const char*, QString>>& keys) {
  static const std::string kMissing = "\n";
  std::vector<std::string> names;
  for (const auto& key : keys) names.emplace_back(key.first);
  const std::vector<std::string> values =
      platform::ReadProfileStrings(kSection, names, kMissing, ToAnsi(path), kWholeValue);
  QStringList out;
  for (size_t i = 0; i < keys.size(); ++i)
    out << (values[i] == kMissing ? keys[i].second : FromAnsi(values[i]));
  return out;
}

bool Write(const QString& path, const char* key, const QString& value) {
  return platform::WritePrivateProfileString(kSection, key, ToAnsi(value).c_str(),
                                             ToAnsi(path).c_str());
}

long LeadingNumber(const QString& text) {
  return std::strtol(ToAnsi(text).c_str(), nullptr, 10);
}

bool IsFinished(const QString& path) {
  return LeadingNumber(Read(path, kFinished, QStringLiteral("0"))) != 0;
}

QString Title(const QString& path) { return Part(path, false, true, false); }
QString FileName(const QString& path) { return Part(path, false, true, true); }
QString Extension(const QString& path) { return Part(path, false, false, true); }
QString Folder(const QString& path) { return Part(path, true, false, false); }

bool IsUsableTitle(const QString& title) {
  if (title.isEmpty() || title == QLatin1String(".") || title == QLatin1String("..")) return false;
  for (const QChar c : title)
    if (c == '/' || c == '\\' || c.category() == QChar::Other_Control) return false;
  return true;
}

bool MoveNoReplace(const QString& from, const QString& to) {
  const std::string source = ToAnsi(from);
  const std::string target = ToAnsi(to);
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails on an
  // existing name just the same.
  if (::link(source.c_str(), target.c_str()) != 0) return false;
  ::unlink(source.c_str());
  return true;
}

bool CopyToNew(const QString& from, const QString& to) {
  LGetDirectoryAllFile files;
  return files.CopyOneFile(from.toStdU16String(), to.toStdU16String(), true);
}

bool Remove(const QString& path) { return ::unlink(ToAnsi(path).c_str()) == 0; }

// Qt's own trashing, once the home trash is there: Qt 6.4 takes the current
// folder for a trash it cannot find and moves the file below it, so a data
// folder where no trash can be made means there is none.
bool MoveToTrash(const QString& path) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return !data.isEmpty() && QDir().mkpath(data + QStringLiteral("/Trash")) && QFile::moveToTrash(path);
}

}  // namespace worksetfile
