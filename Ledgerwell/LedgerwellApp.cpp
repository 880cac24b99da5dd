/*
 * Ties the settings, the log, the event scripts and the single running instance together in one
 * object. Its constructor publishes it through g_app, which the free function WriteLog depends on;
 * InitInstance then gives the log its file and either becomes the first instance or passes the
 * store path to the one already running. Scripts come in through ScriptHost, which forwards to the
 * main window while one is set and to the settings. SetConfigFile decides between INI and registry
 * mode, and StoredPath and RecordLastStore follow that choice.
 */
#include "Ledgerwell/LedgerwellApp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Ledgerwell/StoredPaths.h"
#include "common/NumberedList.h"
#include "common/SettingsTable.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

CLedgerwellApp* g_app = nullptr;

constexpr int kHandOverTimeoutMs = 5000;

// Matches "C:/data" as well as "C:data". The length test comes first, so path[1] is not read from
// a shorter string.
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
    return ToAnsi(app_.Settings().ReadSetting(FromAnsi(section), FromAnsi(key), FromAnsi(def)));
  }
  void WriteSetting(const std::string& section, const std::string& key,
                    const std::string& value) override {
    app_.Settings().WriteSetting(FromAnsi(section), FromAnsi(key), FromAnsi(value));
  }
  int ReadSettingInt(const std::string& section, const std::string& key, int def) override {
    return app_.Settings().ReadSettingInt(FromAnsi(section), FromAnsi(key), def);
  }
  int WriteSettingInt(const std::string& section, const std::string& key, int value) override {
    return app_.Settings().WriteSettingInt(FromAnsi(section), FromAnsi(key), value);
  }

 private:
  // One member pointer serves GetDataFile, GetItemName and GetEditText, so the test for a missing
  // window is written once.
  std::string Window(QString (AppWindow::*read)() const) const {
    const AppWindow* window = app_.MainWindow();
    return window ? ToAnsi((window->*read)()) : std::string();
  }

  CLedgerwellApp& app_;
};

// Formats into a buffer that grows until the line fits. vsnprintf returns the length it needs
// without the terminator, so a line of 3000 characters fails at 1024 bytes and succeeds in the
// second round with 3001. Without an application object the line is dropped.
void WriteLog(const char* format, ...) {
  if (!g_app) return;
  std::vector<char> buffer(1024);
  for (;;) {
    va_list args;
    // vsnprintf uses the argument list up, so it is started afresh in each round.
    va_start(args, format);
    const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // A negative result gives no length to grow to, so the size doubles: 2^26 bytes are still
    // tried, and the step to 2^27 gives up.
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

// Members are built in the order the header declares them, so programName_ and log_ exist before
// settings_ takes them. Moving settings_ up in the class would hand it members not yet built.
CLedgerwellApp::CLedgerwellApp(const QString& programName)
    : programName_(programName.isEmpty() ? FromAnsi(platform::ProgramName()) : programName),
      scriptHost_(std::make_unique<ScriptHost>(*this)),
      settings_(programName_, log_) {
  g_app = this;
  LJsRun::SetLogLine(WriteLog);
}

// The global is cleared just when it still points here, so an object made later keeps its own
// registration.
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

// Argument 0 is the program itself, so the search starts at 1. Empty arguments and those that
// begin with '-' are skipped, and the first other one decides the result; later ones are not
// looked at.
QString CLedgerwellApp::StorePathFromCommandLine(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument.isEmpty() || argument.startsWith('-')) continue;
    // Absolute at once: the hand-over and later changes of the current
    // folder must not change which file is meant.
    if (argument.startsWith('/') || IsDrivePath(argument)) return argument;
    const QString completed = CompleteDotPath(argument, FromAnsi(platform::CurrentDir()));
    if (completed != argument) return completed;
    // A plain name that CompleteDotPath left as it was: "x.qly" in the folder /home/a becomes
    // /home/a/x.qly.
    return QDir(FromAnsi(platform::CurrentDir())).absoluteFilePath(argument);
  }
  return {};
}

bool CLedgerwellApp::InitInstance(platform::ui::SingleInstance& instance,
                                  const QString& storePath) {
  StartLog();
  // The registry of this system is the per-user file below "Kilnworks";
  // settings_ already works there.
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
  // The path goes straight to the registry, so where it lands does not depend on which
  // configuration INI this instance has in use.
  instance.Send(platform::ui::InstanceMessage::HandOver, kHandOverTimeoutMs, [&] {
    settings_.WriteProfileString(settings::kLastOperator, settings::kHandedOver, storePath);
  });
}

// Puts the completed path in use first and the resolved one once the file is found. If it is not
// found, the user is told, the program falls back to registry mode and the path kept in the
// registry is emptied. An empty completed path skips the search and simply selects registry mode.
void CLedgerwellApp::SetConfigFile(const QString& path) {
  const QString completed = CompleteDotPath(path, FromAnsi(platform::CurrentDir()));
  settings_.SetConfigFile(completed);
  if (completed != path)
    settings_.WriteProfileString(settings::kSystemConfig, settings::kConfigFile, completed);
  if (!completed.isEmpty()) {
    const QString usable = ResolveFilePath(completed);
    if (!usable.isEmpty()) {
      settings_.SetConfigFile(usable);
      // Relative paths used later resolve against the INI's folder. The next call of SetConfigFile
      // completes its dot path against this folder too, unless something moves the process again.
      platform::SetCurrentDir(platform::FolderOf(ToAnsi(usable)));
    } else {
      platform::ui::Prompts().Message(mainWindow_ ? mainWindow_->Window() : nullptr,
                                      QStringLiteral("无法打开配置文件，自动切换到注册表模式"),
                                      path, platform::ui::Buttons::Ok,
                                      platform::ui::Icon::Warning);
      settings_.SetConfigFile(QString());
      settings_.WriteProfileString(settings::kSystemConfig, settings::kConfigFile, QString());
    }
  }
  // Comes last because the title names the configuration file, which the steps above may have
  // changed or emptied.
  if (mainWindow_) mainWindow_->UpdateTitle();
}

QString CLedgerwellApp::StoredPath(const QString& path) const {
  if (!dotPaths_ || GetConfigFile().isEmpty()) return path;
  return DotPathIn(path, QFileInfo(GetConfigFile()).absolutePath());
}

// An empty store leaves the recorded one in place. The value goes where the mode sends it, in the
// form StoredPath gives it.
void CLedgerwellApp::RecordLastStore(const QString& store) {
  if (!store.isEmpty())
    settings_.WriteSetting(settings::kLastOperator, settings::kLastStore, StoredPath(store));
}

void CLedgerwellApp::LoadEventScripts() {
  // Emptied first, so an event taken off the list stops firing. When a name is listed twice, the
  // later entry wins.
  events_.clear();
  for (const ListEntry& entry : ReadList(settings_, settings::kEventScripts))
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

// A stored folder is returned as it stands. FindProgram appends the program's name directly, so
// the stored value needs its closing '/'.
QString CLedgerwellApp::GetHomeDirectory() const {
  return settings_.GetProfileString(settings::kSystemConfig, settings::kHomeDirectory,
                          FromAnsi(platform::ProgramDir()) + '/');
}

// Searches the home folder, then PATH. When neither has the program the answer is still a path,
// not an empty string: "/opt/k/" and "astyle" give "/opt/k/astyle", so a result does not prove
// that the file exists.
QString CLedgerwellApp::FindProgram(const QString& name) const {
  const QString home = GetHomeDirectory();
  QString found = QStandardPaths::findExecutable(name, {home});
  if (found.isEmpty()) found = QStandardPaths::findExecutable(name);
  return found.isEmpty() ? home + name : found;
}

QString CLedgerwellApp::GetListEditorPath() const { return FindProgram("Rowan_Panel"); }
QString CLedgerwellApp::GetAStylePath() const { return FindProgram("astyle"); }
QString CLedgerwellApp::GetExternalEditorPath() const { return FindProgram("notepad++"); }
