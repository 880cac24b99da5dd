// GetPrivateProfileString into caller buffers of every size, for an INI file
// of any bytes: what lands in a buffer is the cut the Windows function
// documents of what a buffer large enough receives, the cut never splits a
// character, and nothing is written past the buffer (each buffer is its own
// allocation of exactly that size, so AddressSanitizer sees any byte beyond).
#include <algorithm>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"

namespace fuzz {

namespace {

// Every size up to here, then every seventh: each cut of a short answer, and
// cuts across a long one without re-reading the file thousands of times.
constexpr uint32_t kEverySizeUpTo = 160;
constexpr uint32_t kSizeStride = 7;
// Each read loads the file again: the first few sections and keys stand for
// the rest, which the name lists still cover.
constexpr size_t kNamesChecked = 6;

struct Read {
  uint32_t answer = 0;
  std::string bytes;  // the whole buffer
};

// section or key may be null (the name lists of the Windows function).
Read ReadInto(const std::optional<std::string>& section, const std::optional<std::string>& key,
              const char* def, uint32_t size, const std::string& path) {
  std::unique_ptr<char[]> buffer(new char[size]);
  std::fill_n(buffer.get(), size, '\x7f');
  Read read;
  read.answer = platform::GetPrivateProfileString(section ? section->c_str() : nullptr, key ? key->c_str() : nullptr,
                                                  def, buffer.get(), size, path.c_str());
  read.bytes.assign(buffer.get(), size);
  return read;
}

// True when a walk over the characters of text from its start stops at pos.
bool IsCharBoundary(std::string_view text, size_t pos) {
  size_t at = 0;
  while (at < pos) at += std::max<size_t>(1, platform::AnsiCharLength(text, at));
  return at == pos;
}

size_t CharLengthAt(std::string_view text, size_t pos) {
  return pos < text.size() ? std::max<size_t>(1, platform::AnsiCharLength(text, pos)) : 1;
}

// A value: all of it with its NUL when it fits in size-1 characters; else the
// longest prefix that ends on a character boundary, then a NUL.
void CheckValueCut(const std::string& full, const Read& read, uint32_t size) {
  if (size == 0) {
    FUZZ_CHECK(read.answer == 0);
    return;
  }
  const size_t count = read.answer;
  FUZZ_CHECK(count <= size - 1);
  FUZZ_CHECK(read.bytes[count] == '\0');
  FUZZ_CHECK(read.bytes.compare(0, count, full, 0, count) == 0);
  if (full.size() <= size - 1) {
    FUZZ_CHECK(count == full.size());
    return;
  }
  FUZZ_CHECK(IsCharBoundary(full, count));
  FUZZ_CHECK(count + CharLengthAt(full, count) > size - 1);
}

// A list (names each ending in a NUL, then one more NUL): all of it when it
// fits with a byte to spare (a list that would fill the buffer to its last
// byte counts as cut, as on Windows); else size-2 is answered, the buffer ends
// in two NULs, and before them stand the whole names that fit and the last
// one cut on a character boundary, the rest filled with NULs.
void CheckListCut(const std::string& full, const Read& read, uint32_t size) {
  if (size == 0) {
    FUZZ_CHECK(read.answer == 0);
    return;
  }
  if (full.size() + 1 < size) {
    FUZZ_CHECK(read.answer == full.size());
    FUZZ_CHECK(read.bytes.compare(0, full.size(), full) == 0);
    FUZZ_CHECK(read.bytes[full.size()] == '\0');
    return;
  }
  if (size < 2) {
    FUZZ_CHECK(read.answer == 0 && read.bytes[0] == '\0');
    return;
  }
  FUZZ_CHECK(read.answer == size - 2);
  FUZZ_CHECK(read.bytes[size - 2] == '\0' && read.bytes[size - 1] == '\0');
  size_t same = 0;
  while (same < size - 2 && read.bytes[same] == full[same]) ++same;
  FUZZ_CHECK(read.bytes.find_first_not_of('\0', same) == std::string::npos);
  // The cut lies inside one name, on a boundary of its characters, and the
  // next character of that name would not have fitted.
  const size_t nameStart = full.rfind('\0', same == 0 ? 0 : same - 1);
  const size_t begin = same == 0 || nameStart == std::string::npos ? 0 : nameStart + 1;
  const std::string_view name = std::string_view(full).substr(begin, full.find('\0', begin) - begin);
  if (same < size - 2) {
    FUZZ_CHECK(IsCharBoundary(name, same - begin));
    FUZZ_CHECK(same + CharLengthAt(name, same - begin) > size - 2);
  }
}

std::vector<uint32_t> Sizes(size_t fullLength) {
  std::vector<uint32_t> sizes;
  const uint32_t last = static_cast<uint32_t>(fullLength + 3);
  for (uint32_t size = 0; size <= last; size += size < kEverySizeUpTo ? 1 : kSizeStride) sizes.push_back(size);
  if (sizes.back() != last) sizes.push_back(last);
  return sizes;
}

void CheckValue(const std::optional<std::string>& section, const std::optional<std::string>& key, const char* def,
                const std::string& path, uint32_t whole) {
  const Read full = ReadInto(section, key, def, whole, path);
  const std::string value = full.bytes.substr(0, full.answer);
  FUZZ_CHECK(full.answer < whole - 1);  // a buffer this size holds any value of the file
  for (uint32_t size : Sizes(value.size())) CheckValueCut(value, ReadInto(section, key, def, size, path), size);
}

// The list a buffer large enough receives, without its closing NUL.
std::string CheckList(const std::optional<std::string>& section, const std::string& path, uint32_t whole) {
  const Read full = ReadInto(section, std::nullopt, nullptr, whole, path);
  FUZZ_CHECK(full.answer + 2 <= whole);
  const std::string list = full.bytes.substr(0, full.answer);
  FUZZ_CHECK(list.empty() || list.back() == '\0');
  for (uint32_t size : Sizes(list.size())) CheckListCut(list, ReadInto(section, std::nullopt, nullptr, size, path), size);
  return list;
}

// The distinct names of a list, the first kNamesChecked of them.
std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  for (std::string& name : SplitAtNul(list)) {
    if (names.size() == kNamesChecked) break;
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

// The first byte picks the system code page, the rest is the file. Every
// section and key list, every value, and the default of a missing key are
// read into every buffer size.
int FuzzProfileBuffer(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::PinSystemCodePage(data[0] & 1 ? "GB18030" : "UTF-8");
  const std::string path = PathIn("profile.ini");
  WriteFileBytes(path, AsText(data + 1, size - 1));
  // A byte of the file becomes at most four in the system code page (a
  // byte that starts no character becomes U+FFFD, four bytes in GB18030).
  const uint32_t whole = static_cast<uint32_t>(4 * size + 64);

  const std::string sections = CheckList(std::nullopt, path, whole);
  for (const std::string& section : Names(sections)) {
    const std::string keys = CheckList(section, path, whole);
    for (const std::string& key : Names(keys)) CheckValue(section, key, nullptr, path, whole);
    // A key no file holds answers the default, cut as a value is.
    CheckValue(section, "\x01missing", section.c_str(), path, whole);
  }
  platform::PinSystemCodePage("");
  return 0;
}

}  // namespace fuzz
