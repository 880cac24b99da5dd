#include "Ledgerwell/programs/RunProgram.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <utility>

#include "Ledgerwell/WindowServices.h"
#include "platform/Process.h"
#include "platform/ui/Prompt.h"

namespace {

// Programs run one at a time from the window's thread, which alone touches
// these.
int g_running = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_held;

void ReleaseHeld() {
  for (auto& [context, step] : std::exchange(g_held, {}))
    if (context) QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
}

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
    ended.setEnabled(false);
    loop.quit();
  });
  if (child.Poll()) return;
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
  ++g_running;
  const bool started = child.Start(argv);
  if (started) WaitForEnd(child);
  --g_running;
  shown->showNormal();
  // Over the window it belongs to: a box whose owner is off the screen comes
  // up squeezed, its title cut.
  if (!started)
    platform::ui::MessageBox(shown, QStringLiteral("无法启动进程"), platform::ui::Buttons::Ok,
                             platform::ui::Icon::Warning);
  if (g_running == 0) ReleaseHeld();
  return started;
}

bool ProgramRunning() { return g_running > 0; }

void AfterProgramEnds(QObject* context, std::function<void()> step) {
  if (g_running == 0) {
    step();
    return;
  }
  g_held.emplace_back(context, std::move(step));
}
