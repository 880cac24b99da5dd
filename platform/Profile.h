// Private-profile (INI) files with the Windows rules.
//
// Names compare without case, the first match wins, values are trimmed and one
// pair of surrounding quotes (double or single) is removed, ';' starts a
// comment line. Writes create the file and the section and keep every other
// line, comment and the order. A line ends at CR LF, a lone CR or a lone LF.
// Files are read in the system code page, as UTF-8 after a UTF-8 byte-order
// mark, or as UTF-16LE when they start with its byte-order mark (and are
// written back the same way, every line not written byte for byte). Writes replace the file atomically under flock, so two processes
// writing at once lose nothing. A section, key or value holding CR or LF is
// refused, so no outside text can add lines.
//
// All texts are byte strings in the system code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniDocument.h"

namespace platform {

// GetPrivateProfileString: copies at most size-1 characters plus a NUL into
// buf and answers the number of characters copied (without the NUL); a
// character here is a byte of the system code page, and a cut never splits a
// multi-byte character. Trailing blanks of the default are dropped. A null key
// lists the section's keys (the lines with '=') and a null section the section
// names, each NUL-terminated, the list ending in a second NUL (an empty list is
// one NUL); a list that does not fit, or would fill the buffer to its last
// byte, ends in a cut name and two NULs and answers size-2. A missing or
// unreadable file answers as an empty one.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buf, uint32_t size, const char* file);

// Convenience form with the system's usual 20480-character buffer. The buffer
// counts characters as the wide-character form does (UTF-16 units), so a value
// is cut at bufferSize-1 of them whatever the system code page.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& file,
                              uint32_t bufferSize = 20480);

// ReadProfileString of many keys of one section, from one reading of the
// file: each answer is what ReadProfileString gives for its key.
std::vector<std::string> ReadProfileStrings(const std::string& section,
                                            const std::vector<std::string>& keys,
                                            const std::string& def, const std::string& file,
                                            uint32_t bufferSize = 20480);

// Every key line of a section from one reading of the file, in file order
// and repeats included, each text as ReadProfileString answers it for the
// first line of its name, and its number as GetPrivateProfileInt does.
// Empty when the file or the section is missing.
IniSection ReadProfileSection(const std::string& section, const std::string& file,
                              uint32_t bufferSize = 20480);

// GetPrivateProfileInt: leading blanks, an optional sign and the digits up to
// the first other character (larger numbers wrap like a 32-bit register); a
// value without digits gives 0, a missing key or an empty value def.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// WritePrivateProfileString: a null value deletes the key, a null key deletes
// the section (every section of that name). A new key goes after the last key
// of its section, a new section at the end of the file; a changed key keeps its
// line and spelling. Answers false (errno EINVAL) for a null section or file
// and for a section, key or value holding CR or LF, false when the file cannot
// be written (its folder is never created); deleting from a missing file is
// true and leaves an empty file, as in Windows. New files use CR LF line
// ends, existing ones keep theirs.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// One key of a batch of writes.
struct ProfileWrite {
  std::string section;
  std::string key;
  std::string value;
};

// WritePrivateProfileString of many keys of one file, in order, with one
// replace of the file instead of one per key: the file ends byte for byte as
// the writes one by one would leave it. Refused (false, errno EINVAL) before
// anything is written for an empty file name and when any section, key or
// value holds CR or LF; false when the file cannot be written. An empty batch
// writes nothing.
bool WritePrivateProfileStrings(const std::vector<ProfileWrite>& writes, const std::string& file);

// A file as read at one moment, for reads that must all see that moment
// whatever changes on disk afterwards; each read answers what the function of
// the same name gives for the file as it was then. A missing or unreadable
// file reads as an empty one.
class ProfileSnapshot {
 public:
  static ProfileSnapshot Read(const std::string& file);

  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& def, uint32_t bufferSize = 20480) const;
  std::vector<std::string> ReadProfileStrings(const std::string& section,
                                              const std::vector<std::string>& keys,
                                              const std::string& def,
                                              uint32_t bufferSize = 20480) const;
  int GetPrivateProfileInt(const char* section, const char* key, int def) const;
  IniSection ReadSection(const std::string& section, uint32_t bufferSize = 20480) const;

 private:
  std::shared_ptr<const IniReader> doc_;
};

// Section names of the file, and key names of a section (the lines with '='),
// in file order and each once (empty when the file or section is missing).
std::vector<std::string> ProfileSectionNames(const std::string& file);
std::vector<std::string> ProfileKeys(const std::string& section, const std::string& file);

}  // namespace platform
