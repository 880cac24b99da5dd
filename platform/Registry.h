// The per-user registry, kept in one file:
// $XDG_CONFIG_HOME/Kilnworks/registry.ini (default ~/.config), sections named
// "<program>\<section>", names compared without case, string and integer
// values, written atomically under flock with mode 0600 (folder 0700) so two
// processes can write at once without losing a value.
//
// The file is UTF-8 whatever the locale; texts in and out of this class are
// byte strings in the system code page. A string value is kept as
// name="text" with '%', CR, LF and NUL written as %25, %0D, %0A and %00; an
// integer as name=dword:0000002a. Reading answers as the registry does: a
// string read as an integer, or an integer read as a string, gives the default.
// A hand-written value without quotes reads as a string.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/IniDocument.h"

namespace platform {

class Registry {
 public:
  // program: the program's key below Software\Kilnworks (e.g. "Quillery").
  explicit Registry(std::string program);

  std::string GetString(const std::string& section, const std::string& name,
                        const std::string& def = "") const;
  int GetInt(const std::string& section, const std::string& name, int def = 0) const;
  // GetString of many names of one section, from one reading of the file.
  std::vector<std::string> GetStrings(const std::string& section, const std::vector<std::string>& names,
                                      const std::string& def = "") const;

  // Changes answer false for a section or name holding CR or LF, a name
  // holding '=', and when the file cannot be written. Deleting what is not
  // there is true.
  bool SetString(const std::string& section, const std::string& name, const std::string& value);
  bool SetInt(const std::string& section, const std::string& name, int value);
  bool DeleteValue(const std::string& section, const std::string& name);
  bool DeleteSection(const std::string& section);

  // One value of a batch: a string (SetString) or an integer (SetInt).
  struct Write {
    std::string section;
    std::string name;
    std::variant<std::string, int> value;
  };
  // The writes in order with one replace of the file instead of one per
  // value: the file ends byte for byte as the calls one by one would leave
  // it. Refused before anything is written when any section or name could not
  // be stored; false when the file cannot be written.
  bool SetValues(const std::vector<Write>& writes);
  // Every value line of a section from one reading of the file, in file
  // order and repeats included: a string's text as GetString answers it for
  // the first line of its name, an integer's number as GetInt does. Empty
  // when the file or the section is missing.
  IniSection ReadSection(const std::string& section) const;
  // Value names of a section in file order.
  std::vector<std::string> Names(const std::string& section) const;

  // The registry as it is now, for reading later: reads through the answer
  // see the file as it was at this call, whatever changes afterwards.
  Registry Frozen() const;

  // The registry file's path.
  static std::string FilePath();

 private:
  // The file to read: the frozen one, else the file as it is now; nothing
  // when there is none.
  std::shared_ptr<const IniReader> Doc() const;

  std::string program_;
  // Set in a frozen registry (to nothing when the file was missing).
  std::optional<std::shared_ptr<const IniReader>> frozen_;
};

}  // namespace platform
