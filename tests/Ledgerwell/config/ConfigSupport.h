// The main window with configuration files, stores and event scripts in its
// private settings world.
#pragma once

#include <QFile>

#include <string>
#include <utility>
#include <vector>

#include "Ledgerwell/window/FileMenus.h"
#include "common/LedgerwellStand.h"
#include "tests/Ledgerwell/DialogSupport.h"

// The environment the process probe reads, put back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (old_.isNull())
      qunsetenv(name_);
    else
      qputenv(name_, old_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  QByteArray old_;
};

class ConfigWindowTest : public DialogTest {
 protected:
  // The process probe stands in for the list editor, from the home folder.
  void UseProbeAsListEditor() {
    QDir(world_.Path()).mkpath("home");
    ASSERT_TRUE(QFile::link(QUILLERY_PROCESS_PROBE, world_.Path("home/Rowan_Panel")));
    app_->Settings().WriteProfileString("SystemConfig", "HomeDirectory", world_.Path("home") + '/');
  }
  // A configuration INI file with the lines given.
  QString MakeIni(const QString& name, const QStringList& lines) {
    return world_.Write(name, (lines.join('\n') + '\n').toUtf8());
  }
  QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The configuration the next start uses.
  void UseAtStart(const QString& ini) {
    app_->Settings().WriteProfileString("SystemConfig", "File", ini);
  }
  QString RegistryFile() const { return app_->Settings().GetProfileString("SystemConfig", "File", "?"); }
  QStringList ConfigItems() const { return Captions(res::MENU_OPERATE).mid(res::kConfigItemsPosition); }
  void Close() {
    prompts_->ExpectMessage(QStringLiteral("退出?"), platform::ui::Answer::Yes);
    dlg_->close();
    ASSERT_EQ(finished_->count(), 1);
  }
  // What the event scripts left in the scripts' parameter bag.
  std::string Trace() {
    std::string trace;
    app_->GetParamer().CPara::GetValue("trace", trace);
    return trace;
  }
  // An event script that adds its tag to the trace, then runs more.
  QString TraceScript(const QString& name, const QString& tag, const QString& more = {}) {
    return world_.Write(name, QStringLiteral("SetValue('trace', GetValue('trace') + '%1;');%2")
                                  .arg(tag, more)
                                  .toUtf8());
  }
};
