// A counted reference to an automation object, the form in which objects
// travel inside values (VT_DISPATCH) and caches. Each holder owns one
// reference; copies add one, destruction gives it back.
#pragma once

#include <utility>

namespace platform::automation {

class IAutomation;

class AutomationRef {
public:
    AutomationRef() = default;
    // Adds a reference of its own to object (which may be null).
    explicit AutomationRef(IAutomation* object);
    // Takes over the reference the caller holds (a factory's new object).
    static AutomationRef Adopt(IAutomation* object);

    AutomationRef(const AutomationRef& other);
    AutomationRef(AutomationRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    AutomationRef& operator=(AutomationRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~AutomationRef();

    IAutomation* get() const { return object_; }
    IAutomation* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const AutomationRef& other) const { return object_ == other.object_; }

private:
    IAutomation* object_ = nullptr;
};

}  // namespace platform::automation
