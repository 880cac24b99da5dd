#include <gtest/gtest.h>
#include <js/Object.h>

#include "script/JsEngine.h"
#include "script/JsRun.h"
#include "script/JsValue.h"
#include "script/Para.h"

namespace {

// Objects of this class tell when the collector has finalized them.
int finalized = 0;
void CountFinalize(JS::GCContext*, JSObject*) { ++finalized; }
const JSClassOps kCountingOps = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 CountFinalize, nullptr, nullptr, nullptr};
const JSClass kCountingClass = {"Counting", JSCLASS_FOREGROUND_FINALIZE, &kCountingOps,
                                nullptr, nullptr, nullptr};

void FullCollection(JSContext* cx) { JS_GC(cx); }

TEST(ScriptValues, RootedObjectLivesUntilTheRunnerReleasesIt) {
  LJsRun runner(true, LJsRun::kAppGcLimit, LJsRun::kAppStackChunk, nullptr);
  ASSERT_TRUE(runner.Created());
  JSContext* cx = runner.Context();
  finalized = 0;
  {
    JSAutoRealm realm(cx, runner.Global());
    JS::RootedObject rooted(cx, JS_NewObject(cx, &kCountingClass));
    ASSERT_TRUE(rooted);
    EXPECT_EQ(runner.RootValue(JS::ObjectValue(*rooted)), 1);
    JS_NewObject(cx, &kCountingClass);  // never rooted
  }
  FullCollection(cx);
  EXPECT_EQ(finalized, 1);  // only the unrooted one
  // Scripts still run: global and scope survived the collection as well.
  EXPECT_TRUE(runner.RunScript(std::nullopt, 0, "var after = 1;"));
  EXPECT_TRUE(runner.ReleaseAll());
  EXPECT_EQ(finalized, 2);
  EXPECT_FALSE(runner.RunScript(std::nullopt, 0, "var after = 1;"));
}

TEST(ScriptValues, IdsCountPerRunnerAndOnlyGcThingsGetHolders) {
  LJsRun app(true, LJsRun::kAppGcLimit, LJsRun::kAppStackChunk, nullptr);
  // The global object and the scope object took ids 0 and 1.
  EXPECT_EQ(app.Values().IdsHandedOut(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(app.Values().HolderCount(), 2u);
  for (const JS::Value& plain : {JS::Int32Value(7), JS::BooleanValue(true), JS::UndefinedValue()}) {
    EXPECT_EQ(app.RootValue(plain), 1);
  }
  EXPECT_EQ(app.Values().IdsHandedOut(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(app.Values().HolderCount(), 2u);

  LJsRun child(false, app.GcLimit(), app.StackChunk(), app.Engine());
  ASSERT_TRUE(child.CreateScope(app.Scope()));
  EXPECT_EQ(child.Values().IdsHandedOut(), std::vector<int32_t>{0});  // its scope only
  EXPECT_EQ(app.GetChainDepth(), 2u);
}

TEST(ScriptValues, NoIdLeftRootsNothing) {
  LJsRun app(true, LJsRun::kAppGcLimit, LJsRun::kAppStackChunk, nullptr);
  JSContext* cx = app.Context();
  JSAutoRealm realm(cx, app.Global());
  JS::RootedObject obj(cx, JS_NewPlainObject(cx));
  CJSvalRegistry registry(2);
  int32_t id = -1;
  EXPECT_EQ(registry.Root(cx, JS::ObjectValue(*obj), &id), 1);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(registry.Root(cx, JS::Int32Value(1), &id), 1);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(registry.Root(cx, JS::ObjectValue(*obj), &id), -1);
  EXPECT_EQ(registry.HolderCount(), 1u);
  EXPECT_EQ(&registry.Holder(0)->Value().toObject(), obj.get());
  registry.ReleaseAll();
  EXPECT_EQ(registry.HolderCount(), 0u);
}

// A bag whose hooks answer what the test sets and record what they saw.
class HookedPara : public CPara {
 public:
  int onSet = 0, afterSet = 0, onGet = 0, afterGet = 0;
  std::string hookOut;
  std::string seenOld;

  int OnSetValue(const std::string&, const std::string&) override { return onSet; }
  int OnAfterSetValue(const std::string&, const std::string&, const std::string& old) override {
    seenOld = old;
    return afterSet;
  }
  int OnGetValue(const std::string&, std::string& out) override {
    if (onGet) out = hookOut;
    return onGet;
  }
  int OnAfterGetValue(const std::string&, std::string& out) override {
    if (afterGet) out = hookOut;
    return afterGet;
  }
};

struct ParaCase {
  const char* what;
  int onSet, afterSet, onGet, afterGet;
  int setAnswer;
  int getAnswer;
  std::string readBack;
};

void PrintTo(const ParaCase& c, std::ostream* os) { *os << c.what; }

class ParaHooks : public ::testing::TestWithParam<ParaCase> {};

// The bag holds "name" = "old" before each case sets it to "new" and reads
// it back.
TEST_P(ParaHooks, AnswerAndStoreByTheHookRules) {
  const ParaCase& c = GetParam();
  HookedPara para;
  ASSERT_EQ(para.SetValue("name", "old"), 0);
  para.onSet = c.onSet;
  para.afterSet = c.afterSet;
  para.onGet = c.onGet;
  para.afterGet = c.afterGet;
  para.hookOut = "from hook";
  EXPECT_EQ(para.SetValue("name", "new"), c.setAnswer);
  std::string out = "junk";
  EXPECT_EQ(para.GetValue("name", out), c.getAnswer);
  EXPECT_EQ(out, c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParaHooks,
    ::testing::Values(ParaCase{"all hooks go on", 0, 0, 0, 0, 0, 0, "new"},
                      ParaCase{"pre-set handles", 1, 0, 0, 0, 0, 0, "old"},
                      ParaCase{"pre-set stops with 7", 7, 0, 0, 0, 7, 0, "old"},
                      ParaCase{"post-set objects with 5: old value back", 0, 5, 0, 0, 5, 0, "old"},
                      ParaCase{"pre-get handles after filling out", 0, 0, 1, 0, 0, 0, "from hook"},
                      ParaCase{"pre-get stops with -3", 0, 0, -3, 0, 0, -3, "from hook"},
                      ParaCase{"post-get answers 4", 0, 0, 0, 4, 0, 4, "from hook"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ParaHooks, NamesNeverSetReadEmptyAndObjectionsLeaveNoTrace) {
  HookedPara para;
  std::string out = "junk";
  EXPECT_EQ(para.GetValue("never set", out), 0);
  EXPECT_EQ(out, "");
  para.afterSet = 2;
  EXPECT_EQ(para.SetValue("fresh", "value"), 2);
  EXPECT_EQ(para.seenOld, "");
  EXPECT_EQ(para.GetMap().count("fresh"), 0u);
  // Values are kept as given: no escaping, no code-page change.
  para.afterSet = 0;
  std::string raw = "a&b=c%20\xD6\xD0\x01";
  EXPECT_EQ(para.SetValue("raw", raw), 0);
  EXPECT_EQ(para.GetValue("raw", out), 0);
  EXPECT_EQ(out, raw);
}

}  // namespace
