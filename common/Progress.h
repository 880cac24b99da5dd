// How a long operation tells of its progress, and the pace at which it hands
// it on: a person sees about 30 changes a second, and an operation of
// millions of small steps must not spend its time reporting them.
#pragma once

#include <cstdint>
#include <string>

// Reports the progress of a long operation, synchronously on the thread doing
// it: caption (system code page), done, total, owner (the store that reports,
// null when a codec reports).
using ProgressCallback = void (*)(const char* caption, int64_t done, int64_t total, void* owner);

// Hands on the first report, then about one every kIntervalMs, and every one
// that reaches its total. What is handed on keeps its order; the last report
// held back is handed on by Flush or when the pacer goes, so the receiver
// always ends at the operation's last value. A report costs a comparison:
// the clock is read only when done has moved on by a thousandth of total.
class ProgressPacer {
 public:
  static constexpr int64_t kIntervalMs = 33;

  // A null callback makes every report a no-op.
  ProgressPacer(ProgressCallback callback, std::string caption, void* owner = nullptr)
      : callback_(callback), caption_(std::move(caption)), owner_(owner) {}
  ~ProgressPacer() { Flush(); }
  ProgressPacer(const ProgressPacer&) = delete;
  ProgressPacer& operator=(const ProgressPacer&) = delete;

  void Report(int64_t done, int64_t total) {
    if (callback_ == nullptr) return;
    heldDone_ = done;
    heldTotal_ = total;
    holding_ = true;
    if (done < nextCheck_ && done < total) return;
    Check();
  }
  void Flush();

 private:
  void Check();
  void Pass(int64_t now);

  ProgressCallback callback_;
  std::string caption_;
  void* owner_;
  int64_t heldDone_ = 0, heldTotal_ = 0;
  bool holding_ = false;
  int64_t nextCheck_ = INT64_MIN;  // the first report is handed on
  int64_t passedAt_ = INT64_MIN;   // ms of the steady clock
};
