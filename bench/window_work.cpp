// How long the main window stops answering while it imports a 50 MiB file,
// while it saves a 100 MB store and while 打开 finds that a 1 MB value opens
// nothing: a 2 ms timer runs through each command and the longest gap between
// its ticks is the freeze a user sees (no painting, no progress). Beside
// each, the time of the command itself.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchStores.h"
#include "bench/BenchWindow.h"
#include "bench/QtBench.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "Ledgerwell/store/ItemView.h"
#include "common/LedgerwellStand.h"
#include "platform/ui/Prompt.h"

namespace {

using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

constexpr size_t kImportSize = 50u << 20;
constexpr size_t kStoreSize = 100'000'000;
constexpr size_t kLongValueSize = 1'000'000;

// The longest time the window's event loop did not run while it was armed.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    clock_.start();
    timer_.start(2);
  }
  double StopMs() {
    Tick();
    timer_.stop();
    return static_cast<double>(longest_) / 1e6;
  }

 private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

struct Bench : bench::WindowOnStore {
  std::string store, source;

  Bench() : WindowOnStore("bench-window-work") {
    store = folder + "/notes.qly";
    source = folder + "/big.bin";
    bench::WriteRandomFile(source, kImportSize);
    {
      // Text as typed notes are: letters, blanks and line ends.
      std::string text(kStoreSize, 'a');
      for (size_t i = 0; i < text.size(); ++i) text[i] = i % 61 == 60 ? '\n' : "abcdefgh ij"[i % 11];
      CLedgerwellStand writer;
      std::string error;
      writer.Open(store, error);
      writer.SetValue("notes", text);
      writer.SetValue("long", text.substr(0, kLongValueSize));
      if (writer.Save(store, error) != 0) abort();
    }
    Open(store);
  }
};

std::unique_ptr<Bench> g_bench;

Bench& TheBench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void Report(benchmark::State& state, double longestStallMs) {
  state.counters["longest_stall_ms"] =
      benchmark::Counter(longestStallMs, benchmark::Counter::kAvgIterations);
}

// 导入内嵌文件 with its question and chooser answered at once.
void BM_WindowImport50M(benchmark::State& state) {
  Bench& setup = TheBench();
  double stalls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.window->findChild<QComboBox*>(QString::number(res::IDC_ITEM_NAME))->setEditText("big");
    setup.prompts->ExpectMessage(QStringLiteral("导入文件将覆盖原有数值,继续吗?"), Answer::Yes);
    setup.prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile,
                                QString::fromStdString(setup.source));
    state.ResumeTiming();
    StallMeter meter;
    setup.window->RunCommand(res::ID_IMPORT_EMBEDDED);
    stalls += meter.StopMs();
  }
  if (!setup.prompts->Finished() || !setup.prompts->Failures().isEmpty()) abort();
  Report(state, stalls);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImportSize));
}

// Ctrl+S on a store of 100 MB of text with one small change.
void BM_WindowSave100M(benchmark::State& state) {
  Bench& setup = TheBench();
  double stalls = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.window->Front().Current().SetValue("tick", std::to_string(++n));
    state.ResumeTiming();
    StallMeter meter;
    if (!setup.window->Items().OnSave()) abort();
    stalls += meter.StopMs();
  }
  Report(state, stalls);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStoreSize));
}

// 打开 on a value of 1 MB that is neither a path nor an address, told with
// its box answered at once.
void BM_WindowOpenLongValue(benchmark::State& state) {
  Bench& setup = TheBench();
  setup.window->OpenFileItem(QString::fromStdString(setup.store), "long");
  const QString told =
      QStringLiteral("无法打开:") + CItemView::ShortValue(setup.window->GetEditText());
  double stalls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.prompts->ExpectMessage(told, Answer::Ok);
    state.ResumeTiming();
    StallMeter meter;
    setup.window->RunCommand(res::IDC_OPEN_VALUE);
    stalls += meter.StopMs();
  }
  if (!setup.prompts->Finished() || !setup.prompts->Failures().isEmpty()) abort();
  Report(state, stalls);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLongValueSize));
}

BENCHMARK(BM_WindowImport50M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowSave100M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowOpenLongValue)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return RunQtBenchmarks(argc, argv, false, [] { g_bench.reset(); });
}
