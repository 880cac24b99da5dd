#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "script/JsRun.h"
#include "tests/script/ScriptTestSupport.h"

using script_test::CaptureLog;
using script_test::LogLines;
using script_test::RecordingRunner;
using script_test::TempFolder;

namespace {

std::vector<std::string>& Reports() { return RecordingRunner::Reports(); }

// Runs each script in turn on one application runner; child scripts are
// files named child.js, child2.js that the scripts reach as CHILD, CHILD2.
struct ScopeCase {
  const char* what;
  std::vector<std::string> runs;
  std::string child;
  std::vector<std::string> expected;
};

void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.what; }

class ScriptScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScriptScope, RunsSeeTheVariablesTheyShould) {
  const ScopeCase& c = GetParam();
  TempFolder folder;
  std::string child = folder.Write("child.js", c.child);
  RecordingRunner app;
  ASSERT_TRUE(app.Created());
  ASSERT_TRUE(app.Run("var CHILD = '" + child + "';"));
  Reports().clear();
  for (const std::string& run : c.runs) EXPECT_TRUE(app.Run(run)) << run;
  EXPECT_EQ(Reports(), c.expected);
  EXPECT_EQ(app.GetChainDepth(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptScope,
    ::testing::Values(
        ScopeCase{"a variable and a function persist across runs",
                  {"var x = 5; function f() { return 7; }", "Report(String(x + f()));"}, "", {"12"}},
        ScopeCase{"a child reads its parent's variable",
                  {"var p = 'from parent'; Next(CHILD);"}, "Report(p);", {"from parent"}},
        ScopeCase{"a child's own variable is gone after the child",
                  {"Next(CHILD); Report(typeof c);"}, "var c = 1; Report(typeof c);",
                  {"number", "undefined"}},
        ScopeCase{"an undeclared assignment in a child reaches the global object",
                  {"Next(CHILD); Report(String(u));"}, "u = 3;", {"3"}},
        ScopeCase{"a child assigning a parent's variable changes it",
                  {"var q = 1; Next(CHILD); Report(String(q));"}, "q = 2;", {"2"}},
        ScopeCase{"GetParent at the top is the global object",
                  {"Report(String(GetParent() === globalThis));"}, "", {"true"}},
        ScopeCase{"GetParent in a child is the parent's scope",
                  {"var me = this; Next(CHILD);"}, "Report(String(GetParent() === me));", {"true"}},
        ScopeCase{"GetParent inside a function of the scope",
                  {"function g() { return GetParent(); } Report(String(g() === globalThis));"}, "",
                  {"true"}},
        ScopeCase{"each scope carries its own runner identity",
                  {"var mine = SelfBody; Next(CHILD);"},
                  "Report(String(typeof SelfBody == 'number' && SelfBody != mine));", {"true"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ScriptRunner, FailingRunsAnswerFalseAndTheRunnerGoesOn) {
  RecordingRunner app;
  Reports().clear();
  EXPECT_FALSE(app.Run("var a = ;"));                       // does not compile
  EXPECT_FALSE(app.Run("nosuchfunction();"));               // run-time error
  EXPECT_FALSE(app.Run(""));                                // nothing to run
  EXPECT_FALSE(app.RunScript(std::nullopt, 0, std::nullopt));  // no reference at all
  EXPECT_FALSE(app.Run("var before = 1; throw 0;"));         // keeps what it defined
  EXPECT_TRUE(app.Run("Report('still fine ' + before);"));
  EXPECT_EQ(Reports(), std::vector<std::string>{"still fine 1"});
}

TEST(ScriptRunner, ChainStopsAtOneHundredChildren) {
  TempFolder folder;
  std::string self = folder.Write(
      "next.js",
      "level = (typeof level == 'number' ? level : 0) + 1; var mine = level;"
      "Report('enter ' + mine); Next(SELF); Report('leave ' + mine);");
  RecordingRunner app;
  ASSERT_TRUE(app.Run("var SELF = '" + self + "';"));
  Reports().clear();
  EXPECT_TRUE(app.RunScript(self, 0, std::nullopt));
  std::vector<std::string> expected;
  for (int i = 1; i <= 101; ++i) expected.push_back("enter " + std::to_string(i));
  // The 100th child (level 101) is refused its Next and stops; every parent
  // goes on.
  for (int i = 100; i >= 1; --i) expected.push_back("leave " + std::to_string(i));
  EXPECT_EQ(Reports(), expected);
  EXPECT_EQ(app.GetChainDepth(), 1u);
}

struct NativeCase {
  const char* script;
  bool runResult;
  std::vector<std::string> expected;
};

void PrintTo(const NativeCase& c, std::ostream* os) { *os << c.script; }

class ScriptNatives : public ::testing::TestWithParam<NativeCase> {};

TEST_P(ScriptNatives, AnswerForEachKindOfCall) {
  const NativeCase& c = GetParam();
  TempFolder folder;
  std::string doc = folder.Write("doc.js", "docVar = 'doc ran';");
  std::string bad = folder.Write("bad.js", "var = ;");
  RecordingRunner app;
  ASSERT_TRUE(app.Run("var DOC = '" + doc + "', BAD = '" + bad + "', MISSING = '" +
                      folder.Path() + "/missing.js';"));
  Reports().clear();
  EXPECT_EQ(app.Run(c.script), c.runResult) << c.script;
  EXPECT_EQ(Reports(), c.expected) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptNatives,
    ::testing::Values(
        NativeCase{"Report(String(ExecuteUserScript('es = 4'))); Report(String(es));", true, {"1", "4"}},
        NativeCase{"Report(String(ExecuteUserScript(5)));", true, {"0"}},
        NativeCase{"Report(String(ExecuteUserScript()));", true, {"0"}},
        NativeCase{"Report(String(ExecuteUserScript('var = ;'))); Report('on');", true, {"0", "on"}},
        NativeCase{"Report(String(ExecuteUserScript.call({}, 'z = 1'))); Report(typeof z);", true,
                   {"0", "undefined"}},
        NativeCase{"Report(String(ExecuteUserScript.call({SelfBody: 2147483000}, 'z = 1')));", true,
                   {"0"}},
        NativeCase{"ExecuteUserDocument(DOC); Report(docVar);", true, {"doc ran"}},
        NativeCase{"ExecuteUserDocument(MISSING); Report('not reached');", false, {}},
        NativeCase{"ExecuteUserDocument(BAD); Report('not reached');", false, {}},
        NativeCase{"ExecuteUserDocument.call({}, DOC); Report('not reached');", false, {}},
        NativeCase{"ExecuteUserDocument(); ExecuteUserDocument(5); Report('on');", true, {"on"}},
        NativeCase{"Next(); Next(5); Print('x'); Print(); Report('on');", true, {"on"}},
        NativeCase{"Next.call({}, DOC); Report('not reached');", false, {}},
        NativeCase{"Report(String(GetParent.call({})));", true, {"null"}},
        NativeCase{"Report(String(Next.length) + GetParent.length + ExecuteUserScript.length +"
                   " ExecuteUserDocument.length + Print.length);",
                   true, {"20111"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ScriptRunner, RunawayRecursionFailsWithoutCrashing) {
  TempFolder folder;
  std::string self = folder.Write("self.js", "ExecuteUserDocument(SELF);");
  RecordingRunner app;
  ASSERT_TRUE(app.Run("var SELF = '" + self + "';"));
  EXPECT_FALSE(app.RunScript(self, 0, std::nullopt));
  Reports().clear();
  EXPECT_TRUE(app.Run("var s = 'ExecuteUserScript(s)'; ExecuteUserScript(s); Report('survived');"));
  EXPECT_EQ(Reports(), std::vector<std::string>{"survived"});
}

// Text crosses the engine as bytes of the system code page, one byte per
// script character; a wider character coming out is encoded, not cut.
TEST(ScriptRunner, TextCrossesAsSystemCodePageBytes) {
  for (const char* codePage : {"GB18030", "UTF-8"}) {
    platform::PinSystemCodePage(codePage);
    std::string word = platform::Utf16ToAnsi(u"所有信息");
    RecordingRunner app;
    Reports().clear();
    EXPECT_TRUE(app.Run("var w = '" + word + "'; Report(w); Report(String(w.length));"
                        "Report(String.fromCharCode(0x6240, 0x6709) + 'x');"));
    EXPECT_EQ(Reports(), (std::vector<std::string>{word, std::to_string(word.size()),
                                                   platform::Utf16ToAnsi(u"所有x")}))
        << codePage;
  }
  platform::PinSystemCodePage("");
}

TEST(ScriptRunner, CloneHasItsOwnEngineAndScope) {
  RecordingRunner app;
  app.SetFetchTimeout(1234);
  ASSERT_TRUE(app.Run("var onlyHere = 1;"));
  std::unique_ptr<LJsRun> clone = app.Clone();
  ASSERT_TRUE(clone);
  EXPECT_TRUE(clone->OwnsEngine());
  EXPECT_EQ(clone->FetchTimeout(), 1234u);
  EXPECT_EQ(clone->GcLimit(), LJsRun::kAppGcLimit);
  EXPECT_EQ(clone->GetChainDepth(), 1u);
  EXPECT_TRUE(clone->RunScript(std::nullopt, 0, "if (typeof onlyHere != 'undefined') throw 0;"));
  EXPECT_TRUE(app.Run("if (onlyHere != 1) throw 0;"));
}

class RefusingRunner : public LJsRun {
 public:
  bool DefineNatives() override { return false; }
};

TEST(ScriptRunner, InitAnswersFalseAndLogsWhenTheScopeCannotBeMade) {
  LJsRun::SetLogLine(CaptureLog);
  LogLines().clear();
  RefusingRunner runner;
  EXPECT_FALSE(runner.Init(true, LJsRun::kAppGcLimit, LJsRun::kAppStackChunk, nullptr));
  LJsRun::SetLogLine(nullptr);
  EXPECT_FALSE(runner.Created());
  EXPECT_EQ(LogLines().size(), 1u);
  EXPECT_FALSE(runner.RunScript(std::nullopt, 0, "var a = 1;"));
}

TEST(ScriptRunner, RunnerWithoutScopeRunsNothing) {
  LJsRun bare;
  EXPECT_FALSE(bare.Created());
  EXPECT_FALSE(bare.RunScript(std::nullopt, 0, "var a = 1;"));
  EXPECT_EQ(bare.GetChainDepth(), 0u);
}

}  // namespace

namespace {

TEST(ScriptEngineLife, EachThreadHasItsOwnContext) {
  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&succeeded, t] {
      LJsRun runner(true, LJsRun::kAppGcLimit, LJsRun::kAppStackChunk, nullptr);
      std::string script = "var n = 0; for (var i = 0; i < 10000; ++i) n += " + std::to_string(t) +
                           "; if (n != " + std::to_string(10000 * t) + ") throw 0;";
      if (runner.RunScript(std::nullopt, 0, script)) ++succeeded;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded, 3);
  RecordingRunner app;
  EXPECT_TRUE(app.Run("var still = 'fine';"));
}

// A runner held by a static object is destroyed after the thread's own
// objects at exit; the engine must still be there for its release.
TEST(ScriptEngineLifeDeathTest, StaticRunnerIsReleasedCleanlyAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static LJsRun runner(true, LJsRun::kAppGcLimit, LJsRun::kAppStackChunk, nullptr);
        runner.RunScript(std::nullopt, 0, "var kept = {a: [1, 2, 3]};");
        std::exit(runner.Created() ? 7 : 3);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
