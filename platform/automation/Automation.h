// Objects driven by name at run time, the way scripts drive COM objects
// through IDispatch on Windows. Linux has no COM: the objects are our own,
// created by class name (ProgID) from one process-wide table. There are no
// plug-ins, no out-of-process servers and no remote machines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/automation/AutomationRef.h"

namespace platform::automation {

using DispId = int32_t;

// The named argument that carries the new value of a property put.
constexpr DispId DISPID_PROPERTYPUT = -3;

enum DispatchFlags : uint16_t {
    DISPATCH_METHOD = 0x1,
    DISPATCH_PROPERTYGET = 0x2,
    DISPATCH_PROPERTYPUT = 0x4,
    DISPATCH_PROPERTYPUTREF = 0x8,
};

// What went wrong in a call: an object's own code (0 when it has none) and a
// text for people.
struct ExcepInfo {
    uint16_t wCode = 0;
    std::u16string description;
};

// The arguments of one call, last argument first as IDispatch passes them;
// named holds the ids of the leading named arguments (a put has one,
// DISPID_PROPERTYPUT).
struct DispParams {
    std::vector<automation::Variant> args;
    std::vector<DispId> named;
};

class IAutomation {
public:
    IAutomation() = default;
    IAutomation(const IAutomation&) = delete;
    IAutomation& operator=(const IAutomation&) = delete;

    // A new object holds one reference; the last Release deletes it.
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();

    // The id of a member; names compare without case (ASCII letters).
    virtual bool GetIDsOfNames(std::u16string_view name, DispId* id) = 0;
    // Calls a member. On failure, error (when given) says why.
    virtual bool Invoke(DispId id, uint16_t flags, const DispParams& params, automation::Variant* result,
                        ExcepInfo* error) = 0;

protected:
    virtual ~IAutomation() = default;

private:
    std::atomic<uint32_t> refs_{1};
};

// A failed member call of an AutomationObject; the text reaches the caller.
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // UTF-8 text
};

// An object whose members are a fixed list of names. Reads and method calls
// reach Call with the arguments first-first; a put is refused unless the
// member takes one. Exceptions thrown by Call become the call's error.
class AutomationObject : public IAutomation {
public:
    bool GetIDsOfNames(std::u16string_view name, DispId* id) override;
    bool Invoke(DispId id, uint16_t flags, const DispParams& params, automation::Variant* result,
                ExcepInfo* error) override;

protected:
    virtual const std::vector<std::u16string_view>& MemberNames() const = 0;
    // member is an index into MemberNames(); put tells a property put (its
    // value is the last argument).
    virtual automation::Variant Call(int member, bool put, const std::vector<automation::Variant>& args) = 0;
};

// Makes a new object holding one reference.
using AutomationFactory = std::function<IAutomation*()>;

// Class name (ProgID, without case) to factory.
class AutomationClasses {
public:
    static AutomationClasses& Instance();

    // Replaces an entry of the same name.
    void Register(std::u16string_view progId, AutomationFactory factory);
    void Unregister(std::u16string_view progId);
    // A new object of the class; empty when the class is unknown or its
    // factory made nothing.
    AutomationRef Create(std::u16string_view progId) const;

private:
    mutable std::mutex mutex_;
    std::map<std::u16string, AutomationFactory> factories_;
};

// ASCII letters folded to lower case, the key of names without case.
std::u16string FoldCase(std::u16string_view name);

}  // namespace platform::automation
