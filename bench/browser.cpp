// The work-set browser over 100 000 work-set files in 100 folders: the time
// until the first rows of "所有任务" stand in the grid, beside a plain Qt
// listing of the same tree, and how often a full listing opens each file.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Ledgerwell/worksets/CrGridCtrl.h"
#include "Ledgerwell/worksets/WorkSetFile.h"
#include "Ledgerwell/worksets/WorkSetListing.h"
#include "bench/QtBench.h"
#include "bench/RatioReport.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

// Opens of work-set files, counted where the program opens files.
std::atomic<long> g_iniOpens{0};

bool IsWorkSetFile(const char* path) {
  const size_t length = path ? std::strlen(path) : 0;
  return length > 4 && std::strcmp(path + length - 4, ".ini") == 0;
}

struct Tree {
  QTemporaryDir dir;
  Tree() {
    for (int f = 0; f < kFolders; ++f) {
      const QString folder = dir.path() + QStringLiteral("/folder%1").arg(f, 3, 10, QChar('0'));
      QDir().mkpath(folder);
      for (int n = 0; n < kFilesPerFolder; ++n) {
        const QByteArray path = (folder + QStringLiteral("/ws%1.ini").arg(n, 4, 10, QChar('0'))).toLocal8Bit();
        std::FILE* out = std::fopen(path.constData(), "w");
        std::fprintf(out, "[GLOBAL_SETTING]\nGLOBAL_DESC=work set %d\nFINISH_FLAG=%d\nPROCESS=%d%%\n"
                          "TIME_BEGIN=2026-12-14 09:00:00\nTIME_END=2026-12-18 23-59-59\n",
                     n, n % 4 == 0, n % 100);
        std::fclose(out);
      }
    }
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

// What "所有任务" does up to its first rows in the grid, drawn.
void BM_BrowserFirstRows(benchmark::State& state) {
  const QString root = TheTree().dir.path();
  QWidget window;
  window.resize(1000, 500);
  auto* grid = new CCrGridCtrl;
  grid->Create(0, WS_VISIBLE | GRS_ROWSELECT | GRS_THINHEADER, QRect(0, 0, 1000, 500), &window, 1026);
  window.show();
  for (auto _ : state) {
    CWorkSetListing listing;
    bool shown = false;
    QObject::connect(&listing, &CWorkSetListing::rowsRead, [&](const std::vector<WorkSetRow>& rows) {
      grid->AddRows(rows);
      grid->viewport()->repaint();
      shown = true;
    });
    grid->ClearRows();
    listing.Start(root, true);
    while (!shown) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    listing.Stop();
    state.ResumeTiming();
  }
  grid->DestroyWindow();
}

// A plain Qt listing of the same tree: every .ini path, no file read.
void BM_QtListing(benchmark::State& state) {
  const QString root = TheTree().dir.path();
  for (auto _ : state) {
    QStringList paths;
    QDirIterator it(root, {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    benchmark::DoNotOptimize(paths.size());
  }
}

// The listing as it was made before the worker thread: every file read for
// its finished flag, then again for its row, all before the first row shows.
void BM_BrowserFirstRowsReadingTwiceAtOnce(benchmark::State& state) {
  const QString root = TheTree().dir.path();
  for (auto _ : state) {
    std::vector<WorkSetRow> rows;
    for (const QString& path : ListWorkSetFiles(root, true)) {
      benchmark::DoNotOptimize(worksetfile::IsFinished(path));
      rows.push_back(ReadWorkSetRow(path));
    }
    benchmark::DoNotOptimize(rows.data());
  }
}

long g_listedFiles = 0;
long g_listingOpens = 0;

// A whole listing, for the opens it makes of each file.
void BM_BrowserWholeListing(benchmark::State& state) {
  const QString root = TheTree().dir.path();
  for (auto _ : state) {
    CWorkSetListing listing;
    bool done = false;
    long rows = 0;
    QObject::connect(&listing, &CWorkSetListing::rowsRead,
                     [&](const std::vector<WorkSetRow>& batch) { rows += static_cast<long>(batch.size()); });
    QObject::connect(&listing, &CWorkSetListing::done, [&] { done = true; });
    const long before = g_iniOpens.load();
    listing.Start(root, true);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    g_listingOpens += g_iniOpens.load() - before;
    g_listedFiles += rows;
  }
}

BENCHMARK(BM_BrowserFirstRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_QtListing)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_BrowserFirstRowsReadingTwiceAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_BrowserWholeListing)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

// Every open of the program's file layer passes here; the count is kept for
// work-set files and the call goes on to the C library.
extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (IsWorkSetFile(path)) ++g_iniOpens;
  static const auto real = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
  return real(path, flags, mode);
}

int main(int argc, char** argv) {
  RatioReporter reporter({{"browser_first_rows_100k_vs_qt_list", "BM_BrowserFirstRows", "BM_QtListing"},
                          {"browser_first_rows_reading_twice_vs_qt_list", "BM_BrowserFirstRowsReadingTwiceAtOnce",
                           "BM_QtListing"}});
  return RunQtBenchmarks(argc, argv, true, [] {
    if (g_listedFiles > 0)
      std::printf("ratio browser_reads_per_file=%.3f\n",
                  static_cast<double>(g_listingOpens) / static_cast<double>(g_listedFiles));
  }, &reporter);
}
