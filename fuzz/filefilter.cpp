// File-type filters "[name:ext;ext;...]" of any text: a parsed filter written
// out again parses to the same name and extensions, a file named with one of
// its extensions matches, matching ignores ASCII case, and a list of
// well-formed filters matches the same paths in any order.
#include <algorithm>

#include "common/DirectoryFiles.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/CodePage.h"

namespace fuzz {

namespace {

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

std::u16string Trimmed(std::u16string_view text) {
  constexpr std::u16string_view kWhite = u" \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kWhite);
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(kWhite) - first + 1));
}

bool Match(const std::vector<std::u16string>& filters, std::u16string_view path) {
  LExtenName list;
  list.m_filters = filters;
  return list.Match(path);
}

void CheckFilter(const std::u16string& text, const std::vector<std::u16string>& paths) {
  ExtensionFilter filter;
  if (!filter.Parse(text)) return;
  FUZZ_CHECK(!filter.extensions.empty());

  // Written out again it reads the same.
  std::u16string written = u"[" + filter.name + u":";
  for (size_t i = 0; i < filter.extensions.size(); ++i) written += (i ? u";" : u"") + filter.extensions[i];
  written += u"]";
  ExtensionFilter again;
  FUZZ_CHECK(again.Parse(written));
  FUZZ_CHECK(again.name == filter.name);
  FUZZ_CHECK(again.extensions == filter.extensions);

  // A file with one of its extensions (one that can end a file name) matches.
  for (const std::u16string& extension : filter.extensions) {
    const std::u16string accepted = Trimmed(extension);
    if (accepted.empty() || accepted.find(u'.') != std::u16string::npos) continue;
    FUZZ_CHECK(Match({text}, u"/a/file." + accepted));
    FUZZ_CHECK(Match({text}, u"/a/file." + Upper(accepted)));
  }
  for (const std::u16string& path : paths) FUZZ_CHECK(Match({text}, path) == Match({text}, Upper(path)));
}

}  // namespace

// Input: UTF-8 text, split at NULs; pieces starting with "[" are filters, the
// others paths.
int FuzzFileFilter(const uint8_t* data, size_t size) {
  std::vector<std::u16string> filters, paths;
  for (const std::string& piece : SplitAtNul(AsText(data, size))) {
    std::u16string text = platform::Utf8ToUtf16(piece);
    (Trimmed(text).rfind(u"[", 0) == 0 ? filters : paths).push_back(std::move(text));
  }
  for (const std::u16string& filter : filters) CheckFilter(filter, paths);

  // Well-formed filters match the same paths in any order: the list is a
  // union of its filters.
  const bool wellFormed = std::all_of(filters.begin(), filters.end(), [](const std::u16string& text) {
    return ExtensionFilter().Parse(text);
  });
  if (!wellFormed) return 0;
  std::vector<std::u16string> reversed(filters.rbegin(), filters.rend());
  for (const std::u16string& path : paths) {
    const bool any = std::any_of(filters.begin(), filters.end(), [&](const std::u16string& f) { return Match({f}, path); });
    FUZZ_CHECK(Match(filters, path) == any);
    FUZZ_CHECK(Match(reversed, path) == any);
  }
  return 0;
}

}  // namespace fuzz
