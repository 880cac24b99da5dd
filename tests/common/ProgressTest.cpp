// The pace of progress reports: order and last value kept, no more than a
// person can follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "common/Progress.h"
#include "tests/common/ProgressRecorder.h"

namespace {

using progress_recorder::g_calls;
using progress_recorder::RecordProgress;

// The steady clock in whole milliseconds, as the pacer reads it: a report
// passed 33 of these after another may be fewer than 33 ms of a duration
// measured from other instants, so the bound below counts in these.
int64_t PacerNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<int64_t> Done() {
  std::vector<int64_t> done;
  for (const auto& call : g_calls) done.push_back(call.done);
  return done;
}

TEST(ProgressPacer, QuickReportsAreHeldAndTheLastOneAlwaysArrives) {
  int owner = 0;
  const struct {
    int64_t last, total;
  } cases[] = {{1000000, 1000000}, {500, 1000}, {0, 0}};
  for (const auto& c : cases) {
    g_calls.clear();
    const int64_t start = PacerNowMs();
    {
      ProgressPacer pacer(RecordProgress, "读取", &owner);
      for (int64_t done = 0; done <= c.last; ++done) pacer.Report(done, c.total);
    }
    const int64_t ms = PacerNowMs() - start;
    ASSERT_GE(g_calls.size(), 1u);
    EXPECT_LE(static_cast<int64_t>(g_calls.size()), 2 + ms / ProgressPacer::kIntervalMs);
    EXPECT_EQ(g_calls.front().done, 0);
    EXPECT_EQ(g_calls.back().done, c.last);
    EXPECT_EQ(g_calls.back().caption, "读取");
    EXPECT_EQ(g_calls.back().owner, &owner);
    EXPECT_TRUE(std::is_sorted(g_calls.begin(), g_calls.end(),
                               [](const auto& a, const auto& b) { return a.done < b.done; }));
  }
}

TEST(ProgressPacer, ReportsAPersonCanFollowAllArriveInOrder) {
  g_calls.clear();
  ProgressPacer pacer(RecordProgress, "写入");
  for (int64_t done : {10, 20, 30}) {
    pacer.Report(done, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(ProgressPacer::kIntervalMs + 5));
  }
  pacer.Report(100, 100);
  pacer.Flush();
  EXPECT_EQ(Done(), (std::vector<int64_t>{10, 20, 30, 100}));

  ProgressPacer silent(nullptr, "");
  silent.Report(1, 2);  // no receiver: nothing to do
}

}  // namespace
