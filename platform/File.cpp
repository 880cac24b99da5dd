#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Path.h"

namespace platform {
namespace {

thread_local int t_replaceError = 0;

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The text of a failed replacement step; its errno is kept for the caller.
std::string ReplaceFailure(const std::string& what, const std::string& path) {
  t_replaceError = errno;
  return ErrnoText(what, path);
}

// The errno for a path that exists but is no regular file.
int NotRegularError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// The temporary files of a replacement are hidden beside their target:
// "." name "." six characters of mkstemps ".tmp".
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kUniqueChars = 6;

std::string TempPrefix(const std::string& target) {
  std::string prefix = ".";
  prefix.append(FileNameOf(target)).append(".");
  return prefix;
}

bool IsTempName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kUniqueChars + kTempSuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kTempSuffix))
    return false;
  const std::string_view unique = name.substr(prefix.size(), kUniqueChars);
  return std::all_of(unique.begin(), unique.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// A writer holds an exclusive lock on its temporary file until the file is
// renamed or removed, so one that can be locked was left by a writer that
// ended without either (a kill, a crash, a power cut). It is removed only
// while locked and still under its name.
void RemoveIfAbandoned(int dirFd, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(dirFd, name, O_RDONLY | kFlags);
  if (fd < 0) fd = ::openat(dirFd, name, O_WRONLY | kFlags);  // a target of mode 0200
  if (fd < 0) return;
  struct stat held{}, named{};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino)
    ::unlinkat(dirFd, name, 0);
  ::close(fd);
}

// Creates the locked temporary file for target in dir. A clean-up that
// locked the new file first has removed it: then another one is made.
int CreateLockedTemp(const std::string& dir, const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = CreateUniqueFile(dir, TempPrefix(target), std::string(kTempSuffix), temp);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX) != 0) {
      ::unlink(temp.c_str());
      ::close(fd);
      return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

void RemoveAbandonedTemporaries(const std::string& target) {
  const std::string dir = FolderToOpen(target);
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  const std::string prefix = TempPrefix(target);
  while (const dirent* entry = ::readdir(folder))
    if (IsTempName(entry->d_name, prefix)) RemoveIfAbandoned(::dirfd(folder), entry->d_name);
  ::closedir(folder);
}

int ZeroWriteError(int fd) {
  struct statvfs space{};
  return ::fstatvfs(fd, &space) == 0 && space.f_bavail == 0 ? ENOSPC : EIO;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, next, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // Nothing written and no error: errno still holds some earlier
      // failure, which must not be given as the reason.
      errno = ZeroWriteError(fd);
      return false;
    }
    next += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int OpenRegularFile(const std::string& path) {
  // Looked at before it is opened: opening a device can have effects of its
  // own, and opening a FIFO waits for a writer.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = NotRegularError(st.st_mode);
    return -1;
  }
  // Non-blocking and checked again: the path may have changed in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = NotRegularError(st.st_mode);
    ::close(fd);
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
  out.clear();
  int fd = OpenRegularFile(path);
  if (fd < 0) {
    if (error) *error = ErrnoText("cannot open", path);
    return false;
  }
  // Read in place, into room for the file as it is now and a byte more, so
  // its end is seen without growing the text; a file that grew meanwhile
  // gets more room.
  struct stat st{};
  const size_t size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  ResizeLargeText(out, size + 1);
  size_t done = 0;
  while (true) {
    if (done == out.size()) out.resize(std::max<size_t>(2 * done, 65536));
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = ErrnoText("cannot read", path);
      ::close(fd);
      out.clear();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(done);
  return true;
}

void ResizeLargeText(std::string& text, size_t size) {
  constexpr uintptr_t kPage = 4096, kHugePage = 2 << 20;
  text.clear();
  text.reserve(size);
  const auto inner = [&](uintptr_t unit) {
    const uintptr_t start = (reinterpret_cast<uintptr_t>(text.data()) + unit - 1) & ~(unit - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(text.data()) + size) & ~(unit - 1);
    return std::pair(reinterpret_cast<void*>(start), end > start ? end - start : 0);
  };
  if (size >= 4 * kHugePage) {
    const auto [start, length] = inner(kHugePage);
    if (length > 0) madvise(start, length, MADV_HUGEPAGE);
  } else if (size >= 16 * kPage) {
    // Kernels before 5.14 refuse it; the pages then come as they are written.
    const auto [start, length] = inner(kPage);
    if (length > 0) madvise(start, length, MADV_POPULATE_WRITE);
  }
  // Not zeroed here: a writer on every core fills a large text, and a fresh
  // page is cleared by the system on the core that first writes it. Zeroed
  // here, all of it was cleared on this one thread, which took longer than
  // filling it.
  text.resize_and_overwrite(size, [](char*, size_t n) { return n; });
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  std::string parent = FolderOf(path);
  if (!parent.empty() && parent != path && !IsDirectory(parent) && !MakeFolders(parent, mode)) return false;
  return ::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsDirectory(path));
}

std::string WriteTarget(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

AtomicFile::~AtomicFile() { Abort(); }

namespace {

// Read without changing it: setting the mask to read it back would leave it
// wrong for a moment for every other thread.
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

}  // namespace

bool AtomicFile::Open(const std::string& path, int mode, LinkAtTarget link) {
  Abort();
  t_replaceError = 0;
  const std::string target = link == LinkAtTarget::kFollow ? WriteTarget(path) : path;
  target_ = target;
  failed_ = false;
  written_ = submitted_ = 0;
  syncError_ = 0;
  error_.clear();
  mode_t fileMode = mode == kUsualMode ? 0666 & ~ProcessUmask() : 0600;
  struct stat st{};
  if (mode == kKeepMode || mode == kUsualMode) {
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fileMode = st.st_mode & 07777;
  } else {
    fileMode = static_cast<mode_t>(mode);
  }
  const std::string dir = FolderToOpen(target);
  RemoveAbandonedTemporaries(target);
  fd_ = CreateLockedTemp(dir, target, temp_);
  // The lock lives as long as one descriptor of the file is open: this one
  // holds it across the close that checks the write, until the rename.
  if (fd_ >= 0) lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0 || lockFd_ < 0) {
    error_ = ReplaceFailure("cannot create a temporary file beside", target);
    Abort();
    return false;
  }
  if (::fchmod(fd_, fileMode) != 0) {
    error_ = ReplaceFailure("cannot set the mode of", temp_);
    Abort();
    return false;
  }
  return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  // A large file goes to the disk while the rest is still being written, so
  // the sync in Commit waits only for its last part; the sync alone tells
  // whether the bytes are safe.
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const size_t step = std::min(size, kWriteBackStep - (written_ - submitted_));
    if (!WriteAll(fd_, bytes, step)) {
      error_ = ReplaceFailure("cannot write", temp_);
      failed_ = true;
      return false;
    }
    bytes += step;
    size -= step;
    written_ += step;
    if (written_ - submitted_ == kWriteBackStep) {
      ::sync_file_range(fd_, static_cast<off_t>(submitted_), static_cast<off_t>(kWriteBackStep),
                        SYNC_FILE_RANGE_WRITE);
      submitted_ = written_;
      SyncBeside();
    }
  }
  return true;
}

// A sync takes about as long as what it finds unsynced (a virtual disk
// flushes its host's cache too), so what is written so far is synced on a
// thread of its own while the rest is written, and Commit's sync finds little
// left. The writer only asks, at every step handed to the disk: it never
// waits for a sync, and the asks made while one runs are answered by the next.
// (Waiting for the last sync before asking the next, every 64 MiB, left the
// writer blocked and up to 64 MiB for Commit: a 200 MB store took ~20 ms more.)
void AtomicFile::SyncBeside() {
  if (!syncer_.joinable()) {
    syncsAsked_ = 1;
    writingOver_ = false;
    try {
      syncer_ = std::thread(&AtomicFile::SyncWhileWriting, this);
    } catch (const std::system_error&) {
      // No thread to be had: Commit syncs it all.
    }
    return;
  }
  {
    std::lock_guard lock(syncMutex_);
    ++syncsAsked_;
  }
  syncWanted_.notify_one();
}

void AtomicFile::SyncWhileWriting() {
  std::unique_lock lock(syncMutex_);
  for (size_t made = 0;;) {
    syncWanted_.wait(lock, [&] { return writingOver_ || syncsAsked_ > made; });
    if (writingOver_) return;
    made = syncsAsked_;  // one sync covers every ask made before it starts
    lock.unlock();
    if (::fdatasync(fd_) != 0 && syncError_ == 0) syncError_ = errno;
    lock.lock();
  }
}

void AtomicFile::StopSyncing() {
  if (!syncer_.joinable()) return;
  {
    std::lock_guard lock(syncMutex_);
    writingOver_ = true;
  }
  syncWanted_.notify_one();
  syncer_.join();
}

bool AtomicFile::Commit(const std::function<bool()>& beforeRename) {
  if (fd_ < 0 || failed_) {
    Abort();
    return false;
  }
  StopSyncing();
  // A failure the earlier sync saw is not seen again by this one.
  if (syncError_ != 0) errno = syncError_;
  if (syncError_ != 0 || ::fsync(fd_) != 0) {
    error_ = ReplaceFailure("cannot flush", temp_);
    Abort();
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = ReplaceFailure("cannot close", temp_);
    Abort();
    return false;
  }
  if (beforeRename && !beforeRename()) {
    errno = EAGAIN;
    error_ = ReplaceFailure("changed meanwhile:", target_);
    Abort();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = ReplaceFailure("cannot replace", target_);
    Abort();
    return false;
  }
  temp_.clear();
  // The state of the new file as it is under its name (a rename changes the
  // change time), taken from the descriptor so that it is this file's even
  // when another one replaces it at once.
  ::fstat(lockFd_, &committed_);
  Abort();  // lets go of the lock
  // Until the folder is synced the rename may not survive a power cut: the
  // old file would come back after a save that was reported done.
  if (!SyncFolderOf(target_)) {
    error_ = ReplaceFailure("cannot flush the folder of", target_);
    return false;
  }
  return true;
}

void AtomicFile::Abort() {
  StopSyncing();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Removed while still locked, so no clean-up takes it for abandoned.
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

int LastReplaceError() { return t_replaceError; }

bool SyncFolderOf(const std::string& path) {
  const std::string dir = FolderToOpen(path);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder at all; they say so with EINVAL.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

bool SameFileState(const struct stat& a, const struct stat& b) {
  auto same = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && same(a.st_mtim, b.st_mtim) &&
         same(a.st_ctim, b.st_ctim);
}

namespace {

// How long ago the file's state last changed, by the system's clock.
std::chrono::nanoseconds SinceChanged(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec - st.st_ctim.tv_sec) +
         std::chrono::nanoseconds(now.tv_nsec - st.st_ctim.tv_nsec);
}

}  // namespace

std::optional<struct stat> WaitUntilSettled(const std::string& path, std::chrono::milliseconds settle,
                                            std::chrono::milliseconds bound,
                                            const std::function<bool(std::chrono::milliseconds)>& pause) {
  const auto start = std::chrono::steady_clock::now();
  struct stat seen{};
  if (::stat(path.c_str(), &seen) != 0) return std::nullopt;
  for (;;) {
    // A file whose change time is already that old has been still that
    // long: a store replaced a while ago is taken at once.
    const auto age = SinceChanged(seen);
    if (age >= settle) return seen;
    if (std::chrono::steady_clock::now() - start + settle > bound) return std::nullopt;
    if (!pause) {
      std::this_thread::sleep_for(settle);
    } else if (!pause(settle)) {
      return std::nullopt;
    }
    struct stat again{};
    if (::stat(path.c_str(), &again) != 0) return std::nullopt;
    if (SameFileState(seen, again)) return again;
    seen = again;
  }
}

WriterLock::~WriterLock() { Release(); }

void WriterLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool WriterLock::Take(const std::string& target, std::chrono::milliseconds wait) {
  Release();
  const std::string real = WriteTarget(target);
  const std::string lockPath = JoinPath(FolderOf(real).empty() ? "." : FolderOf(real), LockFileName(real));
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    // No lock file can be made where no file can be written either: the
    // write itself then says why.
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fd_ = fd;
  return true;
}

// Appended rather than concatenated: GCC 12 takes "." + name for an
// overlapping copy and warns.
std::string WriterLock::LockFileName(const std::string& target) {
  std::string name(".");
  name.append(FileNameOf(target)).append(".lock");
  return name;
}

bool ReplaceFile(const std::string& target, std::string_view content, int mode, std::string* error) {
  AtomicFile file;
  bool ok = file.Open(target, mode) && file.Write(content) && file.Commit();
  if (!ok && error) *error = file.Error();
  return ok;
}

namespace {
std::string g_tempDir;
std::once_flag g_tempOnce;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

void RemoveTempDir() {
  if (!g_tempDir.empty()) nftw(g_tempDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
}  // namespace

std::string PrivateTempDir() {
  std::call_once(g_tempOnce, [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = JoinPath(base && *base ? base : "/tmp", "kilnworks-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
      g_tempDir = buffer.data();
      std::atexit(RemoveTempDir);
    }
  });
  return g_tempDir;
}

bool ScratchFolder::Create(const std::string& prefix) {
  Remove();
  const std::string base = PrivateTempDir();
  if (base.empty()) return false;
  std::string pattern = JoinPath(base, prefix + "XXXXXX");
  if (!mkdtemp(pattern.data())) return false;
  path_ = pattern;
  return true;
}

void ScratchFolder::Remove() {
  if (!path_.empty()) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  path_.clear();
}

std::string RuntimeDir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value && value[0] == '/') return value;
  return PrivateTempDir();
}

std::string VendorFolder(const std::string& base) {
  std::string folder = JoinPath(base, "Kilnworks");
  MakeFolders(folder, 0700);
  return folder;
}

int CreateUniqueFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                     std::string& pathOut) {
  std::string pattern = JoinPath(dir, prefix + "XXXXXX" + suffix);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemps opens with O_EXCL and mode 0600.
  int fd = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd >= 0) pathOut = buffer.data();
  return fd;
}

}  // namespace platform
