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
    platform::ui::SessionEnd sessionEnd;
    QObject::connect(&sessionEnd, &platform::ui::SessionEnd::Requested, &dialog,
                     &CLedgerwellDlg::EndSession);
    QObject::connect(&dialog, &QDialog::finished, qApp, &QCoreApplication::quit);
    if (dialog.OnInitDialog()) {
      dialog.show();
      QApplication::exec();
    }
    mainWindow_ = nullptr;
    RecordLastStore(dialog.GetDataFile());
  }
  return 0;
}
