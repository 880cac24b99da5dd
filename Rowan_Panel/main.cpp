// The list editor Rowan_Panel.
#include <QApplication>

#include <clocale>

#include "Rowan_Panel/Report.h"
#include "Rowan_Panel/Rowan_PanelApp.h"
#include "platform/ui/Display.h"
#include "platform/ui/Text.h"
#include "platform/ui/Translation.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Copied before Qt sees them: QApplication removes options it knows, and a
  // caption such as "-reverse" must stay an argument in its position.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << platform::ui::FromAnsi(argv[i]);
  CRowan_PanelApp app(arguments);
  // Modes without a window (the last-operator write, an unknown word) run
  // without a display; a refused command line is told before one is needed.
  if (!app.NeedsWindow()) return app.InitInstance();
  const bool refused = app.PrintRefusal();
  if (!platform::ui::CanShowWindows()) {
    if (!refused) PrintError(QStringLiteral("Rowan_Panel: 没有可用的显示,无法打开窗口"));
    return kExitRefused;
  }

  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  platform::ui::InstallQtTranslation();
  return app.InitInstance();
}
