// A VARIANT-like value: a type tag with the numbers COM gives its types, and
// the value for the types that database fields and script calls carry here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/automation/AutomationRef.h"

namespace platform::automation {

enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
};

class Variant {
public:
    Variant() = default;  // VT_EMPTY
    static Variant Null();
    static Variant I2(int16_t value);
    static Variant I4(int32_t value);
    static Variant UI4(uint32_t value);
    static Variant I8(int64_t value);
    static Variant UI8(uint64_t value);
    static Variant R8(double value);
    // Days since 1899-12-30, the time of day as the fraction.
    static Variant Date(double value);
    static Variant Bool(bool value);
    static Variant Bstr(std::u16string value);
    // VT_ARRAY | VT_UI1: the bytes of a binary field.
    static Variant Bytes(std::vector<unsigned char> value);
    // VT_DISPATCH: the value holds a reference of its own on the object.
    static Variant Dispatch(AutomationRef object);

    uint16_t Type() const { return type_; }
    bool IsNull() const { return type_ == VT_NULL; }
    // The value of the tag's type; std::bad_variant_access for another type.
    // VT_I2 and VT_I4 keep an int32_t, VT_UI4 and VT_I8 an int64_t.
    int32_t AsI4() const { return std::get<int32_t>(value_); }
    int64_t AsI8() const { return std::get<int64_t>(value_); }
    uint64_t AsUI8() const { return std::get<uint64_t>(value_); }
    double AsR8() const { return std::get<double>(value_); }
    double AsDate() const { return std::get<double>(value_); }
    bool AsBool() const { return std::get<bool>(value_); }
    const std::u16string& AsBstr() const { return std::get<std::u16string>(value_); }
    const AutomationRef& AsDispatch() const { return std::get<AutomationRef>(value_); }

    bool operator==(const Variant&) const = default;

private:
    using Value = std::variant<std::monostate, int32_t, int64_t, uint64_t, double, bool, std::u16string,
                               std::vector<unsigned char>, AutomationRef>;
    Variant(uint16_t type, Value value) : type_(type), value_(std::move(value)) {}

    uint16_t type_ = VT_EMPTY;
    Value value_;
};

// The date value of a calendar date and time of day (proleptic Gregorian).
double DateFromParts(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, double second);
// The date value of "YYYY-MM-DD", optionally followed by " HH:MM:SS" or
// "THH:MM:SS" and a fraction of a second, as ODBC writes dates as text;
// nullopt for any other text or an impossible date.
std::optional<double> DateFromText(std::string_view text);

}  // namespace platform::automation
