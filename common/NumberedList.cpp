#include "common/NumberedList.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "platform/CodePage.h"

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

int StoredCount(const SettingsAccess& settings, const ListShape& shape) {
  return settings.ReadSettingInt(Wide(shape.section), Wide(shape.countKey), 0);
}

ListEntries ReadList(const SettingsAccess& settings, const ListShape& shape) {
  const std::u16string section = Wide(shape.section);
  const int count = std::clamp(StoredCount(settings, shape), 0, shape.cap);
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
                                     const ListEntries& entries, ListSelection selection,
                                     const ListEntries& held) {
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
    const ListEntry* now = n < held.size() ? &held[n] : nullptr;
    if (!now || now->first != written[n].first)
      batch.WriteSetting(section, Wide(EntryKey(shape, 0, n)), written[n].first);
    if (two && (!now || now->second != written[n].second))
      batch.WriteSetting(section, Wide(EntryKey(shape, 1, n)), written[n].second);
  }
  if (selection.write) batch.WriteSettingInt(section, Wide(shape.selectedKey), selected);
  if (!settings.WriteSettings(batch)) return std::nullopt;
  return written;
}

std::optional<UnkeptValue> FirstUnkept(const ListShape& shape, const ListEntries& entries) {
  const auto why = [](const std::u16string& value) -> std::optional<UnkeptValue::Why> {
    if (value.find_first_of(u"\r\n") != std::u16string::npos) return UnkeptValue::Why::LineBreak;
    bool lossy = false;
    platform::Utf16ToAnsiKept(value, &lossy);
    if (lossy) return UnkeptValue::Why::CodePage;
    return std::nullopt;
  };
  for (size_t n = 0; n < entries.size(); ++n) {
    if (const auto first = why(entries[n].first)) return UnkeptValue{n, 0, *first};
    if (!HasSecond(shape)) continue;
    if (const auto second = why(entries[n].second)) return UnkeptValue{n, 1, *second};
  }
  return std::nullopt;
}

ListEntries MergeList(const ListEntries& base, const ListEntries& mine, const ListEntries& theirs) {
  if (theirs == base) return mine;
  using Key = std::pair<std::u16string, std::u16string>;
  // How often each entry is in base, mine and theirs.
  std::map<Key, std::array<int, 3>> counts;
  const auto count = [&](const ListEntries& list, size_t side) {
    for (const ListEntry& entry : list) ++counts[{entry.first, entry.second}][side];
  };
  count(base, 0);
  count(mine, 1);
  count(theirs, 2);
  // How many copies of each entry the merged list holds: both sides adding
  // (or both removing) copies of one entry is one change, the larger; else
  // the changes add up.
  std::map<Key, int> room;
  for (const auto& [key, c] : counts) {
    const int byMine = c[1] - c[0], byTheirs = c[2] - c[0];
    const int change = byMine * byTheirs > 0
                           ? (byMine > 0 ? std::max(byMine, byTheirs) : std::min(byMine, byTheirs))
                           : byMine + byTheirs;
    room[key] = std::max(0, c[0] + change);
  }
  ListEntries merged;
  const auto take = [&](const ListEntries& list) {
    for (const ListEntry& entry : list) {
      int& left = room[{entry.first, entry.second}];
      if (left > 0) {
        --left;
        merged.push_back(entry);
      }
    }
  };
  take(mine);
  take(theirs);
  return merged;
}

namespace {

// Where entries[index] went in merged, which holds the entries it took from
// entries first and in their order.
std::optional<size_t> MergedIndex(const ListEntries& entries, const ListEntries& merged,
                                  std::optional<size_t> index) {
  if (!index || *index >= entries.size()) return std::nullopt;
  size_t at = 0;
  for (size_t n = 0; n <= *index; ++n) {
    const bool kept = at < merged.size() && merged[at] == entries[n];
    if (n == *index) return kept ? std::optional<size_t>(at) : std::nullopt;
    if (kept) ++at;
  }
  return std::nullopt;
}

}  // namespace

ListEntries HeldList::Load(const SettingsAccess& settings) {
  base_ = ReadList(settings, *shape_);
  return base_;
}

std::optional<ListEntries> HeldList::Save(SettingsAccess& settings, const ListEntries& entries,
                                          ListSelection selection) {
  if (entries == base_) return std::nullopt;
  const ListEntries now = ReadList(settings, *shape_);
  const ListEntries merged = MergeList(base_, entries, now);
  selection.index = MergedIndex(entries, merged, selection.index);
  std::optional<ListEntries> written = WriteList(settings, *shape_, merged, selection, now);
  if (written) base_ = *written;
  return written;
}
