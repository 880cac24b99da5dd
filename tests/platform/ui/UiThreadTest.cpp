#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <atomic>
#include <thread>

#include "platform/ui/UiThread.h"

using namespace platform::ui;

TEST(UiThread, WorkerCallsRunOnTheUiThreadWhileItWaitsForTheWorker) {
  QObject window;
  std::atomic<int> calls = 0;
  std::atomic<bool> allOnUi = true;
  std::atomic<bool> finished = false;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      SendToUi(&window, [&] {
        if (QThread::currentThread() != window.thread()) allOnUi = false;
        ++calls;
      });
    }
    finished = true;
  });
  // Joining outright would deadlock; this wait serves the worker's calls.
  WaitServingCalls([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(calls, 20);
  EXPECT_TRUE(allOnUi);
}

TEST(UiThread, CallFromTheUiThreadRunsAtOnce) {
  QObject window;
  bool ran = false;
  SendToUi(&window, [&] { ran = true; });
  EXPECT_TRUE(ran);
}
