// The numbered lists of the settings over the real files, in INI and registry
// mode: bounded reads, writes that skip only what cannot be stored, and a
// held list that never writes an older copy over a newer file.

#include "common/NumberedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "common/ProfileSettings.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "tests/platform/PlatformTestSupport.h"

namespace {

ListEntries Entries(std::initializer_list<const char16_t*> firsts) {
  ListEntries list;
  for (const char16_t* first : firsts) list.push_back({first, {}});
  return list;
}

// The settings of a test, with the reads made through them counted: each
// call reads the settings file once, each key asked is one value read.
class CountedSection : public SettingsSection {
 public:
  CountedSection(std::shared_ptr<const SettingsSection> read, size_t& converted)
      : read_(std::move(read)), converted_(converted) {}
  const std::vector<Line>& Lines() const override { return read_->Lines(); }
  std::u16string Wide(std::string_view value) const override {
    converted_ += value.empty() ? 0 : 1;  // a list of one value per entry asks for an empty second
    return read_->Wide(value);
  }
  size_t WholeBytes() const override { return read_->WholeBytes(); }

 private:
  std::shared_ptr<const SettingsSection> read_;
  size_t& converted_;
};

class CountedSettings : public SettingsAccess {
 public:
  explicit CountedSettings(SettingsAccess& settings) : settings_(settings) {}
  std::u16string ReadSetting(const std::u16string& section, const std::u16string& key,
                             const std::u16string& def) const override {
    ++reads;
    ++keys;
    return settings_.ReadSetting(section, key, def);
  }
  std::vector<std::u16string> ReadSettings(const std::u16string& section, const std::vector<std::u16string>& names,
                                           const std::u16string& def) const override {
    ++reads;
    keys += names.size();
    return settings_.ReadSettings(section, names, def);
  }
  int ReadSettingInt(const std::u16string& section, const std::u16string& key, int def) const override {
    ++reads;
    ++keys;
    return settings_.ReadSettingInt(section, key, def);
  }
  // A whole section counts as one reading; each text converted counts as a key asked.
  std::shared_ptr<const SettingsSection> ReadSection(const std::u16string& section) const override {
    ++reads;
    return std::make_shared<CountedSection>(settings_.ReadSection(section), keys);
  }
  void WriteSetting(const std::u16string& section, const std::u16string& key, const std::u16string& value) override {
    settings_.WriteSetting(section, key, value);
  }
  int WriteSettingInt(const std::u16string& section, const std::u16string& key, int value) override {
    return settings_.WriteSettingInt(section, key, value);
  }
  bool WriteSettings(const SettingsBatch& batch) override { return settings_.WriteSettings(batch); }
  bool TakesValue(const std::u16string& section, const std::u16string& value) const override {
    return settings_.TakesValue(section, value);
  }
  void LogLine(const std::string& line) override { settings_.LogLine(line); }

  mutable size_t reads = 0;
  mutable size_t keys = 0;

 private:
  SettingsAccess& settings_;
};

class NumberedLists : public ::testing::TestWithParam<bool> {
 protected:
  bool IniMode() const { return GetParam(); }
  std::string Ini() const { return temp_.File("conf.ini"); }
  // One raw setting, written as a hand edit or another program would.
  void Put(const settings::ListShape& shape, const std::string& key, const std::string& value) {
    if (IniMode()) {
      ASSERT_TRUE(platform::WritePrivateProfileString(shape.section, key.c_str(), value.c_str(),
                                                      Ini().c_str()));
    } else if (value.starts_with("dword:")) {
      ASSERT_TRUE(platform::Registry("Quillery").SetInt(shape.section, key,
                                                        static_cast<int>(std::stoul(value.substr(6), nullptr, 16))));
    } else {
      ASSERT_TRUE(platform::Registry("Quillery").SetString(shape.section, key, value));
    }
  }
  std::string FileBytes() const {
    return test_support::ReadBytes(IniMode() ? Ini() : platform::Registry::FilePath());
  }

  platform_test::TempFolder temp_;
  ProfileSettings settings_{IniMode() ? Ini() : std::string()};
};

INSTANTIATE_TEST_SUITE_P(Modes, NumberedLists, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ini" : "Registry"; });

// A hostile count reads at most the list's cap, at once: no start hangs on
// 2147483647 entries, and a negative count is an empty list. Counted in the
// values asked of the settings and the readings of the file, not in time,
// which depends on the machine.
TEST_P(NumberedLists, HostileCountsReadAtMostTheCap) {
  struct Case {
    const settings::ListShape* shape;
    const char* count;
    size_t expected;
  };
  const Case cases[] = {
      {&settings::kEventScripts, "dword:7fffffff", 1000}, {&settings::kRecentFiles, "dword:7fffffff", 2000},
      {&settings::kMainFiles, "dword:00001771", 2000},    {&settings::kTools, "dword:ffffffff", 0},
      {&settings::kPinned, "dword:7fffffff", 10000},      {&settings::kHistory, "dword:00000003", 3},
      {&settings::kExportList, "dword:80000000", 0},   {&settings::kWorkingCopies, "dword:7fffffff", 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape->name);
    std::string count = c.count;
    if (IniMode()) count = std::to_string(static_cast<int>(std::stoul(count.substr(6), nullptr, 16)));
    Put(*c.shape, c.shape->countKey, count);
    Put(*c.shape, settings::EntryKey(*c.shape, 0, 0), "first");
    CountedSettings counted(settings_);
    const ListEntries read = ReadList(counted, *c.shape);
    EXPECT_EQ(read.size(), c.expected);
    EXPECT_LE(counted.reads, 2u);  // the count, then all entries at once
    EXPECT_LE(counted.keys, 1 + c.expected * (settings::HasSecond(*c.shape) ? 2 : 1));
    if (!read.empty()) {
      EXPECT_EQ(read[0].first, u"first");
    }
  }
}

// One value with a line break loses only its own entry in an INI file, and
// the log names the list and the index; the registry keeps it. Values with
// padding or quotes of their own come back as they were.
TEST_P(NumberedLists, EntryThatCannotBeStoredIsSkippedAndTheRestWritten) {
  const ListEntries pinned{{u"a", u"/s/1.qly"}, {u"b\r\nc", u"/s/2.qly"}, {u" 'q' ", u"\"/s 3\""}};
  const std::optional<ListEntries> written = WriteList(settings_, settings::kPinned, pinned);
  ASSERT_TRUE(written);
  const ListEntries expected = IniMode() ? ListEntries{pinned[0], pinned[2]} : pinned;
  EXPECT_EQ(*written, expected);
  EXPECT_EQ(ReadList(settings_, settings::kPinned), expected);
  if (IniMode()) {
    ASSERT_EQ(settings_.Log().size(), 1u);
    EXPECT_NE(settings_.Log()[0].find("pinned[1]"), std::string::npos) << settings_.Log()[0];
  } else {
    EXPECT_TRUE(settings_.Log().empty());
  }
}

// A writer that refuses the whole save (the list editor) learns which value
// an INI file in the system code page would not give back: the first one,
// the first value of an entry before its second, second values only in
// two-value lists.
TEST(FirstUnkept, NamesTheFirstValueAnIniFileWouldNotGiveBack) {
  platform_test::ScopedCodePage latin("ISO-8859-1");
  using Why = UnkeptValue::Why;
  struct Case {
    const char* name;
    const settings::ListShape* shape;
    ListEntries entries;
    std::optional<std::tuple<size_t, int, Why>> expected;
  };
  const Case cases[] = {
      {"all kept", &settings::kPinned, {{u"a", u"\u00e9t\u00e9"}, {u" 'q' ", u""}}, std::nullopt},
      {"a second value", &settings::kPinned, {{u"a", u"b"}, {u"c", u"d\ne"}},
       std::tuple{size_t{1}, 1, Why::LineBreak}},
      {"first before second", &settings::kPinned, {{u"\u4e2d", u"x\r"}},
       std::tuple{size_t{0}, 0, Why::CodePage}},
      {"no second value", &settings::kMainFiles, {{u"a", u"b\n"}}, std::nullopt},
      {"a later entry", &settings::kMainFiles, {{u"a", {}}, {u"\u4e2d", {}}},
       std::tuple{size_t{1}, 0, Why::CodePage}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<UnkeptValue> unkept = FirstUnkept(*c.shape, c.entries);
    ASSERT_EQ(unkept.has_value(), c.expected.has_value());
    if (unkept) {
      EXPECT_EQ(std::tuple(unkept->index, unkept->value, unkept->why), *c.expected);
    }
  }
}

// A list this run did not change is not written, whatever the file holds
// now; a changed one is merged into the file's list as it is now.
TEST_P(NumberedLists, HeldListWritesOnlyItsOwnChangeIntoTheListAsItIsNow) {
  ASSERT_TRUE(WriteList(settings_, settings::kMainFiles, Entries({u"/a", u"/b"})));
  HeldList held(settings::kMainFiles);
  const ListEntries mine = held.Load(settings_);
  ASSERT_EQ(mine, Entries({u"/a", u"/b"}));

  // Another program adds a third entry meanwhile.
  Put(settings::kMainFiles, "FixedFileNumber", IniMode() ? "3" : "dword:00000003");
  Put(settings::kMainFiles, "FixedFile_2", "/c");
  const std::string before = FileBytes();
  EXPECT_FALSE(held.Save(settings_, mine));
  EXPECT_EQ(FileBytes(), before);

  // This run removes /a and adds /d: both reach the file, /c stays.
  const std::optional<ListEntries> merged = held.Save(settings_, Entries({u"/b", u"/d"}));
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, Entries({u"/b", u"/d", u"/c"}));
  EXPECT_EQ(ReadList(settings_, settings::kMainFiles), *merged);
}

// The list read in one pass over its section answers, entry by entry, what
// a lookup of each key answers: the first line of a key in any case wins
// (also one without '='), a key spelled otherwise than the program spells it
// is no entry, integers and missing keys read empty, escapes, quotes, NULs
// and long values as the single read gives them, and only the first section
// of the name counts.
TEST_P(NumberedLists, OnePassReadAnswersAsEachKeyLookedUp) {
  const std::string header = IniMode() ? "[fixed_work_flow]\n" : "[Quillery\\fixed_work_flow]\n";
  const std::string body =
      "fixed_work_flow_item_0=\"a\"\n"
      "FIXED_WORK_FLOW_NAME_0=\"/s/a.qly\"\n"
      "fixed_work_flow_item_1=\"dup\"\n"
      "Fixed_Work_Flow_Item_1=\"second line of the key\"\n"
      "fixed_work_flow_name_01=\"leading zero\"\n"
      "fixed_work_flow_name_1\n"
      "fixed_work_flow_name_1=\"after a line without a value\"\n"
      "fixed_work_flow_item_2=dword:00000005\n"
      "fixed_work_flow_name_2=  \" padded \"  \n"
      "fixed_work_flow_item_3=\"%41%00after NUL\"\n"
      "fixed_work_flow_name_3=unquoted 'x'\n"
      "  fixed_work_flow_item_4 =  spaced  \n"
      "fixed_work_flow_name_4='single'\n"
      "fixed_work_flow_item_+5=\"sign\"\n"
      "fixed_work_flow_item_5=\"\xE4\xB8\xAD\xE6\x96\x87 \xFF\xFE\"\n"
      "fixed_work_flow_name_5=/" + std::string(30000, 'v') + "\n"
      "fixed_work_flow_item_6 5=\"space in the key\"\n"
      "; fixed_work_flow_item_7=\"comment\"\n"
      "fixed_work_flow_item_8=\"a\"\n"
      "fixed_work_flow_name_8=\"/s/a.qly\"\n"
      "fixed_work_flow_item_99999=\"far above\"\n";
  const std::string later = "[other]\nfixed_work_flow_item_6=\"other section\"\n" + header +
                            "fixed_work_flow_item_7=\"second section\"\n";
  // Count lines: %N is the number as the mode stores an integer.
  const std::string counts[] = {
      "fixed_work_flow_num=%9",  "fixed_work_flow_num=%2",          "FIXED_WORK_FLOW_NUM=%9",
      "fixed_work_flow_num=%-3", "fixed_work_flow_num=%2147483647", "fixed_work_flow_num=\"9\"",
      "fixed_work_flow_num=9abc", "fixed_work_flow_num\nfixed_work_flow_num=%9",
      "fixed_work_flow_num=%0\nfixed_work_flow_num=%9",
  };
  for (const std::string& count : counts) {
    SCOPED_TRACE(count);
    std::string countLine = count;
    if (const size_t at = count.find('%'); at != std::string::npos) {
      const size_t end = count.find('\n', at);
      const std::string number = count.substr(at + 1, end == std::string::npos ? end : end - at - 1);
      char dword[16];
      std::snprintf(dword, sizeof dword, "dword:%08x", static_cast<unsigned>(std::stoll(number)));
      countLine.replace(at, number.size() + 1, IniMode() ? number : dword);
    }
    const std::string file = IniMode() ? Ini() : platform::Registry::FilePath();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    test_support::WriteBytes(file, header + countLine + "\n" + body + later);

    const int stored = std::clamp(StoredCount(settings_, settings::kPinned), 0, settings::kPinned.cap);
    std::vector<std::u16string> keys;
    for (int n = 0; n < stored; ++n) {
      keys.push_back(settings::Wide(settings::EntryKey(settings::kPinned, 0, size_t(n))));
      keys.push_back(settings::Wide(settings::EntryKey(settings::kPinned, 1, size_t(n))));
    }
    std::vector<std::u16string> values = settings_.ReadSettings(u"fixed_work_flow", keys, u"");
    ListEntries expected;
    for (size_t n = 0; n < values.size(); n += 2) {
      for (std::u16string* value : {&values[n], &values[n + 1]}) value->resize(std::min(value->size(), value->find(u'\0')));
      expected.push_back({values[n], values[n + 1]});
    }
    EXPECT_EQ(ReadList(settings_, settings::kPinned), expected);
    if (count == "fixed_work_flow_num=%9") {
      EXPECT_EQ(expected[1], (ListEntry{u"dup", u""}));
      EXPECT_EQ(expected[3].first, IniMode() ? u"%41%00after NUL" : u"A");
    }
  }
}

// A save writes only the entries it changes: the others keep their lines as
// the file has them, quotes and all, and a value longer than a read buffer
// holds keeps its end.
TEST(HeldList, EntriesTheSaveDoesNotChangeKeepTheirLines) {
  platform_test::TempFolder temp;
  const std::string ini = temp.File("conf.ini");
  const std::string untouched =
      "FixedFile_0=\"/s/quoted.qly\"\r\nFixedFile_1=/" + std::string(30000, 'v') + "\r\n";
  test_support::WriteBytes(ini, "[FixedFile]\r\nFixedFileNumber=2\r\n" + untouched);
  ProfileSettings settings(ini);
  HeldList held(settings::kMainFiles);
  ListEntries entries = held.Load(settings);
  entries.push_back({u"/s/new.qly", {}});
  ASSERT_TRUE(held.Save(settings, entries));
  EXPECT_EQ(test_support::ReadBytes(ini),
            "[FixedFile]\r\nFixedFileNumber=3\r\n" + untouched + "FixedFile_2=/s/new.qly\r\n");
}

TEST(MergeList, ChangesOfBothSidesMeet) {
  struct Case {
    const char* name;
    ListEntries base, mine, theirs, merged;
  };
  const Case cases[] = {
      {"theirs unchanged: mine", Entries({u"a", u"b"}), Entries({u"b", u"a"}), Entries({u"a", u"b"}),
       Entries({u"b", u"a"})},
      {"both add", Entries({u"a"}), Entries({u"m", u"a"}), Entries({u"a", u"t"}),
       Entries({u"m", u"a", u"t"})},
      {"they remove, I reorder", Entries({u"a", u"b"}), Entries({u"b", u"a"}), Entries({u"b"}),
       Entries({u"b"})},
      {"I remove what they kept", Entries({u"a", u"b"}), Entries({u"b"}), Entries({u"a", u"b", u"c"}),
       Entries({u"b", u"c"})},
      {"both add the same", Entries({}), Entries({u"x"}), Entries({u"x"}), Entries({u"x"})},
      // An entry held twice is two entries: copies stay unless a side removed one.
      {"I add a copy, they add", Entries({u"a"}), Entries({u"a", u"", u""}), Entries({u"a", u"t"}),
       Entries({u"a", u"", u"", u"t"})},
      {"they remove one copy", Entries({u"x", u"a", u"x"}), Entries({u"a", u"x", u"x", u"m"}),
       Entries({u"x", u"a"}), Entries({u"a", u"x", u"m"})},
      {"both add copies", Entries({u"x"}), Entries({u"x", u"x"}), Entries({u"x", u"x", u"x", u"b"}),
       Entries({u"x", u"x", u"x", u"b"})},
  };
  for (const Case& c : cases) EXPECT_EQ(MergeList(c.base, c.mine, c.theirs), c.merged) << c.name;
}

}  // namespace
