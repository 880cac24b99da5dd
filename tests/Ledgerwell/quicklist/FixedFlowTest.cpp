// The pinned entries as the settings keep them, in a configuration INI file
// and in the registry.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/quicklist/FixedFlow.h"
#include "platform/Registry.h"
#include "tests/Ledgerwell/TestSupport.h"

namespace {

// A pair is stored under an index of its own, not its place in the vector, so a case can leave
// gaps in the numbering or put a pair beyond the count.
struct Raw {
  int index;
  QString file, item;
};

// The count is written as it stands and need not agree with the pairs written; loaded is what Load
// must make of the two, in order.
struct LoadCase {
  const char* name;
  int count;
  std::vector<Raw> written;
  std::vector<struOperation> loaded;
};

// Each case writes into settings of its own: a program name of its own for
// the registry, a file of its own for the INI mode.
class FixedFlowTest : public ::testing::TestWithParam<bool> {
 protected:
  // Within one test n must differ from call to call: the program name and the file name are both
  // built from it, so a repeated n would let one case read the keys of another.
  std::unique_ptr<CLedgerwellApp> MakeApp(int n) {
    auto app = std::make_unique<CLedgerwellApp>(QString("QuickList%1").arg(n));
    app->Log().SetFile(world_.Path("test.log").toStdString());
    if (GetParam())
      app->SetConfigFile(world_.Write(QString("work%1.ini").arg(n), "[other]\nkept=1\n"));
    return app;
  }
  // The keys are written past CFixedFlow, since its own Save would already have dropped the
  // repeats and empty pairs.
  static void Write(CLedgerwellApp& app, const LoadCase& c) {
    app.Settings().WriteSettingInt("fixed_work_flow", "fixed_work_flow_num", c.count);
    for (const Raw& raw : c.written) {
      app.Settings().WriteSetting("fixed_work_flow", QString("fixed_work_flow_name_%1").arg(raw.index),
                       raw.file);
      app.Settings().WriteSetting("fixed_work_flow", QString("fixed_work_flow_item_%1").arg(raw.index),
                       raw.item);
    }
  }
  // The fallback text keeps a missing key apart from one stored empty, which reads as empty.
  static QString Key(const CLedgerwellApp& app, const char* prefix, int index) {
    return app.Settings().ReadSetting("fixed_work_flow", QString("%1%2").arg(prefix).arg(index), "<none>");
  }

  TempWorld world_;
};

}  // namespace

// In the mixed case the count of 6 covers indexes 0 to 5: pair 1 is empty, pair 2 repeats pair 0,
// pair 4 stays because an item alone is enough, and pair 5 stays because X and x differ. Index 8
// lies beyond the count, so four entries are left.
TEST_P(FixedFlowTest, LoadSkipsEmptyAndRepeatedPairsAndSaveKeepsLongerKeys) {
  const LoadCase cases[] = {
      {"mixed",
       6,
       {{0, "/s/a.qly", "x"},
        {1, "", ""},
        {2, "/s/a.qly", "x"},
        {3, "/s/b.qly", ""},
        {4, "", "only item"},
        {5, "/s/a.qly", "X"},
        {8, "/s/above.qly", "above"}},
       {{u"/s/a.qly", u"x"}, {u"/s/b.qly", u""}, {u"", u"only item"}, {u"/s/a.qly", u"X"}}},
      {"count missing keys", 3, {{0, "/s/a.qly", "x"}}, {{u"/s/a.qly", u"x"}}},
      {"negative count", -4, {{0, "/s/a.qly", "x"}}, {}},
      {"damaged count",
       2000000000,
       {{0, "/s/a.qly", "x"}, {1, "/s/b.qly", "y"}},
       {{u"/s/a.qly", u"x"}, {u"/s/b.qly", u"y"}}},
  };
  int n = 0;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<CLedgerwellApp> app = MakeApp(n++);
    Write(*app, c);
    CFixedFlow fixed;
    QElapsedTimer timer;
    timer.start();
    fixed.Load(app->Settings());
    // A count of 2000000000 must not make Load try that many indexes; the limit fails a load whose
    // time grows with the stored number.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(fixed.Entries(), c.loaded);

    // Saving what was loaded writes the list cleaned; a list that loads
    // as it reads (an empty one from a negative count) is not written.
    ASSERT_TRUE(fixed.Save(app->Settings()));
    // With a count of 3 but one stored pair the number becomes 1; with -4 nothing was loaded and
    // the number stays -4.
    EXPECT_EQ(app->Settings().ReadSettingInt("fixed_work_flow", "fixed_work_flow_num", -1),
              c.count < 0 ? c.count : static_cast<int>(c.loaded.size()));
    // Saved entries are numbered anew from 0 without gaps: in the mixed case the pair read from
    // index 3 comes back at index 1.
    for (size_t i = 0; i < c.loaded.size(); ++i) {
      EXPECT_EQ(Key(*app, "fixed_work_flow_name_", int(i)),
                QString::fromStdU16String(c.loaded[i].file));
      EXPECT_EQ(Key(*app, "fixed_work_flow_item_", int(i)),
                QString::fromStdU16String(c.loaded[i].item));
    }
    // What lay beyond the new count is left as it was.
    for (const Raw& raw : c.written) {
      // Indexes below the new count were overwritten and are checked above. In the mixed case 4, 5
      // and 8 must still hold their first pairs.
      if (raw.index < static_cast<int>(c.loaded.size())) continue;
      EXPECT_EQ(Key(*app, "fixed_work_flow_name_", raw.index), raw.file) << raw.index;
      EXPECT_EQ(Key(*app, "fixed_work_flow_item_", raw.index), raw.item) << raw.index;
    }
    CFixedFlow again;
    again.Load(app->Settings());
    EXPECT_EQ(again.Entries(), c.loaded);
    if (GetParam()) {
      EXPECT_EQ(app->Settings().ReadSetting("other", "kept", "<none>"), "1");
    }
  }
}

// Joined with a colon both pairs read a:b:c, so entries have to be compared field by field.
TEST_P(FixedFlowTest, PairsThatJoinToTheSameTextStayTwoEntries) {
  CFixedFlow fixed;
  const struOperation first{u"a:b", u"c"}, second{u"a", u"b:c"};
  EXPECT_TRUE(fixed.Pin(first));
  EXPECT_TRUE(fixed.Pin(second));
  EXPECT_FALSE(fixed.Pin(first));
  const std::unique_ptr<CLedgerwellApp> app = MakeApp(0);
  ASSERT_TRUE(fixed.Save(app->Settings()));
  CFixedFlow loaded;
  loaded.Load(app->Settings());
  EXPECT_EQ(loaded.Entries(), (std::vector<struOperation>{first, second}));
  EXPECT_TRUE(loaded.Unpin(first));
  EXPECT_FALSE(loaded.Unpin(first));
  EXPECT_EQ(loaded.Entries(), std::vector<struOperation>{second});
  EXPECT_TRUE(loaded.IsPinned(second));
}

// Load keeps the entries as the settings file holds them and converts them
// only when asked: the entries, their order and which are pinned are what
// reading each key and comparing converted texts gave.
TEST_P(FixedFlowTest, LoadedEntriesAreTheEntriesOfTheKeysReadOneByOne) {
  // The number ties the app to the header below: the registry section is named after the program,
  // here QuickList7.
  const std::unique_ptr<CLedgerwellApp> app = MakeApp(7);
  const QByteArray header = GetParam() ? "[fixed_work_flow]\n" : "[QuickList7\\fixed_work_flow]\n";
  // Index 1 spells its item key in capitals, index 5 ends the path with a blank, and index 7 has
  // no keys.
  const QByteArray body =
      "fixed_work_flow_item_0=\"x\"\nfixed_work_flow_name_0=\"/s/a.qly\"\n"
      "FIXED_WORK_FLOW_ITEM_1=\"x\"\nfixed_work_flow_name_1=\"/s/a.qly\"\n"        // a repeat
      "fixed_work_flow_item_2=\"\"\n"                                                // empty pair
      "fixed_work_flow_item_3=\"\xC3\xA9\"\nfixed_work_flow_name_3=\"/s/\xE4\xB8\xAD.qly\"\n"
      "fixed_work_flow_item_4=\"\xC3\"\nfixed_work_flow_name_4=\"/s/\xFF.qly\"\n"  // no UTF-8
      "fixed_work_flow_item_5=\"x\"\nfixed_work_flow_name_5=\"/s/a.qly \"\n"
      "fixed_work_flow_item_6=\"x%00tail\"\nfixed_work_flow_name_6=\"/s/a.qly\"\n"
      "fixed_work_flow_item_8=\"gap before\"\n";
  for (const QByteArray count : {"9", "2000000000"}) {
    SCOPED_TRACE(count.toStdString());
    // The registry file keeps the number as eight hex digits: 9 becomes dword:00000009 and
    // 2000000000 becomes dword:77359400.
    const QByteArray countLine =
        GetParam() ? count : "dword:" + QByteArray::number(count.toUInt(), 16).rightJustified(8, '0');
    const QString file =
        GetParam() ? app->GetConfigFile() : QString::fromStdString(platform::Registry::FilePath());
    QDir().mkpath(QFileInfo(file).path());
    // The bytes go to the file directly because broken UTF-8 would not survive the way through a
    // QString. Opening for writing empties the file, so the second count starts afresh.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(header + "fixed_work_flow_num=" + countLine + "\n" + body);
    raw.close();

    const SettingsAccess& settings = app->Settings();
    // The reference stops at 10000 indexes, so the huge count is read as 10000 and yields the same
    // entries as 9.
    const int stored = std::min(settings.ReadSettingInt(u"fixed_work_flow", u"fixed_work_flow_num", 0), 10000);
    std::vector<std::u16string> keys;
    for (int n = 0; n < stored; ++n) {
      // The item goes before the name, so in values an even place holds the item and the next one
      // the file.
      keys.push_back(u"fixed_work_flow_item_" + QString::number(n).toStdU16String());
      keys.push_back(u"fixed_work_flow_name_" + QString::number(n).toStdU16String());
    }
    const std::vector<std::u16string> values = settings.ReadSettings(u"fixed_work_flow", keys, u"");
    std::vector<struOperation> expected;
    for (size_t n = 0; n < values.size(); n += 2) {
      // A text is cut at its first NUL; without one find returns npos and substr gives the whole
      // text.
      const auto upToNul = [](std::u16string text) { return text.substr(0, text.find(u'\0')); };
      const struOperation entry{upToNul(values[n + 1]), upToNul(values[n])};
      if ((!entry.file.empty() || !entry.item.empty()) &&
          std::find(expected.begin(), expected.end(), entry) == expected.end())
        expected.push_back(entry);
    }

    CFixedFlow fixed;
    fixed.Load(app->Settings());
    ASSERT_EQ(fixed.Entries(), expected);
    // IndexOf counts places in the cleaned list, not the numbers in the keys: the pair from index
    // 3 is at place 1.
    for (size_t n = 0; n < expected.size(); ++n) {
      EXPECT_EQ(fixed.IndexOf(expected[n]), n);
    }
    // Bytes that spell a character, held one by one, are another entry.
    EXPECT_FALSE(fixed.IsPinned({expected[1].file, u"\xDCC3\xDCA9"}));
    EXPECT_FALSE(fixed.IsPinned({u"/s/a.qly", u"X"}));
    EXPECT_FALSE(fixed.IsPinned({u"/s/a.qly", u"\xD800"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FixedFlowTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ini" : "Registry"; });
