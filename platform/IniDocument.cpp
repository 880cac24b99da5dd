#include "platform/IniDocument.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/CodePage.h"
#include "platform/File.h"

namespace platform {

namespace {

constexpr std::string_view kWhiteSpace = " \t\v\f\r";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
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
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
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

namespace {

// Under a UTF-8 locale the bytes go into a UTF-8 file as they are, so a file
// name in another code page that a setting names comes back as the same
// bytes instead of replacement characters.
bool Unconverted(IniEncoding encoding, std::string_view text) {
  return encoding == IniEncoding::kAnsi || IsAscii(text) ||
         (encoding == IniEncoding::kUtf8 && SystemCodePageIsUtf8());
}

}  // namespace

std::string IniDocument::FromAnsi(std::string_view text) const {
  return Unconverted(encoding_, text) ? std::string(text) : AnsiToUtf8(text);
}

std::string IniDocument::ToAnsi(std::string_view text) const {
  return Unconverted(encoding_, text) ? std::string(text) : Utf8ToAnsi(text);
}

size_t IniDocument::NextChar(std::string_view text, size_t pos) const {
  return multibyte_ ? pos + std::max<size_t>(1, AnsiCharLength(text, pos)) : pos + 1;
}

void IniDocument::Classify(Line& line) const {
  std::string_view text = Trim(line.text);
  line.kind = Kind::kOther;
  line.name.clear();
  line.value.clear();
  line.hasValue = false;
  if (text.empty() || text.front() == ';') return;
  if (text.front() == '[') {
    // The last ']' closes the name; a header without one is not a section.
    size_t close = std::string_view::npos;
    for (size_t pos = 1; pos < text.size(); pos = NextChar(text, pos)) {
      if (text[pos] == ']') close = pos;
    }
    if (close == std::string_view::npos) return;
    line.kind = Kind::kSection;
    line.name = Trim(text.substr(1, close - 1));
    return;
  }
  line.kind = Kind::kKey;
  size_t equals = text.find('=');  // never a trail byte: '=' lies below every trail range
  line.name = Trim(text.substr(0, equals));
  if (equals != std::string_view::npos) {
    line.value = Trim(text.substr(equals + 1));
    line.hasValue = true;
  }
}

bool IniDocument::SameName(std::string_view a, std::string_view b) const {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t nextA = NextChar(a, i), nextB = NextChar(b, j);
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

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  std::optional<size_t> header = FindSection(section);
  if (!header) return std::nullopt;
  key = Trim(key);
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    const Line& line = lines_[i];
    if (line.kind != Kind::kKey || !SameName(line.name, key)) continue;
    if (!line.hasValue) return std::nullopt;
    return line.value;
  }
  return std::nullopt;
}

std::vector<std::optional<std::string>> IniDocument::FindAll(
    std::string_view section, const std::vector<std::string>& keys) const {
  std::vector<std::optional<std::string>> values(keys.size());
  std::optional<size_t> header = FindSection(section);
  if (!header) return values;
  // folded name -> the first key line of that name
  std::unordered_map<std::string, size_t> lines;
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    if (lines_[i].kind == Kind::kKey) lines.try_emplace(FoldName(lines_[i].name), i);
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    auto found = lines.find(FoldName(Trim(keys[k])));
    if (found != lines.end() && lines_[found->second].hasValue) values[k] = lines_[found->second].value;
  }
  return values;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // folded names
  for (const Line& line : lines_) {
    if (line.kind == Kind::kSection && seen.insert(FoldName(line.name)).second) names.push_back(line.name);
  }
  return names;
}

std::optional<std::vector<std::string>> IniDocument::Keys(std::string_view section) const {
  std::optional<size_t> header = FindSection(section);
  if (!header) return std::nullopt;
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // folded names
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    const Line& line = lines_[i];
    if (line.kind == Kind::kKey && line.hasValue && seen.insert(FoldName(line.name)).second) {
      names.push_back(line.name);
    }
  }
  return names;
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
    size_t next = NextChar(folded, pos);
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

bool LoadIniFile(const std::string& path, IniEncoding plain, IniDocument& doc) {
  std::string bytes;
  if (path.empty() || !ReadWholeFile(path, bytes)) return false;
  doc = IniDocument::Parse(bytes, plain);
  return true;
}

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
