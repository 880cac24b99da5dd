// Saving lists of settings: the navigation history of 10 000 entries written
// as one batch, in the configuration INI and in the registry, beside the
// baseline of the same kind of keys written one by one (each write rewrites
// and syncs the whole file), and loading the saved list again.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "Ledgerwell/history/NavigationHistory.h"
#include "common/ProfileSettings.h"
#include "common/SettingsTable.h"
#include "platform/Profile.h"
#include "tests/TestFiles.h"

namespace {

// A private config folder for the registry file, for the whole run.
const test_support::TempDir& Folder() {
  static test_support::TempDir folder("bench-settings");
  static const bool pointed = setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1) == 0;
  (void)pointed;
  return folder;
}

// A loaded list (only a loaded list grows beyond 16 entries); tag makes the
// texts of one list differ from another's.
CNavigationHistory History(int entries, const std::u16string& tag = u"") {
  using settings::kHistory;
  using settings::Wide;
  ProfileSettings source(Folder().File("source.ini"));
  SettingsBatch batch;
  batch.WriteSettingInt(Wide(kHistory.section), Wide(kHistory.countKey), entries);
  for (int i = 0; i < entries; ++i) {
    const std::u16string n = platform::AnsiToUtf16(std::to_string(i));
    batch.WriteSetting(Wide(kHistory.section), Wide(settings::EntryKey(kHistory, 0, static_cast<size_t>(i))),
                       u"/home/user/笔记/工作" + n + u".qly");
    batch.WriteSetting(Wide(kHistory.section), Wide(settings::EntryKey(kHistory, 1, static_cast<size_t>(i))),
                       u"服务器密码 " + tag + n);
  }
  source.WriteSettings(batch);
  CNavigationHistory history;
  history.LoadHistory(source);
  return history;
}

void BM_IniWritesOneByOne(benchmark::State& state) {
  const std::string file = Folder().File("one-by-one.ini");
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      const std::string n = std::to_string(i);
      platform::WritePrivateProfileString(settings::kHistory.section,
                                          settings::EntryKey(settings::kHistory, 0, static_cast<size_t>(i)).c_str(),
                                          ("/home/user/notes/work" + n + ".qly").c_str(), file.c_str());
    }
  }
}

// Each save replaces the values of the one before, as saving at every close
// does once the list has changed.
void SaveHistory(benchmark::State& state, const std::string& iniFile) {
  const int entries = static_cast<int>(state.range(0));
  const CNavigationHistory lists[] = {History(entries, u"a"), History(entries, u"b")};
  ProfileSettings settings(iniFile);
  size_t turn = 0;
  for (auto _ : state) {
    if (!lists[turn++ % 2].SaveHistory(settings, nullptr)) state.SkipWithError("not saved");
  }
}

void BM_HistorySaveIni(benchmark::State& state) { SaveHistory(state, Folder().File("history.ini")); }
void BM_HistorySaveRegistry(benchmark::State& state) { SaveHistory(state, {}); }

void BM_HistoryLoadIni(benchmark::State& state) {
  const std::string file = Folder().File("load.ini");
  ProfileSettings settings(file);
  History(static_cast<int>(state.range(0))).SaveHistory(settings, nullptr);
  for (auto _ : state) {
    CNavigationHistory history;
    history.LoadHistory(settings);
    benchmark::DoNotOptimize(history.Entries().size());
  }
}

}  // namespace

BENCHMARK(BM_IniWritesOneByOne)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HistorySaveIni)->Arg(16)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySaveRegistry)->Arg(16)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryLoadIni)->Arg(16)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
