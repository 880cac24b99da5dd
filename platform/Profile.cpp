#include "platform/Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/CodePage.h"
#include "platform/IniDocument.h"

namespace platform {

namespace {

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n"); }

std::string_view StripQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The longest prefix of text of at most limit bytes that ends on a character
// boundary of the system code page.
size_t CutPoint(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t pos = 0;
  while (pos < limit) {
    size_t next = pos + std::max<size_t>(1, AnsiCharLength(text, pos));
    if (next > limit) break;
    pos = next;
  }
  return pos;
}

std::optional<IniDocument> Load(const char* file) {
  IniDocument doc;
  if (!file || !LoadIniFile(file, IniEncoding::kAnsi, doc)) return std::nullopt;
  return doc;
}

// The value of a key in the system code page, quotes removed.
std::optional<std::string> FindValue(const std::optional<IniDocument>& doc, const char* section,
                                     const char* key) {
  if (!doc || !section || !key) return std::nullopt;
  std::optional<std::string> value = doc->Find(doc->FromAnsi(section), doc->FromAnsi(key));
  if (!value) return std::nullopt;
  return doc->ToAnsi(StripQuotes(*value));
}

std::vector<std::string> ToAnsi(const IniDocument& doc, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(doc.ToAnsi(name));
  return out;
}

uint32_t CopyValue(std::string_view text, char* buf, uint32_t size) {
  size_t count = CutPoint(text, size - 1);
  std::memcpy(buf, text.data(), count);
  buf[count] = '\0';
  return static_cast<uint32_t>(count);
}

// Copies NUL-terminated names followed by one more NUL; a list that does not
// fit ends in a cut name and two NULs.
uint32_t CopyList(const std::vector<std::string>& names, char* buf, uint32_t size) {
  size_t used = 0;
  for (const std::string& name : names) {
    if (name.empty()) continue;  // would end the list early
    if (used + name.size() + 2 > size) {
      if (size < 2) {
        buf[0] = '\0';
        return 0;
      }
      size_t room = used <= size - 2 ? size - 2 - used : 0;
      size_t count = CutPoint(name, room);
      std::memcpy(buf + used, name.data(), count);
      std::fill(buf + std::min<size_t>(used + count, size - 2), buf + size, '\0');
      return size - 2;
    }
    std::memcpy(buf + used, name.data(), name.size());
    used += name.size();
    buf[used++] = '\0';
  }
  buf[used] = '\0';
  if (used == 0 && size > 1) buf[1] = '\0';
  return static_cast<uint32_t>(used);
}

// Leading white space, an optional sign and at least one digit.
std::optional<int> ParseLeadingInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return std::nullopt;
  uint32_t number = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    number = number * 10u + static_cast<uint32_t>(text[pos] - '0');
  }
  if (negative) number = 0u - number;
  return static_cast<int>(number);
}

// The cut of the wide-character API: at most bufferSize-1 UTF-16 units, never
// half a surrogate pair.
std::string CutToUnits(std::string text, uint32_t bufferSize) {
  // A character never takes fewer bytes than UTF-16 units, so short texts fit.
  if (text.size() < bufferSize) return text;
  std::u16string units = AnsiToUtf16(text);
  if (units.size() < bufferSize) return text;
  size_t count = bufferSize - 1;
  if (count > 0 && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) --count;
  return Utf16ToAnsi(std::u16string_view(units).substr(0, count));
}

bool Refuse() {
  errno = EINVAL;
  return false;
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buf, uint32_t size, const char* file) {
  if (!buf || size == 0) return 0;
  std::optional<IniDocument> doc = Load(file);
  if (!section || !key) {
    std::optional<std::vector<std::string>> names;
    if (doc) names = section ? doc->Keys(doc->FromAnsi(section)) : doc->SectionNames();
    return CopyList(names ? ToAnsi(*doc, *names) : std::vector<std::string>{}, buf, size);
  }
  std::optional<std::string> value = FindValue(doc, section, key);
  return CopyValue(value ? std::string_view(*value) : std::string_view(def ? def : ""), buf, size);
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& file,
                              uint32_t bufferSize) {
  if (bufferSize == 0) return {};
  std::optional<std::string> value = FindValue(Load(file.c_str()), section.c_str(), key.c_str());
  return CutToUnits(value ? *value : def, bufferSize);
}

ProfileSection::ProfileSection(const std::string& section, const std::string& file) {
  std::optional<IniDocument> doc = Load(file.c_str());
  if (!doc) return;
  form_ = IniDocument::Parse({}, doc->Encoding());
  doc->VisitKeys(doc->FromAnsi(section), [&](const std::string& name, const std::string* value) {
    std::optional<std::string> text;
    if (value) text = doc->ToAnsi(StripQuotes(*value));
    values_.try_emplace(doc->FoldName(name), std::move(text));  // the first line wins
  });
}

std::optional<std::string> ProfileSection::Find(const std::string& key) const {
  auto it = values_.find(form_.FoldName(form_.FromAnsi(key)));
  return it == values_.end() ? std::nullopt : it->second;
}

std::string ProfileSection::ReadString(const std::string& key, const std::string& def,
                                       uint32_t bufferSize) const {
  if (bufferSize == 0) return {};
  std::optional<std::string> value = Find(key);
  return CutToUnits(value ? *value : def, bufferSize);
}

int ProfileSection::ReadInt(const std::string& key, int def) const {
  std::optional<std::string> value = Find(key);
  if (!value) return def;
  return ParseLeadingInt(*value).value_or(def);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  std::optional<std::string> value = FindValue(Load(file), section, key);
  if (!value) return def;
  return ParseLeadingInt(*value).value_or(def);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (!file || !*file || !section) return Refuse();
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return Refuse();
  if (!key) {
    return UpdateIniFile(file, IniEncoding::kAnsi, false, [&](IniDocument& doc) {
      return doc.DeleteSection(doc.FromAnsi(section));
    });
  }
  if (!value) {
    return UpdateIniFile(file, IniEncoding::kAnsi, false, [&](IniDocument& doc) {
      return doc.DeleteKey(doc.FromAnsi(section), doc.FromAnsi(key));
    });
  }
  return UpdateIniFile(file, IniEncoding::kAnsi, true, [&](IniDocument& doc) {
    return doc.Set(doc.FromAnsi(section), doc.FromAnsi(key), doc.FromAnsi(value));
  });
}

std::vector<std::string> ProfileSectionNames(const std::string& file) {
  std::optional<IniDocument> doc = Load(file.c_str());
  return doc ? ToAnsi(*doc, doc->SectionNames()) : std::vector<std::string>{};
}

std::vector<std::string> ProfileKeys(const std::string& section, const std::string& file) {
  std::optional<IniDocument> doc = Load(file.c_str());
  if (!doc) return {};
  std::optional<std::vector<std::string>> keys = doc->Keys(doc->FromAnsi(section));
  return keys ? ToAnsi(*doc, *keys) : std::vector<std::string>{};
}

}  // namespace platform
