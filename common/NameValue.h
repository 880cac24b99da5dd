// The text layer of the store library: the ordered name=value record with its
// one-line URL-escaped text form, the URL escaping itself, and the free text
// routines used at every boundary (code-page conversion, splitting at one
// character, printf-style formatting into a byte string).
//
// All texts are byte strings. Stores and windows pass them in the system code
// page (platform/CodePage.h); a record's own code page is UTF-8.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Progress.h"

// Code page numbers of the conversion routines and of CNameValue.
constexpr int kCodePageAnsi = 0;  // the system code page
constexpr int kCodePageUtf8 = 1;

class ProgressPacer;

namespace API_ENCODE_DECODE {

// URL escaping of the text form: only 0-9, a-z, A-Z, "/" and "." stay as they
// are; every other byte becomes "%" and two upper-case hexadecimal digits.
class CURL {
 public:
  CURL() = default;
  virtual ~CURL() = default;

  std::string Escape(std::string_view text) const;
  // "%" and two hexadecimal digits of either case give one byte; a "%" not
  // followed by two digits and every other byte ("+" included) are copied.
  std::string Unescape(std::string_view text) const;
  void SetProgressCallback(ProgressCallback callback) { m_progress = callback; }

  static char ToHexDigit(int n);  // 0..15 -> "0".."9", "A".."F"
  static int FromHexDigit(char c);  // either case; -1 for any other byte

 private:
  ProgressCallback m_progress = nullptr;
};

// The text form of a record as views in order, for a writer that hands it on
// without building it whole: a long run of a value that needs no escaping (an
// embedded file's hexadecimal text) is viewed where the value holds it, the
// rest is escaped into the pieces' own buffer. The views are valid while the
// record and the pieces are unchanged; concatenated they are Serialize().
//
// The pieces are laid out (length and views) before their escaped bytes are
// written, so a reader of the text form a range at a time (the cipher of a
// protected store, on every core) can have each range escaped as it reads it.
class CTextPieces {
 public:
  // A step of the text form: bytes taken as they are (the separators),
  // escaped, or viewed in place. length is that of the step's text in the
  // text form.
  struct Part {
    enum Kind { kCopied, kEscaped, kViewed };
    std::string_view text;
    Kind kind;
    size_t length = 0;
  };

  CTextPieces() = default;
  CTextPieces(const CTextPieces&) = delete;  // the views may point into this object
  CTextPieces& operator=(const CTextPieces&) = delete;

  const std::vector<std::string_view>& Views() const { return m_views; }
  size_t Length() const { return m_length; }
  // Copies the bytes [begin, end) of the text form to out; several threads
  // may copy at once.
  void CopyRange(size_t begin, size_t end, char* out) const;

  // Writes the escaped bytes of pieces laid out by CNameValue::LayOutPieces.
  void Fill();
  // CopyRange of pieces laid out but maybe not filled: the parts the range
  // touches are escaped first, by this thread or by the one already at it.
  // Several threads may copy at once.
  void CopyRangeFilling(size_t begin, size_t end, char* out);

 private:
  friend class CNameValue;
  // Consecutive parts escaped together, by one thread; where they begin in
  // the text form is in m_groupBegins.
  struct Group {
    size_t firstPart, escapedBegin;
  };
  enum GroupState : unsigned char { kUnfilled, kFilling, kFilled };
  void FillGroup(size_t group);

  std::string m_escaped;
  std::vector<std::string_view> m_views;
  std::vector<size_t> m_starts;  // where each view begins in the text form
  size_t m_length = 0;
  std::vector<Part> m_parts;
  std::vector<Group> m_groups;
  std::vector<size_t> m_groupBegins;
  std::unique_ptr<std::atomic<unsigned char>[]> m_states;  // a GroupState per group
};

// An ordered map of byte-string names to byte-string values (ascending
// unsigned byte order of the names) with the text form
// Escape(name) "=" Escape(value), pairs joined by the separator ("&").
class CNameValue {
 public:
  using Map = std::map<std::string, std::string>;  // std::string orders bytes as unsigned

  CNameValue() = default;
  virtual ~CNameValue() = default;

  // Stores value under name (the name is the key as given). The value is
  // translated from codePage to the record's code page and, with urlEncode,
  // stored escaped. False (map unchanged) when the name exists and overwrite
  // is off.
  bool SetValue(const std::string& name, const std::string& value, bool overwrite, bool urlEncode,
                int codePage = kCodePageUtf8);
  // SetValue that takes value's buffer when it needs no conversion, so a
  // large value (an embedded file's text) is stored without a copy.
  bool SetValue(const std::string& name, std::string&& value, bool overwrite, bool urlEncode,
                int codePage = kCodePageUtf8);
  // The stored value (unescaped first with urlDecode) translated to codePage;
  // the empty text for a missing name.
  std::string GetValue(const std::string& name, bool urlDecode, int codePage = kCodePageUtf8) const;
  void Remove(const std::string& name);
  void Clear();
  void SetSeparator(const std::string& separator) { m_separator = separator; }
  void SetProgressCallback(ProgressCallback callback) { m_progress = callback; }
  ProgressCallback GetProgressCallback() const { return m_progress; }

  // A large text form is put together on every core.
  std::string Serialize() const;
  // The text form as pieces (emptied first), in one pass over the values.
  void SerializePieces(CTextPieces& pieces) const;
  // SerializePieces without writing the escaped bytes: pieces.Fill() does.
  // The record stays unchanged until then.
  void LayOutPieces(CTextPieces& pieces) const;
  // Parse on the text up to its first NUL; length is not used.
  int ParseText(std::string_view text, size_t length, char pairSeparator, char nameValueSeparator);
  // Empties the map and reads the text form (up to the first NUL). 0 after a
  // complete parse; -1 when a name occurs twice: the first value is kept and
  // the parse goes on with the pairs after it.
  int Parse(std::string_view text, char pairSeparator = '&', char nameValueSeparator = '=');
  // Parse that may take over text's buffer for the last value when it needs
  // no unescaping, so a record of one huge value (a protected store) is not
  // copied once more.
  int ParseTaking(std::string&& text, char pairSeparator = '&', char nameValueSeparator = '=');

  Map& GetMap() { return m_map; }
  const Map& GetMap() const { return m_map; }

  // Upper-case hexadecimal of the embedded-file record; progress through the
  // record's callback every 65536 bytes.
  std::string HexEncodeUpper(const void* data, size_t length) const;
  // -1 unless the text is only "0".."9"/"A".."F", of even length and fits the
  // buffer; otherwise the number of bytes written (length / 2).
  int64_t HexDecodeUpper(std::string_view text, void* buffer, size_t bufferSize) const;

 private:
  void Put(const std::string& name, std::string stored, bool urlEncode);
  int ParsePieces(std::string_view text, char pairSeparator, char nameValueSeparator, std::string* owner);
  int ParseInOrder(std::string_view text, int64_t count, char pairSeparator, char nameValueSeparator,
                   std::string* owner, ProgressPacer& progress);
  int ParseSpread(std::string_view text, int64_t count, char pairSeparator, char nameValueSeparator,
                  std::string* owner, ProgressPacer& progress);

  ProgressCallback m_progress = nullptr;
  Map m_map;
  std::string m_separator = "&";
  int m_codePage = kCodePageUtf8;
};

}  // namespace API_ENCODE_DECODE

// System code page <-> UTF-16 and UTF-8 (each text up to its first NUL).
std::u16string NarrowToWide(std::string_view text);
std::string WideToNarrow(std::u16string_view text);
std::string AcpToUtf8(std::string_view text);
std::string Utf8ToAcp(std::string_view text);
// One of the system's own texts (UTF-8 in the source) in the system code page.
std::string SystemText(const char* utf8);
// Unchanged when from == to or the text is ASCII without NUL; AcpToUtf8 for
// 0 -> 1; Utf8ToAcp for any other pair.
std::string ChangeCodePage(std::string_view text, int from, int to);
// ChangeCodePage that hands text back as it is, without a copy, when it
// needs no conversion (from == to, or ASCII without NUL).
std::string ChangeCodePageTaking(std::string&& text, int from, int to);

// Splits at every separator; pieces that end at a separator are kept even when
// empty, the piece after the last one only when it is not empty. Returns the
// number of pieces (list is emptied first).
int SplitString(std::string_view text, std::vector<std::string>& list, char separator);

// The number that digits spell as the program writes an index into a key
// ("name_12"): decimal, without sign or leading zero, at most nine digits;
// nothing for any other text.
std::optional<size_t> WrittenIndex(std::string_view digits);

// printf-style formatting with no length limit.
std::string FormatStdString(const char* format, ...) __attribute__((format(printf, 1, 2)));
