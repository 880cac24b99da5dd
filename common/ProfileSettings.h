// Settings over the real files without the window toolkit, the way the
// application object keeps them: a configuration INI file in the system code
// page, or the registry file of the config folder when no INI file is given.
// What programs and checks without a window read and write the lists with;
// log lines are kept for the caller to read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/SettingsAccess.h"
#include "common/SettingsTable.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

// A section of an INI file or of the registry file, its values converted
// the way the settings object reads them: every byte kept, then cut to at
// most `units` UTF-16 units.
class IniSettingsSection final : public SettingsSection {
 public:
  explicit IniSettingsSection(platform::IniSection read, size_t units = std::u16string::npos)
      : read_(std::move(read)), units_(units) {}
  const std::vector<Line>& Lines() const override { return read_.lines; }
  std::u16string Wide(std::string_view value) const override {
    std::u16string wide = platform::AnsiToUtf16Kept(value);
    wide.resize(std::min(wide.size(), units_));
    return wide;
  }
  // Every UTF-16 unit takes a byte at least.
  size_t WholeBytes() const override { return units_; }

 private:
  platform::IniSection read_;
  size_t units_;
};

class ProfileSettings : public SettingsAccess {
 public:
  // An empty iniFile means registry mode.
  explicit ProfileSettings(std::string iniFile = {}, std::string program = "Quillery")
      : ini_(std::move(iniFile)), registry_(std::move(program)) {}

  // INI values are read whole instead of cut at the usual read buffer: for
  // a writer that puts back what it read (the list editor), so no value
  // loses its end.
  void ReadWholeValues() { buffer_ = std::numeric_limits<uint32_t>::max(); }

  std::u16string ReadSetting(const std::u16string& section, const std::u16string& key,
                             const std::u16string& def) const override {
    if (ini_.empty()) return Wide(registry_.GetString(Ansi(section), Ansi(key), Ansi(def)));
    return Wide(platform::ReadProfileString(Ansi(section), Ansi(key), Ansi(def), ini_, buffer_));
  }
  std::vector<std::u16string> ReadSettings(const std::u16string& section,
                                           const std::vector<std::u16string>& keys,
                                           const std::u16string& def) const override {
    std::vector<std::string> names;
    for (const std::u16string& key : keys) names.push_back(Ansi(key));
    std::vector<std::string> values =
        ini_.empty() ? registry_.GetStrings(Ansi(section), names, Ansi(def))
                     : platform::ReadProfileStrings(Ansi(section), names, Ansi(def), ini_, buffer_);
    std::vector<std::u16string> wide;
    for (const std::string& value : values) wide.push_back(Wide(value));
    return wide;
  }
  std::shared_ptr<const SettingsSection> ReadSection(const std::u16string& section) const override {
    return std::make_shared<const IniSettingsSection>(
        ini_.empty() ? registry_.ReadSection(Ansi(section))
                     : platform::ReadProfileSection(Ansi(section), ini_, buffer_));
  }
  void WriteSetting(const std::u16string& section, const std::u16string& key,
                    const std::u16string& value) override {
    if (ini_.empty()) {
      registry_.SetString(Ansi(section), Ansi(key), Ansi(value));
    } else {
      platform::WritePrivateProfileString(Ansi(section).c_str(), Ansi(key).c_str(),
                                          IniStoredValue(Ansi(value)).c_str(), ini_.c_str());
    }
  }
  int ReadSettingInt(const std::u16string& section, const std::u16string& key,
                     int def) const override {
    if (ini_.empty()) return registry_.GetInt(Ansi(section), Ansi(key), def);
    return platform::GetPrivateProfileInt(Ansi(section).c_str(), Ansi(key).c_str(), def,
                                          ini_.c_str());
  }
  int WriteSettingInt(const std::u16string& section, const std::u16string& key,
                      int value) override {
    if (ini_.empty()) return registry_.SetInt(Ansi(section), Ansi(key), value) ? 1 : 0;
    WriteSetting(section, key, Wide(std::to_string(value)));
    return 1;
  }
  bool WriteSettings(const SettingsBatch& batch) override {
    if (ini_.empty()) {
      std::vector<platform::Registry::Write> writes;
      for (const SettingsBatch::Write& w : batch.Writes()) {
        const auto* text = std::get_if<std::u16string>(&w.value);
        writes.push_back({Ansi(w.section), Ansi(w.key),
                          text ? std::variant<std::string, int>(Ansi(*text))
                               : std::variant<std::string, int>(std::get<int>(w.value))});
      }
      return registry_.SetValues(writes);
    }
    std::vector<platform::ProfileWrite> writes;
    for (const SettingsBatch::Write& w : batch.Writes()) {
      const auto* text = std::get_if<std::u16string>(&w.value);
      writes.push_back({Ansi(w.section), Ansi(w.key),
                        text ? IniStoredValue(Ansi(*text)) : std::to_string(std::get<int>(w.value))});
    }
    return platform::WritePrivateProfileStrings(writes, ini_);
  }

  bool TakesValue(const std::u16string& section, const std::u16string& value) const override {
    const bool toRegistry = ini_.empty() || settings::LivesInRegistry(Ansi(section), "");
    return toRegistry || value.find_first_of(u"\r\n") == std::u16string::npos;
  }
  void LogLine(const std::string& line) override { log_.push_back(line); }
  const std::vector<std::string>& Log() const { return log_; }

 private:
  // Every byte kept: a file name in another code page comes back unchanged.
  static std::string Ansi(const std::u16string& text) { return platform::Utf16ToAnsiKept(text); }
  static std::u16string Wide(const std::string& text) { return platform::AnsiToUtf16Kept(text); }

  std::string ini_;
  uint32_t buffer_ = 20480;  // the usual read buffer, in UTF-16 units
  platform::Registry registry_;
  std::vector<std::string> log_;
};
