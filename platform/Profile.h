// Private-profile (INI) files with the Windows rules.
//
// Names compare without case, the first match wins, values are trimmed and one
// pair of surrounding quotes (double or single) is removed, ';' starts a
// comment line. Writes create the file and the section and keep every other
// line, comment and the order. Files are read in the system code page, or as
// UTF-16LE when they start with its byte-order mark (and are written back the
// same way). Writes replace the file atomically under flock, so two processes
// writing at once lose nothing. A section, key or value holding CR or LF is
// refused, so no outside text can add lines.
//
// All texts are byte strings in the system code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/IniDocument.h"

namespace platform {

// GetPrivateProfileString: copies at most size-1 characters plus a NUL into
// buf and answers the number of characters copied (without the NUL); a
// character here is a byte of the system code page, and a cut never splits a
// multi-byte character. A null key lists the section's keys and a null section
// the section names, each NUL-terminated, the list ending in a second NUL; a
// list that does not fit ends in a cut name and two NULs and answers size-2.
// A missing or unreadable file answers as an empty one.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buf, uint32_t size, const char* file);

// Convenience form with the system's usual 20480-character buffer. The buffer
// counts characters as the wide-character form does (UTF-16 units), so a value
// is cut at bufferSize-1 of them whatever the system code page.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& file,
                              uint32_t bufferSize = 20480);

// GetPrivateProfileInt: leading white space, an optional sign and digits (the
// rest of the value is ignored, larger numbers wrap like a 32-bit register);
// a value that starts otherwise, or a missing key, gives def.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// WritePrivateProfileString: a null value deletes the key, a null key deletes
// the section (every section of that name). A new key goes after the last key
// of its section, a new section at the end of the file; a changed key keeps its
// line and spelling. Answers false (errno EINVAL) for a null section or file
// and for a section, key or value holding CR or LF, false when the file cannot
// be written (its folder is never created); deleting from a missing file is
// true. New files use "\n" line ends, existing ones keep theirs.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// One section of a private-profile file, read once, for callers that read
// many keys of it (a numbered list of thousands of rows would otherwise parse
// the file once per key). Each answer is the one ReadProfileString and
// GetPrivateProfileInt give for the same key at the time of the read.
class ProfileSection {
 public:
  ProfileSection(const std::string& section, const std::string& file);

  std::string ReadString(const std::string& key, const std::string& def,
                         uint32_t bufferSize = 20480) const;
  int ReadInt(const std::string& key, int def) const;

 private:
  std::optional<std::string> Find(const std::string& key) const;

  // An empty document of the file's encoding: it converts and folds a key
  // the way the file's own names were folded, without keeping the file.
  IniDocument form_;
  // Folded name -> value in the system code page with its quotes removed, or
  // nothing for a first line of that name without '='.
  std::unordered_map<std::string, std::optional<std::string>> values_;
};

// Section names of the file, and key names of a section, in file order and
// each once (empty when the file or section is missing).
std::vector<std::string> ProfileSectionNames(const std::string& file);
std::vector<std::string> ProfileKeys(const std::string& section, const std::string& file);

}  // namespace platform
