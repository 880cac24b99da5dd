// A 50 MiB file imported into a store and saved (plain and protected), and
// exported from a store just opened, beside `cp` of the same file followed by
// `sync` of the copy: every side ends with its bytes on the disk.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStores.h"
#include "bench/RatioReport.h"
#include "common/LedgerwellStand.h"

extern char** environ;

namespace {

constexpr size_t kFileSize = 50u << 20;
constexpr char kPassword[] = "bench pw";
constexpr char kItem[] = "big";

// Only the source file is written here; the other members are just paths, and the benchmarks
// create the files behind them.
struct Files {
  std::string folder, source, copy, plainStore, protectedStore, exported;

  Files() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = "/tmp/bench-embedded-copies-XXXXXX";
    folder = mkdtemp(pattern.data());
    source = folder + "/big.bin";
    copy = folder + "/copy.bin";
    plainStore = folder + "/plain.qly";
    protectedStore = folder + "/protected.qly";
    exported = folder + "/exported.bin";
    bench::WriteRandomFile(source, kFileSize);
  }
  ~Files() { std::filesystem::remove_all(folder); }
};

std::unique_ptr<Files> g_files;

// The first call writes the 50 MiB source. Each benchmark calls this before its timing loop, so
// that cost stays out of the results.
Files& TheFiles() {
  if (!g_files) g_files = std::make_unique<Files>();
  return *g_files;
}

// Runs a program found through PATH and waits for it, aborting unless it exits with status 0. The
// arguments are taken by value because argv needs writable pointers, which stay valid until the
// child has been waited for.
void Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // posix_spawnp finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    abort();
}

void BM_CopyAndSync(benchmark::State& state) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    Run({"cp", files.source, files.copy});
    Run({"sync", files.copy});
    // With the copy removed untimed, each cp creates a new file instead of overwriting the last
    // one.
    state.PauseTiming();
    ::unlink(files.copy.c_str());
    state.ResumeTiming();
  }
}

// Removes any store file left by an earlier pass, so that each import starts without one. An empty
// password leaves the store plain.
std::unique_ptr<CLedgerwellStand> NewStore(const std::string& storePath, const std::string& password) {
  ::unlink(storePath.c_str());
  auto store = std::make_unique<CLedgerwellStand>();
  std::string error;
  store->Open(storePath, error);
  if (!password.empty()) store->SetPassword(password);
  return store;
}

void ImportAndSave(CLedgerwellStand& store, const std::string& storePath) {
  std::string error;
  if (!store.AddFile(kItem, TheFiles().source, "2026-12-17 10:00:00") || store.Save(storePath, error) != STAND_OK)
    abort();
}

// A new store takes the file and is saved.
void Import(benchmark::State& state, const std::string& storePath, const std::string& password) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = NewStore(storePath, password);
    state.ResumeTiming();
    ImportAndSave(*store, storePath);
    state.PauseTiming();
    // Freeing the store and the file it took in is kept out of the timing.
    store.reset();
    state.ResumeTiming();
  }
}

// The store holding the file is opened (not timed) and the file exported.
void Export(benchmark::State& state, const std::string& storePath, const std::string& password) {
  const Files& files = TheFiles();
  // An import benchmark run earlier leaves its store at this path, and it is reused. When a filter
  // selects only exports, the store is made here, before timing starts.
  if (!std::filesystem::exists(storePath)) ImportAndSave(*NewStore(storePath, password), storePath);
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(files.exported.c_str());
    auto store = std::make_unique<CLedgerwellStand>();
    // A protected store needs two opens: the first reports that a password is needed, the second
    // runs with path and password set. A plain store skips this branch.
    if (store->Open(storePath, error) == STAND_NEED_PASSWORD) {
      store->SetStorePath(storePath);
      store->SetPassword(password);
      store->Open(storePath, error);
    }
    state.ResumeTiming();
    if (!store->ExtractFile(files.exported, kItem, error)) abort();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}

void BM_ImportPlain(benchmark::State& state) { Import(state, TheFiles().plainStore, ""); }
void BM_ImportProtected(benchmark::State& state) { Import(state, TheFiles().protectedStore, kPassword); }
void BM_ExportPlain(benchmark::State& state) { Export(state, TheFiles().plainStore, ""); }
void BM_ExportProtected(benchmark::State& state) { Export(state, TheFiles().protectedStore, kPassword); }

// Real time is needed because cp and sync work in child processes, whose CPU time is not this
// process's. Two iterations in five repetitions give ten passes, and the repetitions produce the
// median that RatioReporter looks for.
#define REPEATED Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5)
BENCHMARK(BM_CopyAndSync)->REPEATED;
BENCHMARK(BM_ImportPlain)->REPEATED;
BENCHMARK(BM_ImportProtected)->REPEATED;
BENCHMARK(BM_ExportPlain)->REPEATED;
BENCHMARK(BM_ExportProtected)->REPEATED;

}  // namespace

int main(int argc, char** argv) {
  // Each ratio divides by the cp and sync median: an import of 300 ms against 200 ms prints 1.500.
  // If a filter leaves out BM_CopyAndSync, no ratio line appears.
  RatioReporter reporter({{"embedded_import_50m_vs_cp", "BM_ImportPlain", "BM_CopyAndSync"},
                          {"embedded_import_protected_50m_vs_cp", "BM_ImportProtected", "BM_CopyAndSync"},
                          {"embedded_export_50m_vs_cp", "BM_ExportPlain", "BM_CopyAndSync"},
                          {"embedded_export_protected_50m_vs_cp", "BM_ExportProtected", "BM_CopyAndSync"}});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  g_files.reset();
  return 0;
}
