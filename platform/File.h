// Whole-file reads, atomic replacement, private temporary files, and the
// per-user folders the system creates for itself.
//
// Every file the system writes in place of an older one goes through
// AtomicFile: a temporary file in the same folder, a checked write, flush,
// fsync and close, then rename over the target and sync the folder. On any
// failure before the rename the old file is untouched and the temporary file
// removed. The writer holds an exclusive
// flock on its temporary file until it is renamed or removed; one that can be
// locked was abandoned (the writer was killed) and is removed before the next
// write to the same target.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Opens a file the system reads on a user's behalf. Only a regular file is
// opened, and never in a way that can block: a FIFO, socket or device at the
// path would freeze the caller in open() or read(). -1 with errno set when it
// cannot be opened: ENOENT for a missing file (callers tell "no file yet"
// from "unreadable" by it), EISDIR for a folder, EINVAL for anything else
// that is not a regular file.
int OpenRegularFile(const std::string& path);
bool IsRegularFile(const std::string& path);

// Reads the whole file, a regular file only (see OpenRegularFile). False
// (and an errno text in *error) when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

// Sizes text to size bytes (their values unspecified until written) for a
// writer that fills all of it. Fresh memory faulted in a page at a time cost
// more than filling it (a megabyte took 4 ms), so the room of a large text is
// made ready first: tens of megabytes ask for huge pages (a hint the system
// may ignore), less is put in place by one call.
void ResizeLargeText(std::string& text, size_t size);

// Writes all size bytes to fd, going on after interruptions and short
// writes. False (errno set) when a write fails; a write that takes nothing
// without an error sets ENOSPC when the file system is full, else EIO.
bool WriteAll(int fd, const void* data, size_t size);

bool FileExists(const std::string& path);
// A regular file (a link followed) whose mode bits deny its owner writing.
// The bits decide, not access(): root may write anything, but a file its
// owner made read-only is not for the system to replace.
bool IsReadOnlyFile(const std::string& path);
bool IsDirectory(const std::string& path);

// Creates a folder and its parents with the given mode (existing ones stay).
bool MakeFolders(const std::string& path, mode_t mode = 0700);

// The file a write to path should replace: the file a symbolic link names,
// so that the link survives the replacement; a path that does not resolve (no
// file yet, a dangling link) is used as it is.
std::string WriteTarget(const std::string& path);

// What a symbolic link found at the target means.
enum class LinkAtTarget {
  kFollow,   // a file the system owns: the link stays, the file it names is replaced
  kReplace,  // a file put where the user chose: the link itself is replaced, so
             // a planted link never redirects the data elsewhere
};

// Streaming atomic replacement. Mode: kKeepMode keeps the mode of an existing
// target (0600 for a new one); kUsualMode keeps it too, and gives a new one
// 0666 less the process's umask, as any program writing a file would; any
// other value is used as it is. A target that is a symbolic link stays one
// (see LinkAtTarget).
class AtomicFile {
 public:
  static constexpr int kKeepMode = -1;
  static constexpr int kUsualMode = -2;

  AtomicFile() = default;
  ~AtomicFile();  // aborts when not committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Open(const std::string& target, int mode = kKeepMode,
            LinkAtTarget link = LinkAtTarget::kFollow);
  bool Write(const void* data, size_t size);
  bool Write(std::string_view data) { return Write(data.data(), data.size()); }
  // Flushes, syncs, closes, renames and syncs the folder. beforeRename, when
  // given, runs last before the rename; its false renames nothing (EAGAIN).
  // False before the rename leaves the target untouched; a folder that cannot
  // be synced after it fails the commit with the new file in place.
  bool Commit(const std::function<bool()>& beforeRename = {});
  void Abort();
  const std::string& Error() const { return error_; }
  // The new file as it was under its name right after a commit.
  const struct stat& Committed() const { return committed_; }

 private:
  void SyncBeside();
  void SyncWhileWriting();
  void StopSyncing();

  int fd_ = -1;
  struct stat committed_ {};
  int lockFd_ = -1;  // the same open file as fd_, kept until the rename
  std::string target_;
  std::string temp_;
  std::string error_;
  bool failed_ = false;
  // Bytes written, and those of them handed to the disk before Commit.
  size_t written_ = 0, submitted_ = 0;
  // The thread that syncs beside the writing, and what it is asked: a sync
  // each time syncsAsked_ grows, until writingOver_.
  std::thread syncer_;
  std::mutex syncMutex_;
  std::condition_variable syncWanted_;
  size_t syncsAsked_ = 0;
  bool writingOver_ = false;
  int syncError_ = 0;  // the errno of a sync beside the writing that failed
  static constexpr size_t kWriteBackStep = 8 << 20;
};

// Removes the temporary files that replacements of target left behind and
// that no writer holds any more; other files beside it are never touched.
// AtomicFile does this before every write.
void RemoveAbandonedTemporaries(const std::string& target);

// The errno of the last AtomicFile step that failed on this thread, 0 when
// none has; it names the reason a store could not be written to the user.
int LastReplaceError();

// Syncs the folder that holds path, so that a rename into it is on the disk.
bool SyncFolderOf(const std::string& path);

// Inode, size, modification and change time alike.
bool SameFileState(const struct stat& a, const struct stat& b);

// A file another program may be writing in place is taken only once it has
// settled: the same state across settle (or a change time that old), looked
// at until bound runs out. Its state then; nothing when it kept changing, is
// gone, or pause (which waits, and may answer false to stop) said stop.
inline constexpr std::chrono::milliseconds kSettleTime{500};
inline constexpr std::chrono::milliseconds kSettleBound{3000};
std::optional<struct stat> WaitUntilSettled(
    const std::string& path, std::chrono::milliseconds settle = kSettleTime,
    std::chrono::milliseconds bound = kSettleBound,
    const std::function<bool(std::chrono::milliseconds)>& pause = {});

// The advisory lock that every writer of a file takes from its look at the
// file through the rename of its new version: an exclusive flock on the
// hidden file ".<name>.lock" beside the file (the file a link names), which
// stays in the folder. Other processes on this machine, and on others that
// share the folder over NFS, honour it.
class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // False when another writer holds it all through wait. Where no lock file
  // can be made (a folder nobody may write) it is true without a lock.
  bool Take(const std::string& target, std::chrono::milliseconds wait);
  void Release();
  static std::string LockFileName(const std::string& target);

 private:
  int fd_ = -1;
};

// One-shot form of AtomicFile.
bool ReplaceFile(const std::string& target, std::string_view content,
                 int mode = AtomicFile::kKeepMode, std::string* error = nullptr);

// The process's private temporary folder: created once under $TMPDIR (or /tmp)
// with mode 0700 and removed with its files when the process exits normally.
std::string PrivateTempDir();

// A fresh folder (0700) of its own inside the private temporary folder, for a
// private file handed to another program: removed, with whatever that program
// left beside the file, when the object goes or is given another folder.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder() { Remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // A new folder named prefix and six random characters; false when none
  // could be made.
  bool Create(const std::string& prefix);
  // Empty while there is no folder.
  const std::string& Path() const { return path_; }
  void Remove();

 private:
  std::string path_;
};

// $XDG_RUNTIME_DIR (no trailing '/'), or the private temporary folder.
std::string RuntimeDir();

// The vendor folder below a per-user folder ("<base>/Kilnworks"), created
// with mode 0700 when missing.
std::string VendorFolder(const std::string& base);

// Creates a new file (O_EXCL, mode 0600) in dir whose name begins with prefix
// and ends with suffix; returns the open descriptor (-1 on failure) and its
// path in pathOut.
int CreateUniqueFile(const std::string& dir, const std::string& prefix,
                     const std::string& suffix, std::string& pathOut);

}  // namespace platform
