// Calls a function a loaded library exports, by name, with arguments whose
// types are known only at run time (libffi). Each value is one argument of
// the C type that x86-64 passes it as; the answer is read as a C int.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One argument: an integer (fits int, long and pointer parameters), a
// floating-point number, or a pointer (a string's bytes, a block, null).
using DllArgument = std::variant<int64_t, double, void*>;

class CDllEntry {
 public:
  static constexpr size_t kMaxArguments = 1024;

  virtual ~CDllEntry() = default;

  // 1 when the export was found and called, else 0. module is a dlopen
  // handle; with freeAfter it is closed after the call and *moduleOut (when
  // given) becomes null, otherwise *moduleOut receives it.
  int CallFunction(std::string_view exportName, void* module, const std::vector<DllArgument>& args,
                   int32_t* result, bool freeAfter, void** moduleOut);
};
