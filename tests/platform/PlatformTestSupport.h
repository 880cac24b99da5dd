// Helpers shared by the platform tests: a temporary folder that points the
// per-user config folder at itself, a pinned code page, and small file helpers.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/TestFiles.h"
#include "platform/CodePage.h"

namespace platform_test {

// A text as the bytes of a UTF-16LE file with its byte-order mark.
inline std::string Utf16Le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

using test_support::ReadBytes;
using test_support::WriteBytes;

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    const char* old = std::getenv(name_.c_str());
    if (old) old_ = old;
    had_ = old != nullptr;
    if (value) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Pins the system code page for the life of the object.
class ScopedCodePage {
 public:
  explicit ScopedCodePage(const std::string& name) { platform::PinSystemCodePage(name); }
  ~ScopedCodePage() { platform::PinSystemCodePage(""); }
};

// A fresh folder, removed with its contents afterwards; XDG_CONFIG_HOME points
// into it so no test touches the user's settings.
class TempFolder : public test_support::TempDir {
 public:
  TempFolder() : TempDir("platform-test"), config_("XDG_CONFIG_HOME", ConfigHome().c_str()) {}

  std::string ConfigHome() const { return File("config"); }

 private:
  ScopedEnv config_;
};

}  // namespace platform_test
