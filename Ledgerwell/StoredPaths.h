// How the program reads the paths it keeps in its settings and lists, and
// how it writes them back: the one place for the rules, used by the
// configuration, the quick list, the work sets and the start-up.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

// The path names a regular file that opens for reading (a folder opens too,
// but reads nothing; a FIFO or device is never waited on).
bool OpensForReading(const QString& path);

// "." or an entry beginning "./" or ".\".
bool IsDotPath(const QString& entry);

// A "./" or ".\" entry completed against folder (its '\' read as '/'), "."
// the folder itself; other entries, and every entry when folder is empty,
// unchanged.
QString CompleteDotPath(const QString& entry, const QString& folder);

// The path on the drive of drivePath ('\' read as '/'); empty for a path
// that names no drive, where the retry would be the same path.
QString OnDriveOf(const QString& path, const QString& drivePath);

// A stored path that does not open as written is tried once more on the
// drive of drivePath (the current folder's when empty); the path that
// opens, or empty.
QString ResolveFilePath(const QString& path, const QString& drivePath = {});

// A path inside folder in the form a configuration beside it names it:
// "./rest", or "." for the folder itself; other paths unchanged.
QString DotPathIn(const QString& path, const QString& folder);

// A list of store paths as a configuration keeps them. An entry beginning
// "./" or ".\" names a file beside the configuration INI: it is held completed
// against the INI's folder, so it keeps naming that file while every open
// moves the current folder, and it is written back as it was read, so a work
// set copied elsewhere still finds its own files.
class StoredPaths {
 public:
  // The entries that name a file that opens (found again on the current
  // folder's drive when need be), completed against folder when that is not
  // empty; empty entries and those that do not open are dropped.
  QStringList Load(const QStringList& read, const QString& folder);
  // The text to write for a held path.
  QString Stored(const QString& path) const;

 private:
  std::map<QString, QString> readAs_;  // completed path -> text as read
};
