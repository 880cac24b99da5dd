// The list editor Rowan_Panel.
#include <QApplication>

#include <clocale>

#include "Rowan_Panel/Rowan_PanelApp.h"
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
  // without a display.
  if (!app.NeedsWindow()) return app.InitInstance();

  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  platform::ui::InstallQtTranslation();
  return app.InitInstance();
}
