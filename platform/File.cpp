#include "platform/File.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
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

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, next, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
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
  struct stat st{};
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = ErrnoText("cannot read", path);
      ::close(fd);
      out.clear();
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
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
  error_.clear();
  mode_t fileMode = mode == kUsualMode ? 0666 & ~ProcessUmask() : 0600;
  struct stat st{};
  if (mode == kKeepMode || mode == kUsualMode) {
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fileMode = st.st_mode & 07777;
  } else {
    fileMode = static_cast<mode_t>(mode);
  }
  std::string dir = FolderOf(target);
  if (dir.empty()) dir = ".";
  fd_ = CreateUniqueFile(dir, "." + FileNameOf(target) + ".", ".tmp", temp_);
  if (fd_ < 0) {
    error_ = ReplaceFailure("cannot create a temporary file beside", target);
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
  if (!WriteAll(fd_, data, size)) {
    error_ = ReplaceFailure("cannot write", temp_);
    failed_ = true;
    return false;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0 || failed_) {
    Abort();
    return false;
  }
  if (::fsync(fd_) != 0) {
    error_ = ReplaceFailure("cannot flush", temp_);
    Abort();
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = ReplaceFailure("cannot close", temp_);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = ReplaceFailure("cannot replace", target_);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicFile::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

int LastReplaceError() { return t_replaceError; }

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
