// A program for tests that start programs: it records what it was given and
// can stand in for an editor or a tool.
//
// Environment:
//   PROBE_RECORD    file the record goes to: NUL-separated "key=value" fields,
//                   cwd=, arg= (each argument, argv[0] first), fd=N:target (each
//                   open descriptor, as the probe found it on starting), mark=
//                   (PROBE_MARK), sigpipe= (ign or dfl), blocked= (how many signals
//                   the probe started with blocked), last_mode= and last_content=
//                   (the file named by the last argument, octal permission bits
//                   and bytes)
//   PROBE_APPEND    bytes appended to the file named by the last argument
//   PROBE_SLEEP_MS  milliseconds to wait before ending
//   PROBE_EXIT      exit code
//   PROBE_INI_SET   lines "key=value" written, as a list editor in list mode
//                   writes them, into the section named by argv[5] of the INI
//                   file named by argv[4]; "key=" alone deletes the key
//   PROBE_SNAPSHOT  a number N: the file named by argv[N] as the probe found
//                   it on starting, recorded as snap_mode= and snap_content=
//                   (for files that are gone once the probe has ended)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Profile.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Field(std::string& record, const std::string& key, const std::string& value) {
  record += key + "=" + value;
  record += '\0';
}

// Read before the probe opens anything of its own.
void RecordDescriptors(std::string& record) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(dir)) continue;
    char target[4096];
    const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    Field(record, "fd", name + ":" + std::string(target, length > 0 ? length : 0));
  }
  closedir(dir);
}

void RecordSignals(std::string& record) {
  struct sigaction pipe {};
  sigaction(SIGPIPE, nullptr, &pipe);
  Field(record, "sigpipe", pipe.sa_handler == SIG_IGN ? "ign" : "dfl");
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  int count = 0;
  for (int signal = 1; signal < NSIG; ++signal) count += sigismember(&blocked, signal) == 1;
  Field(record, "blocked", std::to_string(count));
}

void RecordFile(std::string& record, const std::string& path, const std::string& prefix) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
  Field(record, prefix + "_mode", mode);
  std::ifstream in(path, std::ios::binary);
  Field(record, prefix + "_content", std::string(std::istreambuf_iterator<char>(in), {}));
}

// Stands in for the list editor's edits of its list.
void ApplyIniEdits(int argc, char** argv, const std::string& edits) {
  if (argc < 6) return;
  std::vector<platform::ProfileWrite> writes;
  std::istringstream lines(edits);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos)
      writes.push_back({argv[5], line.substr(0, equals), line.substr(equals + 1)});
  }
  for (const auto& write : writes)
    platform::WritePrivateProfileString(write.section.c_str(), write.key.c_str(),
                                        write.value.empty() ? nullptr : write.value.c_str(), argv[4]);
}

}  // namespace

int main(int argc, char** argv) {
  std::string record;
  RecordDescriptors(record);
  char cwd[4096];
  Field(record, "cwd", getcwd(cwd, sizeof cwd) ? cwd : "");
  for (int i = 0; i < argc; ++i) Field(record, "arg", argv[i]);
  Field(record, "mark", Env("PROBE_MARK"));
  RecordSignals(record);
  const std::string last = argc > 1 ? argv[argc - 1] : "";
  if (!last.empty()) RecordFile(record, last, "last");
  if (const std::string snapshot = Env("PROBE_SNAPSHOT"); !snapshot.empty()) {
    const int n = std::atoi(snapshot.c_str());
    if (n > 0 && n < argc) RecordFile(record, argv[n], "snap");
  }

  if (!Env("PROBE_RECORD").empty()) std::ofstream(Env("PROBE_RECORD"), std::ios::binary) << record;
  if (!Env("PROBE_APPEND").empty() && !last.empty())
    std::ofstream(last, std::ios::binary | std::ios::app) << Env("PROBE_APPEND");
  if (!Env("PROBE_INI_SET").empty()) ApplyIniEdits(argc, argv, Env("PROBE_INI_SET"));
  if (!Env("PROBE_SLEEP_MS").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Env("PROBE_SLEEP_MS").c_str())));
  return std::atoi(Env("PROBE_EXIT").c_str());
}
