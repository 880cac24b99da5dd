#include "platform/Registry.h"

#include <cstdio>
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

StoredValue Decode(std::string_view raw) {
  StoredValue value;
  value.number = ParseDword(raw);
  if (value.number) return value;
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
  value.text = Unescape(raw);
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

// The registry file as this process last parsed it. A start reads dozens of
// settings one by one, and a file that holds long lists (thousands of pinned
// entries, a saved navigation history) took milliseconds to parse each time.
// Every read still reads the file, since another program may have changed
// it, but parses it again only when its bytes differ from the last ones.
struct ParsedRegistry {
  std::mutex lock;
  std::string path;
  std::string bytes;
  std::shared_ptr<const IniDocument> doc;
};

std::shared_ptr<const IniDocument> Load() {
  static ParsedRegistry parsed;
  const std::string path = Registry::FilePath();
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return nullptr;
  std::lock_guard<std::mutex> hold(parsed.lock);
  if (parsed.doc && parsed.path == path && parsed.bytes == bytes) return parsed.doc;
  parsed.doc = std::make_shared<const IniDocument>(IniDocument::Parse(bytes, IniEncoding::kUtf8));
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
std::optional<StoredValue> ReadValue(const std::string& key, const std::string& name) {
  std::shared_ptr<const IniDocument> doc = Load();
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

std::string Registry::FilePath() { return JoinPath(JoinPath(ConfigHome(), "Kilnworks"), "registry.ini"); }

std::string Registry::GetString(const std::string& section, const std::string& name,
                                const std::string& def) const {
  std::optional<StoredValue> value = ReadValue(KeyName(program_, section), name);
  return value && !value->number ? value->text : def;
}

int Registry::GetInt(const std::string& section, const std::string& name, int def) const {
  std::optional<StoredValue> value = ReadValue(KeyName(program_, section), name);
  return value && value->number ? static_cast<int>(*value->number) : def;
}

std::vector<std::string> Registry::GetStrings(const std::string& section,
                                              const std::vector<std::string>& names,
                                              const std::string& def) const {
  std::vector<std::string> values(names.size(), def);
  std::shared_ptr<const IniDocument> doc = Load();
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

std::vector<std::string> Registry::Names(const std::string& section) const {
  std::shared_ptr<const IniDocument> doc = Load();
  if (!doc) return {};
  std::optional<std::vector<std::string>> keys = doc->Keys(doc->FromAnsi(KeyName(program_, section)));
  if (!keys) return {};
  std::vector<std::string> names;
  for (const std::string& key : *keys) names.push_back(doc->ToAnsi(key));
  return names;
}

}  // namespace platform
