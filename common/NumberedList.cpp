#include "common/NumberedList.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "common/NameValue.h"
#include "platform/CodePage.h"

using settings::EntryKey;
using settings::HasSecond;
using settings::ListShape;
using settings::Wide;

int StoredCount(const SettingsAccess& settings, const ListShape& shape) {
  return settings.ReadSettingInt(Wide(shape.section), Wide(shape.countKey), 0);
}

namespace {

// The index n of a key that is prefix + n as EntryKey spells it, or
// nothing; exact: the prefix as spelled, else in any case.
std::optional<size_t> IndexOfKey(std::string_view key, std::string_view prefix, bool exact) {
  if (key.size() <= prefix.size()) return std::nullopt;
  const std::string_view head = key.substr(0, prefix.size());
  if (exact ? head != prefix : !platform::SameIgnoringAsciiCase(head, prefix)) return std::nullopt;
  return WrittenIndex(key.substr(prefix.size()));
}

std::u16string UpToNul(std::u16string value) {
  value.resize(std::min(value.size(), value.find(u'\0')));
  return value;
}

}  // namespace

std::string_view ListReading::Text(size_t n, int value) const {
  const std::string_view text = (*texts_)[n][static_cast<size_t>(value)];
  return text.substr(0, text.find('\0'));
}

ListEntry ListReading::At(size_t n) const {
  const std::array<std::string_view, 2>& texts = (*texts_)[n];
  return {UpToNul(section_->Wide(texts[0])), UpToNul(section_->Wide(texts[1]))};
}

ListEntries ListReading::All() const {
  ListEntries entries;
  entries.reserve(size());
  for (size_t n = 0; n < size(); ++n) entries.push_back(At(n));
  return entries;
}

// One pass over the section's lines: the first line of an entry's key gives
// its value, as a lookup of that key finds it, and the count comes from the
// same reading. No prefix of a list is another one followed by digits, so a
// key is a key of one value at most.
ListReading ReadListTexts(const SettingsAccess& settings, const ListShape& shape) {
  ListReading read;
  read.section_ = settings.ReadSection(Wide(shape.section));
  const std::vector<SettingsSection::Line>& lines = read.section_->Lines();
  const auto counted = std::find_if(lines.begin(), lines.end(), [&](const SettingsSection::Line& line) {
    return platform::SameIgnoringAsciiCase(line.name, shape.countKey);
  });
  const int stored = counted != lines.end() && counted->number ? *counted->number : 0;
  const size_t count = static_cast<size_t>(std::clamp(stored, 0, shape.cap));
  auto texts = std::make_shared<ListReading::Texts>(count);
  const std::string_view prefixes[] = {shape.firstPrefix, shape.secondPrefix};
  const size_t values = HasSecond(shape) ? 2 : 1;
  // The entry and the value a key is of; keys are mostly spelled as the
  // program writes them.
  const auto slotOf = [&](std::string_view key) -> std::optional<std::pair<size_t, size_t>> {
    for (const bool exact : {true, false})
      for (size_t value = 0; value < values; ++value)
        if (const std::optional<size_t> n = IndexOfKey(key, prefixes[value], exact)) return std::pair(*n, value);
    return std::nullopt;
  };
  std::vector<bool> found(count * 2);
  const size_t whole = read.section_->WholeBytes();
  for (const SettingsSection::Line& line : lines) {
    const auto slot = slotOf(line.name);
    if (!slot || slot->first >= count || found[2 * slot->first + slot->second]) continue;
    found[2 * slot->first + slot->second] = true;
    if (!line.text) continue;
    (*texts)[slot->first][slot->second] = *line.text;
    read.oneToOne_ = read.oneToOne_ && line.text->size() <= whole;
  }
  read.texts_ = std::move(texts);
  return read;
}

ListEntries ReadList(const SettingsAccess& settings, const ListShape& shape) {
  return ReadListTexts(settings, shape).All();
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
  LoadTexts(settings);
  return Base();
}

const ListReading& HeldList::LoadTexts(const SettingsAccess& settings) {
  read_ = ReadListTexts(settings, *shape_);
  base_.reset();
  return read_;
}

const ListEntries& HeldList::Base() const {
  if (!base_) base_ = read_.All();
  return *base_;
}

std::optional<ListEntries> HeldList::Save(SettingsAccess& settings, const ListEntries& entries,
                                          ListSelection selection) {
  if (entries == Base()) return std::nullopt;
  const ListEntries now = ReadList(settings, *shape_);
  const ListEntries merged = MergeList(Base(), entries, now);
  selection.index = MergedIndex(entries, merged, selection.index);
  std::optional<ListEntries> written = WriteList(settings, *shape_, merged, selection, now);
  if (written) {
    read_ = {};
    base_ = *written;
  }
  return written;
}
