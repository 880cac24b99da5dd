#include "Rowan_Panel/NetworkTask.h"

#include <QMetaObject>
#include <QObject>

CNetworkTask::~CNetworkTask() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void CNetworkTask::Start(std::function<void(const Cancelled&)> work, std::function<void()> done) {
  Cancel();
  // A cancelled exchange still ending holds its thread; its wait is short.
  if (thread_.joinable()) thread_.join();
  auto run = std::make_shared<Run>();
  run_ = run;
  busy_ = true;
  thread_ = std::thread([this, run, work = std::move(work), done = std::move(done)] {
    work([run] { return run->cancelled.load(); });
    // Queued: done runs on the owner's thread, never after Cancel, and never
    // once the owner is gone (its posted calls go with it).
    QMetaObject::invokeMethod(owner_, [this, run, done] {
      if (run->cancelled) return;
      busy_ = false;
      done();
    }, Qt::QueuedConnection);
  });
}

void CNetworkTask::Cancel() {
  if (run_) run_->cancelled = true;
  busy_ = false;
}
