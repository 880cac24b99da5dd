#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/automation/Automation.h"
#include "script/CComEntry.h"
#include "script/LDWORDIDAlloc.h"
#include "script/ScriptBridges.h"
#include "tests/script/ScriptTestSupport.h"

using platform::automation::Variant;
using platform::automation::AutomationClasses;
using platform::automation::AutomationRef;
using platform::automation::DispId;
using platform::automation::DispParams;
using platform::automation::ExcepInfo;
using platform::automation::IAutomation;
using script_test::RecordingRunner;
using script_test::TempFolder;
namespace automation = platform::automation;

namespace {

// "Test.Counter": records every call and answers from a small member list.
class Counter : public IAutomation {
 public:
  struct Call {
    std::u16string member;
    uint16_t flags;
    DispParams params;
  };
  static std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
  }
  static int& Live() {
    static int live = 0;
    return live;
  }

  Counter() { ++Live(); }

  bool GetIDsOfNames(std::u16string_view name, DispId* id) override {
    std::u16string folded = automation::FoldCase(name);
    for (size_t i = 0; i < Members().size(); ++i) {
      if (automation::FoldCase(Members()[i]) == folded) {
        *id = static_cast<DispId>(i);
        return true;
      }
    }
    return false;
  }

  bool Invoke(DispId id, uint16_t flags, const DispParams& params, Variant* result, ExcepInfo* error) override {
    std::u16string member = Members()[id];
    Calls().push_back({member, flags, params});
    if (member == u"Value") {
      if (flags & automation::DISPATCH_PROPERTYPUT) {
        value_ = params.args.at(0);
      } else {
        *result = value_;
      }
    } else if (member == u"Fail") {
      *error = {static_cast<uint16_t>(params.args.empty() ? 0 : 7), u"计数失败"};
      return false;
    } else if (member == u"Child") {
      *result = Variant::Dispatch(AutomationRef::Adopt(new Counter));
    } else if (member == u"Typed") {
      static const std::vector<Variant> typed = {
          Variant::I2(-5),       Variant::UI4(3000000000u), Variant::I8(5000000000), Variant::I8(-7),
          Variant::UI8(1u << 20), Variant::Bool(true),        Variant::Date(1.5),     Variant::Bstr(u"名字"),
          Variant::Null(),       Variant::R8(0.25)};
      *result = typed.at(params.args.at(0).AsI4());
    } else {  // Count: how many arguments came
      *result = Variant::I4(static_cast<int32_t>(params.args.size()));
    }
    return true;
  }

 protected:
  ~Counter() override { --Live(); }

 private:
  static const std::vector<std::u16string>& Members() {
    static const std::vector<std::u16string> members = {u"Value", u"Fail", u"Child", u"Typed", u"Count"};
    return members;
  }
  Variant value_ = Variant::I4(0);
};

class CounterClass : public ::testing::Test {
 protected:
  void SetUp() override {
    AutomationClasses::Instance().Register(u"Test.Counter", [] { return new Counter; });
    Counter::Calls().clear();
  }
  void TearDown() override { AutomationClasses::Instance().Unregister(u"Test.Counter"); }
};

// A runner with the bridges bound and Report(x) giving "type:value".
class BridgeRunner : public RecordingRunner {
 public:
  BridgeRunner() {
    bound_ = BindScriptBridges(*this);
    Reports().clear();
  }
  bool Bound() const { return bound_; }
  // Runs the prelude and the script; the reports it made.
  std::vector<std::string> Results(const std::string& script) {
    Reports().clear();
    EXPECT_TRUE(Run(Prelude() + script)) << script;
    return Reports();
  }

 private:
  static std::string Prelude() {
    return "var LIB = '" BRIDGE_TEST_LIBRARY "'; var GROMMET = '" GROMMET_LIBRARY "';"
           "function R(x) { Report(x === null ? 'null' : typeof x + ':' + String(x)); }"
           // The bytes of a Buffer in hex, its offset left as it was.
           "function hex(b) { var o = b.m_nOffset; b.m_nOffset = 0;"
           "  var s = b.UnPack(new Array(b.m_nLen + 1).join('x')); b.m_nOffset = o; var h = '';"
           "  for (var i = 0; i < s.length; i++) h += ('0' + s.charCodeAt(i).toString(16)).slice(-2);"
           "  return h; }\n";
  }
  bool bound_ = false;
};

using Reports = std::vector<std::string>;

TEST(LDWORDIDAllocTest, HandsOutIdsFromTwoUpToTheHighest) {
  LDWORDIDAlloc ids;
  EXPECT_EQ(ids.Alloc(), 2u);
  EXPECT_EQ(ids.Alloc(), 3u);
  EXPECT_TRUE(ids.InUse(3));
  ids.Free(3);
  EXPECT_FALSE(ids.InUse(3));
  EXPECT_EQ(ids.Alloc(), 4u);  // a freed id is not handed out again

  LDWORDIDAlloc few(3);
  EXPECT_EQ(few.Alloc(), 2u);
  EXPECT_EQ(few.Alloc(), 3u);
  EXPECT_EQ(few.Alloc(), 0u);
  EXPECT_EQ(few.Alloc(), 0u);
}

TEST_F(CounterClass, GetObjectCachesOneObjectOrNamesNewInstances) {
  CComEntry entry;
  AutomationRef first, again, second, third;
  std::u16string name;
  ASSERT_EQ(entry.GetObject(u"Test.Counter", nullptr, &first, false, nullptr), 1);
  ASSERT_EQ(entry.GetObject(u"test.counter", nullptr, &again, false, nullptr), 1);
  ASSERT_EQ(entry.GetObject(u"Test.Counter", nullptr, &again, false, nullptr), 1);
  EXPECT_EQ(again, first);
  ASSERT_EQ(entry.GetObject(u"Test.Counter", nullptr, &second, true, &name), 1);
  EXPECT_EQ(name, u"Test.Counter2");
  ASSERT_EQ(entry.GetObject(u"Test.Counter", nullptr, &third, true, &name), 1);
  EXPECT_EQ(name, u"Test.Counter3");
  EXPECT_FALSE(second == first || third == first || third == second);

  // The named instance is reachable under its name.
  Variant result;
  ASSERT_EQ(entry.Invoke(u"Count", u"Test.Counter3", automation::DISPATCH_METHOD, nullptr, {}, &result), 1);
  EXPECT_EQ(Counter::Calls().size(), 1u);

  AutomationRef none;
  std::u16string remote = u"far.example";
  EXPECT_EQ(entry.GetObject(u"No.Such", nullptr, &none, false, nullptr), 0);
  EXPECT_EQ(entry.LastError().description, u"未注册的类:No.Such");
  EXPECT_EQ(entry.GetObject(u"Test.Counter", &remote, &none, true, nullptr), 0);
  EXPECT_EQ(entry.LastError().description, u"不支持远程对象");
  EXPECT_FALSE(none);
}

TEST_F(CounterClass, InvokePassesArgumentsLastFirstAndPutsAsNamedArgument) {
  CComEntry entry;
  Variant result;
  ASSERT_EQ(entry.Invoke(u"count", u"Test.Counter", automation::DISPATCH_METHOD, nullptr,
                         {Variant::I4(1), Variant::Bstr(u"二"), Variant::R8(3.5)}, &result),
            1);
  EXPECT_EQ(result, Variant::I4(3));
  ASSERT_EQ(entry.Invoke(u"Value", u"Test.Counter", automation::DISPATCH_PROPERTYPUT, nullptr, {Variant::I4(9)},
                         &result),
            1);
  ASSERT_EQ(Counter::Calls().size(), 2u);
  const DispParams& method = Counter::Calls()[0].params;
  EXPECT_EQ(method.args, (std::vector<Variant>{Variant::R8(3.5), Variant::Bstr(u"二"), Variant::I4(1)}));
  EXPECT_TRUE(method.named.empty());
  const DispParams& put = Counter::Calls()[1].params;
  EXPECT_EQ(put.args, std::vector<Variant>{Variant::I4(9)});
  EXPECT_EQ(put.named, std::vector<DispId>{automation::DISPID_PROPERTYPUT});

  // The object's error reaches the caller; the next call clears it.
  EXPECT_EQ(entry.Invoke(u"Fail", u"Test.Counter", automation::DISPATCH_METHOD, nullptr, {Variant::I4(1)}, &result),
            0);
  EXPECT_EQ(entry.LastError().wCode, 7);
  EXPECT_EQ(entry.LastError().description, u"计数失败");
  EXPECT_EQ(entry.Invoke(u"Count", u"Test.Counter", automation::DISPATCH_METHOD, nullptr, {}, &result), 1);
  EXPECT_EQ(entry.LastError().description, u"");
  EXPECT_EQ(entry.Invoke(u"Nothing", u"Test.Counter", automation::DISPATCH_METHOD, nullptr, {}, &result), 0);
  EXPECT_EQ(entry.LastError().description, u"找不到成员:Nothing");
}

TEST_F(CounterClass, ScriptsDriveObjectsAndReadEveryValueType) {
  BridgeRunner runner;
  ASSERT_TRUE(runner.Bound());
  EXPECT_EQ(runner.Results(R"js(
      var c = new COMObject("Test.Counter", false, "");
      R(c.m_pDispatch > 0); R(c.m_bRemoate); R(c.m_strRemoateMachine);
      R(c.Invoke("Count", 1, "x", 2.5, true, null));
      R(c.Set("Value", "四十二")); R(c.Get("Value")); R(c.m_nErrorCode);
      for (var i = 0; i < 10; i++) R(c.Invoke("Typed", i));
      var child = c.Invoke("Child");
      R(child instanceof COMObject); R(child.m_pDispatch != c.m_pDispatch); R(child.Invoke("Count", 1));
      R(c.Invoke("Count", child));
      R(c.Invoke("Fail", 1)); R(c.m_nErrorCode); Report(c.m_strErrorDesc);
      R(c.Invoke("Fail")); R(c.m_nErrorCode);
      var r = new Reference("Test.Counter", false, ""); R(r instanceof Reference); R(r.Get("Count"));
  )js"),
            (Reports{"boolean:true", "boolean:false", "string:", "number:5", "null", "string:四十二", "number:0",
                     "number:-5", "number:3000000000", "number:5000000000", "number:-7", "number:1048576",
                     "boolean:true", "null", "string:名字", "null", "number:0.25", "boolean:true", "boolean:true",
                     "number:1", "number:1", "null", "number:7", "计数失败", "null", "number:1", "boolean:true",
                     "number:0"}));
  // A COMObject argument travels as the object itself.
  int dispatchArgs = 0;
  for (const Counter::Call& call : Counter::Calls()) {
    for (const Variant& arg : call.params.args) dispatchArgs += arg.Type() == platform::automation::VT_DISPATCH;
  }
  EXPECT_EQ(dispatchArgs, 1);
}

TEST_F(CounterClass, ScriptReferencesAreReleasedOnceByReleaseOrByTheCollector) {
  int before = Counter::Live();
  {
    BridgeRunner runner;
    EXPECT_EQ(runner.Results(R"js(
        var a = new COMObject("Test.Counter", false, "");
        var b = new COMObject("Test.Counter", false, "");
        R(a.Release(a.m_pDispatch)); R(a.Release(a.m_pDispatch));
        R(a.Get("Count")); Report(a.m_strErrorDesc);
        R(b.Get("Count"));
    )js"),
              (Reports{"number:1", "number:1", "null", "无效的对象", "number:0"}));
    EXPECT_EQ(Counter::Live(), before + 1);  // b is still held by the script
  }
  EXPECT_EQ(Counter::Live(), before);  // the runner's objects were collected
}

// A database file the ODBC driver opens (it never creates one).
std::string MakeDatabase(const TempFolder& folder) {
  std::string path = folder.File("bridge.db");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA user_version = 1;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

TEST(ScriptBridgeAdo, ScriptsWorkADatabaseThroughTheAdoClasses) {
  TempFolder folder;
  std::string connection = "DRIVER={SQLite3};Database=" + MakeDatabase(folder) + ";NoCreat=1";
  BridgeRunner runner;
  EXPECT_EQ(runner.Results("var CS = '" + connection + "';" + R"js(
      var c = new COMObject("ADODB.Connection", false, "");
      R(c.Get("State")); R(c.Invoke("Open", CS)); R(c.Get("State"));
      var made = c.Invoke("Execute", "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, big BIGINT)");
      R(made instanceof COMObject);
      c.Invoke("Execute", "INSERT INTO t(name, big) VALUES('中文名字', 5000000000)");
      c.Invoke("Execute", "INSERT INTO t(name, big) VALUES('second', -1)");
      var rs = new COMObject("ADODB.Recordset", false, "");
      R(rs.Invoke("Open", "SELECT name, big FROM t ORDER BY id", c));
      while (!rs.Get("EOF")) {
        var f = rs.Get("Fields");
        R(f.Get("Count")); R(f.Invoke("Item", "name").Get("Value")); R(f.Invoke("Item", 1).Get("Value"));
        R(f.Invoke("Item", 0).Get("Name"));
        rs.Invoke("MoveNext");
      }
      R(rs.Invoke("MovePrevious")); R(rs.Get("Fields").Invoke("Item", "NAME").Get("Value"));
      var bad = c.Invoke("Execute", "SELEC nonsense");
      R(bad); R(c.m_nErrorCode != 0); R(c.m_strErrorDesc.indexOf("syntax error") >= 0);
      var fields = rs.Get("Fields"); R(fields.Invoke("Item", "missing")); R(fields.m_strErrorDesc);
      var count = c.Invoke("Execute", "SELECT COUNT(*) FROM t");
      R(count.Get("Fields").Invoke("Item", 0).Get("Value")); R(c.m_nErrorCode);
      var w = new COMObject("ADODB.Recordset", false, "");
      w.Invoke("Open", "SELECT id, name FROM t ORDER BY id", CS);
      R(w.Invoke("Delete")); R(w.Invoke("AddNew")); R(w.Invoke("Update")); w.Invoke("Close");
      w.Invoke("Open", "SELECT COUNT(*), MIN(name) FROM t", c);
      R(w.Get("Fields").Invoke("Item", 0).Get("Value")); R(w.Get("Fields").Invoke("Item", 1).Get("Value"));
      rs.Invoke("Close"); c.Invoke("Close"); R(c.Get("State"));
  )js"),
            (Reports{"number:0", "null", "number:1", "boolean:true", "null", "number:2", "string:中文名字",
                     "number:5000000000", "string:name", "number:2", "string:second", "number:-1", "string:name",
                     "null", "string:second", "null", "boolean:true", "boolean:true", "null", "string:找不到字段",
                     "number:2", "number:0", "null", "null", "null", "number:2", "string:second", "number:0"}));
}

TEST(ScriptBridgeDll, ScriptsCallLibraryExports) {
  BridgeRunner runner;
  EXPECT_EQ(runner.Results(R"js(
      var d = new DLLObject(LIB);
      R(d.m_hDLL > 0); R(DLLObject.m_nErrorCode);
      R(d.CallFunction("add3", 1, 2, 3)); R(d("add3", 40, 1, 1));
      R(d.CallFunction("mix", 7, 2.5));
      R(d.CallFunction("sum10", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
      R(d.CallFunction("byte_length", "中文ab"));
      R(d.CallFunction("is_null", null)); R(d.CallFunction("is_null", {})); R(d.CallFunction("is_null", "x"));
      var b = new Buffer(5); R(d.CallFunction("fill", b, 5)); R(hex(b));
      R(d.CallFunction("minus_one"));
      var g = new DLLObject(GROMMET);
      R(g.CallFunction("fnGrommet")); R(g.CallFunction("IsEofFile", null));
  )js"),
            (Reports{"boolean:true", "number:0", "number:6", "number:42", "number:725", "number:55", "number:8",
                     "number:1", "number:1", "number:0", "number:5", "string:0102030405", "number:-1", "number:42",
                     "number:-1"}));
}

struct BadInputCase {
  const char* what;
  std::string script;
  Reports expected;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.what; }

class ScriptBridgeBadInput : public ::testing::TestWithParam<BadInputCase> {
 protected:
  void SetUp() override { AutomationClasses::Instance().Register(u"Test.Counter", [] { return new Counter; }); }
  void TearDown() override { AutomationClasses::Instance().Unregister(u"Test.Counter"); }
};

TEST_P(ScriptBridgeBadInput, AnswersNullSetsTheErrorAndGoesOn) {
  const BadInputCase& c = GetParam();
  TempFolder folder;
  std::string text = folder.Write("notes.txt", "not a library\n");
  BridgeRunner runner;
  Reports expected = c.expected;
  expected.push_back("string:went on");
  EXPECT_EQ(runner.Results("var TEXT = '" + text + "';\n" + c.script + "\nR('went on');"), expected);
}

const std::string kNewCounter = "var c = new COMObject('Test.Counter', false, '');";
const std::string kNewLibrary = "var d = new DLLObject(LIB);";

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptBridgeBadInput,
    ::testing::Values(
        BadInputCase{"an unknown class",
                     "R(new COMObject('No.Such', false, '')); R(COMObject.m_nErrorCode); R(COMObject.m_strErrorDesc);"
                     "new COMObject('Test.Counter', false, ''); R(COMObject.m_nErrorCode);",
                     {"null", "number:1", "string:未注册的类:No.Such", "number:0"}},
        BadInputCase{"COMObject with two arguments",
                     "R(new COMObject('Test.Counter', false)); R(COMObject.m_strErrorDesc);",
                     {"null", "string:参数错误"}},
        BadInputCase{"a remote COMObject",
                     "R(new Reference('Test.Counter', true, 'far.example')); R(Reference.m_strErrorDesc);",
                     {"null", "string:不支持远程对象"}},
        BadInputCase{"Set with one argument and Get with two",
                     kNewCounter + "R(c.Set('Value')); R(c.m_strErrorDesc); R(c.Get('Value', 1)); R(c.m_nErrorCode);"
                                   "R(c.Get('Value')); R(c.Invoke()); R(c.Invoke(5));",
                     {"null", "string:参数错误", "null", "number:1", "number:0", "null", "null"}},
        BadInputCase{"a method taken to another object",
                     kNewCounter + "var o = {Get: c.Get}; R(o.Get('Value')); R(o.m_strErrorDesc);",
                     {"null", "string:无效的对象"}},
        BadInputCase{"Release of ids that name nothing",
                     kNewCounter + "R(c.Release(0)); R(c.Release(12345)); R(c.Release(-1)); R(c.Get('Value'));"
                                   "R(c.Release('x'));",
                     {"number:1", "number:1", "number:1", "number:0", "null"}},
        BadInputCase{"DLLObject on a missing path and on a text file",
                     "R(new DLLObject('/no/such/lib.so')); R(DLLObject.m_strErrorDesc.indexOf('无法加载库:') == 0);"
                     "R(new DLLObject(TEXT)); R(DLLObject.m_strErrorDesc.indexOf(TEXT) >= 0);"
                     "R(new DLLObject()); R(new DLLObject(LIB + '\\0x'));",
                     {"null", "boolean:true", "null", "boolean:true", "null", "null"}},
        BadInputCase{"CallFunction of a missing export, of an empty name and without arguments",
                     kNewLibrary + "R(d.CallFunction('no_such')); R(d.m_strErrorDesc); R(d.CallFunction(''));"
                                   "R(d.m_strErrorDesc); R(d.CallFunction()); R(d()); R(d.CallFunction(3));",
                     {"null", "string:找不到函数:no_such", "null", "string:参数错误", "null", "null", "null"}},
        BadInputCase{"CallFunction with 1024 and 1025 arguments",
                     kNewLibrary + "var a = ['add3']; for (var i = 0; i < 1024; i++) a.push(1);"
                                   "R(d.CallFunction.apply(d, a)); a.push(1); R(d.CallFunction.apply(d, a));"
                                   "R(d.m_strErrorDesc);",
                     {"number:3", "null", "string:参数太多"}},
        BadInputCase{"a forged m_hDLL",
                     kNewLibrary + "var id = d.m_hDLL; d.m_hDLL = 12345; R(d.m_hDLL == id); R(d('add3', 1, 1, 1));"
                                   "var fake = {m_hDLL: id, CallFunction: d.CallFunction};"
                                   "R(fake.CallFunction('add3', 1, 1, 1)); R(fake.m_strErrorDesc);",
                     {"boolean:true", "number:3", "null", "string:无效的对象"}},
        BadInputCase{"Buffers of no size, a negative size and too large a size",
                     "R(new Buffer(-1)); R(Buffer.m_strErrorDesc); R(new Buffer(1 << 30)); R(new Buffer(0));"
                     "R(new Buffer('8')); R(new Buffer().m_nLen); R(Buffer.m_nErrorCode);",
                     {"null", "string:参数错误", "null", "null", "null", "number:10", "number:0"}}));

struct PackCase {
  const char* what;
  std::string script;
  Reports expected;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.what; }

class ScriptBufferPack : public ::testing::TestWithParam<PackCase> {};

TEST_P(ScriptBufferPack, PacksAndUnpacksInsideTheBlockOnly) {
  BridgeRunner runner;
  EXPECT_EQ(runner.Results(GetParam().script), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptBufferPack,
    ::testing::Values(
        PackCase{"an integer is four little-endian bytes",
                 "var b = new Buffer(8); R(b.Pack(1)); R(b.Pack(-2)); R(hex(b)); R(b.m_nErrorCode);"
                 "b.m_nOffset = 0; R(b.UnPack(0)); R(b.UnPack(0)); R(b.m_nOffset);",
                 {"number:4", "number:8", "string:01000000feffffff", "number:0", "number:1", "number:-2",
                  "number:8"}},
        PackCase{"a string longer than the block writes nothing",
                 "var b = new Buffer(10); R(b.Pack('01234567890123456789')); R(b.m_strErrorDesc); R(hex(b));"
                 "R(b.m_nOffset); R(b.Pack('中')); b.m_nOffset = 0; R(b.UnPack('xyz') == '中');",
                 {"null", "string:参数错误", "string:00000000000000000000", "number:0", "number:3", "boolean:true"}},
        PackCase{"a fractional number takes eight bytes and moves the offset",
                 "var b = new Buffer(16); R(b.Pack(2.5)); R(b.Pack(-0.125)); b.m_nOffset = 0;"
                 "R(b.UnPack(0.5)); R(b.m_nOffset); R(b.UnPack(0.5)); R(b.UnPack(0.5));",
                 {"number:8", "number:16", "number:2.5", "number:8", "number:-0.125", "null"}},
        PackCase{"a Buffer packs its block and unpacks into its block",
                 "var inner = new Buffer(4); inner.Pack(0x01020304); var outer = new Buffer(6);"
                 "R(outer.Pack(inner)); R(hex(outer)); outer.m_nOffset = 0; var t = new Buffer(4);"
                 "R(outer.UnPack(t) === t); R(hex(t)); R(outer.m_nOffset);"
                 "outer.m_nOffset = 0; R(outer.Pack(outer)); R(outer.UnPack(outer));",
                 {"number:4", "string:040302010000", "boolean:true", "string:04030201", "number:4", "number:6",
                  "null"}},
        PackCase{"offsets at and past the end",
                 "var b = new Buffer(4); R(b.Pack(7)); R(b.Pack(1)); R(b.Pack('')); R(b.UnPack(1));"
                 "R(b.UnPack('')); R(b.m_nOffset); R(hex(b));",
                 {"number:4", "null", "number:4", "null", "string:", "number:4", "string:07000000"}},
        PackCase{"a script-set offset is used only when it is a whole number inside the block",
                 "var b = new Buffer(4); b.Pack(1); b.m_nOffset = 0; R(b.Pack(2)); R(hex(b));"
                 "var bad = [-1, 1.5, 5, '1', null, 4294967296];"
                 "for (var i = 0; i < bad.length; i++) { b.m_nOffset = bad[i]; R(b.Pack(3)); R(b.UnPack(0)); }"
                 "R(hex(b));",
                 {"number:4", "string:02000000", "null", "null", "null", "null", "null", "null", "null", "null",
                  "null", "null", "null", "null", "string:02000000"}},
        PackCase{"forged m_pPointer and m_nLen change nothing",
                 "var b = new Buffer(4); var p = b.m_pPointer; b.m_pPointer = 1; b.m_nLen = 1000;"
                 "R(b.m_pPointer == p); R(b.m_nLen); b.m_nOffset = 4; R(b.Pack(1));"
                 "var fake = {m_pPointer: p, m_nLen: 100, m_nOffset: 0, Pack: b.Pack}; R(fake.Pack(1));"
                 "R(fake.m_strErrorDesc); R(b.Pack(true));",
                 {"boolean:true", "number:4", "null", "null", "string:无效的对象", "null"}}));

}  // namespace
