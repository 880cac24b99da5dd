#include "platform/Registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/File.h"
#include "platform/IniDocument.h"
#include "platform/Path.h"

namespace platform {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Bytes that would break the line or the escape itself.
bool NeedsEscape(char c) { return c == '%' || c == '\r' || c == '\n' || c == '\0'; }

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (NeedsEscape(c)) {
      unsigned char byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits stays as it is (hand-written values).
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    if (text[i] == '%' && i + 2 < text.size()) {
      high = HexValue(text[i + 1]);
      low = HexValue(text[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct StoredValue {
  std::optional<uint32_t> number;  // set for an integer value
  std::string text;                // a string value, unescaped
};

std::optional<uint32_t> ParseDword(std::string_view raw) {
  if (raw.size() <= kDwordPrefix.size() || raw.size() > kDwordPrefix.size() + 8) return std::nullopt;
  if (raw.substr(0, kDwordPrefix.size()) != kDwordPrefix) return std::nullopt;
  uint32_t number = 0;
  for (char c : raw.substr(kDwordPrefix.size())) {
    int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    number = number * 16u + static_cast<uint32_t>(digit);
  }
  return number;
}

// A string value's text as stored, without its quotes.
std::string_view Unquoted(std::string_view raw) {
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
  return raw;
}

StoredValue Decode(std::string_view raw) {
  StoredValue value;
  value.number = ParseDword(raw);
  if (value.number) return value;
  value.text = Unescape(Unquoted(raw));
  return value;
}

std::string EncodeString(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(Escape(text)).append("\"");
  return quoted;
}

std::string EncodeInt(int number) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(number));
  return buf;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool ValidNames(const std::string& section, const std::string& name) {
  return !HasLineBreak(section) && !HasLineBreak(name) && name.find('=') == std::string::npos;
}

// Whether any later change of the file must change its stamp. The kernel
// sets a changed file's ctime from the coarse real-time clock (or a finer
// one), which no one can set back: a file last changed before the clock
// read `before` (taken before its stamp) gets a later ctime from any change
// after. A file system that keeps whole seconds (or milli- or microseconds)
// could give that change the same time, so such a file never counts as
// settled; neither does one changed in the clock's current tick.
bool Settled(const struct stat& stamp, const timespec& before) {
  if (stamp.st_ctim.tv_nsec % 1000 == 0) return false;
  return stamp.st_ctim.tv_sec < before.tv_sec ||
         (stamp.st_ctim.tv_sec == before.tv_sec && stamp.st_ctim.tv_nsec < before.tv_nsec);
}

// The registry file as this process last parsed it. A start reads dozens of
// settings one by one, from a file that may hold long lists (thousands of
// pinned entries, a saved navigation history). A read whose file still has
// the stamp of a settled earlier read uses that read; any other reads the
// file, since another program may have changed it, and parses it again only
// when its bytes differ from the last ones.
struct ParsedRegistry {
  std::mutex lock;
  std::string path;
  struct stat stamp {};  // as SameFileState compares it
  bool settled = false;
  std::string bytes;
  std::shared_ptr<const IniReader> doc;
};

std::shared_ptr<const IniReader> Load() {
  static ParsedRegistry parsed;
  const std::string path = Registry::FilePath();
  timespec before{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &before);
  struct stat stamp {};
  if (::stat(path.c_str(), &stamp) != 0) return nullptr;
  std::lock_guard<std::mutex> hold(parsed.lock);
  const bool samePath = parsed.doc && parsed.path == path;
  if (samePath && parsed.settled && SameFileState(parsed.stamp, stamp)) return parsed.doc;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return nullptr;
  // The stamp was taken before the bytes: a change in between gives the
  // next read another stamp, which reads the file again.
  parsed.stamp = stamp;
  parsed.settled = Settled(stamp, before);
  if (samePath && parsed.bytes == bytes) return parsed.doc;
  parsed.doc = std::make_shared<const IniReader>(IniReader::Parse(bytes, IniEncoding::kUtf8));
  parsed.path = path;
  parsed.bytes = std::move(bytes);
  return parsed.doc;
}

// The registry key of a section: "<program>\<section>".
std::string KeyName(const std::string& program, const std::string& section) {
  return program + "\\" + section;
}

// The stored value of a name below a key, a string already in the system code
// page.
std::optional<StoredValue> ReadValue(const IniReader* doc, const std::string& key,
                                     const std::string& name) {
  if (!doc) return std::nullopt;
  std::optional<std::string> raw = doc->Find(doc->FromAnsi(key), doc->FromAnsi(name));
  if (!raw) return std::nullopt;
  StoredValue value = Decode(*raw);
  if (!value.number) value.text = doc->ToAnsi(value.text);
  return value;
}

bool Update(bool create, const std::function<bool(IniDocument&)>& change) {
  if (create) VendorFolder(ConfigHome());
  return UpdateIniFile(Registry::FilePath(), IniEncoding::kUtf8,
                       create ? MissingIni::kCreateOnChange : MissingIni::kLeave, change);
}

}  // namespace

Registry::Registry(std::string program) : program_(std::move(program)) {}

Registry Registry::Frozen() const {
  Registry frozen(program_);
  frozen.frozen_ = Doc();
  return frozen;
}

std::shared_ptr<const IniReader> Registry::Doc() const { return frozen_ ? *frozen_ : Load(); }

std::string Registry::FilePath() { return JoinPath(JoinPath(ConfigHome(), "Kilnworks"), "registry.ini"); }

std::string Registry::GetString(const std::string& section, const std::string& name,
                                const std::string& def) const {
  std::optional<StoredValue> value = ReadValue(Doc().get(), KeyName(program_, section), name);
  return value && !value->number ? value->text : def;
}

int Registry::GetInt(const std::string& section, const std::string& name, int def) const {
  std::optional<StoredValue> value = ReadValue(Doc().get(), KeyName(program_, section), name);
  return value && value->number ? static_cast<int>(*value->number) : def;
}

std::vector<std::string> Registry::GetStrings(const std::string& section,
                                              const std::vector<std::string>& names,
                                              const std::string& def) const {
  std::vector<std::string> values(names.size(), def);
  std::shared_ptr<const IniReader> doc = Doc();
  if (!doc) return values;
  std::vector<std::string> converted;
  converted.reserve(names.size());
  for (const std::string& name : names) converted.push_back(doc->FromAnsi(name));
  std::vector<std::optional<std::string>> raw = doc->FindAll(doc->FromAnsi(KeyName(program_, section)), converted);
  for (size_t i = 0; i < names.size(); ++i) {
    if (!raw[i]) continue;
    StoredValue value = Decode(*raw[i]);
    if (!value.number) values[i] = doc->ToAnsi(value.text);
  }
  return values;
}

bool Registry::SetString(const std::string& section, const std::string& name, const std::string& value) {
  if (!ValidNames(section, name)) return false;
  return Update(true, [&](IniDocument& doc) {
    return doc.Set(doc.FromAnsi(KeyName(program_, section)), doc.FromAnsi(name),
                   EncodeString(doc.FromAnsi(value)));
  });
}

bool Registry::SetInt(const std::string& section, const std::string& name, int value) {
  if (!ValidNames(section, name)) return false;
  return Update(true, [&](IniDocument& doc) {
    return doc.Set(doc.FromAnsi(KeyName(program_, section)), doc.FromAnsi(name), EncodeInt(value));
  });
}

bool Registry::DeleteValue(const std::string& section, const std::string& name) {
  if (!ValidNames(section, name)) return false;
  return Update(false, [&](IniDocument& doc) {
    return doc.DeleteKey(doc.FromAnsi(KeyName(program_, section)), doc.FromAnsi(name));
  });
}

bool Registry::DeleteSection(const std::string& section) {
  if (!ValidNames(section, "")) return false;
  return Update(false, [&](IniDocument& doc) {
    return doc.DeleteSection(doc.FromAnsi(KeyName(program_, section)));
  });
}

bool Registry::SetValues(const std::vector<Write>& writes) {
  for (const Write& write : writes) {
    if (!ValidNames(write.section, write.name)) return false;
  }
  if (writes.empty()) return true;
  return Update(true, [&](IniDocument& doc) {
    std::vector<IniWrite> converted;
    converted.reserve(writes.size());
    for (const Write& write : writes) {
      const auto* text = std::get_if<std::string>(&write.value);
      converted.push_back({doc.FromAnsi(KeyName(program_, write.section)), doc.FromAnsi(write.name),
                           text ? EncodeString(doc.FromAnsi(*text))
                                : EncodeInt(std::get<int>(write.value))});
    }
    return doc.SetAll(converted);
  });
}

IniSection Registry::ReadSection(const std::string& section) const {
  std::shared_ptr<const IniReader> doc = Doc();
  if (!doc) return {};
  const std::string key = doc->FromAnsi(KeyName(program_, section));
  const IniReader* reader = doc.get();  // the section holds it
  return IniSection::Read(std::move(doc), key, [reader](IniSection& read, std::string_view name,
                                                  std::optional<std::string_view> value) {
    IniSection::Line line{read.Keep(name), std::nullopt, std::nullopt};
    if (!value) return line;
    if (const std::optional<uint32_t> number = ParseDword(*value)) {
      line.number = static_cast<int>(*number);
      return line;
    }
    const std::string_view raw = Unquoted(*value);
    // Most texts hold no escape: they stay as the file has them.
    line.text = raw.find('%') == std::string_view::npos ? read.Keep(raw) : read.Keep(reader->ToAnsi(Unescape(raw)));
    return line;
  });
}

std::vector<std::string> Registry::Names(const std::string& section) const {
  std::shared_ptr<const IniReader> doc = Doc();
  if (!doc) return {};
  std::optional<std::vector<std::string>> keys = doc->Keys(doc->FromAnsi(KeyName(program_, section)));
  if (!keys) return {};
  std::vector<std::string> names;
  for (const std::string& key : *keys) names.push_back(doc->ToAnsi(key));
  return names;
}

}  // namespace platform
