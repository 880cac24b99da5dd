// The application object of the main program: start-up, the single running
// instance, the settings (a configuration INI file or the registry), the
// event scripts and the program's log.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "Ledgerwell/AppSettings.h"
#include "common/Log.h"
#include "script/InkberryParamer.h"

class QWidget;

namespace platform::ui {
class SingleInstance;
}

// Event names the main program fires.
inline constexpr const char kEventStarted[] = "EVENT_NAME_STARTED";
inline constexpr const char kEventClosed[] = "EVENT_NAME_CLOSED";
inline constexpr const char kEventLoadedConf[] = "EVENT_NAME_LOADED_CONF";
inline constexpr const char kEventLoadedData[] = "EVENT_NAME_LOADED_DATA";
inline constexpr const char kEventCloseData[] = "EVENT_NAME_CLOSE_DATA";

// What the application asks of its main window while it runs; the scripts'
// parameter object reaches the window through it.
class AppWindow {
 public:
  virtual QWidget* Window() = 0;
  // The title names the open store and the configuration file.
  virtual void UpdateTitle() = 0;
  virtual QString GetDataFile() const = 0;
  // The item combo's text and the edit area's text as they are now.
  virtual QString GetItemName() const = 0;
  virtual QString GetEditText() const = 0;
  // Commits the pending edit and shows the item of the store.
  virtual void OpenFileItem(const QString& file, const QString& item) = 0;
  virtual void SetEditTextAndSave(const QString& text) = 0;
  // Puts a configuration INI file in use, as a work set is put in use.
  virtual bool LoadConfigFile(const QString& path) = 0;
  virtual void ReportProgress(const QString& caption, int64_t done, int64_t total) = 0;
  virtual void HideProgress() = 0;

 protected:
  ~AppWindow() = default;
};

class CLedgerwellApp {
 public:
  // programName: the key of the program's settings below Kilnworks and of its
  // single-instance guard; empty means the running executable's name.
  explicit CLedgerwellApp(const QString& programName = {});
  ~CLedgerwellApp();
  CLedgerwellApp(const CLedgerwellApp&) = delete;
  CLedgerwellApp& operator=(const CLedgerwellApp&) = delete;

  // The start before the window: the log, then the single instance. False
  // when another instance runs; it was handed storePath (the command line's).
  bool InitInstance(platform::ui::SingleInstance& instance, const QString& storePath);

  // The store path of a command line (its first plain argument), made
  // absolute against the current folder; empty when there is none.
  static QString StorePathFromCommandLine(const QStringList& arguments);

  // Configuration INI in use, or registry mode for an empty path.
  void SetConfigFile(const QString& path);
  QString GetConfigFile() const { return settings_.ConfigFile(); }

  // A path as the configuration in use stores it. A configuration INI that
  // names its store and folder beside itself ("./name.qly", ".") gets every
  // such path that lies in its folder or below back in that form, so the
  // folder can be moved or copied as a whole; other paths, and every path in
  // registry mode, stay as they are.
  void SetDotPaths(bool dotPaths) { dotPaths_ = dotPaths; }
  QString StoredPath(const QString& path) const;
  // The store the window showed last, for the next start; nothing for none.
  void RecordLastStore(const QString& store);

  // The settings every part of the program reads and writes.
  CAppSettings& Settings() { return settings_; }
  const CAppSettings& Settings() const { return settings_; }

  // Event name -> script file, both in the system code page, from the list
  // settings::kEventScripts (read in one batch, at most its cap).
  void LoadEventScripts();
  const std::map<std::string, std::string>& EventScripts() const { return events_; }
  // Runs the event's script on this thread, when the table has one.
  void FireEvent(const std::string& name);

  // The folder of the programs the main program starts (ends with '/') and
  // the programs themselves: found there, else on PATH.
  QString GetHomeDirectory() const;
  QString GetListEditorPath() const;
  QString GetAStylePath() const;
  QString GetExternalEditorPath() const;

  // The scripts' parameter object: event and tool scripts run in it. The
  // script engine it starts costs a good part of a start, so it is made when
  // a script first needs it; a run without scripts never makes it.
  CInkberryParamer& GetParamer();
  LLog& Log() { return log_; }
  QString ProgramName() const { return programName_; }
  QString LogFilePath() const;

  AppWindow* MainWindow() const { return mainWindow_; }
  void SetMainWindow(AppWindow* window) { mainWindow_ = window; }

 private:
  void StartLog();
  void HandOver(const platform::ui::SingleInstance& instance, const QString& storePath);
  QString FindProgram(const QString& name) const;

  class ScriptHost;

  QString programName_;
  bool dotPaths_ = false;
  // The host outlives the parameter object that calls it.
  std::unique_ptr<ScriptHost> scriptHost_;
  std::unique_ptr<CInkberryParamer> paramer_;
  std::map<std::string, std::string> events_;
  LLog log_;
  CAppSettings settings_;  // names its failed writes in log_
  AppWindow* mainWindow_ = nullptr;
};

// The running application object (null outside a run).
CLedgerwellApp* LedgerwellApp();

// One plain line into the program's log; the stores' log function.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
