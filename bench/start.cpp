// The empty start: a new user (home, settings, runtime and temporary folders
// of their own, all empty) starts the main program, and the time runs until
// its first window is mapped on the display ($DISPLAY; with a window manager
// its frame). Beside it, the same start of the program that
// QUILLERY_BASELINE_PROGRAM names (a build of an earlier version), and the
// ratio of the two. The repetitions of both are interleaved, so a machine
// that slows down during the run slows both alike.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReport.h"

namespace {

constexpr auto kMapTimeout = std::chrono::seconds(30);

// Folders of a user who never ran the program; removed after the run.
class NewUser {
 public:
  NewUser() {
    std::string pattern = std::filesystem::temp_directory_path() / "quillery-start-XXXXXX";
    if (::mkdtemp(pattern.data())) root_ = pattern;
    for (const char* folder : {"home", "config", "runtime", "tmp", "cache", "data"})
      ::mkdir((root_ / folder).c_str(), 0700);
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

// Starts the program in a process group of its own, its output thrown away.
pid_t Launch(const std::string& program, const NewUser& user) {
  std::vector<std::string> settings = EnvironmentFor(user);
  std::vector<char*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execve(program.c_str(), arguments, environment.data());
    ::_exit(127);
  }
  ::close(null);
  return child;
}

void End(pid_t child) {
  ::kill(-child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// Whether a window that is not a menu or tip was mapped on the root window
// before the time ran out (or the program ended).
bool WaitForFirstMap(xcb_connection_t* display, pid_t child) {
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

void StartEmpty(benchmark::State& state, const char* program) {
  if (!program || !*program) {
    state.SkipWithError("QUILLERY_BASELINE_PROGRAM names no program");
    return;
  }
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> display(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(display.get())) {
    state.SkipWithError("no display to start the program on");
    return;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display.get())).data->root;
  const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(display.get(), root, XCB_CW_EVENT_MASK, &events);
  std::free(xcb_get_input_focus_reply(display.get(), xcb_get_input_focus(display.get()), nullptr));
  for (auto _ : state) {
    const NewUser user;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = Launch(program, user);
    const bool mapped = WaitForFirstMap(display.get(), child);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    End(child);
    if (!mapped) {
      state.SkipWithError("the program showed no window");
      return;
    }
  }
}

void BM_StartEmptyNow(benchmark::State& state) { StartEmpty(state, QUILLERY_BIN_DIR "/Quillery"); }
void BM_StartEmptyBaseline(benchmark::State& state) {
  StartEmpty(state, std::getenv("QUILLERY_BASELINE_PROGRAM"));
}

BENCHMARK(BM_StartEmptyNow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(15);
BENCHMARK(BM_StartEmptyBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
  // Interleaved unless the command line says otherwise (a later flag wins).
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter({{"start_empty_now_vs_baseline", "BM_StartEmptyNow", "BM_StartEmptyBaseline"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
