// The start as a user sees it: a user (home, settings, runtime and temporary
// folders of their own, fresh for every start) starts the main program, and
// the time runs until its first window is mapped on the display ($DISPLAY;
// with a window manager its frame). The start is timed empty, with a large
// store to open and with long lists in the user's settings. Each is timed for
// the program built here and, when QUILLERY_BASELINE_PROGRAM names one, for
// that program too (a build of an earlier version). The repetitions of all
// are interleaved, so a machine that slows down during the run slows each
// alike, and the ratios between them are printed.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchLists.h"
#include "bench/BenchStores.h"
#include "bench/RatioReport.h"
#include "common/LedgerwellStand.h"

namespace {

constexpr auto kMapTimeout = std::chrono::seconds(30);

// What the larger starts find, made once per run in a private folder under
// /tmp: a store of bench::kItems text items of about bench::kTextSize bytes,
// and the settings of a user with bench::kListEntries pinned entries and as many
// entries of the navigation history, as a registry file to copy.
class StartData {
 public:
  static const StartData& Get() {
    static StartData data;
    return data;
  }
  std::string store;
  std::string pinnedAndHistory;

 private:
  StartData() {
    std::string pattern = "/tmp/quillery-start-data-XXXXXX";
    folder_ = ::mkdtemp(pattern.data());
    store = folder_ + "/items.qly";
    MakeStore();
    pinnedAndHistory = bench::WriteLongLists(folder_ + "/config", store, true);
  }
  ~StartData() { std::filesystem::remove_all(folder_); }

  void MakeStore() const {
    std::mt19937 rng(1);
    CLedgerwellStand writer;
    std::string error;
    writer.Open(store, error);
    for (int i = 0; i < bench::kItems; ++i)
      writer.SetValue("item " + std::to_string(i), bench::RandomText(rng, bench::kTextSize));
    if (writer.Save(store, error) != STAND_OK) std::abort();
  }

  std::string folder_;
};

// Folders of a user who never ran the program, or whose settings are a copy
// of a registry file; removed after the run.
class NewUser {
 public:
  explicit NewUser(const std::string& registry = {}) {
    std::string pattern = std::filesystem::temp_directory_path() / "quillery-start-XXXXXX";
    if (::mkdtemp(pattern.data())) root_ = pattern;
    for (const char* folder : {"home", "config", "runtime", "tmp", "cache", "data"})
      ::mkdir((root_ / folder).c_str(), 0700);
    if (registry.empty()) return;
    ::mkdir((root_ / "config" / "Kilnworks").c_str(), 0700);
    std::filesystem::copy_file(registry, root_ / "config" / "Kilnworks" / "registry.ini");
  }
  ~NewUser() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::vector<std::string> Environment() const {
    return {"HOME=" + (root_ / "home").string(),          "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(), "TMPDIR=" + (root_ / "tmp").string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(),  "XDG_DATA_HOME=" + (root_ / "data").string()};
  }

 private:
  std::filesystem::path root_;
};

// The environment of this process with the user's folders in place of its own.
std::vector<std::string> EnvironmentFor(const NewUser& user) {
  const std::vector<std::string> own = user.Environment();
  std::vector<std::string> all;
  for (char** entry = environ; *entry; ++entry) {
    const std::string setting(*entry);
    const std::string name = setting.substr(0, setting.find('=') + 1);
    bool replaced = false;
    for (const std::string& mine : own) replaced = replaced || mine.starts_with(name);
    if (!replaced) all.push_back(setting);
  }
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// Starts the program (with the store to open, when given) in a process group
// of its own, its output thrown away.
pid_t Launch(const std::string& program, const std::string& store, const NewUser& user) {
  std::vector<std::string> settings = EnvironmentFor(user);
  std::vector<char*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  std::vector<char*> arguments{const_cast<char*>(program.c_str())};
  if (!store.empty()) arguments.push_back(const_cast<char*>(store.c_str()));
  arguments.push_back(nullptr);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execve(program.c_str(), arguments.data(), environment.data());
    ::_exit(127);
  }
  ::close(null);
  return child;
}

// The program and what it started; the program also when it had no time to
// make its group yet.
void End(pid_t child) {
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

using Display = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// Whether a window that is not a menu or tip was mapped on the root window
// before the time ran out (or the program ended).
bool WaitForMap(xcb_connection_t* display, pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kMapTimeout;
  pollfd watch{xcb_get_file_descriptor(display), POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(display)) {
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                          !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
      std::free(event);
      if (mapped) return true;
    }
    if (xcb_connection_has_error(display) || ::waitpid(child, nullptr, WNOHANG) == child) return false;
    ::poll(&watch, 1, 20);
  }
  return false;
}

// What one start finds.
struct Start {
  std::string store;     // the store to open; none for the empty start
  std::string registry;  // the user's registry file; none for a new user
};

void TimeStart(benchmark::State& state, const char* program, const Start& start) {
  if (!program || !*program) {
    state.SkipWithError("no program to start");
    return;
  }
  const Display display(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(display.get())) {
    state.SkipWithError("no display to start the program on");
    return;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display.get())).data->root;
  const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(display.get(), root, XCB_CW_EVENT_MASK, &events);
  std::free(xcb_get_input_focus_reply(display.get(), xcb_get_input_focus(display.get()), nullptr));
  for (auto _ : state) {
    const NewUser user(start.registry);
    const auto began = std::chrono::steady_clock::now();
    const pid_t child = Launch(program, start.store, user);
    const bool mapped = WaitForMap(display.get(), child);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    End(child);
    if (!mapped) {
      state.SkipWithError("the program showed no window");
      return;
    }
  }
}

struct Scenario {
  const char* name;
  std::function<Start()> start;
};

const Scenario kScenarios[] = {
    {"StartEmpty", [] { return Start{}; }},
    {"StartStore10k", [] { return Start{StartData::Get().store, {}}; }},
    {"StartLists10k", [] { return Start{{}, StartData::Get().pinnedAndHistory}; }},
};

void Register(const std::string& name, const char* program, const Scenario& scenario) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [program, &scenario](benchmark::State& state) {
                                 TimeStart(state, program, scenario.start());
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3)
      ->Repetitions(15);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = InterleavedArguments(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  const char* baseline = std::getenv("QUILLERY_BASELINE_PROGRAM");
  std::vector<RatioReporter::Ratio> ratios{
      {"start_empty_now_vs_baseline", "BM_StartEmptyNow", "BM_StartEmptyBaseline"}};
  for (const char* build : {"Now", "Baseline"}) {
    const std::string b = build;
    if (b == "Baseline" && (!baseline || !*baseline)) continue;
    for (const Scenario& scenario : kScenarios)
      Register("BM_" + std::string(scenario.name) + b, b == "Now" ? QUILLERY_BIN_DIR "/Quillery" : baseline,
               scenario);
    const std::string suffix = b == "Now" ? "" : "_baseline";
    ratios.push_back({"start_10k_store_vs_empty" + suffix, "BM_StartStore10k" + b, "BM_StartEmpty" + b});
    ratios.push_back({"start_10k_lists_vs_empty" + suffix, "BM_StartLists10k" + b, "BM_StartEmpty" + b});
  }
  RatioReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
