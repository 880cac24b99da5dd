// The quick list's first showing: the main window, just made and shown, gets
// the command that shows the list, and the time runs until the list's window
// is exposed on the display. Without pinned entries and with
// bench::kListEntries of them, interleaved, and their ratio. On a display
// ($DISPLAY with a window manager; QT_QPA_PLATFORM=xcb), as a user sees it:
// offscreen a window shows at once, and the list's rows are all there is.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/quicklist/QuickListPart.h"
#include "bench/BenchLists.h"
#include "bench/QtBench.h"
#include "bench/RatioReport.h"
#include "platform/ui/Prompt.h"

namespace {

// A settings world of its own under /tmp, removed at exit.
class Settings {
 public:
  explicit Settings(bool pinned) {
    std::string pattern = "/tmp/bench-quicklist-XXXXXX";
    folder_ = ::mkdtemp(pattern.data());
    if (pinned) bench::WriteLongLists(folder_, folder_ + "/items.qly", false);
  }
  ~Settings() { std::filesystem::remove_all(folder_); }
  void Use() const {
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }

 private:
  std::string folder_;
};

// Handles events until the widget's window is exposed (or 10 s passed).
bool WaitForExposed(QWidget& widget) {
  QElapsedTimer waited;
  waited.start();
  while (!widget.windowHandle() || !widget.windowHandle()->isExposed()) {
    if (waited.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

const Settings& SettingsWith(bool pinned) {
  static const Settings none(false), many(true);
  return pinned ? many : none;
}

void FirstShow(benchmark::State& state, bool pinned) {
  SettingsWith(pinned).Use();
  for (auto _ : state) {
    state.PauseTiming();
    auto prompts = std::make_unique<platform::ui::ScriptedPromptService>();
    auto* scripted = prompts.get();
    platform::ui::InstallPrompts(std::move(prompts));
    auto app = std::make_unique<CLedgerwellApp>("Quillery");
    auto window = std::make_unique<CLedgerwellDlg>(*app);
    window->show();
    if (!WaitForExposed(*window)) abort();
    state.ResumeTiming();
    window->RunCommand(res::ID_SHOW_QUICK_LIST);
    const bool exposed = WaitForExposed(window->QuickList().Dialog());
    state.PauseTiming();
    if (!exposed || !window->QuickList().Shown() || !scripted->Failures().isEmpty()) abort();
    window.reset();
    app.reset();
    state.ResumeTiming();
  }
}

void BM_QuickListFirstShowEmpty(benchmark::State& state) { FirstShow(state, false); }
void BM_QuickListFirstShow10k(benchmark::State& state) { FirstShow(state, true); }

BENCHMARK(BM_QuickListFirstShowEmpty)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);
BENCHMARK(BM_QuickListFirstShow10k)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = InterleavedArguments(argc, argv);
  RatioReporter reporter(
      {{"quicklist_first_show_10k_vs_empty", "BM_QuickListFirstShow10k", "BM_QuickListFirstShowEmpty"}});
  return RunQtBenchmarks(static_cast<int>(args.size()), args.data(), false, {}, &reporter);
}
