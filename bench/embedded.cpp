// Reading a changed 20 MB watched export back into its item, from the
// watcher's report to the stored item shown (the change question answered
// by a script), beside a bare AddFile of the same file by the store core.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QComboBox>

#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchWindow.h"
#include "bench/QtBench.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "Ledgerwell/embedded/EmbeddedFiles.h"
#include "common/LedgerwellStand.h"
#include "platform/ui/Prompt.h"

namespace {

using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

constexpr size_t kFileSize = 20u << 20;

std::string g_bytes;

void WriteSource(const std::string& path, char mark) {
  g_bytes[0] = mark;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << g_bytes;
}

// A private settings world, the main window on a store holding the file,
// and its watched export, made once.
struct Bench : bench::WindowOnStore {
  std::string store, source, exported;

  Bench() : WindowOnStore("bench-embedded") {
    store = folder + "/notes.qly";
    source = folder + "/big.bin";
    g_bytes.resize(kFileSize);
    std::mt19937 rng(1);
    for (char& c : g_bytes) c = static_cast<char>(rng());
    WriteSource(source, 'a');
    Open(store);
    window->findChild<QComboBox*>(QString::number(res::IDC_ITEM_NAME))->setEditText("big");
    prompts->ExpectMessage(QStringLiteral("导入文件将覆盖原有数值,继续吗?"), Answer::Yes);
    prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, QString::fromStdString(source));
    window->RunCommand(res::ID_IMPORT_EMBEDDED);
    CEmbeddedFiles& files = window->Embedded();
    files.SetOpener([this](const QString& path) {
      exported = path.toStdString();
      return true;
    });
    files.ExportEmbeddedFile(false);
    if (exported.empty() || !prompts->Finished()) abort();
  }
};

std::unique_ptr<Bench> g_bench;

Bench& TheBench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void BM_CoreAddFile(benchmark::State& state) {
  const Bench& setup = TheBench();
  CLedgerwellStand store;
  std::string error;
  store.Open(setup.folder + "/core.qly", error);
  for (auto _ : state)
    if (!store.AddFile("big", setup.exported, "2026-12-17 10:00:00")) abort();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The report of a changed export to its item stored and shown: question,
// going to the item, reading the file with its identity checked, summary.
void BM_WatchedExportReadBack(benchmark::State& state) {
  Bench& setup = TheBench();
  CEmbeddedFiles& files = setup.window->Embedded();
  char mark = 'b';
  for (auto _ : state) {
    state.PauseTiming();
    WriteSource(setup.exported, mark++);
    setup.prompts->ExpectMessage(
        QStringLiteral("一个被编辑的内部文件:%1 被更改，是否重新装入.\r\n所属[big-%2]")
            .arg(QString::fromStdString(setup.exported), QString::fromStdString(setup.store)),
        Answer::Yes);
    setup.prompts->ExpectMessage(
        QStringLiteral("是否删除对内部文件:%1 的监控?").arg(QString::fromStdString(setup.exported)),
        Answer::No);
    state.ResumeTiming();
    files.OnWatchedFileChanged(setup.exported);
  }
  if (!setup.prompts->Finished() || !setup.prompts->Failures().isEmpty()) abort();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_CoreAddFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchedExportReadBack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunQtBenchmarks(argc, argv, false, [] { g_bench.reset(); });
}
