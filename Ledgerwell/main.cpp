// The main program Quillery.
#include <QApplication>

#include <clocale>
#include <cstdlib>

#include "Ledgerwell/dialogs/PromptService.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "platform/File.h"
#include "platform/Path.h"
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
  return app.InitInstance(arguments);
}
