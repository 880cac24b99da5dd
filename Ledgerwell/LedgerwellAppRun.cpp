// The main window's run, apart from the rest of the application so that only
// this file knows the window class: the window knows the application, never
// the other way round.
#include <QApplication>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "platform/ui/SessionEnd.h"
#include "platform/ui/SingleInstance.h"

int CLedgerwellApp::RunMainWindow(platform::ui::SingleInstance& instance,
                                  const QString& storePath) {
  qApp->setQuitOnLastWindowClosed(false);
  {
    CLedgerwellDlg dialog(*this);
    dialog.SetInstanceGuard(&instance);
    dialog.SetDataFile(storePath);
    mainWindow_ = &dialog;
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
    mainWindow_ = nullptr;
    RecordLastStore(dialog.GetDataFile());
  }
  return 0;
}
