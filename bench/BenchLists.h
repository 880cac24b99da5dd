// Long lists in a user's settings, as the start and quick list benchmarks
// measure them: pinned entries and a saved navigation history of many
// entries, written the program's way into the registry file of a settings
// folder.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/SettingsTable.h"
#include "platform/Registry.h"

namespace bench {

inline constexpr int kListEntries = 10000;

// Writes kListEntries pinned entries (items of store) and, with history, as
// many history entries into the registry below config (a folder for
// XDG_CONFIG_HOME, made when missing); answers the registry file's path.
inline std::string WriteLongLists(const std::string& config, const std::string& store, bool history) {
  std::filesystem::create_directories(config);
  std::vector<platform::Registry::Write> writes;
  const auto add = [&](const settings::ListShape& shape, const std::string& prefix, bool itemFirst) {
    writes.push_back({shape.section, shape.countKey, kListEntries});
    for (int n = 0; n < kListEntries; ++n) {
      const std::string item = prefix + std::to_string(n);
      writes.push_back({shape.section, settings::EntryKey(shape, 0, n), itemFirst ? item : store});
      writes.push_back({shape.section, settings::EntryKey(shape, 1, n), itemFirst ? store : item});
    }
  };
  add(settings::kPinned, "pinned ", true);
  if (history) {
    add(settings::kHistory, "item ", false);
    writes.push_back({settings::kHistory.section, settings::kHistory.selectedKey, kListEntries - 1});
  }
  const char* own = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = own ? own : "";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const bool written = platform::Registry("Quillery").SetValues(writes);
  const std::string path = platform::Registry::FilePath();
  if (own)
    ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  if (!written) std::abort();
  return path;
}

}  // namespace bench
