// The script runner: one scope object per runner, scripts fetched from a
// text, a local file, an https:// address or an ftp:// reference (TLS
// required), compiled against that scope and run. Variables a run defines
// stay in the scope for later runs; a child runner (native Next) sees its
// parent's scope through its own, and nesting stops at 100 levels.
//
// The engine's headers stay out of this one: engine types are only
// forward-declared, and natives of derived runners go through ScriptCall.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct JSContext;
class JSObject;
namespace JS {
class Value;
}
struct ScriptEngine;
class CJSval;
class CJSvalRegistry;
class LJsRun;

// One call of a native defined with LJsRun::DefineNative. Arguments that are
// strings come out as bytes of the system code page, one byte per script
// character.
class ScriptCall {
 public:
  ScriptCall(JSContext* cx, void* callArgs) : cx_(cx), args_(callArgs) {}

  unsigned ArgCount() const;
  bool IsString(unsigned index) const;
  std::string StringBytes(unsigned index) const;  // empty when not a string
  void SetResultInt(int32_t value);
  bool SetResultString(std::string_view bytes);
  // The runner whose scope the native was called on; null when the object
  // carries no SelfBody naming a live runner.
  LJsRun* Runner() const;

 private:
  JSContext* cx_;
  void* args_;
};

// Answers true to let the calling script go on, false to stop it.
using ScriptNative = bool (*)(ScriptCall& call);

// printf-style sink for the runner's few log lines.
typedef void (*ScriptLogLine)(const char* format, ...) __attribute__((format(printf, 1, 2)));

class LJsRun {
 public:
  static constexpr uint32_t kAppGcLimit = 0xFD0000;
  static constexpr uint32_t kAppStackChunk = 10240;
  static constexpr size_t kMaxChainDepth = 100;
  static constexpr unsigned kDefaultFetchTimeoutMs = 10000;

  // ownEngine: make an engine of its own and a parentless scope at once.
  // Otherwise borrow the given engine; the caller sets up the scope later
  // with CreateScope(parent scope).
  LJsRun(bool ownEngine, uint32_t gcLimit, uint32_t stackChunk, ScriptEngine* engine);
  // No engine yet; the owner calls Init itself (so its overrides take part).
  LJsRun();
  LJsRun(const LJsRun&) = delete;
  LJsRun& operator=(const LJsRun&) = delete;

  // False (and one log line) when an own engine or its scope cannot be made.
  bool Init(bool ownEngine, uint32_t gcLimit, uint32_t stackChunk, ScriptEngine* engine);
  bool CreateScope(JSObject* parent);

  // Hook for derived runners to add natives to the scope.
  virtual bool DefineNatives();
  // Runs the referenced script in a new child runner; false when the chain
  // is full or the child's scope cannot be set up.
  virtual bool RunChild(std::string_view reference, int n);
  virtual ~LJsRun();
  // A new runner with an engine of its own and this one's sizes and fetch
  // time-out; null when it cannot be made.
  virtual std::unique_ptr<LJsRun> Clone() const;

  // True when the script was fetched, compiled and ran to its end. A given
  // text (even an empty one) is the script; otherwise the reference is
  // fetched. n plays no part.
  bool RunScript(std::optional<std::string_view> reference, int n,
                 std::optional<std::string_view> text);
  std::u16string FetchScript(std::optional<std::string_view> reference, int n,
                             std::optional<std::string_view> text);

  // Leaves the chain, drops the runner's roots, collects garbage.
  bool ReleaseAll();
  void PushRunner();
  size_t GetChainDepth() const;
  // 1 rooted or nothing to root, 0 refused, -1 no id left.
  int RootValue(const JS::Value& value);
  // Defines a native on this runner's scope (after the scope is set up).
  bool DefineNative(const char* name, ScriptNative native, unsigned nargs);

  bool Created() const { return created_; }
  bool OwnsEngine() const { return ownsEngine_; }
  ScriptEngine* Engine() const { return engine_; }
  JSContext* Context() const;
  JSObject* Scope() const;
  JSObject* Global() const;
  uint32_t GcLimit() const { return gcLimit_; }
  uint32_t StackChunk() const { return stackChunk_; }
  unsigned FetchTimeout() const { return fetchTimeoutMs_; }
  void SetFetchTimeout(unsigned ms) { fetchTimeoutMs_ = ms; }
  const CJSvalRegistry& Values() const { return *values_; }

  // The live runner a SelfBody value names, or null.
  static LJsRun* FromIdentity(int32_t identity);
  static void SetLogLine(ScriptLogLine log);
  static ScriptLogLine LogLine();

 private:
  bool MakeScopeObjects(JSObject* parent);
  bool DefineRunnerNatives();
  void LeaveChain();
  std::u16string FetchFtpScript(std::string_view reference);
  std::u16string FetchHttpsScript(std::string_view url);
  std::u16string FetchFileScript(std::string_view path);

  ScriptEngine* engine_ = nullptr;
  bool ownsEngine_ = false;
  bool created_ = false;
  uint32_t gcLimit_ = 0;
  uint32_t stackChunk_ = 0;
  unsigned fetchTimeoutMs_ = kDefaultFetchTimeoutMs;
  int32_t identity_;
  const CJSval* scope_ = nullptr;
  std::unique_ptr<CJSvalRegistry> values_;
};
