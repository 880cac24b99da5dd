// Date-time text as ODBC drivers write it ("YYYY-MM-DD", then " HH:MM:SS" or
// "THH:MM:SS" and a fraction): a text is taken exactly when it has that form
// and names a real date and time, and its date value is the one of the same
// date and time written out again.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/automation/Variant.h"

namespace fuzz {

namespace {

struct Parts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string fraction;  // the digits after the point
  bool hasTime = false;
};

// A millisecond, in days: far above the rounding of a date value, far below
// a second.
constexpr double kTolerance = 1e-3 / 86400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The form read by a pattern of its own: 'd' a digit, anything else itself,
// '|' where a separator may be ' ' or 'T'.
bool Matches(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char want = pattern[i], got = text[i];
    if (want == 'd' ? !IsDigit(got) : want == '|' ? got != ' ' && got != 'T' : got != want) return false;
  }
  return true;
}

int Number(std::string_view text, size_t at, size_t length) {
  int value = 0;
  for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The parts of a text of the accepted form that names a real date and time.
std::optional<Parts> Read(std::string_view text) {
  Parts parts;
  std::string_view head = text.substr(0, 19);
  if (Matches(head, "dddd-dd-dd|dd:dd:dd")) {
    parts.hasTime = true;
    const std::string_view rest = text.substr(19);
    if (!rest.empty()) {
      if (rest.size() < 2 || rest[0] != '.') return std::nullopt;
      for (char c : rest.substr(1))
        if (!IsDigit(c)) return std::nullopt;
      parts.fraction = rest.substr(1);
    }
  } else if (!Matches(text, "dddd-dd-dd")) {
    return std::nullopt;
  }
  parts.year = Number(text, 0, 4), parts.month = Number(text, 5, 2), parts.day = Number(text, 8, 2);
  if (parts.hasTime) parts.hour = Number(text, 11, 2), parts.minute = Number(text, 14, 2), parts.second = Number(text, 17, 2);
  if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > DaysIn(parts.year, parts.month))
    return std::nullopt;
  if (parts.hour > 23 || parts.minute > 59 || parts.second > 59) return std::nullopt;
  return parts;
}

// Days from 1899-12-30 by counting, a reckoning apart from the one under test.
long DaysFromEpoch(int year, int month, int day) {
  long days = 0;
  for (int y = 1899; y < year; ++y) days += IsLeap(y) ? 366 : 365;
  for (int y = year; y < 1899; ++y) days -= IsLeap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += DaysIn(year, m);
  days += day - 1;
  return days - 363;  // 1899-12-30 is day 363 of its year, counted from 0
}

}  // namespace

int FuzzDateTime(const uint8_t* data, size_t size) {
  const std::string_view text = AsText(data, size);
  const std::optional<double> value = platform::automation::DateFromText(text);
  const std::optional<Parts> parts = Read(text);
  FUZZ_CHECK(value.has_value() == parts.has_value());
  if (!value) return 0;

  // Whole days since 1899-12-30, and the time of day as a fraction of a day
  // that counts up after the epoch and down before it.
  const long days = DaysFromEpoch(parts->year, parts->month, parts->day);
  const double fraction = parts->fraction.empty() ? 0 : std::strtod(("0." + parts->fraction).c_str(), nullptr);
  const double timeOfDay = (parts->hour * 3600.0 + parts->minute * 60.0 + parts->second + fraction) / 86400.0;
  const double expected = days < 0 ? days - timeOfDay : days + timeOfDay;
  FUZZ_CHECK(std::fabs(*value - expected) < kTolerance);

  // Written out again in whole seconds with the other separator, it reads as
  // the same value less the fraction of a second.
  char written[64];
  std::snprintf(written, sizeof written, "%04d-%02d-%02d%c%02d:%02d:%02d", parts->year, parts->month, parts->day,
                text.size() > 10 && text[10] == 'T' ? ' ' : 'T', parts->hour, parts->minute, parts->second);
  const std::optional<double> again = platform::automation::DateFromText(written);
  FUZZ_CHECK(again.has_value());
  const double less = fraction / 86400.0;
  FUZZ_CHECK(std::fabs(*again - (days < 0 ? *value + less : *value - less)) < kTolerance);
  if (fraction == 0) FUZZ_CHECK(*again == *value);
  return 0;
}

}  // namespace fuzz
