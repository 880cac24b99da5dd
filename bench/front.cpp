// Costs the main window adds on top of the store core: typing into the item
// combo of a 10 000-item store (key to re-sorted list), opening a protected
// 10 000-item store to a filled combo beside the store core's own plain and
// protected loads of the same file, and opening 10 MB of separators (ten
// million empty pieces, each a step of the parse's progress) beside the store
// core's open of it, printed as a ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchStores.h"
#include "bench/QtBench.h"
#include "bench/RatioReport.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "common/LedgerwellStand.h"
#include "platform/ui/Prompt.h"

namespace {

using bench::kItems;
using bench::kPassword;
constexpr char kTyped[] = "item 4";  // six key strokes

// The stores, the settings world and the main window, made once.
struct Bench {
  bench::StoreFiles files{"bench-front"};
  std::unique_ptr<CLedgerwellApp> app;
  std::unique_ptr<CLedgerwellDlg> window;
  QComboBox* combo = nullptr;
  std::string separators;  // made on first use

  Bench() {
    setenv("XDG_CONFIG_HOME", files.folder.c_str(), 1);
    app = std::make_unique<CLedgerwellApp>("QuilleryBench");
    window = std::make_unique<CLedgerwellDlg>(*app);
    combo = window->findChild<QComboBox*>(QString::number(res::IDC_ITEM_NAME));
    window->show();
  }

  void OpenProtected() {
    auto prompts = std::make_unique<platform::ui::ScriptedPromptService>();
    prompts->ExpectChoice(platform::ui::ScriptedPromptService::Kind::Password, QString(kPassword));
    auto* scripted = prompts.get();
    auto previous = platform::ui::InstallPrompts(std::move(prompts));
    window->OpenDataFile(QString::fromStdString(files.protectedPath));
    if (!scripted->Finished() || combo->count() != kItems + 1) abort();
    platform::ui::InstallPrompts(std::move(previous));
  }

  const std::string& Separators() {
    if (separators.empty()) {
      separators = files.folder + "/separators.qly";
      std::ofstream(separators, std::ios::binary) << std::string(10 << 20, '&');
    }
    return separators;
  }
};

// Made on first use, gone before the application object.
std::unique_ptr<Bench> g_bench;

Bench& TheBench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void BM_CoreLoadPlain(benchmark::State& state) {
  const Bench& setup = TheBench();
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::LoadKnown(store, setup.files.plain, "");
  }
}

void BM_CoreLoadProtected(benchmark::State& state) {
  const Bench& setup = TheBench();
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::LoadKnown(store, setup.files.protectedPath, kPassword);
  }
}

// The same open as the window's, store core alone.
void BM_CoreOpenProtectedAsked(benchmark::State& state) {
  const Bench& setup = TheBench();
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::OpenAsked(store, setup.files.protectedPath);
  }
}

// The start-up's open of a command-line store: password asked, store read,
// combo filled and its first item shown.
void BM_WindowOpenProtected(benchmark::State& state) {
  Bench& setup = TheBench();
  for (auto _ : state) {
    state.PauseTiming();
    setup.window->Front().Current().CloseAll();
    state.ResumeTiming();
    setup.OpenProtected();
  }
}

// One key stroke = key event to the re-sorted list, six strokes per round.
void BM_TypeIntoCombo(benchmark::State& state) {
  Bench& setup = TheBench();
  if (setup.combo->count() != kItems + 1) setup.OpenProtected();
  QLineEdit* line = setup.combo->lineEdit();
  int64_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup.combo->hidePopup();
    line->clear();
    state.ResumeTiming();
    for (const char* c = kTyped; *c; ++c) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(*c)));
      QApplication::sendEvent(line, &press);
      ++keys;
    }
  }
  if (setup.combo->itemText(1) != QLatin1String(kTyped)) abort();
  state.counters["per_key"] = benchmark::Counter(static_cast<double>(keys),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CoreOpenSeparators(benchmark::State& state) {
  const std::string& path = TheBench().Separators();
  for (auto _ : state) {
    CLedgerwellStand store;
    std::string error;
    if (store.Open(path, error) != STAND_OK) abort();
  }
}

// The window's open of the same file, its progress drawn as it comes.
void BM_WindowOpenSeparators(benchmark::State& state) {
  Bench& setup = TheBench();
  const QString path = QString::fromStdString(setup.Separators());
  for (auto _ : state) {
    state.PauseTiming();
    setup.window->Front().Current().CloseAll();
    QApplication::processEvents();
    state.ResumeTiming();
    setup.window->OpenDataFile(path);
    QApplication::processEvents();
  }
  if (setup.window->Front().StorePath() != path) abort();
}

BENCHMARK(BM_CoreLoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreLoadProtected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreOpenProtectedAsked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpenProtected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeIntoCombo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreOpenSeparators)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_WindowOpenSeparators)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter(
      {{"window_open_separators_vs_core", "BM_WindowOpenSeparators", "BM_CoreOpenSeparators"}});
  return RunQtBenchmarks(argc, argv, false, [] { g_bench.reset(); }, &reporter);
}
