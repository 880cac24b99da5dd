// Reading and writing the numbered lists of the settings (recent and main
// stores, pinned entries, tools, event scripts, the navigation history): the
// one implementation every part uses.
//
// Other programs write these lists too (the list editor, scripts, a user with
// a text editor), so a list the program holds in memory is never written back
// over a newer one: it is written only when this run changed it, and then its
// change is merged into what the settings hold at that moment.
#pragma once

#include <optional>
#include <string>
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

// The count (a negative one reads as 0, a larger one than the shape's cap as
// the cap) and the entries below it, from one reading of the settings; each
// value ends at its first NUL.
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
  // Entries equal to the base: the list was not changed in this run, nothing
  // is written and whatever the settings hold now stays. Otherwise the list
  // is read again, the change since the base merged into it and the result
  // written; entries the merge leaves as the settings hold them are not
  // written again. The selection's index counts in entries. The list the
  // settings hold afterwards (for the caller to hold), or nothing when
  // nothing was written.
  std::optional<ListEntries> Save(SettingsAccess& settings, const ListEntries& entries,
                                  ListSelection selection = {});

  const ListEntries& Base() const { return base_; }

 private:
  const settings::ListShape* shape_;
  ListEntries base_;
};
