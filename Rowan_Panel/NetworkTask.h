// A network exchange that a dialog runs on a thread of its own, so the dialog
// keeps painting and taking input while it waits, and the user can stop it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QObject;

class CNetworkTask {
 public:
  // What the exchange asks now and then; true: stop as soon as possible.
  using Cancelled = std::function<bool()>;

  // done runs on owner's thread; the owner must outlive the task.
  explicit CNetworkTask(QObject* owner) : owner_(owner) {}
  // Stops a running exchange and waits for its thread to end (libcurl looks
  // at the question about once a second).
  ~CNetworkTask();
  CNetworkTask(const CNetworkTask&) = delete;
  CNetworkTask& operator=(const CNetworkTask&) = delete;

  // Runs work on its own thread, then done on the owner's thread unless the
  // exchange was cancelled first. work gets the question to ask.
  void Start(std::function<void(const Cancelled&)> work, std::function<void()> done);
  // From start until done has run or Cancel was called.
  bool Busy() const { return busy_; }
  // The exchange is told to stop and done will not run; at once the task is
  // no longer busy.
  void Cancel();

 private:
  struct Run {
    std::atomic<bool> cancelled{false};
  };

  QObject* owner_;
  std::thread thread_;
  std::shared_ptr<Run> run_;
  bool busy_ = false;
};
