// An INI file of any bytes, read in the system code page or as UTF-16LE: a
// value written into it lands on one line, reads back, and leaves every other
// line as it was.
#include <algorithm>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/CodePage.h"
#include "platform/IniDocument.h"

namespace fuzz {

namespace {

constexpr char kValue[] = "fuzz value";

// Line texts without line ends or trailing CRs: a write may give the last
// line the line end it lacked, and a CR it ended with then reads as part of
// that line end. Either way the line's bytes stay in the file.
std::vector<std::string> Lines(const platform::IniDocument& doc) {
  std::string text = doc.Serialize();
  if (doc.Encoding() == platform::IniEncoding::kUtf16Le) {
    text = platform::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text.data() + 2),
                                                (text.size() - 2) / 2));
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

void CheckWrite(std::string_view bytes, const std::string& section, const std::string& key) {
  const platform::IniDocument original = platform::IniDocument::Parse(bytes, platform::IniEncoding::kAnsi);
  platform::IniDocument doc = original;
  doc.Set(section, key, kValue);
  const platform::IniDocument reread = platform::IniDocument::Parse(doc.Serialize(), platform::IniEncoding::kAnsi);
  FUZZ_CHECK(reread.Encoding() == original.Encoding());
  FUZZ_CHECK(reread.Find(section, key) == std::optional<std::string>(kValue));

  // Apart from the written line (or the section and key lines added) the
  // lines are the old ones, in the old order.
  const std::vector<std::string> before = Lines(original), after = Lines(reread);
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  FUZZ_CHECK(before.size() - head - tail <= 1);
  FUZZ_CHECK(after.size() - head - tail <= 2);
}

}  // namespace

int FuzzIni(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the system code page: GB18030 has trail bytes in
  // the ASCII range, where '[', ']' and '=' must not be found.
  platform::PinSystemCodePage(data[0] & 1 ? "GB18030" : "UTF-8");
  const std::string_view bytes = AsText(data + 1, size - 1);
  const platform::IniDocument doc = platform::IniDocument::Parse(bytes, platform::IniEncoding::kAnsi);
  if (doc.Encoding() == platform::IniEncoding::kAnsi) FUZZ_CHECK(doc.Serialize() == bytes);

  // A key of a section the file has, a new key in it, and a new section.
  const std::vector<std::string> sections = doc.SectionNames();
  std::string section = sections.empty() ? "fuzz section" : sections.front();
  if (const auto keys = doc.Keys(section); keys && !keys->empty()) CheckWrite(bytes, section, keys->front());
  CheckWrite(bytes, section, "fuzz key");
  CheckWrite(bytes, "fuzz section", "fuzz key");
  platform::PinSystemCodePage("");
  return 0;
}

}  // namespace fuzz
