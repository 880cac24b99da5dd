#include "Ledgerwell/LedgerwellApp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdarg>
#include <cstdio>
#include <variant>
#include <vector>

#include "Ledgerwell/StoredPaths.h"
#include "common/NumberedList.h"
#include "common/SettingsTable.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

CLedgerwellApp* g_app = nullptr;

// INI values are read the way a 20480-character buffer reads them.
constexpr int kSettingChars = 20480;
// Bytes enough for kSettingChars characters in any code page.
constexpr uint32_t kSettingBytes = kSettingChars * 4;

constexpr int kHandOverTimeoutMs = 5000;

bool IsDrivePath(const QString& path) {
  return path.size() >= 2 && path[1] == ':' && path[0].isLetter();
}

}  // namespace

CLedgerwellApp* LedgerwellApp() { return g_app; }

// What the scripts' parameter object reaches of the program, in the system
// code page. Without a main window the window's names read empty and act on
// nothing; the settings work all the same.
class CLedgerwellApp::ScriptHost final : public ParamerHost {
 public:
  explicit ScriptHost(CLedgerwellApp& app) : app_(app) {}

  std::string GetDataFile() override { return Window(&AppWindow::GetDataFile); }
  std::string GetConfigFile() override { return ToAnsi(app_.GetConfigFile()); }
  std::string GetItemName() override { return Window(&AppWindow::GetItemName); }
  std::string GetEditText() override { return Window(&AppWindow::GetEditText); }
  void OpenFileItem(const std::string& file, const std::string& item) override {
    if (AppWindow* window = app_.MainWindow()) window->OpenFileItem(FromAnsi(file), FromAnsi(item));
  }
  void SetEditTextAndSave(const std::string& text) override {
    if (AppWindow* window = app_.MainWindow()) window->SetEditTextAndSave(FromAnsi(text));
  }
  void LoadConfigFile(const std::string& path) override {
    if (AppWindow* window = app_.MainWindow()) window->LoadConfigFile(FromAnsi(path));
  }
  void ReportProgress(const std::string& caption, int done, int total) override {
    if (AppWindow* window = app_.MainWindow())
      window->ReportProgress(FromAnsi(caption), done, total);
  }
  void HideProgress() override {
    if (AppWindow* window = app_.MainWindow()) window->HideProgress();
  }
  std::string ReadSetting(const std::string& section, const std::string& key,
                          const std::string& def) override {
    return ToAnsi(app_.ReadSetting(FromAnsi(section), FromAnsi(key), FromAnsi(def)));
  }
  void WriteSetting(const std::string& section, const std::string& key,
                    const std::string& value) override {
    app_.WriteSetting(FromAnsi(section), FromAnsi(key), FromAnsi(value));
  }
  int ReadSettingInt(const std::string& section, const std::string& key, int def) override {
    return app_.ReadSettingInt(FromAnsi(section), FromAnsi(key), def);
  }
  int WriteSettingInt(const std::string& section, const std::string& key, int value) override {
    return app_.WriteSettingInt(FromAnsi(section), FromAnsi(key), value);
  }

 private:
  std::string Window(QString (AppWindow::*read)() const) const {
    const AppWindow* window = app_.MainWindow();
    return window ? ToAnsi((window->*read)()) : std::string();
  }

  CLedgerwellApp& app_;
};

void WriteLog(const char* format, ...) {
  if (!g_app) return;
  std::vector<char> buffer(1024);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (needed < 0) {
      buffer.resize(buffer.size() * 2);
      if (buffer.size() > (1u << 26)) return;  // a format that never succeeds
      continue;
    }
    if (static_cast<size_t>(needed) < buffer.size()) {
      g_app->Log().WriteLine(std::string(buffer.data(), needed));
      return;
    }
    buffer.resize(static_cast<size_t>(needed) + 1);
  }
}

CLedgerwellApp::CLedgerwellApp(const QString& programName)
    : programName_(programName.isEmpty() ? FromAnsi(platform::ProgramName()) : programName),
      scriptHost_(std::make_unique<ScriptHost>(*this)),
      registry_(ToAnsi(programName_)) {
  g_app = this;
  LJsRun::SetLogLine(WriteLog);
}

CLedgerwellApp::~CLedgerwellApp() {
  if (g_app == this) g_app = nullptr;
}

CInkberryParamer& CLedgerwellApp::GetParamer() {
  if (!paramer_) paramer_ = std::make_unique<CInkberryParamer>(*scriptHost_);
  return *paramer_;
}

QString CLedgerwellApp::LogFilePath() const {
  return FromAnsi(platform::ProgramDir()) + '/' + FromAnsi(platform::ProgramName()) + ".log";
}

void CLedgerwellApp::StartLog() {
  log_.SetFile(ToAnsi(LogFilePath()));
  WriteLog("%s", "初始化完成\n");
}

QString CLedgerwellApp::StorePathFromCommandLine(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument.isEmpty() || argument.startsWith('-')) continue;
    // Absolute at once: the hand-over and later changes of the current
    // folder must not change which file is meant.
    if (argument.startsWith('/') || IsDrivePath(argument)) return argument;
    const QString completed = CompleteDotPath(argument, FromAnsi(platform::CurrentDir()));
    if (completed != argument) return completed;
    return QDir(FromAnsi(platform::CurrentDir())).absoluteFilePath(argument);
  }
  return {};
}

bool CLedgerwellApp::InitInstance(platform::ui::SingleInstance& instance,
                                  const QString& storePath) {
  StartLog();
  // The registry of this system is the per-user file below "Kilnworks";
  // registry_ already works there.
  if (instance.TryBecomeFirst()) return true;
  HandOver(instance, storePath);
  return false;
}

void CLedgerwellApp::HandOver(const platform::ui::SingleInstance& instance,
                              const QString& storePath) {
  // Without a listening window (the first instance is still starting) the
  // path is not handed over: Send answers false and writes nothing.
  if (storePath.isEmpty()) {
    instance.Send(platform::ui::InstanceMessage::Activate, kHandOverTimeoutMs);
    return;
  }
  instance.Send(platform::ui::InstanceMessage::HandOver, kHandOverTimeoutMs, [&] {
    WriteProfileString(settings::kLastOperator, settings::kHandedOver, storePath);
  });
}

void CLedgerwellApp::SetConfigFile(const QString& path) {
  configFile_ = CompleteDotPath(path, FromAnsi(platform::CurrentDir()));
  if (configFile_ != path)
    WriteProfileString(settings::kSystemConfig, settings::kConfigFile, configFile_);
  if (!configFile_.isEmpty()) {
    const QString usable = ResolveFilePath(configFile_);
    if (!usable.isEmpty()) {
      configFile_ = usable;
      platform::SetCurrentDir(platform::FolderOf(ToAnsi(configFile_)));
    } else {
      platform::ui::Prompts().Message(mainWindow_ ? mainWindow_->Window() : nullptr,
                                      QStringLiteral("无法打开配置文件，自动切换到注册表模式"),
                                      path, platform::ui::Buttons::Ok,
                                      platform::ui::Icon::Warning);
      configFile_.clear();
      WriteProfileString(settings::kSystemConfig, settings::kConfigFile, QString());
    }
  }
  if (mainWindow_) mainWindow_->UpdateTitle();
}

QString CLedgerwellApp::StoredPath(const QString& path) const {
  if (!dotPaths_ || configFile_.isEmpty()) return path;
  return DotPathIn(path, QFileInfo(configFile_).absolutePath());
}

void CLedgerwellApp::RecordLastStore(const QString& store) {
  if (!store.isEmpty()) WriteSetting(settings::kLastOperator, settings::kLastStore, StoredPath(store));
}

bool CLedgerwellApp::LivesInRegistry(const QString& section, const QString& key) {
  return settings::LivesInRegistry(section.toStdString(), key.toStdString());
}

QString CLedgerwellApp::ReadSetting(const QString& section, const QString& key,
                                    const QString& def) const {
  if (configFile_.isEmpty() || LivesInRegistry(section, key))
    return GetProfileString(section, key, def);
  const QString value = FromAnsi(platform::ReadProfileString(
      ToAnsi(section), ToAnsi(key), ToAnsi(def), ToAnsi(configFile_), kSettingBytes));
  return value.left(kSettingChars - 1);
}

void CLedgerwellApp::WriteSetting(const QString& section, const QString& key,
                                  const QString& value) {
  if (configFile_.isEmpty() || LivesInRegistry(section, key)) {
    WriteProfileString(section, key, value);
    return;
  }
  const std::string file = ToAnsi(configFile_);
  ReportWrite(platform::WritePrivateProfileString(ToAnsi(section).c_str(), ToAnsi(key).c_str(),
                                                  IniStoredValue(ToAnsi(value)).c_str(),
                                                  file.c_str()),
              section, key);
}

int CLedgerwellApp::ReadSettingInt(const QString& section, const QString& key, int def) const {
  if (configFile_.isEmpty() || LivesInRegistry(section, key))
    return GetProfileInt(section, key, def);
  return platform::GetPrivateProfileInt(ToAnsi(section).c_str(), ToAnsi(key).c_str(), def,
                                        ToAnsi(configFile_).c_str());
}

int CLedgerwellApp::WriteSettingInt(const QString& section, const QString& key, int value) {
  if (configFile_.isEmpty() || LivesInRegistry(section, key))
    return WriteProfileInt(section, key, value) ? 1 : 0;
  WriteSetting(section, key, QString::number(value));
  return 1;
}

std::u16string CLedgerwellApp::ReadSetting(const std::u16string& section,
                                           const std::u16string& key,
                                           const std::u16string& def) const {
  return ReadSetting(QString::fromStdU16String(section), QString::fromStdU16String(key),
                     QString::fromStdU16String(def))
      .toStdU16String();
}

std::vector<std::u16string> CLedgerwellApp::ReadSettings(const std::u16string& section,
                                                         const std::vector<std::u16string>& keys,
                                                         const std::u16string& def) const {
  const QString qsection = QString::fromStdU16String(section);
  const std::string ansiSection = ToAnsi(qsection);
  const std::string ansiDef = ToAnsi(QString::fromStdU16String(def));
  // Keys that live in the registry are read there one by one; the rest come
  // from one reading of the INI file (or the registry file in registry mode).
  std::vector<std::string> names;
  std::vector<size_t> batched;
  std::vector<std::u16string> values(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const QString key = QString::fromStdU16String(keys[i]);
    if (!configFile_.isEmpty() && LivesInRegistry(qsection, key)) {
      values[i] = GetProfileString(qsection, key, QString::fromStdU16String(def)).toStdU16String();
      continue;
    }
    names.push_back(ToAnsi(key));
    batched.push_back(i);
  }
  const std::vector<std::string> read =
      configFile_.isEmpty()
          ? registry_.GetStrings(ansiSection, names, ansiDef)
          : platform::ReadProfileStrings(ansiSection, names, ansiDef, ToAnsi(configFile_),
                                         kSettingBytes);
  for (size_t j = 0; j < batched.size(); ++j) {
    QString value = FromAnsi(read[j]);
    if (!configFile_.isEmpty()) value = value.left(kSettingChars - 1);
    values[batched[j]] = value.toStdU16String();
  }
  return values;
}

void CLedgerwellApp::WriteSetting(const std::u16string& section, const std::u16string& key,
                                  const std::u16string& value) {
  WriteSetting(QString::fromStdU16String(section), QString::fromStdU16String(key),
               QString::fromStdU16String(value));
}

int CLedgerwellApp::ReadSettingInt(const std::u16string& section, const std::u16string& key,
                                   int def) const {
  return ReadSettingInt(QString::fromStdU16String(section), QString::fromStdU16String(key), def);
}

int CLedgerwellApp::WriteSettingInt(const std::u16string& section, const std::u16string& key,
                                    int value) {
  return WriteSettingInt(QString::fromStdU16String(section), QString::fromStdU16String(key),
                         value);
}

namespace {

bool HasLineBreak(const std::u16string& text) {
  return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// What a single write would refuse: line breaks in a section or key, in an
// INI value, and "=" in a registry value's name.
bool Refused(const SettingsBatch::Write& write, bool toIni) {
  if (HasLineBreak(write.section) || HasLineBreak(write.key)) return true;
  if (!toIni) return write.key.find(u'=') != std::u16string::npos;
  const auto* text = std::get_if<std::u16string>(&write.value);
  return text && HasLineBreak(*text);
}

}  // namespace

bool CLedgerwellApp::TakesValue(const std::u16string& section,
                                const std::u16string& value) const {
  return configFile_.isEmpty() || LivesInRegistry(QString::fromStdU16String(section), QString()) ||
         !HasLineBreak(value);
}

void CLedgerwellApp::LogLine(const std::string& line) { WriteLog("%s", line.c_str()); }

bool CLedgerwellApp::WriteSettings(const SettingsBatch& batch) {
  std::vector<SettingsBatch::Write> ini, registry;
  for (const SettingsBatch::Write& write : batch.Writes()) {
    const bool toRegistry =
        configFile_.isEmpty() || LivesInRegistry(QString::fromStdU16String(write.section),
                                                 QString::fromStdU16String(write.key));
    if (Refused(write, !toRegistry))
      return ReportWrite(false, QString::fromStdU16String(write.section),
                         QString::fromStdU16String(write.key));
    (toRegistry ? registry : ini).push_back(write);
  }
  const bool iniWritten = WriteIniBatch(ini);
  return WriteRegistryBatch(registry) && iniWritten;
}

bool CLedgerwellApp::WriteIniBatch(const std::vector<SettingsBatch::Write>& writes) {
  if (writes.empty()) return true;
  std::vector<platform::ProfileWrite> lines;
  lines.reserve(writes.size());
  for (const SettingsBatch::Write& w : writes) {
    const auto* text = std::get_if<std::u16string>(&w.value);
    lines.push_back({ToAnsi(QString::fromStdU16String(w.section)),
                     ToAnsi(QString::fromStdU16String(w.key)),
                     text ? IniStoredValue(ToAnsi(QString::fromStdU16String(*text)))
                          : std::to_string(std::get<int>(w.value))});
  }
  // A failed batch is named by its first write: the values may be secrets.
  return ReportWrite(platform::WritePrivateProfileStrings(lines, ToAnsi(configFile_)),
                     QString::fromStdU16String(writes.front().section),
                     QString::fromStdU16String(writes.front().key));
}

bool CLedgerwellApp::WriteRegistryBatch(const std::vector<SettingsBatch::Write>& writes) {
  if (writes.empty()) return true;
  std::vector<platform::Registry::Write> values;
  values.reserve(writes.size());
  for (const SettingsBatch::Write& w : writes) {
    std::variant<std::string, int> value;
    if (const auto* text = std::get_if<std::u16string>(&w.value))
      value = ToAnsi(QString::fromStdU16String(*text));
    else
      value = std::get<int>(w.value);
    values.push_back({ToAnsi(QString::fromStdU16String(w.section)),
                      ToAnsi(QString::fromStdU16String(w.key)), std::move(value)});
  }
  return ReportWrite(registry_.SetValues(values),
                     QString::fromStdU16String(writes.front().section),
                     QString::fromStdU16String(writes.front().key));
}

QString CLedgerwellApp::GetProfileString(const QString& section, const QString& key,
                                         const QString& def) const {
  return FromAnsi(registry_.GetString(ToAnsi(section), ToAnsi(key), ToAnsi(def)));
}

bool CLedgerwellApp::WriteProfileString(const QString& section, const QString& key,
                                        const QString& value) {
  return ReportWrite(registry_.SetString(ToAnsi(section), ToAnsi(key), ToAnsi(value)), section,
                     key);
}

int CLedgerwellApp::GetProfileInt(const QString& section, const QString& key, int def) const {
  return registry_.GetInt(ToAnsi(section), ToAnsi(key), def);
}

bool CLedgerwellApp::WriteProfileInt(const QString& section, const QString& key, int value) {
  return ReportWrite(registry_.SetInt(ToAnsi(section), ToAnsi(key), value), section, key);
}

bool CLedgerwellApp::ReportWrite(bool ok, const QString& section, const QString& key) {
  // Only the names: the value may be a secret.
  if (!ok)
    WriteLog("写入设置失败:[%s]%s\n", ToAnsi(section).c_str(), ToAnsi(key).c_str());
  return ok;
}

void CLedgerwellApp::LoadEventScripts() {
  events_.clear();
  for (const ListEntry& entry : ReadList(*this, settings::kEventScripts))
    events_[ToAnsi(QString::fromStdU16String(entry.first))] =
        ToAnsi(QString::fromStdU16String(entry.second));
}

void CLedgerwellApp::FireEvent(const std::string& name) {
  const auto it = events_.find(name);
  if (it == events_.end()) return;
  // A copy: the script may reload the table while it runs.
  const std::string file = it->second;
  GetParamer().RunScript(file, 0, std::nullopt);
}

QString CLedgerwellApp::GetHomeDirectory() const {
  return GetProfileString(settings::kSystemConfig, settings::kHomeDirectory,
                          FromAnsi(platform::ProgramDir()) + '/');
}

QString CLedgerwellApp::FindProgram(const QString& name) const {
  const QString home = GetHomeDirectory();
  QString found = QStandardPaths::findExecutable(name, {home});
  if (found.isEmpty()) found = QStandardPaths::findExecutable(name);
  return found.isEmpty() ? home + name : found;
}

QString CLedgerwellApp::GetListEditorPath() const { return FindProgram("Rowan_Panel"); }
QString CLedgerwellApp::GetAStylePath() const { return FindProgram("astyle"); }
QString CLedgerwellApp::GetExternalEditorPath() const { return FindProgram("notepad++"); }
