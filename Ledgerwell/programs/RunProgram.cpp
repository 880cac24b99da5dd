#include "Ledgerwell/programs/RunProgram.h"

#include <QCoreApplication>
#include <QEvent>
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
std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> g_stepAside;

void TellStepAside(bool running) {
  std::erase_if(g_stepAside, [](const auto& entry) { return !entry.first; });
  for (const auto& [context, step] : g_stepAside) step(running);
}

// Eats every key, click and wheel turn that reaches a window of the program
// while it is installed.
class InputDrop : public QObject {
 public:
  InputDrop() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputDrop(const InputDrop&) = delete;
  InputDrop& operator=(const InputDrop&) = delete;

  // Input the window system delivered during the wait was held back by it
  // (ExcludeUserInputEvents) and would be handed out once the wait ends:
  // it is fetched now, while this filter still eats it.
  static void Flush() {
    QGuiApplication::sync();
    QCoreApplication::processEvents();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override { return event->isInputEvent(); }
};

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
  if (g_running == 1) TellStepAside(true);
  const bool started = child.Start(argv);
  if (started) {
    InputDrop drop;
    WaitForEnd(child);
    InputDrop::Flush();
  }
  if (g_running == 1) TellStepAside(false);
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

void WhileProgramRuns(QObject* context, std::function<void(bool running)> step) {
  g_stepAside.emplace_back(context, std::move(step));
}

void AfterProgramEnds(QObject* context, std::function<void()> step) {
  if (g_running == 0) {
    step();
    return;
  }
  g_held.emplace_back(context, std::move(step));
}
