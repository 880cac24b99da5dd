#include "Ledgerwell/history/NavigationHistory.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/CodePage.h"

namespace {

constexpr char16_t kSection[] = u"REDO_UNDU_SEG";
constexpr char16_t kCountKey[] = u"REDO_UNDU_NUM";
constexpr char16_t kSelectedKey[] = u"REDO_UNDU_SELED";
constexpr char16_t kFileKey[] = u"REDO_UNDU_NAME_FILE";
constexpr char16_t kItemKey[] = u"REDO_UNDU_NAME_ITEM";
constexpr char kSaveCaption[] = "保存操作列表:";

// "%s_%d" of a key name and an index.
std::u16string IndexedKey(const char16_t* name, int index) {
  return NumberedKey(std::u16string(name) + u'_', static_cast<size_t>(index));
}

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

std::optional<struOperation> CNavigationHistory::GoBack() {
  if (!current_ || *current_ == 0) return std::nullopt;
  --*current_;
  return entries_[*current_];
}

std::optional<struOperation> CNavigationHistory::GoForward() {
  if (!current_ || *current_ + 1 >= entries_.size()) return std::nullopt;
  ++*current_;
  return entries_[*current_];
}

std::optional<struOperation> CNavigationHistory::Current() const {
  if (!current_) return std::nullopt;
  return entries_[*current_];
}

std::optional<struOperation> CNavigationHistory::Previous() const {
  if (!current_ || *current_ == 0) return std::nullopt;
  return entries_[*current_ - 1];
}

std::optional<struOperation> CNavigationHistory::Next() const {
  if (!current_ || *current_ + 1 >= entries_.size()) return std::nullopt;
  return entries_[*current_ + 1];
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
  SettingsBatch batch;
  batch.WriteSettingInt(kSection, kCountKey, count);
  // Entries with an empty field are skipped and take no number.
  int saved = 0;
  bool selectedSaved = false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const struOperation& entry = entries_[i];
    if (entry.file.empty() || entry.item.empty()) continue;
    if (progress) progress(caption.c_str(), saved, count, nullptr);
    batch.WriteSetting(kSection, IndexedKey(kFileKey, saved), entry.file);
    batch.WriteSetting(kSection, IndexedKey(kItemKey, saved), entry.item);
    if (current_ == i) {
      batch.WriteSettingInt(kSection, kSelectedKey, saved);
      selectedSaved = true;
    }
    ++saved;
  }
  // The count still covers the skipped entries; blank keys there keep an
  // earlier, longer save from coming back as entries.
  for (int i = saved; i < count; ++i) {
    batch.WriteSetting(kSection, IndexedKey(kFileKey, i), u"");
    batch.WriteSetting(kSection, IndexedKey(kItemKey, i), u"");
  }
  // A current entry that was skipped, or an earlier save's position, must not
  // select some other entry after loading: -1 selects the last one.
  if (!selectedSaved) batch.WriteSettingInt(kSection, kSelectedKey, -1);
  return settings.WriteSettings(batch);
}

void CNavigationHistory::LoadHistory(const SettingsAccess& settings) {
  const int count = settings.ReadSettingInt(kSection, kCountKey, 0);
  if (count <= 0) return;
  const int selected = settings.ReadSettingInt(kSection, kSelectedKey, 0);
  const int read = std::min(count, kMaxSavedEntries);
  std::vector<std::u16string> keys;
  keys.reserve(2 * static_cast<size_t>(read));
  for (int i = 0; i < read; ++i) {
    keys.push_back(IndexedKey(kFileKey, i));
    keys.push_back(IndexedKey(kItemKey, i));
  }
  std::vector<std::u16string> values = settings.ReadSettings(kSection, keys, u"");
  entries_.clear();
  current_.reset();
  for (int i = 0; i < read; ++i) {
    std::u16string& file = values[2 * static_cast<size_t>(i)];
    std::u16string& item = values[2 * static_cast<size_t>(i) + 1];
    if (file.empty() || item.empty()) continue;
    entries_.push_back({std::move(file), std::move(item)});
    if (i == selected) current_ = entries_.size() - 1;
  }
  if (!current_) SetCurrentToLast();
}
