// The quick list's pinned entries: (store file, item) pairs in pinning order,
// kept in the numbered list of section fixed_work_flow, which scripts and
// the list editor write too. Entries are compared as pairs, never as one
// joined text, so a colon in a name cannot make two entries one.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ledgerwell/history/NavigationHistory.h"
#include "common/SettingsAccess.h"

class CFixedFlow {
 public:
  // A larger saved count is damage (or a script's mistake): reading stops
  // here instead of asking for billions of keys.
  static constexpr int kMaxEntries = 10000;

  // Replaces the entries with the saved list: pairs with both fields empty
  // are skipped, a pair read twice keeps its first place.
  void Load(const SettingsAccess& settings);
  // Writes the count and the entries in order as one batch; keys of a
  // longer earlier list stay. False when the settings were not written.
  bool Save(SettingsAccess& settings) const;

  bool IsPinned(const struOperation& entry) const;
  // Appends the entry; false when it is pinned already.
  bool Pin(const struOperation& entry);
  // False when the entry is not pinned.
  bool Unpin(const struOperation& entry);

  const std::vector<struOperation>& Entries() const { return entries_; }

 private:
  using Key = std::pair<std::u16string, std::u16string>;
  static Key KeyOf(const struOperation& entry) { return {entry.file, entry.item}; }

  std::vector<struOperation> entries_;
  std::set<Key> pinned_;
};
