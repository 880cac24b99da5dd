// The watch list of exported embedded files and the thread that watches
// them. When a watched file changes on disk (an editor saved it), the
// watcher reports its path once, so the window can offer to read it back
// into its item.
//
// Threads: every method but the report runs on the caller's thread (the UI
// thread) and takes the list's lock only for its own work. The watcher
// thread scans under that lock and calls the report with no lock held, one
// path at a time; the report may call back into the list (GetWatch,
// ResetWatchTime, RemoveWatch, SetWatchIdentity). The report is expected to
// wait for the window's answer, so whoever stops the watcher must keep
// serving reports until the thread has ended (SignalStop, then WaitForEnd in
// short steps while serving, then Join).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ledgerwell/embedded/FileTime.h"

namespace embedded {

// How the watcher tells of a changed file. Called on the watcher thread.
class IFileWatcherReport {
 public:
  virtual ~IFileWatcherReport() = default;
  virtual void ReportChangedFile(const std::string& path) = 0;
};

struct WatchEntry {
  std::u16string storePath;  // the store the item belongs to
  std::u16string itemName;
  FileIdentity identity;     // as last seen; not read means "report at the next scan"
};

class CFileWatcher {
 public:
  static constexpr std::chrono::milliseconds kWaitTimeout{300000};
  // A save written in pieces is scanned once it has been quiet this long.
  static constexpr std::chrono::milliseconds kQuietTime{200};
  static constexpr std::chrono::milliseconds kSettleTime{500};

  // A file is reported once it has stood still for settleTime.
  explicit CFileWatcher(IFileWatcherReport& report,
                        std::chrono::milliseconds waitTimeout = kWaitTimeout,
                        std::chrono::milliseconds quietTime = kQuietTime,
                        std::chrono::milliseconds settleTime = kSettleTime);
  ~CFileWatcher();  // stops the thread and waits for it
  CFileWatcher(const CFileWatcher&) = delete;
  CFileWatcher& operator=(const CFileWatcher&) = delete;

  // Starts the watcher thread (again after a stop); false when its events
  // cannot be made.
  bool Start();
  // Wakes the watcher for a scan of every watched file now.
  void Rescan();
  // Asks the thread to end; it finishes a report under way first.
  void SignalStop();
  // True once the thread has ended (or never ran); waits at most timeout.
  bool WaitForEnd(std::chrono::milliseconds timeout) const;
  // Waits for the thread to end (after SignalStop).
  void Join();

  // Watches path for the item of the store, replacing any watch of the same
  // path and, unless kept, any older watch of the same item and store. The
  // file's identity is read now; a file that cannot be read is reported once
  // it can.
  enum class OlderWatches { kReplace, kKeep };
  void AddWatch(const std::string& path, const std::u16string& itemName,
                const std::u16string& storePath, OlderWatches older = OlderWatches::kReplace);
  void RemoveWatch(const std::string& path);
  bool GetWatch(const std::string& path, WatchEntry& entry) const;
  // Forgets what was seen of the file, so the next scan reports it again.
  void ResetWatchTime(const std::string& path);
  // Records what was read back from the file, so that state is not reported.
  void SetWatchIdentity(const std::string& path, const FileIdentity& identity);
  bool FindWatchByItem(const std::u16string& itemName, const std::u16string& storePath,
                       std::string& path) const;
  size_t WatchedFileCount() const;

 private:
  class FolderWatch;
  enum class Wake { Scan, Stop };

  void WatchFiles();
  std::vector<std::string> ScanChanged();
  std::set<std::string> WatchedFolders() const;
  Wake WaitForWake(FolderWatch& folders) const;
  bool WaitForQuiet(FolderWatch& folders) const;
  bool StopAsked(std::chrono::milliseconds pause) const;
  void EndThread();

  IFileWatcherReport& report_;
  const std::chrono::milliseconds waitTimeout_;
  const std::chrono::milliseconds quietTime_;
  const std::chrono::milliseconds settleTime_;

  mutable std::mutex watchLock_;
  std::map<std::string, WatchEntry> watchList_;

  int stopEvent_ = -1;
  int rescanEvent_ = -1;
  std::thread thread_;
  mutable std::mutex endLock_;
  mutable std::condition_variable endSignal_;
  bool ended_ = true;
};

}  // namespace embedded
