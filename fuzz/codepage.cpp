// Conversion between the system code page, UTF-8 and UTF-16 with invalid
// input: nothing is cut off, text that converts cleanly converts back to the
// same bytes, and character lengths never run past the text.
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/CodePage.h"

namespace fuzz {

namespace {

template <typename Text>
Text AsciiOf(const Text& text) {
  Text ascii;
  for (auto c : text)
    if (static_cast<uint32_t>(c) < 0x80) ascii.push_back(c);
  return ascii;
}

std::u16string Widened(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string WithoutQuestionMarks(std::u16string text) {
  std::erase(text, u'?');
  return text;
}

void CheckAnsi(std::string_view bytes) {
  bool lossy = false;
  const std::u16string wide = platform::AnsiToUtf16(bytes, &lossy);
  if (!lossy) FUZZ_CHECK(platform::Utf16ToAnsi(wide) == bytes);
  lossy = false;
  const std::string utf8 = platform::AnsiToUtf8(bytes, &lossy);
  if (!lossy) FUZZ_CHECK(platform::Utf8ToAnsi(utf8) == bytes);
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    const size_t length = platform::AnsiCharLength(bytes, pos);
    FUZZ_CHECK(length >= 1 && pos + length <= bytes.size());
  }
}

void CheckUtf8(std::string_view bytes) {
  bool lossy = false;
  const std::u16string wide = platform::Utf8ToUtf16(bytes, &lossy);
  if (!lossy) FUZZ_CHECK(platform::Utf16ToUtf8(wide) == bytes);
  // Invalid bytes are replaced, never the text after them: no ASCII is lost.
  FUZZ_CHECK(AsciiOf(wide) == Widened(AsciiOf(std::string(bytes))));
}

void CheckUtf16(const std::u16string& units) {
  bool lossy = false;
  const std::string utf8 = platform::Utf16ToUtf8(units, &lossy);
  if (!lossy) FUZZ_CHECK(platform::Utf8ToUtf16(utf8) == units);
  // A broken surrogate has no UTF-8 form and becomes '?'; no other ASCII
  // may appear or go missing.
  FUZZ_CHECK(WithoutQuestionMarks(Widened(AsciiOf(utf8))) == WithoutQuestionMarks(AsciiOf(units)));
  lossy = false;
  const std::string ansi = platform::Utf16ToAnsi(units, &lossy);
  if (!lossy) FUZZ_CHECK(platform::AnsiToUtf16(ansi) == units);
}

}  // namespace

int FuzzCodePage(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::PinSystemCodePage(data[0] & 1 ? "GB18030" : "UTF-8");
  const std::string_view bytes = AsText(data + 1, size - 1);
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  CheckAnsi(bytes);
  CheckUtf8(bytes);
  CheckUtf16(units);
  platform::PinSystemCodePage("");
  return 0;
}

}  // namespace fuzz
