#include "platform/IniDocument.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/CodePage.h"
#include "platform/File.h"

namespace platform {

namespace {

constexpr std::string_view kUtf16Bom = "\xFF\xFE";

// White space around names and values: ' ', '\t', '\v', '\f' and '\r'.
// Tested byte by byte rather than looked up in a set: every line of a
// section of ten thousand keys is trimmed three times.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r' && c != '\n'); }

std::string_view Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// ASCII reads the same in every code page the system runs with, and names
// of settings mostly are ASCII: they need no conversion.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Where the line that starts at pos ends, and the length of its line end:
// CR LF, a lone CR and a lone LF each end a line.
template <typename Text>
size_t LineEnd(Text text, size_t pos, size_t& eolLength) {
  for (size_t i = pos; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      eolLength = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      return i;
    }
  }
  eolLength = 0;
  return text.size();
}

// Calls each(line, next) for the lines of text[from, to) without their line
// ends, as LineEnd splits them, with the start of the line after each, until
// it answers false; from and to lie
// at line starts (or the end). The line ends are found with memchr: reading
// a large file's section headers must not cost a loop over every byte.
template <typename Each>
void EachLine(std::string_view text, size_t from, size_t to, Each&& each) {
  const std::string_view scope = text.substr(0, to);
  size_t lf = scope.find('\n', from), cr = scope.find('\r', from);
  for (size_t pos = from; pos < to;) {
    if (lf < pos) lf = scope.find('\n', pos);
    if (cr < pos) cr = scope.find('\r', pos);
    const size_t end = std::min({lf, cr, to});
    size_t next = end;
    if (end < to) next += scope[end] == '\r' && end + 1 < to && scope[end + 1] == '\n' ? 2 : 1;
    if (!each(scope.substr(pos, end - pos), next)) return;
    pos = next;
  }
}

size_t NextChar(std::string_view text, size_t pos, bool multibyte) {
  return multibyte ? pos + std::max<size_t>(1, AnsiCharLength(text, pos)) : pos + 1;
}

// A line as both readers see it.
struct LineParts {
  IniLineKind kind = IniLineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // trimmed value of a key line
  bool hasValue = false;
};

LineParts SplitLine(std::string_view line, bool multibyte) {
  std::string_view text = Trim(line);
  LineParts parts;
  if (text.empty() || text.front() == ';') return parts;
  if (text.front() == '[') {
    // The last ']' closes the name; a header without one is not a section.
    size_t close = std::string_view::npos;
    for (size_t pos = 1; pos < text.size(); pos = NextChar(text, pos, multibyte)) {
      if (text[pos] == ']') close = pos;
    }
    if (close == std::string_view::npos) return parts;
    parts.kind = IniLineKind::kSection;
    parts.name = Trim(text.substr(1, close - 1));
    return parts;
  }
  parts.kind = IniLineKind::kKey;
  size_t equals = text.find('=');  // never a trail byte: '=' lies below every trail range
  parts.name = Trim(text.substr(0, equals));
  if (equals != std::string_view::npos) {
    parts.value = Trim(text.substr(equals + 1));
    parts.hasValue = true;
  }
  return parts;
}

bool SameName(std::string_view a, std::string_view b, bool multibyte) {
  if (!multibyte) return SameIgnoringAsciiCase(a, b);
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t nextA = NextChar(a, i, multibyte), nextB = NextChar(b, j, multibyte);
    if (nextA - i != nextB - j) return false;
    if (nextA - i == 1) {
      if (AsciiLower(a[i]) != AsciiLower(b[j])) return false;
    } else if (a.substr(i, nextA - i) != b.substr(j, nextB - j)) {
      return false;
    }
    i = nextA;
    j = nextB;
  }
  return i == a.size() && j == b.size();
}

// Names as keys of a hash map without a folded copy of each: the hash folds
// what SameName folds (single-byte characters), so same names hash alike.
struct NameHash {
  bool multibyte;
  size_t operator()(std::string_view name) const {
    size_t hash = 14695981039346656037ull;
    if (!multibyte) {
      for (char c : name) hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
      return hash;
    }
    for (size_t pos = 0; pos < name.size();) {
      const size_t next = NextChar(name, pos, multibyte);
      for (size_t i = pos; i < next && i < name.size(); ++i)
        hash = (hash ^ static_cast<unsigned char>(next - pos == 1 ? AsciiLower(name[i]) : name[i])) *
               1099511628211ull;
      pos = next;
    }
    return hash;
  }
};
struct NameEqual {
  bool multibyte;
  bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b, multibyte); }
};
template <typename Value>
using NameMap = std::unordered_map<std::string_view, Value, NameHash, NameEqual>;
using NameSet = std::unordered_set<std::string_view, NameHash, NameEqual>;

// The reads both readers share, over a walk of one section's key lines in
// file order (walk(each) calls each(parts) until it answers false).
template <typename Walk>
std::optional<std::string> FindKey(const Walk& walk, std::string_view key, bool multibyte) {
  key = Trim(key);
  std::optional<std::string> value;
  walk([&](const LineParts& line) {
    if (!SameName(line.name, key, multibyte)) return true;
    if (line.hasValue) value.emplace(line.value);
    return false;
  });
  return value;
}

template <typename Walk>
std::vector<std::optional<std::string>> FindKeys(const Walk& walk, const std::vector<std::string>& keys,
                                                 bool multibyte) {
  std::vector<std::optional<std::string>> values(keys.size());
  NameMap<LineParts> first(keys.size(), NameHash{multibyte}, NameEqual{multibyte});
  walk([&](const LineParts& line) {
    first.try_emplace(line.name, line);
    return true;
  });
  for (size_t k = 0; k < keys.size(); ++k) {
    auto found = first.find(Trim(keys[k]));
    if (found != first.end() && found->second.hasValue) values[k].emplace(found->second.value);
  }
  return values;
}

template <typename Walk>
std::vector<std::string> KeyNames(const Walk& walk, bool multibyte) {
  std::vector<std::string> names;
  NameSet seen(0, NameHash{multibyte}, NameEqual{multibyte});
  walk([&](const LineParts& line) {
    if (line.hasValue && seen.insert(line.name).second) names.emplace_back(line.name);
    return true;
  });
  return names;
}

// Section names in order, each once, from names(each) calling each(name).
template <typename Names>
std::vector<std::string> UniqueNames(const Names& names, bool multibyte) {
  std::vector<std::string> unique;
  NameSet seen(0, NameHash{multibyte}, NameEqual{multibyte});
  names([&](std::string_view name) {
    if (seen.insert(name).second) unique.emplace_back(name);
  });
  return unique;
}

// Whether the texts of a file in this encoding are in the system code page
// as they stand. Under a UTF-8 locale the bytes go into a UTF-8 file as they
// are, so a file name in another code page that a setting names comes back
// as the same bytes instead of replacement characters.
bool KeepsAnsiIn(IniEncoding encoding) {
  return encoding == IniEncoding::kAnsi || (encoding == IniEncoding::kUtf8 && SystemCodePageIsUtf8());
}

bool Unconverted(IniEncoding encoding, std::string_view text) { return KeepsAnsiIn(encoding) || IsAscii(text); }

std::string FromAnsiIn(IniEncoding encoding, std::string_view text) {
  return Unconverted(encoding, text) ? std::string(text) : AnsiToUtf8(text);
}

std::string ToAnsiIn(IniEncoding encoding, std::string_view text) {
  return Unconverted(encoding, text) ? std::string(text) : Utf8ToAnsi(text);
}

// The UTF-16 units of little-endian bytes (an odd last byte left out).
std::u16string Utf16LeUnits(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return units;
}

// One line of a UTF-16LE file; most lines are ASCII and need no converter.
std::string DecodeUtf16Line(std::u16string_view units) {
  if (std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80; })) {
    return std::string(units.begin(), units.end());
  }
  return Utf16ToUtf8(units);
}

std::string EncodeUtf16Le(std::string_view utf8) {
  std::u16string units = Utf8ToUtf16(utf8);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// An exclusive flock on the file a path names. Writers replace the file by
// rename, so a lock taken on the old file is retried on the new one.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }

  // created: this call made the (empty) file; missing: no file and !create.
  bool Acquire(const std::string& path, bool create, bool& created, bool& missing) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
      created = false;
      // A FIFO at the path must not hang the writer waiting in open().
      int fd = OpenRegularFile(path);
      if (fd < 0 && errno == ENOENT) {
        if (!create) {
          missing = true;
          return true;
        }
        fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        created = fd >= 0;
      }
      if (fd < 0) return false;
      if (!LockExclusive(fd)) {
        close(fd);
        return false;
      }
      if (NamesSameFile(fd, path)) {
        fd_ = fd;
        return true;
      }
      close(fd);
    }
    return false;
  }

 private:
  static bool LockExclusive(int fd) {
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  static bool NamesSameFile(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  }

  int fd_ = -1;
};

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes, IniEncoding plain) {
  IniDocument doc;
  doc.encoding_ = plain;
  // Until the file has a line end of its own: CR LF as Windows writes INI
  // files, LF in the registry file, which is no Windows file.
  doc.newline_ = plain == IniEncoding::kUtf8 ? "\n" : "\r\n";
  if (bytes.substr(0, kUtf16Bom.size()) == kUtf16Bom) {
    doc.encoding_ = IniEncoding::kUtf16Le;
    doc.newline_ = "\r\n";
    doc.bom_ = kUtf16Bom;
    doc.ParseUtf16(bytes.substr(kUtf16Bom.size()));
  } else {
    // Editors put this mark before the first section; it says the text is
    // UTF-8 whatever the system code page.
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
      doc.encoding_ = IniEncoding::kUtf8;
      doc.bom_ = kUtf8Bom;
      bytes.remove_prefix(kUtf8Bom.size());
    }
    // Only code pages such as GB18030 have trail bytes in the ASCII range,
    // where a byte-wise search would find a '[' or ']' inside a character.
    doc.multibyte_ = doc.encoding_ == IniEncoding::kAnsi && !SystemCodePageIsUtf8();
    doc.ParseText(bytes);
  }
  if (!doc.lines_.empty() && !doc.lines_.front().eol.empty()) doc.newline_ = doc.lines_.front().eol;
  doc.IndexSections();
  return doc;
}

void IniDocument::ParseText(std::string_view text) {
  lines_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t pos = 0, eolLength = 0;
  while (pos < text.size()) {
    const size_t end = LineEnd(text, pos, eolLength);
    Line line;
    line.text = text.substr(pos, end - pos);
    line.eol = text.substr(end, eolLength);
    Classify(line);
    lines_.push_back(std::move(line));
    pos = end + eolLength;
  }
}

void IniDocument::ParseUtf16(std::string_view bytes) {
  const std::u16string units = Utf16LeUnits(bytes);
  tail_ = bytes.substr(units.size() * 2);
  const std::u16string_view text(units);
  lines_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
  size_t pos = 0, eolLength = 0;
  while (pos < text.size()) {
    const size_t end = LineEnd(text, pos, eolLength);
    Line line;
    line.text = DecodeUtf16Line(text.substr(pos, end - pos));
    line.eol.assign(text.begin() + static_cast<std::ptrdiff_t>(end),
                    text.begin() + static_cast<std::ptrdiff_t>(end + eolLength));
    line.raw = bytes.substr(2 * pos, 2 * (end - pos));
    Classify(line);
    lines_.push_back(std::move(line));
    pos = end + eolLength;
  }
}

std::string IniDocument::Serialize() const {
  std::string bytes(bom_);
  for (const Line& line : lines_) {
    if (encoding_ == IniEncoding::kUtf16Le) {
      bytes += line.raw.empty() ? EncodeUtf16Le(line.text) : line.raw;
      bytes += EncodeUtf16Le(line.eol);
    } else {
      bytes += line.text;
      bytes += line.eol;
    }
  }
  return bytes + tail_;
}

std::string IniDocument::FromAnsi(std::string_view text) const { return FromAnsiIn(encoding_, text); }

std::string IniDocument::ToAnsi(std::string_view text) const { return ToAnsiIn(encoding_, text); }

void IniDocument::Classify(Line& line) const {
  const LineParts parts = SplitLine(line.text, multibyte_);
  line.kind = parts.kind;
  line.name = parts.name;
  line.value = parts.value;
  line.hasValue = parts.hasValue;
}

bool IniDocument::SameName(std::string_view a, std::string_view b) const {
  return platform::SameName(a, b, multibyte_);
}

void IniDocument::IndexSections() {
  headers_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection) headers_.push_back(i);
  }
}

std::optional<size_t> IniDocument::FindSection(std::string_view section) const {
  section = Trim(section);
  for (size_t header : headers_) {
    if (SameName(lines_[header].name, section)) return header;
  }
  return std::nullopt;
}

size_t IniDocument::SectionEnd(size_t header) const {
  auto next = std::upper_bound(headers_.begin(), headers_.end(), header);
  return next == headers_.end() ? lines_.size() : *next;
}

template <typename Each>
void IniDocument::EachKey(size_t header, Each&& each) const {
  for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
    const Line& line = lines_[i];
    if (line.kind == Kind::kKey && !each(LineParts{line.kind, line.name, line.value, line.hasValue})) return;
  }
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  std::optional<size_t> header = FindSection(section);
  if (!header) return std::nullopt;
  return FindKey([&](auto&& each) { EachKey(*header, each); }, key, multibyte_);
}

std::vector<std::optional<std::string>> IniDocument::FindAll(
    std::string_view section, const std::vector<std::string>& keys) const {
  std::optional<size_t> header = FindSection(section);
  if (!header) return std::vector<std::optional<std::string>>(keys.size());
  return FindKeys([&](auto&& each) { EachKey(*header, each); }, keys, multibyte_);
}

std::vector<std::string> IniDocument::SectionNames() const {
  return UniqueNames(
      [&](auto&& each) {
        for (size_t header : headers_) each(lines_[header].name);
      },
      multibyte_);
}

std::optional<std::vector<std::string>> IniDocument::Keys(std::string_view section) const {
  std::optional<size_t> header = FindSection(section);
  if (!header) return std::nullopt;
  return KeyNames([&](auto&& each) { EachKey(*header, each); }, multibyte_);
}

IniDocument::Line IniDocument::MakeLine(std::string text) const {
  Line line;
  line.text = std::move(text);
  line.eol = newline_;
  Classify(line);
  return line;
}

void IniDocument::EndLastLine() {
  if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = newline_;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  std::string keyLine = std::string(key) + "=" + std::string(value);
  std::optional<size_t> header = FindSection(section);
  if (!header) {
    EndLastLine();
    lines_.push_back(MakeLine("[" + std::string(section) + "]"));
    lines_.push_back(MakeLine(std::move(keyLine)));
    IndexSections();
    return true;
  }
  size_t end = SectionEnd(*header);
  size_t last = *header;
  for (size_t i = *header + 1; i < end; ++i) {
    Line& line = lines_[i];
    if (line.kind != Kind::kKey) continue;
    if (SameName(line.name, key)) return SetLineValue(line, value);
    last = i;
  }
  if (lines_[last].eol.empty()) lines_[last].eol = newline_;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), MakeLine(std::move(keyLine)));
  IndexSections();
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  std::optional<size_t> header = FindSection(section);
  if (!header) return false;
  key = Trim(key);
  size_t end = SectionEnd(*header);
  auto first = lines_.begin() + static_cast<std::ptrdiff_t>(*header + 1);
  auto last = lines_.begin() + static_cast<std::ptrdiff_t>(end);
  auto kept = std::remove_if(first, last, [&](const Line& line) {
    return line.kind == Kind::kKey && SameName(line.name, key);
  });
  if (kept == last) return false;
  lines_.erase(kept, last);
  IndexSections();
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  bool changed = false;
  while (std::optional<size_t> header = FindSection(section)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*header)));
    IndexSections();
    changed = true;
  }
  return changed;
}

bool IniDocument::SetLineValue(Line& line, std::string_view value) const {
  if (line.hasValue && line.value == value) return false;
  // The key keeps the spelling it already has in the file.
  line.text = line.name + "=" + std::string(value);
  line.raw.clear();
  Classify(line);
  return true;
}

// Two names are the same name exactly when their folded forms are equal: only
// single-byte characters fold, and folding never moves a character boundary.
std::string IniDocument::FoldName(std::string_view name) const {
  std::string folded(name);
  for (size_t pos = 0; pos < folded.size();) {
    size_t next = NextChar(folded, pos, multibyte_);
    if (next - pos == 1) folded[pos] = AsciiLower(folded[pos]);
    pos = next;
  }
  return folded;
}

// A write whose key line reads back as a key of the name written. Any other
// (a key beginning with ';' or '[', holding '=', or a line break anywhere)
// changes where later writes land, so the batch replays such writes with Set.
bool IniDocument::KeepsItsShape(const IniWrite& write) const {
  std::string_view key = Trim(write.key);
  const std::string_view all[] = {write.section, write.key, write.value};
  for (std::string_view text : all) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
  }
  if (!key.empty() && (key.front() == ';' || key.front() == '[')) return false;
  return key.find('=') == std::string_view::npos;  // never a trail byte
}

// A header line that reads back as the section it names: in a code page
// with trail bytes, a name ending in a lead byte would swallow the ']'.
bool IniDocument::KeepsItsShape(std::string_view section) const {
  section = Trim(section);
  Line header = MakeLine(std::string("[").append(section).append("]"));
  return header.kind == Kind::kSection && header.name == section;
}

bool IniDocument::SetAll(const std::vector<IniWrite>& writes) {
  const IniWrite* checked = nullptr;  // a batch mostly writes to one section
  const bool fast = std::all_of(writes.begin(), writes.end(), [&](const IniWrite& write) {
    bool same = checked && checked->section == write.section;
    checked = &write;
    return KeepsItsShape(write) && (same || KeepsItsShape(write.section));
  });
  if (!fast) {
    bool changed = false;
    for (const IniWrite& write : writes) changed |= Set(write.section, write.key, write.value);
    return changed;
  }

  // Where the writes of one section go. New lines of a section that exists
  // follow its last key line (anchor), as Set puts them; a new section, its
  // header first, goes to the end of the document.
  struct Target {
    bool exists = false;
    size_t anchor = 0;
    std::vector<Line> added;
    // folded key name -> the first line of that name: added or not, index
    std::unordered_map<std::string, std::pair<bool, size_t>> keys;
  };
  std::unordered_map<std::string, size_t> headers;  // folded name -> first header line
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection) headers.try_emplace(FoldName(lines_[i].name), i);
  }
  std::vector<Target> targets;
  std::unordered_map<std::string, size_t> targetOf;  // folded section name -> targets index
  std::vector<size_t> newSections;                   // targets indices, in order of creation
  bool changed = false;

  for (const IniWrite& write : writes) {
    std::string_view section = Trim(write.section), key = Trim(write.key);
    auto [slot, fresh] = targetOf.try_emplace(FoldName(section), targets.size());
    if (fresh) {
      Target target;
      if (auto header = headers.find(slot->first); header != headers.end()) {
        target.exists = true;
        target.anchor = header->second;
        for (size_t i = header->second + 1, end = SectionEnd(header->second); i < end; ++i) {
          if (lines_[i].kind != Kind::kKey) continue;
          target.keys.try_emplace(FoldName(lines_[i].name), false, i);
          target.anchor = i;
        }
      }
      targets.push_back(std::move(target));
    }
    Target& target = targets[slot->second];
    std::string foldedKey = FoldName(key);
    if (auto found = target.keys.find(foldedKey); found != target.keys.end()) {
      auto [added, index] = found->second;
      changed |= SetLineValue(added ? target.added[index] : lines_[index], write.value);
      continue;
    }
    if (target.added.empty()) {
      if (target.exists) {
        if (lines_[target.anchor].eol.empty()) lines_[target.anchor].eol = newline_;
      } else {
        // Only the file's own last line can lack a line end here: every line
        // a write adds has one.
        if (newSections.empty()) EndLastLine();
        newSections.push_back(slot->second);
        target.added.push_back(MakeLine("[" + std::string(section) + "]"));
      }
    }
    target.added.push_back(MakeLine(std::string(key) + "=" + std::string(write.value)));
    target.keys.try_emplace(std::move(foldedKey), true, target.added.size() - 1);
    changed = true;
  }

  std::map<size_t, std::vector<Line>*> insertAfter;
  size_t addedCount = 0;
  for (Target& target : targets) {
    addedCount += target.added.size();
    if (target.exists && !target.added.empty()) insertAfter[target.anchor] = &target.added;
  }
  if (addedCount == 0) return changed;
  std::vector<Line> lines;
  lines.reserve(lines_.size() + addedCount);
  for (size_t i = 0; i < lines_.size(); ++i) {
    lines.push_back(std::move(lines_[i]));
    if (auto after = insertAfter.find(i); after != insertAfter.end()) {
      std::move(after->second->begin(), after->second->end(), std::back_inserter(lines));
    }
  }
  for (size_t index : newSections) {
    std::move(targets[index].added.begin(), targets[index].added.end(), std::back_inserter(lines));
  }
  lines_ = std::move(lines);
  IndexSections();
  return true;
}

// ---------------------------------------------------------------------------
// IniReader

IniReader IniReader::Parse(std::string_view bytes, IniEncoding plain) {
  IniReader reader;
  reader.encoding_ = plain;
  if (bytes.substr(0, kUtf16Bom.size()) == kUtf16Bom) {
    // Decoded line by line as IniDocument decodes them.
    reader.encoding_ = IniEncoding::kUtf16Le;
    const std::u16string units = Utf16LeUnits(bytes.substr(kUtf16Bom.size()));
    const std::u16string_view text(units);
    size_t pos = 0, eolLength = 0;
    while (pos < text.size()) {
      const size_t end = LineEnd(text, pos, eolLength);
      reader.text_ += DecodeUtf16Line(text.substr(pos, end - pos));
      reader.text_.append(text.begin() + static_cast<std::ptrdiff_t>(end),
                          text.begin() + static_cast<std::ptrdiff_t>(end + eolLength));
      pos = end + eolLength;
    }
  } else {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
      reader.encoding_ = IniEncoding::kUtf8;
      bytes.remove_prefix(kUtf8Bom.size());
    }
    reader.multibyte_ = reader.encoding_ == IniEncoding::kAnsi && !SystemCodePageIsUtf8();
    ResizeLargeText(reader.text_, bytes.size());
    std::memcpy(reader.text_.data(), bytes.data(), bytes.size());
  }
  reader.IndexSections();
  return reader;
}

std::string IniReader::FromAnsi(std::string_view text) const { return FromAnsiIn(encoding_, text); }

std::string IniReader::ToAnsi(std::string_view text) const { return ToAnsiIn(encoding_, text); }

std::string_view IniReader::NameOf(const Header& header) const {
  return std::string_view(text_).substr(header.name, header.nameSize);
}

// Only a line whose first character after blanks is '[' can be a header, so
// the other lines are passed over without being split.
void IniReader::IndexSections() {
  const std::string_view text(text_);
  EachLine(text, 0, text.size(), [&](std::string_view line, size_t next) {
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] != '[') return true;
    const LineParts parts = SplitLine(line, multibyte_);
    if (parts.kind != IniLineKind::kSection) return true;
    if (!headers_.empty()) headers_.back().end = static_cast<size_t>(line.data() - text.data());
    // An empty name may point nowhere.
    const size_t name = parts.name.empty() ? 0 : static_cast<size_t>(parts.name.data() - text.data());
    headers_.push_back({name, parts.name.size(), next, text.size()});
    return true;
  });
}

const IniReader::Header* IniReader::FindSection(std::string_view section) const {
  section = Trim(section);
  for (const Header& header : headers_) {
    if (platform::SameName(NameOf(header), section, multibyte_)) return &header;
  }
  return nullptr;
}

template <typename Each>
void IniReader::EachKey(const Header& header, Each&& each) const {
  EachLine(text_, header.body, header.end, [&](std::string_view line, size_t) {
    const LineParts parts = SplitLine(line, multibyte_);
    return parts.kind != IniLineKind::kKey || each(parts);
  });
}

std::optional<std::string> IniReader::Find(std::string_view section, std::string_view key) const {
  const Header* header = FindSection(section);
  if (!header) return std::nullopt;
  return FindKey([&](auto&& each) { EachKey(*header, each); }, key, multibyte_);
}

std::vector<std::optional<std::string>> IniReader::FindAll(std::string_view section,
                                                           const std::vector<std::string>& keys) const {
  const Header* header = FindSection(section);
  if (!header) return std::vector<std::optional<std::string>>(keys.size());
  return FindKeys([&](auto&& each) { EachKey(*header, each); }, keys, multibyte_);
}

std::vector<std::string> IniReader::SectionNames() const {
  return UniqueNames(
      [&](auto&& each) {
        for (const Header& header : headers_) each(NameOf(header));
      },
      multibyte_);
}

std::optional<std::vector<std::string>> IniReader::Keys(std::string_view section) const {
  const Header* header = FindSection(section);
  if (!header) return std::nullopt;
  return KeyNames([&](auto&& each) { EachKey(*header, each); }, multibyte_);
}

bool IniReader::KeepsAnsi() const { return KeepsAnsiIn(encoding_); }

IniSection IniSection::Read(std::shared_ptr<const IniReader> doc, std::string_view section, const Make& make) {
  IniSection read;
  const IniReader::Header* header = doc->FindSection(section);
  if (!header) return read;
  read.asIs_ = doc->KeepsAnsi();
  const std::string_view body = std::string_view(doc->text_).substr(header->body, header->end - header->body);
  // Room for a line every 16 bytes, without a pass to count them: a list's
  // lines are longer, and room never written is never touched.
  read.lines.reserve(body.size() / 16 + 1);
  read.doc_ = std::move(doc);
  read.doc_->EachKey(*header, [&](const LineParts& parts) {
    read.lines.push_back(
        make(read, parts.name, parts.hasValue ? std::optional<std::string_view>(parts.value) : std::nullopt));
    return true;
  });
  return read;
}

std::string_view IniSection::Keep(std::string_view text) {
  if (!asIs_ && !IsAscii(text)) return Keep(doc_->ToAnsi(text));
  return text;
}

std::string_view IniSection::Keep(std::string made) { return made_.emplace_back(std::move(made)); }

// ---------------------------------------------------------------------------

bool UpdateIniFile(const std::string& path, IniEncoding plain, MissingIni whenMissing,
                   const std::function<bool(IniDocument&)>& change) {
  if (path.empty()) return false;
  const std::string target = WriteTarget(path);
  FileLock lock;
  bool created = false, missing = false;
  if (!lock.Acquire(target, whenMissing != MissingIni::kLeave, created, missing)) return false;
  if (missing) return true;
  // Made only for the lock: gone again unless the file is to stay.
  if (whenMissing == MissingIni::kCreate) created = false;

  std::string bytes;
  if (!ReadWholeFile(target, bytes)) {
    if (created) unlink(target.c_str());
    return false;
  }
  IniDocument doc = IniDocument::Parse(bytes, plain);
  if (!change(doc)) {
    if (created) unlink(target.c_str());
    return true;
  }
  bool ok = ReplaceFile(target, doc.Serialize(), AtomicFile::kKeepMode);
  if (!ok && created) unlink(target.c_str());
  return ok;
}

}  // namespace platform
