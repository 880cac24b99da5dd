// The numbered lists the main window reads from its settings (event scripts,
// recent and main stores, tools, pinned entries, history), from a
// configuration INI file or the registry file as found on disk, hand-edited
// or hostile. The first byte chooses the mode (even: INI, odd: registry), the
// rest is the file.
//
// Rules: a list reads at most its cap, whatever its count says; writing the
// list read gives back, read again, exactly the entries written, and those
// are the entries read less the ones the settings cannot take (none in the
// registry); and writing one list leaves every other list as it read.
#include <vector>

#include "common/NumberedList.h"
#include "common/ProfileSettings.h"
#include "common/SettingsTable.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/File.h"
#include "platform/Registry.h"

namespace fuzz {

namespace {

const settings::ListShape* const kLists[] = {
    &settings::kEventScripts, &settings::kRecentFiles, &settings::kMainFiles,
    &settings::kTools,        &settings::kPinned,      &settings::kHistory,
};

bool HasLineBreak(const std::u16string& text) {
  return text.find_first_of(u"\r\n") != std::u16string::npos;
}

}  // namespace

int FuzzSettingsLists(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Folder();
  const bool iniMode = data[0] % 2 == 0;
  const std::string_view file = AsText(data + 1, size - 1);
  std::string path = PathIn("conf.ini");
  if (iniMode) {
    WriteFileBytes(path, file);
  } else {
    path = platform::Registry::FilePath();
    platform::MakeFolders(path.substr(0, path.rfind('/')), 0700);
    WriteFileBytes(path, file);
    path.clear();
  }
  ProfileSettings settings(path);

  std::vector<ListEntries> lists;
  for (const settings::ListShape* shape : kLists) {
    lists.push_back(ReadList(settings, *shape));
    FUZZ_CHECK(lists.back().size() <= static_cast<size_t>(shape->cap));
  }
  for (size_t l = 0; l < std::size(kLists); ++l) {
    ListEntries expected;
    for (const ListEntry& entry : lists[l])
      if (!iniMode || (!HasLineBreak(entry.first) && !HasLineBreak(entry.second)))
        expected.push_back(entry);
    const std::optional<ListEntries> written = WriteList(settings, *kLists[l], lists[l]);
    FUZZ_CHECK(written.has_value());
    FUZZ_CHECK(*written == expected);
    FUZZ_CHECK(ReadList(settings, *kLists[l]) == expected);
    lists[l] = expected;
  }
  for (size_t l = 0; l < std::size(kLists); ++l)
    FUZZ_CHECK(ReadList(settings, *kLists[l]) == lists[l]);
  if (!iniMode) RemoveTree(platform::Registry::FilePath());
  return 0;
}

}  // namespace fuzz
