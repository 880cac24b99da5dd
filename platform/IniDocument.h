// An INI file held in memory as its lines, shared by the private-profile
// functions and the registry file. A change touches only the line it is about;
// every other line, comment, blank line and line ending is written back byte
// for byte.
//
// Texts held by a document are in its text encoding: the system code page for
// a plain INI file, UTF-8 for the registry file and for a UTF-16LE file (which
// is decoded on load and encoded again on save, byte-order mark included).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class IniEncoding {
  kAnsi,     // bytes of the system code page
  kUtf8,     // UTF-8 without byte-order mark
  kUtf16Le,  // UTF-16LE with its byte-order mark
};

class IniDocument {
 public:
  // Parses the bytes of a file; a UTF-16LE byte-order mark wins over `plain`.
  static IniDocument Parse(std::string_view bytes, IniEncoding plain);
  std::string Serialize() const;

  IniEncoding Encoding() const { return encoding_; }
  // Between the caller's system code page and the document's text encoding.
  std::string FromAnsi(std::string_view text) const;
  std::string ToAnsi(std::string_view text) const;

  // The trimmed value of the first matching key in the first matching section;
  // nothing when either is missing or the key line holds no '='.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // Section names in file order, each once.
  std::vector<std::string> SectionNames() const;
  // The key names of the first matching section, each once; nothing when the
  // section is missing.
  std::optional<std::vector<std::string>> Keys(std::string_view section) const;
  // Calls visit for every key line of the first matching section, in file
  // order and duplicates included, with the trimmed name and value (null for
  // a line without '='); false when the section is missing. Lets a reader of
  // many keys walk a section once instead of searching it per key.
  bool VisitKeys(std::string_view section,
                 const std::function<void(const std::string& name, const std::string* value)>&
                     visit) const;
  // A name trimmed and folded the way names are compared: two names match
  // exactly when their folded forms are equal.
  std::string FoldName(std::string_view name) const;

  // Each answers whether the document changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Set for each pair in order, with the same resulting lines, but walking
  // the section once instead of once per key (a list of many thousand keys).
  bool SetMany(std::string_view section,
               const std::vector<std::pair<std::string, std::string>>& pairs);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

 private:
  enum class Kind { kOther, kSection, kKey };
  struct Line {
    std::string text;  // without its line ending
    std::string eol;   // "\n", "\r\n" or "" for a last line without one
    Kind kind = Kind::kOther;
    std::string name;  // section or key name, trimmed
    std::string value; // trimmed value of a key line
    bool hasValue = false;
  };

  void Classify(Line& line) const;
  bool SameName(std::string_view a, std::string_view b) const;
  size_t NextChar(std::string_view text, size_t pos) const;
  std::optional<size_t> FindSection(std::string_view section) const;
  size_t SectionEnd(size_t header) const;
  Line MakeLine(std::string text) const;
  bool SetLine(Line& line, std::string_view value) const;
  void EndLastLine();

  IniEncoding encoding_ = IniEncoding::kAnsi;
  bool multibyte_ = false;  // the code page has lead bytes followed by ASCII-range trail bytes
  std::string newline_ = "\n";
  std::vector<Line> lines_;
};

// Reads and parses a file; false when it cannot be read (missing included).
bool LoadIniFile(const std::string& path, IniEncoding plain, IniDocument& doc);

// Read-modify-write of a whole file under an exclusive flock: loads the file,
// runs change and, when it reports a change, replaces the file atomically
// (mode 0600 for a new file, the old mode otherwise; a symbolic link is
// followed and kept). A missing file is created only when create is set;
// otherwise the update answers true untouched.
bool UpdateIniFile(const std::string& path, IniEncoding plain, bool create,
                   const std::function<bool(IniDocument&)>& change);

}  // namespace platform
