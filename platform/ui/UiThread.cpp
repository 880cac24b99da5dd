#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <chrono>
#include <exception>
#include <future>
#include <thread>

namespace platform::ui {

void SendToUi(QObject* target, const std::function<void()>& fn) {
  if (QThread::currentThread() == target->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(target, fn, Qt::BlockingQueuedConnection);
}

void WaitServingCalls(const std::function<bool()>& done) {
  while (!done()) {
    // Sent calls arrive as posted events; user input waits, so nothing the
    // user does can start new work in the middle of the wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(1);
  }
}

void RunBesideUi(const std::function<void()>& work, int quietMs) {
  QEventLoop loop;
  std::promise<void> ended;
  std::future<void> result = ended.get_future();
  std::thread worker([&] {
    try {
      work();
      ended.set_value();
    } catch (...) {
      ended.set_exception(std::current_exception());
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The quit posted above may come before the loop runs: it is only entered
  // while the work is still under way, and it leaves at the quit either way.
  if (result.wait_for(std::chrono::milliseconds(quietMs)) != std::future_status::ready)
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  // Reports the work posted and the loop did not reach (all of them, when
  // the work was quick) arrive before the caller ends the progress display.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  result.get();
}

}  // namespace platform::ui
