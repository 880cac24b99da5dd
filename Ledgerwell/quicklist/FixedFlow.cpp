#include "Ledgerwell/quicklist/FixedFlow.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "platform/CodePage.h"

namespace {

// The list keeps the item name first and the store file second.
struOperation FromEntry(ListEntry entry) { return {std::move(entry.second), std::move(entry.first)}; }
ListEntry ToEntry(const struOperation& entry) { return {entry.item, entry.file}; }

using Bytes = std::pair<std::string_view, std::string_view>;  // item, file

size_t HashOf(const Bytes& bytes, size_t fileHash) { return std::hash<std::string_view>()(bytes.first) * 31 + fileHash; }
size_t HashOf(const Bytes& bytes) { return HashOf(bytes, std::hash<std::string_view>()(bytes.second)); }

}  // namespace

// The entries of the reading at `kept`, each found again by its bytes:
// converting bytes is one to one, so equal bytes are equal entries. The
// places are a table of open addressing, in one allocation: a map of ten
// thousand nodes took longer than reading the list.
struct CFixedFlow::Loaded {
  struct Slot {
    uint32_t hash = 0;   // the hash's low bits
    uint32_t place = 0;  // place + 1; 0: empty
  };
  ListReading read;
  std::vector<size_t> kept;
  std::vector<Slot> slots;

  Bytes BytesAt(size_t place) const { return {read.Text(kept[place], 0), read.Text(kept[place], 1)}; }
  struOperation At(size_t place) const { return FromEntry(read.At(kept[place])); }
  // The slot of these bytes: theirs, or the empty one they would take.
  size_t SlotOf(const Bytes& bytes, size_t hash) const {
    for (size_t at = hash & (slots.size() - 1);; at = (at + 1) & (slots.size() - 1)) {
      const Slot& slot = slots[at];
      if (slot.place == 0 || (slot.hash == static_cast<uint32_t>(hash) && BytesAt(slot.place - 1) == bytes))
        return at;
    }
  }
};

void CFixedFlow::Load(const SettingsAccess& settings) {
  entries_.clear();
  pinned_.clear();
  auto loaded = std::make_shared<Loaded>();
  loaded->read = held_.LoadTexts(settings);
  const ListReading& read = loaded->read;
  loaded->slots.resize(std::bit_ceil(2 * read.size() + 1));
  loaded->kept.reserve(read.size());
  // Entries mostly share their store file: its hash is made again only
  // when the file differs from the entry before.
  std::string_view lastFile;
  size_t fileHash = std::hash<std::string_view>()(lastFile);
  for (size_t n = 0; n < read.size(); ++n) {
    const Bytes bytes{read.Text(n, 0), read.Text(n, 1)};
    if (bytes.first.empty() && bytes.second.empty()) continue;
    if (bytes.second != lastFile) {
      lastFile = bytes.second;
      fileHash = std::hash<std::string_view>()(lastFile);
    }
    const size_t hash = HashOf(bytes, fileHash);
    Loaded::Slot& slot = loaded->slots[loaded->SlotOf(bytes, hash)];
    if (slot.place != 0) continue;
    loaded->kept.push_back(n);
    slot = {static_cast<uint32_t>(hash), static_cast<uint32_t>(loaded->kept.size())};
  }
  loaded_ = std::move(loaded);
  // A value cut on reading may make unequal bytes one entry.
  if (!read.OneToOne()) Convert();
}

void CFixedFlow::Convert() {
  if (!loaded_) return;
  const std::shared_ptr<const Loaded> loaded = std::move(loaded_);
  loaded_.reset();
  entries_.reserve(loaded->kept.size());
  for (size_t place = 0; place < loaded->kept.size(); ++place) Pin(loaded->At(place));
}

bool CFixedFlow::Save(SettingsAccess& settings) {
  Convert();
  ListEntries list;
  for (const struOperation& entry : entries_) list.push_back(ToEntry(entry));
  const std::optional<ListEntries> written = held_.Save(settings, list);
  if (!written) return list == held_.Base();
  entries_.clear();
  pinned_.clear();
  for (const ListEntry& entry : *written) Pin(FromEntry(entry));
  return true;
}

std::optional<size_t> CFixedFlow::IndexOf(const struOperation& entry) const {
  if (!loaded_) {
    if (!pinned_.contains(KeyOf(entry))) return std::nullopt;
    return static_cast<size_t>(std::find(entries_.begin(), entries_.end(), entry) - entries_.begin());
  }
  // An entry whose text has no bytes of its own was never read.
  bool lossy = false;
  const std::string item = platform::Utf16ToAnsiKept(entry.item, &lossy);
  if (lossy) return std::nullopt;
  const std::string file = platform::Utf16ToAnsiKept(entry.file, &lossy);
  if (lossy) return std::nullopt;
  const Bytes bytes{item, file};
  const Loaded::Slot& slot = loaded_->slots[loaded_->SlotOf(bytes, HashOf(bytes))];
  // Back from bytes a text may read otherwise (bytes that spell a character
  // where the entry held them one by one).
  if (slot.place == 0 || loaded_->At(slot.place - 1) != entry) return std::nullopt;
  return slot.place - 1;
}

bool CFixedFlow::Pin(const struOperation& entry) {
  Convert();
  if (!pinned_.insert(KeyOf(entry)).second) return false;
  entries_.push_back(entry);
  return true;
}

bool CFixedFlow::Unpin(const struOperation& entry) {
  Convert();
  if (pinned_.erase(KeyOf(entry)) == 0) return false;
  std::erase(entries_, entry);
  return true;
}

std::vector<struOperation> CFixedFlow::Entries() const {
  const Snapshot now = Now();
  std::vector<struOperation> entries;
  entries.reserve(now.size());
  for (size_t n = 0; n < now.size(); ++n) entries.push_back(now[n]);
  return entries;
}

CFixedFlow::Snapshot CFixedFlow::Now() const {
  Snapshot now;
  now.loaded_ = loaded_;
  if (!loaded_) now.changed_ = std::make_shared<const std::vector<struOperation>>(entries_);
  return now;
}

size_t CFixedFlow::Snapshot::size() const {
  if (loaded_) return loaded_->kept.size();
  return changed_ ? changed_->size() : 0;
}

struOperation CFixedFlow::Snapshot::operator[](size_t n) const {
  return loaded_ ? loaded_->At(n) : (*changed_)[n];
}
