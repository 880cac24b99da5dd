#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {
namespace {

std::mutex g_pinMutex;
std::string g_pinned;

std::string LocaleCodeSet() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return "UTF-8";
  std::string set = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  // The C and POSIX locales report plain ASCII; the system treats them as UTF-8.
  if (set.empty() || set == "ANSI_X3.4-1968" || set == "ASCII") return "UTF-8";
  return set;
}

bool IsUtf8Name(const std::string& name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// iconv descriptors are not thread-safe; each thread keeps its own, one per
// (from, to) pair, reset before every use.
class Converter {
 public:
  static iconv_t Get(const std::string& from, const std::string& to) {
    thread_local Cache cache;
    auto key = std::make_pair(from, to);
    auto it = cache.map.find(key);
    if (it == cache.map.end()) {
      iconv_t cd = iconv_open(to.c_str(), from.c_str());
      it = cache.map.emplace(key, cd).first;
    }
    if (it->second != reinterpret_cast<iconv_t>(-1)) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  struct Cache {
    std::map<std::pair<std::string, std::string>, iconv_t> map;
    ~Cache() {
      for (auto& [key, cd] : map)
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
};

// Runs iconv over the whole input. On an invalid or unmappable sequence,
// onBad appends a replacement to out and answers how many input bytes to skip.
template <typename OnBad>
std::string RunIconv(iconv_t cd, const char* data, size_t size, OnBad onBad, bool* lossy) {
  std::string out;
  out.reserve(size * 2 + 16);
  char buffer[16384];
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  while (true) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) {
        // Flush any shift state.
        outPtr = buffer;
        outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        return out;
      }
      continue;
    }
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end): replace and go on.
    if (lossy) *lossy = true;
    size_t skip = onBad(in, inLeft, out);
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (inLeft == 0) return out;
  }
}

void AppendUtf16Unit(std::string& out, char16_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

std::u16string BytesToU16(const std::string& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return text;
}

std::string U16ToBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

// No early exit: the compiler tests many units per instruction.
template <typename Unit>
bool IsAscii(std::basic_string_view<Unit> text) {
  bool ascii = true;
  for (Unit unit : text) ascii &= static_cast<std::make_unsigned_t<Unit>>(unit) < 0x80;
  return ascii;
}

}  // namespace

std::string SystemCodePage() {
  std::lock_guard<std::mutex> lock(g_pinMutex);
  if (!g_pinned.empty()) return g_pinned;
  static const std::string fromLocale = LocaleCodeSet();
  return fromLocale;
}

void PinSystemCodePage(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_pinMutex);
  g_pinned = name;
}

bool SystemCodePageIsUtf8() { return IsUtf8Name(SystemCodePage()); }

std::u16string DecodeToUtf16(std::string_view bytes, const std::string& fromCode, bool* lossy) {
  if (lossy) *lossy = false;
  iconv_t cd = Converter::Get(fromCode, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Unknown code set: keep every byte as its Latin-1 character rather than lose text.
    if (lossy) *lossy = true;
    std::u16string text;
    for (unsigned char c : bytes) text.push_back(c);
    return text;
  }
  auto onBad = [](const char*, size_t, std::string& out) {
    AppendUtf16Unit(out, u'\uFFFD');
    return size_t{1};
  };
  return BytesToU16(RunIconv(cd, bytes.data(), bytes.size(), onBad, lossy));
}

namespace {

// The UTF-16LE bytes at at that a target code page cannot hold: a whole
// surrogate pair stands for one character and gets one '?'.
size_t UnmappableLength(const char* at, size_t left) {
  if (left >= 4) {
    unsigned hi = static_cast<unsigned char>(at[0]) | (static_cast<unsigned char>(at[1]) << 8);
    unsigned lo = static_cast<unsigned char>(at[2]) | (static_cast<unsigned char>(at[3]) << 8);
    if (hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) return size_t{4};
  }
  return left >= 2 ? size_t{2} : left;
}

}  // namespace

std::string EncodeFromUtf16(std::u16string_view text, const std::string& toCode, bool* lossy) {
  if (lossy) *lossy = false;
  iconv_t cd = Converter::Get("UTF-16LE", toCode);
  std::string bytes = U16ToBytes(text);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (lossy) *lossy = true;
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  auto onBad = [](const char* at, size_t left, std::string& out) {
    out.push_back('?');
    return UnmappableLength(at, left);
  };
  return RunIconv(cd, bytes.data(), bytes.size(), onBad, lossy);
}

// Every code page a locale of this system names keeps ASCII as it is, so an
// ASCII text is widened or narrowed here: the window converts every item name
// of a store when it lists them, and iconv took most of that time.
std::u16string AnsiToUtf16(std::string_view ansi, bool* lossy) {
  if (IsAscii(ansi)) {
    if (lossy) *lossy = false;
    return std::u16string(ansi.begin(), ansi.end());
  }
  return DecodeToUtf16(ansi, SystemCodePage(), lossy);
}

std::string Utf16ToAnsi(std::u16string_view text, bool* lossy) {
  if (IsAscii(text)) {
    if (lossy) *lossy = false;
    return std::string(text.begin(), text.end());
  }
  return EncodeFromUtf16(text, SystemCodePage(), lossy);
}

namespace {

constexpr char16_t kKeptByte = 0xDC00;  // a kept byte b is kKeptByte + b

bool IsKeptByte(const char* at, size_t left) {
  if (left < 2) return false;
  const unsigned unit = static_cast<unsigned char>(at[0]) | (static_cast<unsigned char>(at[1]) << 8);
  return (unit & 0xFF00) == kKeptByte;
}

}  // namespace

// An ASCII text holds no byte to keep and no unit that is a kept byte: it is
// widened or narrowed here for the same reason as above (the settings of long
// lists pass every entry through these).
std::u16string AnsiToUtf16Kept(std::string_view ansi) {
  if (IsAscii(ansi)) return std::u16string(ansi.begin(), ansi.end());
  iconv_t cd = Converter::Get(SystemCodePage(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return AnsiToUtf16(ansi);
  auto onBad = [](const char* at, size_t, std::string& out) {
    AppendUtf16Unit(out, static_cast<char16_t>(kKeptByte + static_cast<unsigned char>(*at)));
    return size_t{1};
  };
  return BytesToU16(RunIconv(cd, ansi.data(), ansi.size(), onBad, nullptr));
}

std::string Utf16ToAnsiKept(std::u16string_view text, bool* lossy) {
  if (lossy) *lossy = false;
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  iconv_t cd = Converter::Get("UTF-16LE", SystemCodePage());
  if (cd == reinterpret_cast<iconv_t>(-1)) return Utf16ToAnsi(text, lossy);
  const std::string bytes = U16ToBytes(text);
  // A lone low surrogate is where iconv stops; a kept byte goes out as it
  // came in, anything else the code page cannot hold becomes '?'.
  auto onBad = [lossy](const char* at, size_t left, std::string& out) {
    if (IsKeptByte(at, left)) {
      out.push_back(at[0]);
      return size_t{2};
    }
    if (lossy) *lossy = true;
    out.push_back('?');
    return UnmappableLength(at, left);
  };
  return RunIconv(cd, bytes.data(), bytes.size(), onBad, nullptr);
}

std::string AnsiToUtf8(std::string_view ansi, bool* lossy) {
  if (SystemCodePageIsUtf8()) return Utf16ToUtf8(Utf8ToUtf16(ansi, lossy));
  return Utf16ToUtf8(AnsiToUtf16(ansi, lossy));
}

std::string Utf8ToAnsi(std::string_view utf8, bool* lossy) {
  bool decodeLossy = false, encodeLossy = false;
  std::string out = Utf16ToAnsi(Utf8ToUtf16(utf8, &decodeLossy), &encodeLossy);
  if (lossy) *lossy = decodeLossy || encodeLossy;
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8, bool* lossy) {
  return DecodeToUtf16(utf8, "UTF-8", lossy);
}

std::string Utf16ToUtf8(std::u16string_view text, bool* lossy) {
  return EncodeFromUtf16(text, "UTF-8", lossy);
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

size_t AnsiCharLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  if (static_cast<unsigned char>(text[pos]) < 0x80) return 1;
  const std::string codePage = SystemCodePage();
  size_t maxLen = std::min<size_t>(4, text.size() - pos);
  // The shortest prefix that converts whole is one character.
  for (size_t n = 1; n <= maxLen; ++n) {
    iconv_t cd = Converter::Get(codePage, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 1;
    char* in = const_cast<char*>(text.data() + pos);
    size_t inLeft = n;
    char buffer[16];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    if (rc != static_cast<size_t>(-1) && inLeft == 0) return n;
    if (errno == EILSEQ) return 1;
  }
  return 1;
}

}  // namespace platform
