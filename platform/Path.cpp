/*
 * Cuts paths into drive, folder, name and extension, puts them together again, and finds the
 * program's, the user's and the current folder. SplitPath does the cutting for the other path
 * functions, purely on the text, so a path need not exist. The folder lookups ask the system or
 * the environment on each call and keep nothing between calls.
 */
#include "platform/Path.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  // isalpha is undefined for a negative char, hence the cast. "C:\data\a.txt" gives "C:",
  // "\data\", "a" and ".txt".
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t lastSep = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i])) lastSep = i;
  std::string_view file = path;
  if (lastSep != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, lastSep + 1));
    file = path.substr(lastSep + 1);
  }
  // Searched after the last separator, so a dot in a folder name starts no extension. "a.tar.gz"
  // gives ".gz"; ".profile" gives an empty name and the extension ".profile".
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(file);
  } else {
    parts.name = std::string(file.substr(0, dot));
    parts.ext = std::string(file.substr(dot));
  }
  return parts;
}

std::string MakePath(const PathParts& parts) { return parts.drive + parts.dir + parts.name + parts.ext; }

// Leading separators of name are dropped even when dir is empty, so an absolute name never
// replaces dir: "/a" and "/b" give "/a/b".
std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
  if (out.empty()) return std::string(name);
  if (!IsSeparator(out.back())) out.push_back('/');
  out.append(name);
  return out;
}

std::string FolderOf(std::string_view path) {
  PathParts parts = SplitPath(path);
  // The loop below stops at one character to keep the root: "/a" gives "/", "C:\a" gives "C:\".
  std::string dir = parts.dir;
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.pop_back();
  return parts.drive + dir;
}

std::string FolderToOpen(std::string_view path) {
  std::string dir = FolderOf(path);
  return dir.empty() ? std::string(".") : dir;
}

std::string FileNameOf(std::string_view path) {
  PathParts parts = SplitPath(path);
  return parts.name + parts.ext;
}

std::string ProgramDir() {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink writes no terminating zero; only n tells where the path ends.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return CurrentDir();
  return FolderOf(std::string_view(buffer.data(), static_cast<size_t>(n)));
}

std::string ProgramName() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  return SplitPath(std::string_view(buffer.data(), static_cast<size_t>(n))).name;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  // The record lies in storage the library reuses; the returned string is a copy.
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/";
}

namespace {
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the XDG rules and are ignored.
  if (value && value[0] == '/') return value;
  return JoinPath(HomeDir(), fallback);
}
}  // namespace

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string StateHome() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::string CurrentDir() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (!getcwd(buffer.data(), buffer.size())) return {};
  return buffer.data();
}

// An empty dir, CurrentDir's answer on failure, is refused.
bool SetCurrentDir(const std::string& dir) { return !dir.empty() && chdir(dir.c_str()) == 0; }

}  // namespace platform
