// Where embedded files are exported: a private ".docs" folder beside the
// store, shared by every store of that folder. A file exported there is
// decrypted data that the watcher reads back into the store, so the folder
// must be the user's own and a new export never lands on a planted file.
//
// Paths are byte strings in the system code page. Each function that hands
// out a path inside the folder makes the folder first; an empty result means
// it could not be made or is not a private folder of this user (the window
// says "无法打开临时文件").
#pragma once

#include <string>

namespace embedded {

// "<store's folder>.docs", without a trailing separator.
std::string ExportFolder(const std::string& storePath);

// Makes the folder with mode 0700 when it is missing. An existing one must be
// a real folder (no symbolic link) owned by this user; access by others is
// taken away from it. False when it is none of these or cannot be made.
bool MakePrivateFolder(const std::string& folder);

// The name an export starts from: the file name of the source path without
// its extension, and without the time stamp a watched export appended (with
// more than two "_"-separated pieces the last two are dropped).
std::string ExportBaseName(const std::string& sourcePath);

// The export path of an embedded file whose source path is sourcePath:
// "<folder>/<base>_<%Y%m%d_%H%M%S><ext>", or "<folder>/<base><ext>" when
// withoutTimeStamp. Empty when the folder is not usable.
std::string MakeExportPath(const std::string& storePath, const std::string& sourcePath,
                           bool withoutTimeStamp);

// "<folder>/<store name>.exp_all_file.ini". Empty when the folder is not usable.
std::string GetExportListPath(const std::string& storePath);

// Creates the file of a watched export, new and empty, mode 0600, never
// through a link or over an existing file: on a clash "_<n>" is added before
// the extension. Returns the path made, empty when none could be.
std::string CreateExportFile(const std::string& path);

}  // namespace embedded
