#include "Ledgerwell/quicklist/FixedFlow.h"

#include <algorithm>

namespace {

constexpr char16_t kSection[] = u"fixed_work_flow";
constexpr char16_t kCountKey[] = u"fixed_work_flow_num";
constexpr char16_t kFileKey[] = u"fixed_work_flow_name_";
constexpr char16_t kItemKey[] = u"fixed_work_flow_item_";

}  // namespace

void CFixedFlow::Load(const SettingsAccess& settings) {
  const int count = std::clamp(settings.ReadSettingInt(kSection, kCountKey, 0), 0, kMaxEntries);
  std::vector<std::u16string> keys;
  keys.reserve(2 * static_cast<size_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    keys.push_back(NumberedKey(kFileKey, i));
    keys.push_back(NumberedKey(kItemKey, i));
  }
  std::vector<std::u16string> values = settings.ReadSettings(kSection, keys, u"");
  entries_.clear();
  pinned_.clear();
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    struOperation entry{std::move(values[i]), std::move(values[i + 1])};
    if (entry.file.empty() && entry.item.empty()) continue;
    Pin(entry);
  }
}

bool CFixedFlow::Save(SettingsAccess& settings) const {
  SettingsBatch batch;
  batch.WriteSettingInt(kSection, kCountKey, static_cast<int>(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i) {
    batch.WriteSetting(kSection, NumberedKey(kFileKey, i), entries_[i].file);
    batch.WriteSetting(kSection, NumberedKey(kItemKey, i), entries_[i].item);
  }
  return settings.WriteSettings(batch);
}

bool CFixedFlow::IsPinned(const struOperation& entry) const {
  return pinned_.contains(KeyOf(entry));
}

bool CFixedFlow::Pin(const struOperation& entry) {
  if (!pinned_.insert(KeyOf(entry)).second) return false;
  entries_.push_back(entry);
  return true;
}

bool CFixedFlow::Unpin(const struOperation& entry) {
  if (pinned_.erase(KeyOf(entry)) == 0) return false;
  std::erase(entries_, entry);
  return true;
}
