// An INI file held in memory as its lines, shared by the private-profile
// functions and the registry file. A change touches only the line it is about;
// every other line, comment, blank line and line ending is written back byte
// for byte.
//
// Texts held by a document are in its text encoding: the system code page for
// a plain INI file, UTF-8 for the registry file, for a file that starts with
// the UTF-8 byte-order mark and for a UTF-16LE file (whose lines are decoded
// on load; a line no write touched is saved as the bytes it was read from).
//
// A line ends at CR LF, at a lone CR or at a lone LF, as Windows reads INI
// files; a new line gets the line end of the file's first line; when it has
// none, CR LF (LF in a document read as UTF-8, the registry file).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One Set of a batch, in the document's text encoding.
struct IniWrite {
  std::string section;
  std::string key;
  std::string value;
};

// What a line of an INI file is: IniDocument and IniReader read lines alike.
enum class IniLineKind { kOther, kSection, kKey };

enum class IniEncoding {
  kAnsi,     // bytes of the system code page
  kUtf8,     // UTF-8; a byte-order mark the file starts with is kept
  kUtf16Le,  // UTF-16LE with its byte-order mark
};

class IniDocument {
 public:
  // Parses the bytes of a file; a UTF-16LE or UTF-8 byte-order mark wins
  // over `plain`.
  static IniDocument Parse(std::string_view bytes, IniEncoding plain);
  std::string Serialize() const;

  IniEncoding Encoding() const { return encoding_; }
  // Between the caller's system code page and the document's text encoding.
  std::string FromAnsi(std::string_view text) const;
  std::string ToAnsi(std::string_view text) const;

  // The trimmed value of the first matching key in the first matching section;
  // nothing when either is missing or the key line holds no '='.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // Find for many keys of one section, in one pass over the section.
  std::vector<std::optional<std::string>> FindAll(std::string_view section,
                                                  const std::vector<std::string>& keys) const;
  // Section names in file order, each once.
  std::vector<std::string> SectionNames() const;
  // The names of the key lines with '=' of the first matching section, in
  // file order and each once; nothing when the section is missing. A line
  // without '=' holds no value and is not listed.
  std::optional<std::vector<std::string>> Keys(std::string_view section) const;

  // Each answers whether the document changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  // The document Set would make of the writes one by one, in order, built in
  // one pass over the lines: a list of thousands of keys costs about as much
  // as reading the file once. Answers whether the document changed.
  bool SetAll(const std::vector<IniWrite>& writes);

 private:
  using Kind = IniLineKind;
  struct Line {
    std::string text;  // without its line ending
    std::string eol;   // "\r\n", "\r", "\n" or "" for a last line without one
    // A line of a UTF-16LE file: its bytes as read, without the line end, so
    // that what did not decode (a lone surrogate) is written back unchanged.
    // Empty for a line a write made or changed.
    std::string raw;
    Kind kind = Kind::kOther;
    std::string name;  // section or key name, trimmed
    std::string value; // trimmed value of a key line
    bool hasValue = false;
  };

  void ParseText(std::string_view text);
  void ParseUtf16(std::string_view bytes);
  void Classify(Line& line) const;
  bool SameName(std::string_view a, std::string_view b) const;
  std::optional<size_t> FindSection(std::string_view section) const;
  // Calls each(parts) for the key lines of the section whose header is at
  // header, in file order, until it answers false.
  template <typename Each>
  void EachKey(size_t header, Each&& each) const;
  size_t SectionEnd(size_t header) const;
  Line MakeLine(std::string text) const;
  void EndLastLine();
  bool SetLineValue(Line& line, std::string_view value) const;
  std::string FoldName(std::string_view name) const;
  bool KeepsItsShape(const IniWrite& write) const;
  bool KeepsItsShape(std::string_view section) const;
  void IndexSections();

  IniEncoding encoding_ = IniEncoding::kAnsi;
  bool multibyte_ = false;  // the code page has lead bytes followed by ASCII-range trail bytes
  std::string newline_ = "\r\n";
  std::string bom_;   // the byte-order mark the file starts with
  std::string tail_;  // an odd last byte of a UTF-16LE file
  std::vector<Line> lines_;
  // The indices of the section header lines, in order: a registry of tens of
  // thousands of key lines has a few dozen sections, and every read looks one
  // up and finds where it ends. Made again whenever lines come or go.
  std::vector<size_t> headers_;
};

// An INI file's text for reading only: it answers every read exactly as an
// IniDocument of the same bytes does. Parsing it finds only the section
// headers, and a read walks the lines of the one section it asks about
// without copying them, so a registry file of tens of thousands of keys costs
// little more than its bytes until one of its large sections is read.
class IniReader {
 public:
  static IniReader Parse(std::string_view bytes, IniEncoding plain);

  IniEncoding Encoding() const { return encoding_; }
  std::string FromAnsi(std::string_view text) const;
  std::string ToAnsi(std::string_view text) const;
  // Whether FromAnsi and ToAnsi give every text back as it is.
  bool KeepsAnsi() const;

  // As IniDocument's reads of the same name.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::vector<std::optional<std::string>> FindAll(std::string_view section,
                                                  const std::vector<std::string>& keys) const;
  std::vector<std::string> SectionNames() const;
  std::optional<std::vector<std::string>> Keys(std::string_view section) const;

 private:
  friend class IniSection;
  // A section header line: its name and the bytes of the lines below it, up
  // to the next header line (offsets into text_, which may move).
  struct Header {
    size_t name, nameSize;
    size_t body, end;
  };
  std::string_view NameOf(const Header& header) const;
  void IndexSections();
  const Header* FindSection(std::string_view section) const;
  template <typename Each>
  void EachKey(const Header& header, Each&& each) const;

  IniEncoding encoding_ = IniEncoding::kAnsi;
  bool multibyte_ = false;
  // The lines as IniDocument holds them: a UTF-16LE file's decoded to UTF-8,
  // without the byte-order mark.
  std::string text_;
  std::vector<Header> headers_;
};

// One section of a parsed file as a reader takes it whole: its key lines in
// file order, repeats included, names and values in the system code page
// (nothing for a value that is not a text), and the number an integer read
// answers (nothing for its default). It holds the parsed file, and a text
// that needs no conversion stays a view into the file's text: a section of
// ten thousand entries is walked once and copied nowhere.
class IniSection {
 public:
  struct Line {
    std::string_view name;
    std::optional<std::string_view> text;
    std::optional<int> number;
  };
  // The line to keep of a key line: its trimmed name and value (nothing
  // without '='), views into the file's text; its texts go through Keep.
  using Make = std::function<Line(IniSection& read, std::string_view name, std::optional<std::string_view> value)>;

  IniSection() = default;
  // The key lines of the first matching section of doc, each made by make;
  // empty when the section is missing.
  static IniSection Read(std::shared_ptr<const IniReader> doc, std::string_view section, const Make& make);

  // A text of the document (a part of a line of it), kept in the system code page.
  std::string_view Keep(std::string_view text);
  // A text the reader made, already in the system code page.
  std::string_view Keep(std::string made);

  std::vector<Line> lines;

 private:
  std::shared_ptr<const IniReader> doc_;  // the texts not made lie in it
  bool asIs_ = false;  // the document's texts are in the system code page
  std::deque<std::string> made_;  // a deque: its texts never move
};

// Read-modify-write of a whole file under an exclusive flock: loads the file,
// runs change and, when it reports a change, replaces the file atomically
// (mode 0600 for a new file, the old mode otherwise; a symbolic link is
// followed and kept). What a missing file becomes:
enum class MissingIni {
  kLeave,           // nothing: the update answers true untouched
  kCreateOnChange,  // the file, when change reports a change
  kCreate,          // the file, empty when change reports none
};
bool UpdateIniFile(const std::string& path, IniEncoding plain, MissingIni missing,
                   const std::function<bool(IniDocument&)>& change);

}  // namespace platform
