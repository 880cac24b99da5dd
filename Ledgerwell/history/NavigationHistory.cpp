#include "Ledgerwell/history/NavigationHistory.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/NumberedList.h"
#include "platform/CodePage.h"

namespace {

constexpr char kSaveCaption[] = "保存操作列表:";

}  // namespace

CNavigationHistory::RecordingPause::RecordingPause(CNavigationHistory& history)
    : history_(history), was_(history.recording_) {
  history_.recording_ = false;
}

CNavigationHistory::RecordingPause::~RecordingPause() { history_.recording_ = was_; }

bool CNavigationHistory::AddHistory(const struOperation& entry) {
  if (!recording_) return false;
  if (current_ && entries_[*current_] == entry) return false;
  // Dropping what lies ahead first keeps the current entry when the list is
  // full, so the entry the user moved back to stays before the new one.
  if (current_) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*current_ + 1), entries_.end());
  if (entries_.size() > kMaxEntries - 1) {
    entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(kMaxEntries - 1));
  }
  entries_.push_back(entry);
  current_ = entries_.size() - 1;
  return true;
}

std::optional<size_t> CNavigationHistory::Step(int direction, const Presence& present) const {
  if (!current_) return std::nullopt;
  const auto count = static_cast<std::ptrdiff_t>(entries_.size());
  for (auto i = static_cast<std::ptrdiff_t>(*current_) + direction; i >= 0 && i < count;
       i += direction)
    if (!present || present(entries_[static_cast<size_t>(i)])) return static_cast<size_t>(i);
  return std::nullopt;
}

std::optional<struOperation> CNavigationHistory::Move(int direction, const Presence& present) {
  const std::optional<size_t> to = Step(direction, present);
  if (!to) return std::nullopt;
  current_ = to;
  return entries_[*to];
}

std::optional<struOperation> CNavigationHistory::GoBack(const Presence& present) {
  return Move(-1, present);
}

std::optional<struOperation> CNavigationHistory::GoForward(const Presence& present) {
  return Move(1, present);
}

std::optional<struOperation> CNavigationHistory::Current() const {
  if (!current_) return std::nullopt;
  return entries_[*current_];
}

std::optional<struOperation> CNavigationHistory::Previous(const Presence& present) const {
  const std::optional<size_t> at = Step(-1, present);
  if (!at) return std::nullopt;
  return entries_[*at];
}

std::optional<struOperation> CNavigationHistory::Next(const Presence& present) const {
  const std::optional<size_t> at = Step(1, present);
  if (!at) return std::nullopt;
  return entries_[*at];
}

void CNavigationHistory::SetCurrentToLast() {
  current_ = entries_.empty() ? std::nullopt : std::optional<size_t>(entries_.size() - 1);
}

void CNavigationHistory::CollectRecentEntries(std::vector<struOperation>& list) const {
  // Pairs, not "item:file" texts: item "a:b" of store "c" and item "a" of
  // store "b:c" join to the same text but are two entries.
  std::set<std::pair<std::u16string, std::u16string>> seen;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (seen.emplace(entry->file, entry->item).second) list.push_back(*entry);
  }
}

bool CNavigationHistory::SaveHistory(SettingsAccess& settings, ProgressCallback progress) const {
  const std::string caption = platform::Utf8ToAnsi(kSaveCaption);
  const int count = static_cast<int>(entries_.size());
  // Entries with an empty field are skipped and take no number.
  ListEntries list;
  ListSelection selection;
  selection.write = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const struOperation& entry = entries_[i];
    if (entry.file.empty() || entry.item.empty()) continue;
    if (progress) progress(caption.c_str(), static_cast<int>(list.size()), count, nullptr);
    // A current entry that was skipped must not select some other entry
    // after loading: -1 selects the last one.
    if (current_ == i) selection.index = list.size();
    list.push_back({entry.file, entry.item});
  }
  // The count still covers the skipped entries; blank keys there keep an
  // earlier, longer save from coming back as entries.
  list.resize(entries_.size());
  return WriteList(settings, settings::kHistory, list, selection).has_value();
}

void CNavigationHistory::LoadHistory(const SettingsAccess& settings) {
  const std::u16string section = settings::Wide(settings::kHistory.section);
  if (settings.ReadSettingInt(section, settings::Wide(settings::kHistory.countKey), 0) <= 0) return;
  const int selected =
      settings.ReadSettingInt(section, settings::Wide(settings::kHistory.selectedKey), 0);
  ListEntries read = ReadList(settings, settings::kHistory);
  entries_.clear();
  current_.reset();
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i].first.empty() || read[i].second.empty()) continue;
    entries_.push_back({std::move(read[i].first), std::move(read[i].second)});
    if (static_cast<int>(i) == selected) current_ = entries_.size() - 1;
  }
  if (!current_) SetCurrentToLast();
}
