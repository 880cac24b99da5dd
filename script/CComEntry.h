// Creates automation objects by class name and calls their members by name,
// keeping the objects it made in a cache under their names.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Automation.h"
#include "script/LDWORDIDAlloc.h"

class CComEntry {
 public:
  CComEntry() = default;
  // Releases every cached object.
  virtual ~CComEntry() = default;
  CComEntry(const CComEntry&) = delete;
  CComEntry& operator=(const CComEntry&) = delete;

  // 1 with the object in *object, 0 on failure (LastError says why). Without
  // newInstance an object cached under the class name is answered; with it a
  // new one is cached under the class name followed by a new id, and that
  // name goes to *name. Objects on other machines are not supported.
  int GetObject(std::u16string_view progId, const std::u16string* remoteMachine,
                platform::automation::AutomationRef* object, bool newInstance, std::u16string* name);

  // Calls a member of the object cached (or made) under objectName; args
  // first argument first. 1 when the call succeeded, else 0.
  int Invoke(std::u16string_view member, std::u16string_view objectName, uint16_t flags,
             const std::u16string* remoteMachine, const std::vector<platform::automation::Variant>& args,
             platform::automation::Variant* result);

  // Caches an object under a name (with a reference of the cache's own).
  void Register(std::u16string_view name, const platform::automation::AutomationRef& object);

  const platform::automation::ExcepInfo& LastError() const { return lastError_; }

 private:
  int Fail(std::u16string description);

  std::map<std::u16string, platform::automation::AutomationRef> cache_;
  platform::automation::ExcepInfo lastError_;
  LDWORDIDAlloc ids_;
};
