#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <stdexcept>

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

// Long work leaves the event loop running (a timer keeps firing, posted
// reports arrive in order); short work is only waited for.
TEST(UiThread, LongWorkBesideTheUiKeepsEventsFlowingAndShortWorkDoesNot) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  QObject window;
  std::vector<int> reports;
  RunBesideUi([&] {
    for (int i = 1; i <= 3; ++i) {
      QMetaObject::invokeMethod(&window, [&reports, i] { reports.push_back(i); });
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_GT(ticks, 10);
  EXPECT_EQ(reports, (std::vector<int>{1, 2, 3}));
  ticks = 0;
  bool ran = false;
  RunBesideUi([&] { ran = QThread::currentThread() != window.thread(); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(ticks, 0);
}

// What quick work reported has arrived when the wait returns: a caller that
// then ends its progress display sees no late report bring it back.
TEST(UiThread, ReportsOfQuickWorkArriveBeforeTheWaitReturns) {
  QObject window;
  std::vector<int> reports;
  RunBesideUi([&] {
    for (int i = 1; i <= 3; ++i)
      QMetaObject::invokeMethod(&window, [&reports, i] { reports.push_back(i); });
  });
  EXPECT_EQ(reports, (std::vector<int>{1, 2, 3}));
}

TEST(UiThread, AnExceptionOfTheWorkIsThrownOnTheUiThread) {
  EXPECT_THROW(RunBesideUi([] { throw std::runtime_error("failed"); }), std::runtime_error);
  EXPECT_THROW(RunBesideUi(
                   [] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(150));
                     throw 7;
                   },
                   10),
               int);
}
