// The main program's settings: the configuration INI file when one is in
// use, else the registry; a few keys live in the registry whatever the mode.
// The window's parts read and write them as QString; the parts below the
// window reach the same settings through SettingsAccess.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "common/SettingsAccess.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

class LLog;

class CAppSettings final : public SettingsAccess {
 public:
  // programName: the key of the program's settings below Kilnworks. A write
  // that fails is named in log.
  CAppSettings(const QString& programName, LLog& log);

  // The configuration INI in use (already completed and found), or registry
  // mode for an empty path.
  void SetConfigFile(const QString& path) { configFile_ = path; }
  QString ConfigFile() const { return configFile_; }

  // The settings as they are now, for reading later: the same mode, and the
  // configuration INI and the registry as they are at this call, whatever
  // changes afterwards on disk or in this object.
  std::unique_ptr<const SettingsAccess> Frozen() const;

  // Routed to the configuration INI or the registry.
  QString ReadSetting(const QString& section, const QString& key, const QString& def) const;
  void WriteSetting(const QString& section, const QString& key, const QString& value);
  int ReadSettingInt(const QString& section, const QString& key, int def) const;
  int WriteSettingInt(const QString& section, const QString& key, int value);

  // The registry itself, whatever the mode.
  QString GetProfileString(const QString& section, const QString& key, const QString& def) const;
  bool WriteProfileString(const QString& section, const QString& key, const QString& value);
  int GetProfileInt(const QString& section, const QString& key, int def) const;
  bool WriteProfileInt(const QString& section, const QString& key, int value);

 private:
  static bool LivesInRegistry(const QString& section, const QString& key);

  // The view of the parts below the window (the navigation history and the
  // other numbered lists): a batch of writes replaces each settings file once.
  std::u16string ReadSetting(const std::u16string& section, const std::u16string& key,
                             const std::u16string& def) const override;
  std::vector<std::u16string> ReadSettings(const std::u16string& section,
                                           const std::vector<std::u16string>& keys,
                                           const std::u16string& def) const override;
  std::shared_ptr<const SettingsSection> ReadSection(const std::u16string& section) const override;
  void WriteSetting(const std::u16string& section, const std::u16string& key,
                    const std::u16string& value) override;
  int ReadSettingInt(const std::u16string& section, const std::u16string& key,
                     int def) const override;
  int WriteSettingInt(const std::u16string& section, const std::u16string& key,
                      int value) override;
  bool WriteSettings(const SettingsBatch& batch) override;
  bool TakesValue(const std::u16string& section, const std::u16string& value) const override;
  void LogLine(const std::string& line) override;

  // The configuration INI to read: the frozen one, else the file as it is now.
  platform::ProfileSnapshot Ini() const;
  bool ReportWrite(bool ok, const QString& section, const QString& key);
  bool WriteIniBatch(const std::vector<SettingsBatch::Write>& writes);
  bool WriteRegistryBatch(const std::vector<SettingsBatch::Write>& writes);

  QString configFile_;
  platform::Registry registry_;
  LLog& log_;
  bool frozen_ = false;
  platform::ProfileSnapshot frozenIni_;
};
