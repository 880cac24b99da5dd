// Reading and writing the numbered lists of the settings (recent and main
// stores, pinned entries, tools, event scripts, the navigation history): the
// one implementation every part uses.
//
// Other programs write these lists too (the list editor, scripts, a user with
// a text editor), so a list the program holds in memory is never written back
// over a newer one: it is written only when this run changed it, and then its
// change is merged into what the settings hold at that moment.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/SettingsAccess.h"
#include "common/SettingsTable.h"

// One entry: its first value and, in two-value lists, its second.
struct ListEntry {
  std::u16string first;
  std::u16string second;

  bool operator==(const ListEntry&) const = default;
};
using ListEntries = std::vector<ListEntry>;

// The count as the settings hold it, before the cap: for a reader that
// refuses a longer list rather than read it cut (the list editor, whose save
// would drop the entries it did not read).
int StoredCount(const SettingsAccess& settings, const settings::ListShape& shape);

// A list as one reading of the settings holds it: its values stay bytes of
// that reading until an entry is asked for, so a list of thousands is read
// without converting each entry. A missing value is empty.
class ListReading {
 public:
  size_t size() const { return texts_ ? texts_->size() : 0; }
  // Value 0 (first) or 1 (second) of entry n as bytes of the system code
  // page, up to its first NUL: equal bytes are an equal value.
  std::string_view Text(size_t n, int value) const;
  ListEntry At(size_t n) const;
  ListEntries All() const;
  // Whether entries convert one to one, so that equal bytes are equal
  // entries and unequal bytes unequal ones (no value was cut).
  bool OneToOne() const { return oneToOne_; }

 private:
  friend ListReading ReadListTexts(const SettingsAccess&, const settings::ListShape&);
  using Texts = std::vector<std::array<std::string_view, 2>>;
  std::shared_ptr<const SettingsSection> section_;
  std::shared_ptr<const Texts> texts_;  // shared: a copy costs nothing
  bool oneToOne_ = true;
};

// The count (a negative one reads as 0, a larger one than the shape's cap as
// the cap) and the entries below it, from one reading of the settings and
// one pass over the list's section; each value ends at its first NUL.
ListReading ReadListTexts(const SettingsAccess& settings, const settings::ListShape& shape);
// The same, converted.
ListEntries ReadList(const SettingsAccess& settings, const settings::ListShape& shape);

// The entry whose index goes to the list's selected key with the list, when
// write is set: its index among the entries written, or -1 for none (no
// index, or an entry that was skipped).
struct ListSelection {
  bool write = false;
  std::optional<size_t> index;
};

// The count and the entries in one batch. An entry holding a value the
// settings cannot take is skipped and logged with its list and index; the
// entries after it move up. An entry equal to the one at its index in held
// (what the settings hold now) is not written again, so its line keeps its
// bytes (quotes, spelling, a value longer than a reader's buffer). Keys above
// the new count stay as they are. The entries written, or nothing when the
// settings were not written.
std::optional<ListEntries> WriteList(SettingsAccess& settings, const settings::ListShape& shape,
                                     const ListEntries& entries, ListSelection selection = {},
                                     const ListEntries& held = {});

// A value an INI file in the system code page cannot keep as it is: a line
// break would add lines to the file, a character the code page lacks would
// come back as '?'.
struct UnkeptValue {
  enum class Why { LineBreak, CodePage };
  size_t index;  // of the entry
  int value;     // 0: first, 1: second
  Why why;
};

// The first such value of entries, for a writer that refuses the whole write
// rather than skip the entry as WriteList does (the list editor, whose user
// can change the value).
std::optional<UnkeptValue> FirstUnkept(const settings::ListShape& shape, const ListEntries& entries);

// What mine changed of base, applied to theirs (the list as another program
// left it): the entries of mine in mine's order, except those another program
// removed meanwhile that mine did not add, then the entries another program
// added that mine did not remove. An entry that is in a list several times
// counts each time: the side that added or removed more copies of it wins,
// and copies one side added while the other removed some both count. With
// theirs equal to base, mine.
ListEntries MergeList(const ListEntries& base, const ListEntries& mine, const ListEntries& theirs);

// A list the program holds in memory, with what the settings held when it was
// read or last written (its base).
class HeldList {
 public:
  explicit HeldList(const settings::ListShape& shape) : shape_(&shape) {}

  // Reads the list; what was read becomes the base.
  ListEntries Load(const SettingsAccess& settings);
  // Load without converting the entries: the base is converted when first
  // needed.
  const ListReading& LoadTexts(const SettingsAccess& settings);
  // Entries equal to the base: the list was not changed in this run, nothing
  // is written and whatever the settings hold now stays. Otherwise the list
  // is read again, the change since the base merged into it and the result
  // written; entries the merge leaves as the settings hold them are not
  // written again. The selection's index counts in entries. The list the
  // settings hold afterwards (for the caller to hold), or nothing when
  // nothing was written.
  std::optional<ListEntries> Save(SettingsAccess& settings, const ListEntries& entries,
                                  ListSelection selection = {});

  const ListEntries& Base() const;

 private:
  const settings::ListShape* shape_;
  ListReading read_;
  mutable std::optional<ListEntries> base_;  // read_ converted
};
