// The main program's settings as the parts below the window reach them: the
// configuration INI file when one is in use, else the registry. The
// application object answers it; the parts that keep numbered lists (the
// navigation history, the pinned and recent entries, the configuration lists)
// read and write through it without knowing the mode or the window toolkit.
//
// Sections and keys are the ASCII names of the settings; values are wide
// text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The key of entry n of a numbered list: the prefix, then n in decimal.
inline std::u16string NumberedKey(std::u16string_view prefix, size_t n) {
  std::u16string key(prefix);
  for (char c : std::to_string(n)) key += static_cast<char16_t>(c);
  return key;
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
};
