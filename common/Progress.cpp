/*
 * Passes held reports to the callback: Check decides by time and Flush delivers a leftover one,
 * both through Pass.
 */
#include "common/Progress.h"

#include <algorithm>
#include <chrono>

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void ProgressPacer::Check() {
  const int64_t now = NowMs();
  // The INT64_MIN test precedes the subtraction, which would overflow with it.
  if (heldDone_ >= heldTotal_ || passedAt_ == INT64_MIN || now - passedAt_ >= kIntervalMs) Pass(now);
  // For example, a total of 50000 gives steps of 50.
  nextCheck_ = heldDone_ + std::max<int64_t>(1, heldTotal_ / 1000);
}

void ProgressPacer::Flush() {
  if (holding_) Pass(NowMs());
}

void ProgressPacer::Pass(int64_t now) {
  holding_ = false;
  passedAt_ = now;
  callback_(caption_.c_str(), heldDone_, heldTotal_, owner_);
}
