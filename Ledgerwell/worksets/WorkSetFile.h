// A work set on disk: its own section of the INI file and the file
// operations the browser runs on it. Paths cross to the file system in the
// system code page, like every other file name of the program, so a listing
// made by the folder utilities and a rename or a write here name the same
// file.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace worksetfile {

inline constexpr char kSection[] = "GLOBAL_SETTING";
inline constexpr char kDescription[] = "GLOBAL_DESC";
inline constexpr char kFinished[] = "FINISH_FLAG";
inline constexpr char kProgress[] = "PROCESS";
inline constexpr char kBegin[] = "TIME_BEGIN";
inline constexpr char kEnd[] = "TIME_END";

// A key of the section, read whole (a long description is not cut).
QString Read(const QString& path, const char* key, const QString& def);
// Several keys from one reading of the file, each with its own default.
QStringList ReadAll(const QString& path, const std::vector<std::pair<const char*, QString>>& keys);
// False when the file cannot be written; callers that show nothing on a
// failed write ignore it.
bool Write(const QString& path, const char* key, const QString& value);

// The number a text starts with, as the C library reads it (blanks, sign,
// digits); 0 when it starts otherwise.
long LeadingNumber(const QString& text);
bool IsFinished(const QString& path);

// File name without folder and extension; with extension; the extension
// with its dot; the folder with its trailing separator.
QString Title(const QString& path);
QString FileName(const QString& path);
QString Extension(const QString& path);
QString Folder(const QString& path);

// A title that names a file in the same folder: not empty, not "." or "..",
// no separator and no control character.
bool IsUsableTitle(const QString& title);
// Renames without ever replacing an existing file.
bool MoveNoReplace(const QString& from, const QString& to);
// Copies to a path that must not exist yet.
bool CopyToNew(const QString& from, const QString& to);
bool Remove(const QString& path);
// Moves the file to the desktop's trash (freedesktop), from where the user
// can restore it; false, with the file where it was, when there is no trash.
bool MoveToTrash(const QString& path);

}  // namespace worksetfile
