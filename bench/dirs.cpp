// Ordering the item list by edit distance to the typed text, as the main
// window does on every key stroke: 10 000 names of 4 to 40 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/StringDistance.h"

namespace {

std::string RandomText(std::mt19937& random, size_t length) {
  // Mostly letters and digits, some two-byte characters as a GB18030 store has.
  static const char kBytes[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789_.- \xc3\xdc\xc2\xeb";
  std::string text(length, '\0');
  for (char& c : text) c = kBytes[random() % (sizeof kBytes - 1)];
  return text;
}

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::mt19937 random(7);
    std::vector<std::string> out;
    for (int i = 0; i < 10000; ++i) out.push_back(RandomText(random, 4 + random() % 37));
    return out;
  }();
  return names;
}

void BM_SortByDistance(benchmark::State& state) {
  const std::vector<std::string>& names = Names();
  std::mt19937 random(static_cast<unsigned>(state.range(0)));
  const std::string typed = RandomText(random, static_cast<size_t>(state.range(0)));
  std::vector<int> keys(names.size());
  std::vector<size_t> order(names.size());
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) keys[i] = StringDistance(typed, names[i]);
    // Keys ascend; among equal keys the later entry comes first.
    std::iota(order.rbegin(), order.rend(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

}  // namespace

BENCHMARK(BM_SortByDistance)->Arg(1)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
