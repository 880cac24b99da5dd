/*
 * Lends the screen to a helper program: the window is hidden, the child process is waited for in a
 * nested event loop, and the window comes back whether or not the start worked.
 */
#include "Ledgerwell/window/RunProgram.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "Ledgerwell/WindowServices.h"
#include "platform/Process.h"
#include "platform/ui/Prompt.h"

namespace {

void WaitForEnd(platform::ChildProcess& child) {
  // Without a pidfd (kernels before 5.3) there is nothing to watch.
  if (child.WaitHandle() < 0) {
    child.Wait();
    return;
  }
  QEventLoop loop;
  QSocketNotifier ended(child.WaitHandle(), QSocketNotifier::Read);
  QObject::connect(&ended, &QSocketNotifier::activated, &loop, [&] {
    if (!child.Poll()) return;
    // The handle stays readable once the child has ended, so an enabled notifier would fire again.
    ended.setEnabled(false);
    loop.quit();
  });
  if (child.Poll()) return;
  // Timers and repaints go on during the wait; user input is held back until the loop has ended.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

bool RunProgramAndWait(StoreWindow& window, const std::vector<std::string>& argv) {
  window.HideProgress();
  QWidget* const shown = window.Window();
  shown->hide();
  // The window leaves the screen before the program's own window arrives.
  QGuiApplication::sync();
  platform::ChildProcess child;
  const bool started = child.Start(argv);
  if (started)
    WaitForEnd(child);
  else
    platform::ui::MessageBox(shown, QStringLiteral("无法启动进程"), platform::ui::Buttons::Ok,
                             platform::ui::Icon::Warning);
  shown->showNormal();
  return started;
}
