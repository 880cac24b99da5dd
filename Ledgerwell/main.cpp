// The main program Quillery: the application object and the main window are
// made side by side here and connected; the application never knows the
// window class, the window's parts use the application.
#include <QApplication>

#include <clocale>
#include <cstdlib>

#include "Ledgerwell/dialogs/PromptService.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/ui/SessionEnd.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/Text.h"
#include "platform/ui/Translation.h"

namespace {

// Without XDG_RUNTIME_DIR Qt warns on every use and falls back to a folder
// under /tmp; the per-user state folder (0700) serves quietly instead, as
// it does for the single-instance guard when Qt's folder is not trusted.
void EnsureRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return;
  ::setenv("XDG_RUNTIME_DIR", platform::VendorFolder(platform::StateHome()).c_str(), 1);
}

// The main window until it closes; the store it showed last is recorded for
// the next start.
int RunMainWindow(CLedgerwellApp& app, platform::ui::SingleInstance& instance,
                  const QString& storePath) {
  qApp->setQuitOnLastWindowClosed(false);
  {
    CLedgerwellDlg dialog(app);
    dialog.SetInstanceGuard(&instance);
    dialog.SetDataFile(storePath);
    app.SetMainWindow(&dialog);
    // A session that ends during start-up (a box of the start is open, so
    // its loop delivers the request) ends every loop running and every box
    // opened after it at once; the window is closed in order once its start
    // is complete, as it is later on. The main loop would wait for good:
    // quit() does nothing before it runs.
    bool running = false;
    bool endedDuringStart = false;
    platform::ui::SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &platform::ui::SessionEnd::Requested, &dialog, [&] {
      if (running) {
        dialog.EndSession();
        return;
      }
      endedDuringStart = true;
      QCoreApplication::exit(0);
    });
    QObject::connect(&dialog, &QDialog::finished, qApp, &QCoreApplication::quit);
    const bool started = dialog.OnInitDialog();
    if (started && endedDuringStart) {
      dialog.EndSession();
    } else if (started) {
      running = true;
      dialog.show();
      QApplication::exec();
    }
    app.SetMainWindow(nullptr);
    app.RecordLastStore(dialog.GetDataFile());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  EnsureRuntimeFolder();
  QApplication application(argc, argv);
  // What is left once Qt took its own options, read from the bytes: Qt's own
  // list replaces bytes that are no character of the locale, so a store
  // named in another code page would be another path.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << platform::ui::FromAnsi(argv[i]);
  platform::ui::InstallQtTranslation();  // without it Qt's own texts stay English
  platform::ui::InstallPrompts(std::make_unique<LedgerwellPromptService>());
  CLedgerwellApp app;
  const QString storePath = CLedgerwellApp::StorePathFromCommandLine(arguments);
  platform::ui::SingleInstance instance(app.ProgramName());
  if (!app.InitInstance(instance, storePath)) return 0;
  return RunMainWindow(app, instance, storePath);
}
