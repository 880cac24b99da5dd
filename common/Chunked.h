// The work-sharing scheme of the codecs and of the text form: a large input
// in independent chunks, spread over the cores this process may use, with
// the calling thread told of each chunk start in order.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// The codecs' chunk: a multiple of the DES block and of the progress step, so
// every progress point is a chunk start.
inline constexpr size_t kCodecChunk = 65536;

namespace chunked {

inline constexpr unsigned kMaxWorkers = 16;

// The cores this process may run on (taskset and cgroup limits included).
inline unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(begin, end) on every chunk of chunk units in [0, count). The
// chunks are independent, so above parallelFrom units they are spread over
// one thread per usable core, the calling thread being one of them.
// reached(begin) is called on the calling thread for every chunk start in
// ascending order, once every unit before it is done; on one thread that is
// just before the chunk, so a progress callback sees the same calls either
// way and never a worker. aside() runs on the calling thread before any of
// that, while the workers already share out the chunks.
template <typename Work, typename Reached, typename Aside>
void ForEachChunkOf(size_t chunk, size_t count, size_t parallelFrom, Work&& work, Reached&& reached, Aside&& aside) {
  const size_t chunks = (count + chunk - 1) / chunk;
  const unsigned threads = count < parallelFrom ? 1u : std::min<size_t>({UsableCores(), kMaxWorkers, chunks});
  if (threads <= 1) {
    aside();
    for (size_t begin = 0; begin < count; begin += chunk) {
      reached(begin);
      work(begin, std::min(count, begin + chunk));
    }
    return;
  }

  std::vector<std::atomic<bool>> done(chunks);
  std::atomic<size_t> next{0}, finished{0};
  // Takes the next chunk not yet taken; false when none is left.
  auto runNext = [&] {
    const size_t taken = next.fetch_add(1, std::memory_order_relaxed);
    if (taken >= chunks) return false;
    work(taken * chunk, std::min(count, (taken + 1) * chunk));
    done[taken].store(true, std::memory_order_release);
    finished.fetch_add(1, std::memory_order_release);
    finished.notify_one();
    return true;
  };
  size_t reported = 0;
  auto reportReady = [&] {
    while (reported < chunks && (reported == 0 || done[reported - 1].load(std::memory_order_acquire)))
      reached(reported++ * chunk);
  };

  std::vector<std::jthread> workers;  // joined before the counters above go
  workers.reserve(threads - 1);
  try {
    while (workers.size() + 1 < threads)
      workers.emplace_back([&] {
        while (runNext()) {
        }
      });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one do it all.
  }
  aside();
  reportReady();
  while (runNext()) reportReady();
  while (true) {
    const size_t seen = finished.load(std::memory_order_acquire);
    reportReady();
    if (seen == chunks) break;
    finished.wait(seen, std::memory_order_acquire);
  }
}

// The codecs' chunks: kCodecChunk units each.
template <typename Work, typename Reached, typename Aside>
void ForEachChunk(size_t count, size_t parallelFrom, Work&& work, Reached&& reached, Aside&& aside) {
  ForEachChunkOf(kCodecChunk, count, parallelFrom, work, reached, aside);
}

template <typename Work, typename Reached>
void ForEachChunk(size_t count, size_t parallelFrom, Work&& work, Reached&& reached) {
  ForEachChunkOf(kCodecChunk, count, parallelFrom, work, reached, [] {});
}

}  // namespace chunked
