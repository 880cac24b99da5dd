// The items the user looked at, as (store file, item) pairs, so that the user
// can move back and forward between them across stores and find them again
// after a restart. The window owns one and does the showing: GoBack and
// GoForward only answer the entry to show.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ledgerwell/store/ItemLocation.h"
#include "common/NameValue.h"
#include "common/SettingsAccess.h"

class CNavigationHistory {
 public:
  // While the program runs the list holds at most this many entries.
  static constexpr size_t kMaxEntries = 16;
  // Recording stays off for the life of the pause, so that the window's move
  // to an entry of the history is not recorded again.
  class RecordingPause {
   public:
    explicit RecordingPause(CNavigationHistory& history);
    ~RecordingPause();
    RecordingPause(const RecordingPause&) = delete;
    RecordingPause& operator=(const RecordingPause&) = delete;

   private:
    CNavigationHistory& history_;
    bool was_;
  };

  // Records an entry shown by the window. The entries after the current one
  // go first, then the oldest while more than kMaxEntries - 1 remain; the new
  // entry becomes current. Answers whether the list changed (nothing while
  // recording is off or when the entry is the current one already).
  bool AddHistory(const struOperation& entry);

  // Whether an entry can still be shown (its item was not deleted); entries
  // it answers false for are passed over by the moves. Unset: every one can.
  using Presence = std::function<bool(const struOperation&)>;

  // The previous or next entry that can be shown, which becomes current;
  // nothing when there is none before or after the current one. The window
  // shows it under a RecordingPause.
  std::optional<struOperation> GoBack(const Presence& present = {});
  std::optional<struOperation> GoForward(const Presence& present = {});

  std::optional<struOperation> Current() const;
  std::optional<struOperation> Previous(const Presence& present = {}) const;
  std::optional<struOperation> Next(const Presence& present = {}) const;
  const std::vector<struOperation>& Entries() const { return entries_; }
  std::optional<size_t> CurrentIndex() const { return current_; }

  // The last entry becomes current (none in an empty list); the list stays.
  void SetCurrentToLast();

  // Appends the entries to list, newest first, each (file, item) pair once.
  void CollectRecentEntries(std::vector<struOperation>& list) const;

  // Writes the list (settings::kHistory) as one batch; progress reports
  // ("保存操作列表:" in the system code page, number, count) go to progress
  // when given. False when the settings were not written.
  bool SaveHistory(SettingsAccess& settings, ProgressCallback progress) const;
  // Reads what SaveHistory wrote. A saved count of 0 or less leaves the list
  // as it is; otherwise the saved list replaces it, not cut to kMaxEntries
  // (but to the list's cap).
  void LoadHistory(const SettingsAccess& settings);

 private:
  // The index of the first entry that can be shown one way (-1 back, 1
  // forward) from the current one.
  std::optional<size_t> Step(int direction, const Presence& present) const;
  std::optional<struOperation> Move(int direction, const Presence& present);

  std::vector<struOperation> entries_;
  std::optional<size_t> current_;
  bool recording_ = true;
};
