// The main program's settings as the parts below the window reach them: the
// configuration INI file when one is in use, else the registry. The
// application object answers it; the parts that keep numbered lists (the
// navigation history, the pinned and recent entries, the configuration lists)
// read and write through it without knowing the mode or the window toolkit.
//
// Sections and keys are the ASCII names of the settings; values are wide
// text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/IniDocument.h"

// A value as an INI file stores it so that reading gives it back: reading
// trims white space and removes one pair of surrounding quotes, so a value
// that begins or ends with white space, or is itself quoted, is written
// inside one more pair of quotes.
inline std::string IniStoredValue(std::string value) {
  constexpr std::string_view kTrimmed = " \t\v\f\r";
  if (value.empty()) return value;
  const bool padded = kTrimmed.find(value.front()) != std::string_view::npos ||
                      kTrimmed.find(value.back()) != std::string_view::npos;
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  return padded || quoted ? '"' + value + '"' : value;
}

// Writes collected to be applied together, so saving a list of N entries
// replaces the settings file once instead of N times.
class SettingsBatch {
 public:
  struct Write {
    std::u16string section;
    std::u16string key;
    std::variant<std::u16string, int> value;
  };

  void WriteSetting(std::u16string section, std::u16string key, std::u16string value) {
    writes_.push_back({std::move(section), std::move(key), std::move(value)});
  }
  void WriteSettingInt(std::u16string section, std::u16string key, int value) {
    writes_.push_back({std::move(section), std::move(key), value});
  }
  const std::vector<Write>& Writes() const { return writes_; }

 private:
  std::vector<Write> writes_;
};

// One section of the settings from one reading of them, for a reader of a
// whole numbered list: its key lines in file order, repeats included, each
// key with the value ReadSetting and the number ReadSettingInt answer when
// that line is the first of its key (nothing when they answer the default).
// A key read from elsewhere (the registry, in INI mode) is left out. Keys
// and values stay bytes of the system code page, views into the reading,
// until Wide converts one.
class SettingsSection {
 public:
  // A key (name), its value (text) and its number: the settings files' own
  // lines, so that a section of ten thousand is not copied over.
  using Line = platform::IniSection::Line;
  virtual ~SettingsSection() = default;
  virtual const std::vector<Line>& Lines() const = 0;
  // A value as ReadSetting answers it.
  virtual std::u16string Wide(std::string_view value) const = 0;
  // Wide converts values up to this many bytes whole, one to one; a longer
  // one may be cut.
  virtual size_t WholeBytes() const { return std::u16string::npos; }
};

class SettingsAccess {
 public:
  virtual ~SettingsAccess() = default;

  virtual std::u16string ReadSetting(const std::u16string& section, const std::u16string& key,
                                     const std::u16string& def) const = 0;
  // ReadSetting of many keys of one section, from one reading of the
  // settings file, so reading a list of N entries does not read it N times.
  virtual std::vector<std::u16string> ReadSettings(const std::u16string& section,
                                                   const std::vector<std::u16string>& keys,
                                                   const std::u16string& def) const = 0;
  // The whole section, read once: no key is looked up and no value
  // converted until asked for.
  virtual std::shared_ptr<const SettingsSection> ReadSection(const std::u16string& section) const = 0;
  virtual void WriteSetting(const std::u16string& section, const std::u16string& key,
                            const std::u16string& value) = 0;
  virtual int ReadSettingInt(const std::u16string& section, const std::u16string& key,
                             int def) const = 0;
  virtual int WriteSettingInt(const std::u16string& section, const std::u16string& key,
                              int value) = 0;
  // The batch's writes in order, as WriteSetting and WriteSettingInt would
  // make them, with one replace of each settings file. A section, key or
  // value the single writes would refuse refuses the whole batch before
  // anything is written. False when refused or not written.
  virtual bool WriteSettings(const SettingsBatch& batch) = 0;
  // Whether a text value of section is stored as it is: an INI file takes no
  // line break, the registry takes any text.
  virtual bool TakesValue(const std::u16string& section, const std::u16string& value) const = 0;
  // One line into the program's log.
  virtual void LogLine(const std::string& line) = 0;
};
