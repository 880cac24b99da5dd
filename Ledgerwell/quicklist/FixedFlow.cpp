#include "Ledgerwell/quicklist/FixedFlow.h"

#include <optional>

namespace {

// The list keeps the item name first and the store file second.
struOperation FromEntry(ListEntry entry) { return {std::move(entry.second), std::move(entry.first)}; }
ListEntry ToEntry(const struOperation& entry) { return {entry.item, entry.file}; }

}  // namespace

void CFixedFlow::Load(const SettingsAccess& settings) {
  entries_.clear();
  pinned_.clear();
  for (ListEntry& read : held_.Load(settings)) {
    struOperation entry = FromEntry(std::move(read));
    if (entry.file.empty() && entry.item.empty()) continue;
    Pin(entry);
  }
}

bool CFixedFlow::Save(SettingsAccess& settings) {
  ListEntries list;
  for (const struOperation& entry : entries_) list.push_back(ToEntry(entry));
  const std::optional<ListEntries> written = held_.Save(settings, list);
  if (!written) return list == held_.Base();
  entries_.clear();
  pinned_.clear();
  for (const ListEntry& entry : *written) Pin(FromEntry(entry));
  return true;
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
