#include "common/NumberedList.h"

#include <algorithm>
#include <set>
#include <utility>

using settings::EntryKey;
using settings::HasSecond;
using settings::ListShape;
using settings::Wide;

namespace {

// A value is a text that ends at its first NUL, as every writer of the
// settings takes it; a damaged file may hold more after one.
std::u16string Text(std::u16string value) {
  value.resize(std::min(value.size(), value.find(u'\0')));
  return value;
}

}  // namespace

ListEntries ReadList(const SettingsAccess& settings, const ListShape& shape) {
  const std::u16string section = Wide(shape.section);
  const int count = std::clamp(settings.ReadSettingInt(section, Wide(shape.countKey), 0), 0, shape.cap);
  const bool two = HasSecond(shape);
  std::vector<std::u16string> keys;
  keys.reserve(static_cast<size_t>(count) * (two ? 2 : 1));
  for (size_t n = 0; n < static_cast<size_t>(count); ++n) {
    keys.push_back(Wide(EntryKey(shape, 0, n)));
    if (two) keys.push_back(Wide(EntryKey(shape, 1, n)));
  }
  std::vector<std::u16string> values = settings.ReadSettings(section, keys, u"");
  ListEntries entries(static_cast<size_t>(count));
  for (size_t n = 0; n < entries.size(); ++n) {
    entries[n].first = Text(std::move(values[two ? 2 * n : n]));
    if (two) entries[n].second = Text(std::move(values[2 * n + 1]));
  }
  return entries;
}

std::optional<ListEntries> WriteList(SettingsAccess& settings, const ListShape& shape,
                                     const ListEntries& entries, ListSelection selection) {
  const std::u16string section = Wide(shape.section);
  const bool two = HasSecond(shape);
  ListEntries written;
  int selected = -1;
  for (size_t n = 0; n < entries.size(); ++n) {
    const ListEntry& entry = entries[n];
    if (settings.TakesValue(section, entry.first) &&
        (!two || settings.TakesValue(section, entry.second))) {
      if (selection.index == n) selected = static_cast<int>(written.size());
      written.push_back(entry);
      continue;
    }
    // Only the list and the index: the value may be a secret.
    settings.LogLine("列表项无法保存,已跳过:" + std::string(shape.name) + "[" + std::to_string(n) +
                     "]\n");
  }
  SettingsBatch batch;
  batch.WriteSettingInt(section, Wide(shape.countKey), static_cast<int>(written.size()));
  for (size_t n = 0; n < written.size(); ++n) {
    batch.WriteSetting(section, Wide(EntryKey(shape, 0, n)), written[n].first);
    if (two) batch.WriteSetting(section, Wide(EntryKey(shape, 1, n)), written[n].second);
  }
  if (selection.write) batch.WriteSettingInt(section, Wide(shape.selectedKey), selected);
  if (!settings.WriteSettings(batch)) return std::nullopt;
  return written;
}

ListEntries MergeList(const ListEntries& base, const ListEntries& mine, const ListEntries& theirs) {
  if (theirs == base) return mine;
  using Key = std::pair<std::u16string, std::u16string>;
  const auto keysOf = [](const ListEntries& list) {
    std::set<Key> keys;
    for (const ListEntry& entry : list) keys.emplace(entry.first, entry.second);
    return keys;
  };
  const std::set<Key> inBase = keysOf(base), inMine = keysOf(mine), inTheirs = keysOf(theirs);
  ListEntries merged;
  std::set<Key> taken;
  const auto take = [&](const ListEntry& entry) {
    if (taken.emplace(entry.first, entry.second).second) merged.push_back(entry);
  };
  for (const ListEntry& entry : mine) {
    const Key key{entry.first, entry.second};
    if (inTheirs.count(key) || !inBase.count(key)) take(entry);
  }
  for (const ListEntry& entry : theirs) {
    const Key key{entry.first, entry.second};
    if (!inBase.count(key)) take(entry);
  }
  return merged;
}

ListEntries HeldList::Load(const SettingsAccess& settings) {
  base_ = ReadList(settings, *shape_);
  return base_;
}

std::optional<ListEntries> HeldList::Save(SettingsAccess& settings, const ListEntries& entries) {
  if (entries == base_) return std::nullopt;
  const ListEntries now = ReadList(settings, *shape_);
  std::optional<ListEntries> written = WriteList(settings, *shape_, MergeList(base_, entries, now));
  if (written) base_ = *written;
  return written;
}
