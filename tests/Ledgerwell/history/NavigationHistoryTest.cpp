/*
 * Runs CNavigationHistory through scripted adds and moves and compares the resulting list and
 * position with hand-written expectations. Numbered entries stand for visited items, so a whole
 * expected list can be given as a range. The first tests work in memory: they cover recording,
 * moving, skipping entries that are gone, and the recent list. The HistorySettings tests then save
 * or hand-write a stored list, load it into a fresh history and check what survives. They run once
 * over an INI file and once in registry mode, because the two stores must behave alike.
 */
#include "Ledgerwell/history/NavigationHistory.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "common/ProfileSettings.h"
#include "tests/TestFiles.h"
#include "tests/common/ProgressRecorder.h"
#include "tests/platform/PlatformTestSupport.h"

using platform_test::TempFolder;
using Entries = std::vector<struOperation>;

namespace {

// The item text ends in the units digit and then a letter for the tens, so E(0) ends in "0a",
// E(13) in "3b" and E(99) in "9j". Different non-negative numbers therefore give different items,
// which matters because a repeat of the current entry is not recorded.
struOperation E(int n, const char16_t* store = u"/notes/a.qly") {
  return {store, u"条目" + std::u16string(1, static_cast<char16_t>(u'0' + n % 10)) +
                     std::u16string(1, static_cast<char16_t>(u'a' + n / 10))};
}

// Both ends are included, so Range(1, 16) has 16 entries. A first above last gives an empty list.
Entries Range(int first, int last) {
  Entries entries;
  for (int n = first; n <= last; ++n) entries.push_back(E(n));
  return entries;
}

// Steps: an entry to add, or a move.
struct Step {
  enum Kind { kAdd, kBack, kForward } kind;
  // Read only for kAdd; the two moves leave it empty.
  struOperation entry{};
};
Step Add(const struOperation& entry) { return {Step::kAdd, entry}; }
const Step kBack{Step::kBack};
const Step kForward{Step::kForward};

std::vector<Step> Adds(const Entries& entries) {
  std::vector<Step> steps;
  for (const struOperation& entry : entries) steps.push_back(Add(entry));
  return steps;
}

// Joins step scripts as well as entry lists. The left side is taken by value, so neither operand
// changes. A bare brace list cannot be deduced as T, which is why callers spell out Entries{n} or
// std::vector<Step>{kBack}.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Step> Times(int count, Step step) { return std::vector<Step>(count, step); }

// Results are ignored on purpose, so a script may hold refused adds and moves beyond either end.
void Apply(CNavigationHistory& history, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.kind == Step::kAdd) history.AddHistory(step.entry);
    if (step.kind == Step::kBack) history.GoBack();
    if (step.kind == Step::kForward) history.GoForward();
  }
}

struct ModelCase {
  const char* what;
  std::vector<Step> steps;
  Entries entries;
  size_t current;
};

TEST(NavigationHistory, RecordsAndMovesAsTheUserWent) {
  const struOperation a = E(0), b = E(1), n = E(99);
  const struOperation otherStore = {u"/notes/b.qly", a.item}, otherCase = {a.file, u"X"},
                      upper = {a.file, u"x"};
  // In the "back three times" case six entries leave the position at 5, three moves bring it to 2,
  // and the new item replaces entries 3 to 5 and lands at index 3. In the full-list case the
  // position is back at 0 when E(99) arrives. The 15 entries ahead must be dropped before the
  // limit of 16 is applied; trimming the oldest first would lose E(0).
  const ModelCase cases[] = {
      {"17 distinct items keep the last 16", Adds(Range(0, 16)), Range(1, 16), 15},
      {"the same item twice in a row is one entry", Adds({a, a}), {a}, 0},
      {"A, B, A are three entries", Adds({a, b, a}), {a, b, a}, 2},
      {"the same item in another store is another entry", Adds({a, otherStore}), {a, otherStore}, 1},
      {"names compare with case", Adds({otherCase, upper}), {otherCase, upper}, 1},
      {"back three times, then a new item drops what lay ahead",
       Adds(Range(0, 5)) + Times(3, kBack) + Adds({n}), Range(0, 2) + Entries{n}, 3},
      {"a full list keeps the entry moved back to", Adds(Range(0, 15)) + Times(15, kBack) + Adds({n}),
       {E(0), n}, 1},
      {"showing the current entry again after a move changes nothing",
       Adds({a, b}) + std::vector<Step>{kBack} + Adds({a}), {a, b}, 0},
      {"moves stop at both ends",
       Adds({a, b}) + Times(3, kBack) + Times(5, kForward) + std::vector<Step>{kBack}, {a, b}, 0},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty history, so no position or entry carries over from the one
    // before.
    CNavigationHistory history;
    Apply(history, c.steps);
    EXPECT_EQ(history.Entries(), c.entries);
    EXPECT_EQ(history.CurrentIndex(), c.current);
  }
}

TEST(NavigationHistory, MovesAnswerTheEntryToShowAndAreNotRecorded) {
  CNavigationHistory history;
  EXPECT_FALSE(history.GoBack());
  EXPECT_FALSE(history.GoForward());
  EXPECT_FALSE(history.Current());
  ASSERT_TRUE(history.AddHistory(E(0)));
  ASSERT_TRUE(history.AddHistory(E(1)));
  EXPECT_FALSE(history.AddHistory(E(1)));
  EXPECT_FALSE(history.GoForward());
  // Previous and Next only look. The position is still on E(1) afterwards, as the GoBack below
  // shows by answering E(0).
  EXPECT_EQ(history.Previous(), E(0));
  EXPECT_FALSE(history.Next());

  std::optional<struOperation> shown = history.GoBack();
  ASSERT_EQ(shown, E(0));
  {
    // The window shows the entry; the item it shows is not recorded again.
    CNavigationHistory::RecordingPause pause(history);
    EXPECT_FALSE(history.AddHistory(*shown));
    // E(0) would be refused anyway as a repeat of the current entry. E(7) is new, so only the
    // pause can be what refuses it.
    EXPECT_FALSE(history.AddHistory(E(7)));
  }
  EXPECT_EQ(history.Entries(), Range(0, 1));
  // Had E(7) been recorded at this position, E(1) would have been dropped as lying ahead. Current
  // and Next together show that both the place and the way forward survived.
  EXPECT_EQ(history.Current(), E(0));
  EXPECT_FALSE(history.Previous());
  EXPECT_EQ(history.Next(), E(1));
  EXPECT_FALSE(history.GoBack());
  EXPECT_EQ(history.GoForward(), E(1));
  EXPECT_TRUE(history.AddHistory(E(2)));  // recording is on again
}

// Entries that can no longer be shown are passed over by every move and
// by the names of the previous and next entry; they stay in the list.
TEST(NavigationHistory, MovesPassOverEntriesThatAreGone) {
  CNavigationHistory history;
  Apply(history, Adds(Range(0, 4)));
  // True means the entry can still be shown, so with five entries only 0, 2 and 4 can be reached.
  // Starting at 4, going back passes over 3 to reach 2, then over 1 to reach 0.
  const CNavigationHistory::Presence present = [](const struOperation& entry) {
    return entry != E(1) && entry != E(3);
  };
  EXPECT_EQ(history.Previous(present), E(2));
  EXPECT_EQ(history.GoBack(present), E(2));
  EXPECT_EQ(history.GoBack(present), E(0));
  EXPECT_FALSE(history.Previous(present));
  EXPECT_FALSE(history.GoBack(present));
  // A move that finds nothing leaves the position where it was.
  EXPECT_EQ(history.CurrentIndex(), 0u);
  EXPECT_EQ(history.Next(present), E(2));
  EXPECT_EQ(history.GoForward(present), E(2));
  EXPECT_EQ(history.GoForward(present), E(4));
  EXPECT_FALSE(history.GoForward(present));
  EXPECT_EQ(history.Entries(), Range(0, 4));

  // With nothing there on one side, that side has no move.
  const CNavigationHistory::Presence onlyLast = [](const struOperation& entry) { return entry == E(4); };
  EXPECT_FALSE(history.Previous(onlyLast));
  EXPECT_FALSE(history.GoBack(onlyLast));
  EXPECT_EQ(history.CurrentIndex(), 4u);
}

TEST(NavigationHistory, RecentEntriesAreNewestFirstOncePerPair) {
  // Both pairs join to "a:b:c" as item ":" file, yet are two entries.
  const struOperation joinedA{u"c", u"a:b"}, joinedB{u"b:c", u"a"};
  CNavigationHistory history;
  for (const struOperation& entry : {E(0), joinedA, E(1), joinedB, E(0), E(1)}) {
    history.AddHistory(entry);
  }
  // The position is now on the older E(0), yet E(1) must still come first below: the order follows
  // the list, not the current entry.
  history.GoBack();
  // The list already holds an entry, which shows that collecting appends and does not clear.
  Entries list{E(9)};
  history.CollectRecentEntries(list);
  // Read from the end, the history gives E(1), E(0), joinedB, E(1), joinedA, E(0). The second E(1)
  // and the second E(0) are left out, so each pair keeps its most recent place.
  EXPECT_EQ(list, (Entries{E(9), E(1), E(0), joinedB, joinedA}));
}

TEST(NavigationHistory, SetCurrentToLastKeepsTheList) {
  CNavigationHistory history;
  // On an empty list there is no last entry, so there is still no position afterwards.
  history.SetCurrentToLast();
  EXPECT_FALSE(history.CurrentIndex());
  Apply(history, Adds(Range(0, 3)) + Times(2, kBack));
  history.SetCurrentToLast();
  EXPECT_EQ(history.Entries(), Range(0, 3));
  EXPECT_EQ(history.CurrentIndex(), 3u);
}

// Saving and loading over the real settings files, in both modes.
class HistorySettings : public ::testing::TestWithParam<bool> {
 protected:
  bool IniMode() const { return GetParam(); }

  // Must stay above settings_, whose initializer asks it for a path. Members are built in this
  // order and destroyed in reverse, so the folder also outlives the settings.
  TempFolder temp_;
  // A parameter of true gives a path for the INI file; false gives an empty path, which selects
  // registry mode.
  ProfileSettings settings_{IniMode() ? temp_.File("配置.ini") : std::string()};
};

INSTANTIATE_TEST_SUITE_P(Modes, HistorySettings, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ini" : "Registry"; });

CNavigationHistory Loaded(const SettingsAccess& settings) {
  CNavigationHistory history;
  history.LoadHistory(settings);
  return history;
}

// The stored count and the number of pairs really written are separate arguments, so a test can
// make them disagree. The ASSERT at the end leaves only this helper; the calling test carries on
// after a failure.
void WriteList(SettingsAccess& settings, int count, int selected, int written) {
  SettingsBatch batch;
  batch.WriteSettingInt(u"REDO_UNDU_SEG", u"REDO_UNDU_NUM", count);
  batch.WriteSettingInt(u"REDO_UNDU_SEG", u"REDO_UNDU_SELED", selected);
  for (int i = 0; i < written; ++i) {
    const std::u16string n = platform::AnsiToUtf16(std::to_string(i));
    batch.WriteSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_FILE_" + n, E(i).file);
    batch.WriteSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_ITEM_" + n, E(i).item);
  }
  ASSERT_TRUE(settings.WriteSettings(batch));
}

TEST_P(HistorySettings, SavedListComesBackWithItsPosition) {
  const struOperation special{u"/文件/a&b.qly", u"名 = \"x\" & y"};
  CNavigationHistory history;
  Apply(history, Adds(Range(0, 2)) + Adds({special}) + std::vector<Step>{kBack, kBack});
  // The recorder's list is global, so calls from earlier saves have to be cleared before counting.
  progress_recorder::g_calls.clear();
  ASSERT_TRUE(history.SaveHistory(settings_, progress_recorder::RecordProgress));

  CNavigationHistory loaded = Loaded(settings_);
  EXPECT_EQ(loaded.Entries(), history.Entries());
  EXPECT_EQ(loaded.CurrentIndex(), 1u);
  // One call per entry is expected. This has to be an ASSERT because index 3 is read next. The
  // last call reports 3 done of 4, so it counts the entries before the current one.
  ASSERT_EQ(progress_recorder::g_calls.size(), 4u);
  EXPECT_EQ(progress_recorder::g_calls[3].caption, platform::Utf8ToAnsi("保存操作列表:"));
  EXPECT_EQ(progress_recorder::g_calls[3].done, 3);
  EXPECT_EQ(progress_recorder::g_calls[3].total, 4);
}

// An entry with an empty field is left out and the later ones renumbered;
// the count still covers it, and no key of an earlier, longer save returns.
TEST_P(HistorySettings, EmptyFieldsAreSkippedAndNoStaleEntryReturns) {
  CNavigationHistory longer;
  // Leaves six stored pairs and position 1, so leftovers of this save would be noticed after the
  // shorter one.
  Apply(longer, Adds(Range(0, 5)) + Times(4, kBack));
  ASSERT_TRUE(longer.SaveHistory(settings_, nullptr));

  CNavigationHistory history;
  Apply(history, Adds({E(10), E(11), {u"", u"未保存"}, E(13), {E(14).file, u""}}) +
                     std::vector<Step>{kBack, kBack});  // the current entry is skipped
  ASSERT_TRUE(history.SaveHistory(settings_, nullptr));
  // Five is the full length, although only three pairs are stored, under numbers 0 to 2. Loading
  // therefore also looks for numbers 3 and 4, where pairs left by the longer save would come back.
  EXPECT_EQ(settings_.ReadSettingInt(u"REDO_UNDU_SEG", u"REDO_UNDU_NUM", 0), 5);
  EXPECT_EQ(settings_.ReadSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_FILE_2", u"none"), E(13).file);
  EXPECT_EQ(settings_.ReadSetting(u"REDO_UNDU_SEG", u"REDO_UNDU_NAME_ITEM_2", u"none"), E(13).item);

  CNavigationHistory loaded = Loaded(settings_);
  EXPECT_EQ(loaded.Entries(), (Entries{E(10), E(11), E(13)}));
  EXPECT_EQ(loaded.CurrentIndex(), 2u);  // not the earlier save's position
}

TEST_P(HistorySettings, SavedPositionOutOfRangeSelectsTheLastEntry) {
  // 7 lies past the end and -1 before the start; 2 is valid and is the last entry itself. All
  // three end at index 2.
  for (int selected : {7, -1, 2}) {
    SCOPED_TRACE(selected);
    WriteList(settings_, 3, selected, 3);
    CNavigationHistory loaded = Loaded(settings_);
    EXPECT_EQ(loaded.Entries(), Range(0, 2));
    EXPECT_EQ(loaded.CurrentIndex(), 2u);
  }
  // Zero is a valid position and must not be mistaken for a missing one.
  WriteList(settings_, 3, 0, 3);
  EXPECT_EQ(Loaded(settings_).CurrentIndex(), 0u);
}

TEST_P(HistorySettings, CountOfZeroOrLessLeavesTheListAlone) {
  for (int count : {0, -3}) {
    // Two pairs are stored despite the count, so a load that ignored the count would change the
    // list.
    WriteList(settings_, count, 0, 2);
    CNavigationHistory history;
    Apply(history, Adds(Range(5, 7)) + std::vector<Step>{kBack});
    history.LoadHistory(settings_);
    EXPECT_EQ(history.Entries(), Range(5, 7));
    EXPECT_EQ(history.CurrentIndex(), 1u);
  }
  EXPECT_EQ(Loaded(settings_).Entries(), Entries{});  // nothing saved yet counts as 0
}

// A loaded list is not cut until the next entry is recorded; a damaged count
// stops reading at the limit instead of hanging the start.
TEST_P(HistorySettings, LoadedLongListIsKeptUntilTheNextEntry) {
  WriteList(settings_, INT_MAX, 29, 30);
  CNavigationHistory history = Loaded(settings_);
  EXPECT_EQ(history.Entries(), Range(0, 29));
  EXPECT_EQ(history.CurrentIndex(), 29u);
  EXPECT_EQ(history.GoBack(), E(28));
  // Returns to the last entry, so the add below drops nothing ahead. With 31 entries the limit
  // then applies and the newest 16 remain: 15 to 29 and E(99).
  history.GoForward();
  history.AddHistory(E(99));
  EXPECT_EQ(history.Entries(), Range(15, 29) + Entries{E(99)});
}

}  // namespace
