#include "Ledgerwell/embedded/FileWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/File.h"
#include "platform/Path.h"

namespace embedded {
namespace {

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                   IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
// A file rewritten without pause still gets scanned after this many quiet
// periods, so a busy folder cannot hold a report back for ever.
constexpr int kMaxQuietRounds = 25;

void Signal(int event) {
  if (event < 0) return;
  const uint64_t one = 1;
  while (write(event, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Drain(int event) {
  uint64_t count = 0;
  while (read(event, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool IsReadable(const pollfd& fd) { return (fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0; }

int PollFor(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout) {
  int ready;
  do {
    ready = poll(fds, count, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  return ready;
}

}  // namespace

// The watcher thread's change notifications: one inotify instance, one watch
// per distinct folder of the list. Only the watcher thread touches it, so a
// watch is never removed while a wait still uses it.
class CFileWatcher::FolderWatch {
 public:
  FolderWatch() : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);  // drops every watch
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  int Fd() const { return fd_; }

  // Watches exactly the given folders. A folder that cannot be watched now
  // (missing, no access, out of watches) is tried again next time; its
  // files are still compared at every wake-up.
  void Reconcile(const std::set<std::string>& wanted) {
    if (fd_ < 0) return;
    for (auto it = watches_.begin(); it != watches_.end();) {
      if (wanted.count(it->first)) {
        ++it;
        continue;
      }
      const int wd = it->second;
      it = watches_.erase(it);
      if (!UsesWatch(wd)) inotify_rm_watch(fd_, wd);
    }
    for (const std::string& folder : wanted) {
      if (watches_.count(folder)) continue;
      const int wd = inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
      if (wd >= 0) watches_.emplace(folder, wd);
    }
  }

  // Reads every pending event. A folder whose watch the kernel dropped
  // (deleted, unmounted) is forgotten so that it is watched again once it
  // is back. An overflow needs nothing: every wake-up scans the whole list.
  void ReadEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t length = read(fd_, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) continue;
      if (length <= 0) return;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_IGNORED) Forget(event->wd);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  bool UsesWatch(int wd) const {
    for (const auto& [folder, used] : watches_)
      if (used == wd) return true;
    return false;
  }
  void Forget(int wd) {
    std::erase_if(watches_, [wd](const auto& watch) { return watch.second == wd; });
  }

  int fd_;
  std::map<std::string, int> watches_;  // folder -> watch; two names may share one
};

CFileWatcher::CFileWatcher(IFileWatcherReport& report, std::chrono::milliseconds waitTimeout,
                           std::chrono::milliseconds quietTime, std::chrono::milliseconds settleTime)
    : report_(report), waitTimeout_(waitTimeout), quietTime_(quietTime), settleTime_(settleTime) {}

CFileWatcher::~CFileWatcher() {
  SignalStop();
  Join();
  if (stopEvent_ >= 0) close(stopEvent_);
  if (rescanEvent_ >= 0) close(rescanEvent_);
}

bool CFileWatcher::Start() {
  if (thread_.joinable()) return true;
  // A stop signalled to an earlier run would end this one at once.
  if (stopEvent_ >= 0) close(stopEvent_);
  stopEvent_ = eventfd(0, EFD_CLOEXEC);
  if (rescanEvent_ < 0) rescanEvent_ = eventfd(0, EFD_CLOEXEC);
  if (stopEvent_ < 0 || rescanEvent_ < 0) return false;
  {
    std::lock_guard<std::mutex> lock(endLock_);
    ended_ = false;
  }
  thread_ = std::thread(&CFileWatcher::WatchFiles, this);
  return true;
}

void CFileWatcher::Rescan() { Signal(rescanEvent_); }

void CFileWatcher::SignalStop() { Signal(stopEvent_); }

bool CFileWatcher::WaitForEnd(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(endLock_);
  return endSignal_.wait_for(lock, timeout, [this] { return ended_; });
}

void CFileWatcher::Join() {
  if (thread_.joinable()) thread_.join();
}

void CFileWatcher::AddWatch(const std::string& path, const std::u16string& itemName,
                            const std::u16string& storePath, OlderWatches older) {
  FileTime time;
  GetFileModificationTime(path, time);  // left unread when it fails
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    if (older == OlderWatches::kReplace)
      std::erase_if(watchList_, [&](const auto& watch) {
        return watch.second.storePath == storePath && watch.second.itemName == itemName;
      });
    watchList_[path] = WatchEntry{storePath, itemName, time.identity};
  }
  Rescan();
}

void CFileWatcher::RemoveWatch(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    watchList_.erase(path);
  }
  Rescan();
}

bool CFileWatcher::GetWatch(const std::string& path, WatchEntry& entry) const {
  std::lock_guard<std::mutex> lock(watchLock_);
  const auto it = watchList_.find(path);
  if (it == watchList_.end()) return false;
  entry = it->second;
  return true;
}

void CFileWatcher::ResetWatchTime(const std::string& path) {
  SetWatchIdentity(path, FileIdentity{});
}

void CFileWatcher::SetWatchIdentity(const std::string& path, const FileIdentity& identity) {
  std::lock_guard<std::mutex> lock(watchLock_);
  const auto it = watchList_.find(path);
  if (it != watchList_.end()) it->second.identity = identity;
}

bool CFileWatcher::FindWatchByItem(const std::u16string& itemName, const std::u16string& storePath,
                                   std::string& path) const {
  std::lock_guard<std::mutex> lock(watchLock_);
  for (const auto& [file, entry] : watchList_) {
    if (entry.itemName == itemName && entry.storePath == storePath) {
      path = file;
      return true;
    }
  }
  return false;
}

size_t CFileWatcher::WatchedFileCount() const {
  std::lock_guard<std::mutex> lock(watchLock_);
  return watchList_.size();
}

// The watcher thread: scan, report what changed, wait for the next reason
// to look again.
void CFileWatcher::WatchFiles() {
  FolderWatch folders;
  for (;;) {
    // Reports go out with no lock held: the window's handler takes it.
    for (const std::string& path : ScanChanged()) report_.ReportChangedFile(path);
    folders.Reconcile(WatchedFolders());
    if (WaitForWake(folders) == Wake::Stop) break;
  }
  EndThread();
}

// Notes every file whose identity differs from the one last seen and that
// has settled, and takes its new identity as seen, so each change is
// reported once. An editor writing in place may pause inside its write: a
// file still changing is left for the scan that its next write brings, and
// one that cannot be read now (deleted, being replaced) for a later scan.
std::vector<std::string> CFileWatcher::ScanChanged() {
  std::vector<std::string> candidates;
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    for (const auto& [path, entry] : watchList_) {
      FileTime time;
      if (GetFileModificationTime(path, time) && !(time.identity == entry.identity)) candidates.push_back(path);
    }
  }
  std::vector<std::string> changed;
  for (const std::string& path : candidates) {
    if (!platform::WaitUntilSettled(path, settleTime_, platform::kSettleBound,
                                    [this](std::chrono::milliseconds pause) { return !StopAsked(pause); }))
      continue;
    FileTime time;
    if (!GetFileModificationTime(path, time)) continue;
    std::lock_guard<std::mutex> lock(watchLock_);
    const auto it = watchList_.find(path);
    if (it == watchList_.end() || time.identity == it->second.identity) continue;
    it->second.identity = time.identity;
    changed.push_back(path);
  }
  return changed;
}

// Waits up to pause; true when a stop was asked meanwhile (it stays asked).
bool CFileWatcher::StopAsked(std::chrono::milliseconds pause) const {
  pollfd fd{stopEvent_, POLLIN, 0};
  return PollFor(&fd, 1, pause) > 0 && IsReadable(fd);
}

std::set<std::string> CFileWatcher::WatchedFolders() const {
  std::set<std::string> folders;
  std::lock_guard<std::mutex> lock(watchLock_);
  for (const auto& [path, entry] : watchList_) {
    const std::string folder = platform::FolderOf(path);
    folders.insert(folder.empty() ? "." : folder);
  }
  return folders;
}

CFileWatcher::Wake CFileWatcher::WaitForWake(FolderWatch& folders) const {
  pollfd fds[3] = {{stopEvent_, POLLIN, 0}, {rescanEvent_, POLLIN, 0}, {folders.Fd(), POLLIN, 0}};
  const nfds_t count = folders.Fd() >= 0 ? 3 : 2;
  if (PollFor(fds, count, waitTimeout_) <= 0) return Wake::Scan;  // time-out
  if (IsReadable(fds[0])) return Wake::Stop;
  if (IsReadable(fds[1])) Drain(rescanEvent_);
  if (count == 3 && IsReadable(fds[2])) {
    folders.ReadEvents();
    if (!WaitForQuiet(folders)) return Wake::Stop;
  }
  return Wake::Scan;
}

// Lets a save that arrives in pieces finish before the scan. False when
// asked to stop meanwhile.
bool CFileWatcher::WaitForQuiet(FolderWatch& folders) const {
  for (int round = 0; round < kMaxQuietRounds; ++round) {
    pollfd fds[2] = {{stopEvent_, POLLIN, 0}, {folders.Fd(), POLLIN, 0}};
    if (PollFor(fds, 2, quietTime_) <= 0) return true;
    if (IsReadable(fds[0])) return false;
    folders.ReadEvents();
  }
  return true;
}

void CFileWatcher::EndThread() {
  std::lock_guard<std::mutex> lock(endLock_);
  ended_ = true;
  endSignal_.notify_all();
}

}  // namespace embedded
