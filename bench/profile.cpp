// Listing the key names of a section and the section names of an INI file of
// 10 000 to 1 000 000 names (a 1 000 000-name file is about 25 MB), beside the
// baseline of reading one value of the same file: a listing should cost
// about one reading of the file, whatever the number of names.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Profile.h"
#include "tests/TestFiles.h"

namespace {

const test_support::TempDir& Folder() {
  static test_support::TempDir folder("bench-profile");
  return folder;
}

// One section of `names` keys, or `names` sections of one key each; made once
// per size and kind.
std::string IniFile(const std::string& kind, int names) {
  const std::string path = Folder().File(kind + std::to_string(names) + ".ini");
  if (test_support::ReadBytes(path).empty()) {
    std::string text = kind == "keys" ? "[List]\r\n" : "";
    for (int i = 0; i < names; ++i) {
      const std::string n = std::to_string(i);
      text += kind == "keys" ? "Entry" + n + "=/home/user/notes/work" + n + ".qly\r\n"
                             : "[Section" + n + "]\r\nk=" + n + "\r\n";
    }
    test_support::WriteBytes(path, text);
  }
  return path;
}

void BM_ReadOneValue(benchmark::State& state) {
  const std::string file = IniFile("keys", static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::ReadProfileString("List", "Missing", "", file));
}

void BM_ListKeys(benchmark::State& state) {
  const std::string file = IniFile("keys", static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::vector<std::string> keys = platform::ProfileKeys("List", file);
    if (keys.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong key count");
  }
}

void BM_ListSections(benchmark::State& state) {
  const std::string file = IniFile("sections", static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::vector<std::string> sections = platform::ProfileSectionNames(file);
    if (sections.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong section count");
  }
}

}  // namespace

BENCHMARK(BM_ReadOneValue)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListKeys)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSections)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
