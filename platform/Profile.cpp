#include "platform/Profile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/IniDocument.h"

namespace platform {

namespace {

constexpr std::string_view kBlanks = " \t\v\f";

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n"); }

// Windows drops the trailing blanks (spaces only) of a default.
std::string_view Default(const char* def) {
  std::string_view text = def ? def : "";
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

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

// Reads only: a file's lines are split only within the sections asked about.
std::shared_ptr<const IniReader> Load(const char* file) {
  std::string bytes;
  if (!file || !*file || !ReadWholeFile(file, bytes)) return nullptr;
  return std::make_shared<const IniReader>(IniReader::Parse(bytes, IniEncoding::kAnsi));
}

// The value of a key in the system code page, quotes removed.
std::optional<std::string> FindValue(const IniReader* doc, const char* section, const char* key) {
  if (!doc || !section || !key) return std::nullopt;
  std::optional<std::string> value = doc->Find(doc->FromAnsi(section), doc->FromAnsi(key));
  if (!value) return std::nullopt;
  return doc->ToAnsi(StripQuotes(*value));
}

std::vector<std::string> ToAnsi(const IniReader& doc, const std::vector<std::string>& names) {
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
// fit ends in a cut name and two NULs. As in Windows, a list that would fill
// the buffer to its last byte counts as not fitting. An empty list is one NUL.
uint32_t CopyList(const std::vector<std::string>& names, char* buf, uint32_t size) {
  size_t used = 0;
  for (const std::string& whole : names) {
    // A name ends at its first NUL, as a C string does; an empty one would
    // end the list early.
    const std::string_view name = whole.c_str();
    if (name.empty()) continue;
    if (used + name.size() + 2 >= size) {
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
  return static_cast<uint32_t>(used);
}

// Windows' number rule: leading blanks, an optional sign, then the digits up
// to the first other character; no digits read as 0, and a number too large
// wraps like a 32-bit register.
int ParseLeadingInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && kBlanks.find(text[pos]) != std::string_view::npos) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  uint32_t number = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    number = number * 10u + static_cast<uint32_t>(text[pos] - '0');
  }
  if (negative) number = 0u - number;
  return static_cast<int>(number);
}

// The text as a buffer of bufferSize characters, counted as UTF-16 units,
// holds it.
std::string CutToBuffer(std::string text, uint32_t bufferSize) {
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
  std::shared_ptr<const IniReader> doc = Load(file);
  if (!section || !key) {
    std::optional<std::vector<std::string>> names;
    if (doc) names = section ? doc->Keys(doc->FromAnsi(section)) : doc->SectionNames();
    return CopyList(names ? ToAnsi(*doc, *names) : std::vector<std::string>{}, buf, size);
  }
  std::optional<std::string> value = FindValue(doc.get(), section, key);
  return CopyValue(value ? std::string_view(*value) : Default(def), buf, size);
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& file,
                              uint32_t bufferSize) {
  return ProfileSnapshot::Read(file).ReadProfileString(section, key, def, bufferSize);
}

std::vector<std::string> ReadProfileStrings(const std::string& section,
                                            const std::vector<std::string>& keys,
                                            const std::string& def, const std::string& file,
                                            uint32_t bufferSize) {
  return ProfileSnapshot::Read(file).ReadProfileStrings(section, keys, def, bufferSize);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  ProfileSnapshot snapshot;
  if (file) snapshot = ProfileSnapshot::Read(file);
  return snapshot.GetPrivateProfileInt(section, key, def);
}

ProfileSnapshot ProfileSnapshot::Read(const std::string& file) {
  ProfileSnapshot snapshot;
  snapshot.doc_ = Load(file.c_str());
  return snapshot;
}

std::string ProfileSnapshot::ReadProfileString(const std::string& section, const std::string& key,
                                               const std::string& def, uint32_t bufferSize) const {
  if (bufferSize == 0) return {};
  std::optional<std::string> value = FindValue(doc_.get(), section.c_str(), key.c_str());
  return CutToBuffer(value ? *value : std::string(Default(def.c_str())), bufferSize);
}

std::vector<std::string> ProfileSnapshot::ReadProfileStrings(const std::string& section,
                                                             const std::vector<std::string>& keys,
                                                             const std::string& def,
                                                             uint32_t bufferSize) const {
  std::vector<std::string> values(
      keys.size(), bufferSize == 0 ? std::string() : CutToBuffer(std::string(Default(def.c_str())), bufferSize));
  if (!doc_ || bufferSize == 0) return values;
  std::vector<std::string> converted;
  converted.reserve(keys.size());
  // Each name ends at its first NUL, as it would handed over as a C string.
  for (const std::string& key : keys) converted.push_back(doc_->FromAnsi(key.c_str()));
  std::vector<std::optional<std::string>> found = doc_->FindAll(doc_->FromAnsi(section.c_str()), converted);
  for (size_t k = 0; k < keys.size(); ++k) {
    if (found[k]) values[k] = CutToBuffer(doc_->ToAnsi(StripQuotes(*found[k])), bufferSize);
  }
  return values;
}

IniSection ReadProfileSection(const std::string& section, const std::string& file,
                              uint32_t bufferSize) {
  return ProfileSnapshot::Read(file).ReadSection(section, bufferSize);
}

IniSection ProfileSnapshot::ReadSection(const std::string& section, uint32_t bufferSize) const {
  if (!doc_) return {};
  const std::string name = doc_->FromAnsi(section.c_str());
  return IniSection::Read(doc_, name, [bufferSize](IniSection& read, std::string_view key,
                                                   std::optional<std::string_view> value) {
    IniSection::Line line{read.Keep(key), std::nullopt, std::nullopt};
    if (value) {
      line.text = read.Keep(StripQuotes(*value));
      if (!line.text->empty()) line.number = ParseLeadingInt(*line.text);
      // Only a text as long as the buffer can be cut.
      if (line.text->size() >= bufferSize && bufferSize > 0)
        line.text = read.Keep(CutToBuffer(std::string(*line.text), bufferSize));
    }
    if (bufferSize == 0) line.text = std::string_view();
    return line;
  });
}

int ProfileSnapshot::GetPrivateProfileInt(const char* section, const char* key, int def) const {
  std::optional<std::string> value = FindValue(doc_.get(), section, key);
  // An empty value reads as a missing key.
  if (!value || value->empty()) return def;
  return ParseLeadingInt(*value);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (!file || !*file || !section) return Refuse();
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return Refuse();
  // Windows leaves an empty file behind a delete from a missing one.
  if (!key) {
    return UpdateIniFile(file, IniEncoding::kAnsi, MissingIni::kCreate, [&](IniDocument& doc) {
      return doc.DeleteSection(doc.FromAnsi(section));
    });
  }
  if (!value) {
    return UpdateIniFile(file, IniEncoding::kAnsi, MissingIni::kCreate, [&](IniDocument& doc) {
      return doc.DeleteKey(doc.FromAnsi(section), doc.FromAnsi(key));
    });
  }
  return UpdateIniFile(file, IniEncoding::kAnsi, MissingIni::kCreateOnChange, [&](IniDocument& doc) {
    return doc.Set(doc.FromAnsi(section), doc.FromAnsi(key), doc.FromAnsi(value));
  });
}

bool WritePrivateProfileStrings(const std::vector<ProfileWrite>& writes, const std::string& file) {
  if (file.empty()) return Refuse();
  // Each text ends at its first NUL, as it would handed over as a C string.
  std::vector<std::array<std::string_view, 3>> texts;
  texts.reserve(writes.size());
  for (const ProfileWrite& write : writes) {
    texts.push_back({write.section.c_str(), write.key.c_str(), write.value.c_str()});
    for (std::string_view text : texts.back()) {
      if (text.find_first_of("\r\n") != std::string_view::npos) return Refuse();
    }
  }
  if (texts.empty()) return true;
  return UpdateIniFile(file, IniEncoding::kAnsi, MissingIni::kCreateOnChange, [&](IniDocument& doc) {
    std::vector<IniWrite> converted;
    converted.reserve(texts.size());
    for (const auto& [section, key, value] : texts) {
      converted.push_back({doc.FromAnsi(section), doc.FromAnsi(key), doc.FromAnsi(value)});
    }
    return doc.SetAll(converted);
  });
}

std::vector<std::string> ProfileSectionNames(const std::string& file) {
  std::shared_ptr<const IniReader> doc = Load(file.c_str());
  return doc ? ToAnsi(*doc, doc->SectionNames()) : std::vector<std::string>{};
}

std::vector<std::string> ProfileKeys(const std::string& section, const std::string& file) {
  std::shared_ptr<const IniReader> doc = Load(file.c_str());
  if (!doc) return {};
  std::optional<std::vector<std::string>> keys = doc->Keys(doc->FromAnsi(section));
  return keys ? ToAnsi(*doc, *keys) : std::vector<std::string>{};
}

}  // namespace platform
