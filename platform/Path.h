// Paths: splitting the way the folder utilities need it, joining, and the
// per-user folders.
//
// Splitting accepts both '/' and '\\' (stored data may hold Windows paths) and
// an optional "X:" drive prefix; the drive is empty for POSIX paths.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct PathParts {
  std::string drive;  // "C:" or empty
  std::string dir;    // folder with its trailing separator, "" when none
  std::string name;   // file name without extension
  std::string ext;    // from the last dot of the name on, dot included; "" when none
};

PathParts SplitPath(std::string_view path);
std::string MakePath(const PathParts& parts);  // drive + dir + name + ext

// Joins a folder and a name with exactly one '/' between them.
std::string JoinPath(std::string_view dir, std::string_view name);

// The folder part of a path (drive and dir, without the trailing separator;
// "/" for a file in the root, "" when the path has no folder).
std::string FolderOf(std::string_view path);
// The folder to open for a path's file: FolderOf, or "." for a bare name.
std::string FolderToOpen(std::string_view path);

// File name with extension (after the last separator).
std::string FileNameOf(std::string_view path);

bool IsSeparator(char c);

// The folder of the running executable (/proc/self/exe), no trailing '/'.
std::string ProgramDir();
// The running executable's file name without extension.
std::string ProgramName();

// Per-user folders with their XDG defaults (no trailing '/'):
// $XDG_CONFIG_HOME or ~/.config, $XDG_STATE_HOME or ~/.local/state.
std::string ConfigHome();
std::string StateHome();
std::string HomeDir();

// The current directory, and changing it.
std::string CurrentDir();
bool SetCurrentDir(const std::string& dir);

}  // namespace platform
