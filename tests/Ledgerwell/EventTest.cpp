/*
 * Checks which script file an event leads to, with an application object and no window. SetEntries
 * writes name and file pairs as numbered settings, LoadEventScripts turns them into a table, and
 * FireEvent runs the file found under the name. The scripts report back through the native Mark,
 * which appends to g_marks. That list is global, so SetUp empties it before each test.
 */
#include <gtest/gtest.h>

#include "Ledgerwell/LedgerwellApp.h"
#include "tests/Ledgerwell/TestSupport.h"

namespace {

std::vector<std::string> g_marks;

// A native the test scripts call, so a test sees which script ran.
bool Mark(ScriptCall& call) {
  g_marks.push_back(call.StringBytes(0));
  return true;
}

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_marks.clear();
    app_.SetConfigFile(world_.Write("conf.ini", ""));
    ASSERT_TRUE(app_.GetParamer().DefineNative("Mark", Mark, 1));
  }
  // Writes entries 0 to size - 1 and the count, but deletes nothing: a shorter list leaves the
  // older, higher-numbered entries in place.
  void SetEntries(const std::vector<std::pair<QString, QString>>& entries) {
    app_.WriteSettingInt("EventScript", "EventScriptNumber", static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      app_.WriteSetting("EventScript", QString("EventScriptName_%1").arg(i), entries[i].first);
      app_.WriteSetting("EventScript", QString("EventScriptFile_%1").arg(i), entries[i].second);
    }
  }

  TempWorld world_;
  CLedgerwellApp app_{"Quillery"};
};

}  // namespace

TEST_F(EventTest, TableHoldsTheLastEntryOfEachName) {
  SetEntries({{"EVENT_NAME_STARTED", "a.js"},
              {"EVENT_NAME_CLOSED", "b.js"},
              {"EVENT_NAME_STARTED", "c.js"},
              {"", ""}});
  app_.LoadEventScripts();
  const std::map<std::string, std::string> expected = {
      {"", ""}, {"EVENT_NAME_CLOSED", "b.js"}, {"EVENT_NAME_STARTED", "c.js"}};
  EXPECT_EQ(app_.EventScripts(), expected);
}

TEST_F(EventTest, FiringRunsTheEventsScriptUntilTheEntryIsRemoved) {
  const QString started = world_.Write("started.js", "Mark('started');");
  const QString broken = world_.Write("broken.js", "Mark('before'); this is not a script");
  SetEntries({{kEventStarted, started},
              {kEventClosed, broken},
              {kEventLoadedData, world_.Path("missing.js")}});
  app_.LoadEventScripts();

  app_.FireEvent(kEventStarted);
  app_.FireEvent("event_name_started");  // names compare exactly
  app_.FireEvent(kEventClosed);          // does not compile: nothing runs, nothing breaks
  app_.FireEvent(kEventLoadedData);      // cannot be read
  EXPECT_EQ(g_marks, std::vector<std::string>{"started"});

  // Entry 0 is overwritten and the count drops to 1. The old entry 1, closed with the broken
  // script, is still stored but now lies beyond the count, so closed runs started.js and the
  // started event runs nothing.
  SetEntries({{kEventClosed, started}});
  app_.LoadEventScripts();
  app_.FireEvent(kEventStarted);
  app_.FireEvent(kEventClosed);
  EXPECT_EQ(g_marks, (std::vector<std::string>{"started", "started"}));
}
