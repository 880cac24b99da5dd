// An INI file of any bytes, read in the system code page, after a UTF-8 mark
// or as UTF-16LE, and a script of calls on it: batch writes, lookups, key
// deletes, section deletes and key listings. The file reads back byte for
// byte; a write lands on one line, reads back and leaves every other line as
// it was; a batch leaves what the writes one by one leave; a delete removes
// what it names; the private-profile reads fill caller buffers of every size
// within bounds.
//
// Input: a flags byte (bit 0: GB18030 instead of UTF-8, bit 1: the file is
// UTF-16LE), then the script and the file bytes, split at the first two NULs
// (no two NULs: all of it is the file, and the script writes a key of the
// first section, a new key and a new section). Script steps are separated by
// a NUL; a step is an operation byte (its value modulo 5: write, lookup, key
// delete, section delete, key listing) and then section|key|value|key|value...
#include <algorithm>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/CodePage.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"

namespace fuzz {

namespace {

using platform::IniDocument;

constexpr size_t kMaxSteps = 16;

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\v\f");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\v\f") - first + 1);
}

std::string Fold(std::string_view name) {
  std::string folded(Trim(name));
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return folded;
}

// Names whose lines read back as written in every code page: ASCII letters,
// digits, blanks inside and '_'.
bool Plain(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
  });
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The lines of a file's bytes without their line ends, split as the parser
// splits them, in bytes or in UTF-16 units; the odd last byte of a UTF-16 file
// is checked on its own. A write may give the last line the line end it
// lacked, so line ends are not compared.
std::vector<std::string> Lines(std::string_view bytes, bool utf16) {
  const size_t unit = utf16 ? 2 : 1;
  if (utf16) bytes = bytes.substr(2, (bytes.size() - 2) & ~size_t{1});
  auto isBreak = [&](size_t pos) {
    return (bytes[pos] == '\r' || bytes[pos] == '\n') && (!utf16 || bytes[pos + 1] == '\0');
  };
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && !isBreak(end)) end += unit;
    lines.emplace_back(bytes.substr(start, end - start));
    if (end < bytes.size() && bytes[end] == '\r' && end + unit < bytes.size() && bytes[end + unit] == '\n' &&
        (!utf16 || bytes[end + unit + 1] == '\0')) {
      end += unit;
    }
    start = end + unit;
  }
  return lines;
}

// Apart from the written line (or the section and key lines added) the
// lines are the old ones, in the old order.
void CheckOtherLinesKept(const IniDocument& before, const IniDocument& after) {
  const bool utf16 = before.Encoding() == platform::IniEncoding::kUtf16Le;
  const std::string oldBytes = before.Serialize(), newBytes = after.Serialize();
  if (utf16 && oldBytes.size() % 2 == 1) {
    FUZZ_CHECK(newBytes.size() % 2 == 1 && newBytes.back() == oldBytes.back());
  }
  const std::vector<std::string> old = Lines(oldBytes, utf16), now = Lines(newBytes, utf16);
  size_t head = 0;
  while (head < old.size() && head < now.size() && old[head] == now[head]) ++head;
  size_t tail = 0;
  while (tail < old.size() - head && tail < now.size() - head &&
         old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  FUZZ_CHECK(old.size() - head - tail <= 1);
  FUZZ_CHECK(now.size() - head - tail <= 2);
}

struct Step {
  char op = 0;
  std::string section;
  std::vector<std::pair<std::string, std::string>> pairs;  // key, value
};

std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1) {
    parts.emplace_back(text.substr(start, end - start));
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// Missing parts name what the file has: its first section and that
// section's first key.
Step ParseStep(std::string_view text, const IniDocument& doc) {
  Step step;
  step.op = text.empty() ? 0 : text[0];
  const std::vector<std::string> parts = SplitAt(text.substr(text.empty() ? 0 : 1), '|');
  const std::vector<std::string> sections = doc.SectionNames();
  step.section = parts[0].empty() && !sections.empty() ? sections.front() : parts[0];
  std::string firstKey = "fuzz key";
  if (const auto keys = doc.Keys(step.section); keys && !keys->empty()) firstKey = keys->front();
  for (size_t i = 1; i < parts.size() || i == 1; i += 2) {
    const std::string key = i < parts.size() && !parts[i].empty() ? parts[i] : firstKey;
    step.pairs.emplace_back(key, i + 1 < parts.size() ? parts[i + 1] : "fuzz value");
  }
  return step;
}

enum Operation { kWrite, kLookup, kDeleteKey, kDeleteSection, kListKeys, kOperations };

std::vector<Step> DefaultSteps(const IniDocument& doc) {
  const std::string write(1, static_cast<char>(kOperations + kWrite));
  return {ParseStep(write, doc), ParseStep(write + "|fuzz key", doc),
          ParseStep(write + "fuzz section|fuzz key", doc), ParseStep(std::string(1, kListKeys), doc)};
}

void Write(IniDocument& doc, const Step& step) {
  for (const auto& [key, value] : step.pairs) {
    if (HasLineBreak(step.section) || HasLineBreak(key) || HasLineBreak(value)) return;  // refused by callers
  }
  std::vector<platform::IniWrite> writes;
  for (const auto& [key, value] : step.pairs) writes.push_back({step.section, key, value});
  IniDocument batch = doc;
  const IniDocument before = doc;
  bool changed = false;
  for (const platform::IniWrite& write : writes) changed = doc.Set(write.section, write.key, write.value) || changed;
  FUZZ_CHECK(batch.SetAll(writes) == changed);
  FUZZ_CHECK(batch.Serialize() == doc.Serialize());

  const IniDocument reread = IniDocument::Parse(doc.Serialize(), platform::IniEncoding::kAnsi);
  FUZZ_CHECK(reread.Encoding() == before.Encoding());
  if (writes.size() == 1) CheckOtherLinesKept(before, reread);
  const auto& [key, value] = step.pairs.back();
  if (Plain(step.section) && Plain(key) && Plain(value) && !Trim(step.section).empty()) {
    // Only the last write of a key counts.
    FUZZ_CHECK(reread.Find(step.section, key) == std::optional<std::string>(Trim(value)));
  }
}

void Lookup(const IniDocument& doc, const Step& step) {
  std::vector<std::string> keys;
  for (const auto& pair : step.pairs) keys.push_back(pair.first);
  const std::vector<std::optional<std::string>> all = doc.FindAll(step.section, keys);
  for (size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(all[i] == doc.Find(step.section, keys[i]));
  // The read-only reader of the same bytes answers alike.
  const platform::IniReader reader = platform::IniReader::Parse(doc.Serialize(), platform::IniEncoding::kAnsi);
  FUZZ_CHECK(reader.FindAll(step.section, keys) == all);
  for (size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(reader.Find(step.section, keys[i]) == all[i]);
  FUZZ_CHECK(reader.Keys(step.section) == doc.Keys(step.section));
  FUZZ_CHECK(reader.SectionNames() == doc.SectionNames());
}

void DeleteKey(IniDocument& doc, const Step& step) {
  const std::string& key = step.pairs.front().first;
  doc.DeleteKey(step.section, key);
  FUZZ_CHECK(!doc.Find(step.section, key));
  if (const auto keys = doc.Keys(step.section)) {
    for (const std::string& name : *keys) FUZZ_CHECK(Fold(name) != Fold(key) || !Plain(key));
  }
}

void DeleteSection(IniDocument& doc, const Step& step) {
  doc.DeleteSection(step.section);
  FUZZ_CHECK(!doc.Keys(step.section));
  for (const auto& pair : step.pairs) FUZZ_CHECK(!doc.Find(step.section, pair.first));
}

// Each name once (checked where ASCII case is all there is to folding).
void ListKeys(const IniDocument& doc, const Step& step) {
  const auto keys = doc.Keys(step.section);
  if (!keys) return;
  std::vector<std::string> folded;
  for (const std::string& key : *keys) {
    if (!platform::SystemCodePageIsUtf8()) return;
    folded.push_back(Fold(key));
  }
  std::sort(folded.begin(), folded.end());
  FUZZ_CHECK(std::adjacent_find(folded.begin(), folded.end()) == folded.end());
}

// GetPrivateProfileString into buffers of exactly `size` bytes, so that a
// byte written past the end is a sanitizer report: the answer is a prefix of
// the whole answer, NUL-terminated, and within bounds.
void CheckBuffers(const std::string& file, const char* section, const char* key) {
  static std::vector<char> whole(1 << 21);
  const uint32_t full = platform::GetPrivateProfileString(section, key, "def  ", whole.data(),
                                                          static_cast<uint32_t>(whole.size()), file.c_str());
  if (full + 2 >= whole.size()) return;
  const bool list = !section || !key;
  // The sizes where a cut begins, ends or changes its rule.
  for (uint32_t size : {1u, 2u, 3u, full / 2, full - 1, full, full + 1, full + 2}) {
    if (size < 1 || size > full + 2) continue;
    std::unique_ptr<char[]> buf(new char[size]);
    const uint32_t got = platform::GetPrivateProfileString(section, key, "def  ", buf.get(), size, file.c_str());
    FUZZ_CHECK(got < size);
    // A cut list names fewer bytes than it answers when the cut would split
    // a character: NULs fill the rest.
    char* same = std::mismatch(buf.get(), buf.get() + got, whole.data()).first;
    FUZZ_CHECK(std::all_of(same, buf.get() + got, [&](char c) { return list && c == '\0'; }));
    FUZZ_CHECK(buf[got] == '\0');
    if (list && size >= 2 && got == size - 2 && got != full) FUZZ_CHECK(buf[size - 1] == '\0');
    // A list that would fill the buffer to its last byte is cut, as in Windows.
    if (size > full + (list ? 1 : 0)) FUZZ_CHECK(got == full);
  }
}

}  // namespace

int FuzzIni(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // GB18030 has trail bytes in the ASCII range, where '[', ']' and '=' must
  // not be found.
  platform::PinSystemCodePage(data[0] & 1 ? "GB18030" : "UTF-8");
  const std::string_view input = AsText(data + 1, size - 1);
  const size_t split = input.find(std::string_view("\0\0", 2));
  const std::string_view script = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
  std::string bytes(split == std::string_view::npos ? input : input.substr(split + 2));
  if (data[0] & 2) bytes.insert(0, "\xFF\xFE");

  IniDocument doc = IniDocument::Parse(bytes, platform::IniEncoding::kAnsi);
  FUZZ_CHECK(doc.Serialize() == bytes);

  std::vector<Step> steps;
  if (split == std::string_view::npos) {
    steps = DefaultSteps(doc);
  } else {
    for (const std::string& text : SplitAtNul(script)) {
      if (steps.size() == kMaxSteps) break;
      steps.push_back(ParseStep(text, doc));
    }
  }
  for (const Step& step : steps) {
    switch (static_cast<unsigned char>(step.op) % kOperations) {
      case kWrite: Write(doc, step); break;
      case kLookup: Lookup(doc, step); break;
      case kDeleteKey: DeleteKey(doc, step); break;
      case kDeleteSection: DeleteSection(doc, step); break;
      default: ListKeys(doc, step); break;
    }
  }

  const std::string file = PathIn("fuzz.ini");
  WriteFileBytes(file, doc.Serialize());
  const Step& last = steps.back();
  const std::string section = doc.ToAnsi(last.section), key = doc.ToAnsi(last.pairs.front().first);
  CheckBuffers(file, section.c_str(), key.c_str());
  CheckBuffers(file, section.c_str(), nullptr);
  CheckBuffers(file, nullptr, nullptr);
  platform::PinSystemCodePage("");
  return 0;
}

}  // namespace fuzz
