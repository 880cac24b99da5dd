// The quick list's pinned entries: (store file, item) pairs in pinning order,
// kept in the numbered list settings::kPinned, which scripts and the list
// editor write too. Entries are compared as pairs, never as one
// joined text, so a colon in a name cannot make two entries one.
//
// A list of ten thousand entries is shown at once after Load: the entries
// stay the bytes the settings file holds, told apart by those bytes, and
// are converted one by one as the list draws them. The first change
// converts them all.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ledgerwell/history/NavigationHistory.h"
#include "common/NumberedList.h"
#include "common/SettingsAccess.h"

class CFixedFlow {
 public:
  // Replaces the entries with the saved list (at most the list's cap): pairs
  // with both fields empty are skipped, a pair read twice keeps its first
  // place.
  void Load(const SettingsAccess& settings);
  // When the entries changed since Load, the change is merged into the list
  // the settings hold now and written as one batch (keys of a longer earlier
  // list stay); the entries become what was written. False when the settings
  // were not written.
  bool Save(SettingsAccess& settings);

  bool IsPinned(const struOperation& entry) const { return IndexOf(entry).has_value(); }
  // The entry's place, or nothing when it is not pinned.
  std::optional<size_t> IndexOf(const struOperation& entry) const;
  // Appends the entry; false when it is pinned already.
  bool Pin(const struOperation& entry);
  // False when the entry is not pinned.
  bool Unpin(const struOperation& entry);

  std::vector<struOperation> Entries() const;

 private:
  struct Loaded;

 public:
  // The entries as they are now, kept so when they change (the list's rows
  // ask for theirs while drawn).
  class Snapshot {
   public:
    size_t size() const;
    struOperation operator[](size_t n) const;

   private:
    friend class CFixedFlow;
    std::shared_ptr<const Loaded> loaded_;
    std::shared_ptr<const std::vector<struOperation>> changed_;
  };
  Snapshot Now() const;

 private:
  // Item first: the entries mostly share their store file, and a set ordered
  // by the file first compared that whole path at every step.
  using Key = std::pair<std::u16string, std::u16string>;
  static Key KeyOf(const struOperation& entry) { return {entry.item, entry.file}; }
  // The loaded entries become entries_ and pinned_.
  void Convert();

  std::shared_ptr<const Loaded> loaded_;  // until the first change
  std::vector<struOperation> entries_;
  std::set<Key> pinned_;
  HeldList held_{settings::kPinned};
};
