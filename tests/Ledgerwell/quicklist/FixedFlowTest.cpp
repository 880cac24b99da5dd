// The pinned entries as the settings keep them, in a configuration INI file
// and in the registry.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/quicklist/FixedFlow.h"
#include "tests/Ledgerwell/TestSupport.h"

namespace {

struct Raw {
  int index;
  QString file, item;
};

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
  std::unique_ptr<CLedgerwellApp> MakeApp(int n) {
    auto app = std::make_unique<CLedgerwellApp>(QString("QuickList%1").arg(n));
    app->Log().SetFile(world_.Path("test.log").toStdString());
    if (GetParam())
      app->SetConfigFile(world_.Write(QString("work%1.ini").arg(n), "[other]\nkept=1\n"));
    return app;
  }
  static void Write(CLedgerwellApp& app, const LoadCase& c) {
    app.Settings().WriteSettingInt("fixed_work_flow", "fixed_work_flow_num", c.count);
    for (const Raw& raw : c.written) {
      app.Settings().WriteSetting("fixed_work_flow", QString("fixed_work_flow_name_%1").arg(raw.index),
                       raw.file);
      app.Settings().WriteSetting("fixed_work_flow", QString("fixed_work_flow_item_%1").arg(raw.index),
                       raw.item);
    }
  }
  static QString Key(const CLedgerwellApp& app, const char* prefix, int index) {
    return app.Settings().ReadSetting("fixed_work_flow", QString("%1%2").arg(prefix).arg(index), "<none>");
  }

  TempWorld world_;
};

}  // namespace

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
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(fixed.Entries(), c.loaded);

    // Saving what was loaded writes the list cleaned; a list that loads
    // as it reads (an empty one from a negative count) is not written.
    ASSERT_TRUE(fixed.Save(app->Settings()));
    EXPECT_EQ(app->Settings().ReadSettingInt("fixed_work_flow", "fixed_work_flow_num", -1),
              c.count < 0 ? c.count : static_cast<int>(c.loaded.size()));
    for (size_t i = 0; i < c.loaded.size(); ++i) {
      EXPECT_EQ(Key(*app, "fixed_work_flow_name_", int(i)),
                QString::fromStdU16String(c.loaded[i].file));
      EXPECT_EQ(Key(*app, "fixed_work_flow_item_", int(i)),
                QString::fromStdU16String(c.loaded[i].item));
    }
    // What lay beyond the new count is left as it was.
    for (const Raw& raw : c.written) {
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

INSTANTIATE_TEST_SUITE_P(Modes, FixedFlowTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ini" : "Registry"; });
