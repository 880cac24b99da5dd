#include "Ledgerwell/embedded/FileWatcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestFiles.h"

using embedded::CFileWatcher;
using embedded::FileTime;
using embedded::WatchEntry;
using test_support::TempDir;
using test_support::WriteBytes;
using namespace std::chrono_literals;

namespace {

const std::u16string kStore = u"/data/notes.qly";

// Records each report; a test may act inside it, as the window's handler
// does while its question is up.
class RecordingReport : public embedded::IFileWatcherReport {
 public:
  std::function<void(const std::string&)> during;

  void ReportChangedFile(const std::string& path) override {
    if (during) during(path);
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(path);
    changed_.notify_all();
  }
  // True once count reports have come in (waits at most 5 s).
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return paths_.size() >= count; });
  }
  // The reports after the watcher had time to send any that were still due.
  std::vector<std::string> Settled() {
    std::this_thread::sleep_for(500ms);
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> paths_;
};

class FileWatcherTest : public ::testing::Test {
 protected:
  // Short waits keep the tests quick; a test of the waits names the real ones.
  void Watch(std::chrono::milliseconds timeout = CFileWatcher::kWaitTimeout,
             std::chrono::milliseconds quiet = 100ms, std::chrono::milliseconds settle = 100ms) {
    watcher_ = std::make_unique<CFileWatcher>(report_, timeout, quiet, settle);
    ASSERT_TRUE(watcher_->Start());
  }
  // An export of item, watched; the pause puts later writes on a new clock tick.
  std::string Export(const std::string& name, const std::u16string& item = u"doc") {
    const std::string path = dir_.File(name);
    WriteBytes(path, "exported");
    watcher_->AddWatch(path, item, kStore);
    std::this_thread::sleep_for(20ms);
    return path;
  }
  using Paths = std::vector<std::string>;

  TempDir dir_;
  RecordingReport report_;  // outlives the watcher that calls it
  std::unique_ptr<CFileWatcher> watcher_;
};

TEST_F(FileWatcherTest, ASaveInTheSameSecondIsReportedOnce) {
  Watch();
  const std::string path = Export("a.txt");
  WriteBytes(path, "EXPORTED");  // same length, same second
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
}

TEST_F(FileWatcherTest, AnEditorsAtomicSaveIsReportedOnce) {
  Watch();
  const std::string path = Export("a.txt");
  const std::string temp = dir_.File(".a.txt.swp");
  WriteBytes(temp, "exported");  // same bytes: only the inode tells
  ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
}

TEST_F(FileWatcherTest, ADeletedFileIsReportedOnceItIsBack) {
  Watch();
  const std::string path = Export("a.txt");
  const std::string keep = dir_.File("keep");  // holds the inode, so the new file gets another
  ASSERT_EQ(link(path.c_str(), keep.c_str()), 0);
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(report_.Settled(), Paths{});
  WriteBytes(path, "exported");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
}

TEST_F(FileWatcherTest, AChangedSiblingIsNotReported) {
  Watch();
  const std::string path = Export("a.txt");
  for (int i = 0; i < 3; ++i) WriteBytes(dir_.File("sibling.txt"), std::string(i + 1, 's'));
  EXPECT_EQ(report_.Settled(), Paths{});
  WriteBytes(path, "changed");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
}

TEST_F(FileWatcherTest, ASaveWrittenInPiecesIsReportedOnceWhole) {
  Watch(CFileWatcher::kWaitTimeout, CFileWatcher::kQuietTime);
  const std::string path = Export("a.txt");
  off_t sizeSeen = -1;
  report_.during = [&](const std::string& changed) {
    struct stat st {};
    if (stat(changed.c_str(), &st) == 0) sizeSeen = st.st_size;
  };
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int piece = 0; piece < 4; ++piece) {
      std::fputs("piece ", file);
      std::fflush(file);
      std::this_thread::sleep_for(30ms);
    }
    std::fclose(file);
  }
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
  EXPECT_EQ(sizeSeen, 24);
}

// An editor writing in place that pauses inside its write longer than the
// folder stays quiet: the file is reported once, whole, after it settled.
TEST_F(FileWatcherTest, AWriteThatPausesInsideIsReportedOnlyOnceSettled) {
  Watch(CFileWatcher::kWaitTimeout, CFileWatcher::kQuietTime, CFileWatcher::kSettleTime);
  const std::string path = Export("paused.txt");
  std::vector<off_t> sizesSeen;
  report_.during = [&](const std::string& changed) {
    struct stat st {};
    if (stat(changed.c_str(), &st) == 0) sizesSeen.push_back(st.st_size);
  };
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int piece = 0; piece < 4; ++piece) {
      std::fputs("piece ", file);
      std::fflush(file);
      std::this_thread::sleep_for(CFileWatcher::kQuietTime + 100ms);
    }
    std::fclose(file);
  }
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
  EXPECT_EQ(sizesSeen, std::vector<off_t>{24});
}

TEST_F(FileWatcherTest, AFileInAFolderThatCannotBeWatchedIsFoundAtTheTimeOut) {
  Watch(300ms);
  const std::string folder = dir_.File("later");
  const std::string path = folder + "/a.txt";
  watcher_->AddWatch(path, u"doc", kStore);  // no folder yet: nothing to watch
  std::this_thread::sleep_for(100ms);         // the watcher has found that out
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  WriteBytes(path, "exported");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
}

TEST_F(FileWatcherTest, ResetWatchTimeReportsTheFileAgain) {
  Watch();
  const std::string path = Export("a.txt");
  WriteBytes(path, "changed");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled().size(), 1u);
  watcher_->ResetWatchTime(path);  // a failed read-back asks again
  watcher_->Rescan();
  ASSERT_TRUE(report_.WaitFor(2));
  EXPECT_EQ(report_.Settled(), (Paths{path, path}));
}

TEST_F(FileWatcherTest, ANewerExportOfAnItemReplacesItsWatch) {
  Watch();
  const std::string older = Export("older.txt");
  const std::string other = Export("other.txt", u"other item");
  const std::string newer = Export("newer.txt");
  EXPECT_EQ(watcher_->WatchedFileCount(), 2u);
  std::string found;
  ASSERT_TRUE(watcher_->FindWatchByItem(u"doc", kStore, found));
  EXPECT_EQ(found, newer);
  EXPECT_FALSE(watcher_->FindWatchByItem(u"doc", u"/data/other.qly", found));
  WatchEntry entry;
  EXPECT_FALSE(watcher_->GetWatch(older, entry));
  ASSERT_TRUE(watcher_->GetWatch(other, entry));
  EXPECT_EQ(entry.itemName, u"other item");
  EXPECT_EQ(entry.storePath, kStore);

  WriteBytes(older, "changed");
  EXPECT_EQ(report_.Settled(), Paths{});
  WriteBytes(newer, "changed");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{newer});
}

// The window's handler takes the list's lock (GetWatch, RemoveWatch): the
// watcher must not hold it while it reports.
TEST_F(FileWatcherTest, TheReportMayEndTheWatch) {
  Watch();
  const std::string path = Export("a.txt");
  report_.during = [&](const std::string& changed) {
    WatchEntry entry;
    if (watcher_->GetWatch(changed, entry)) watcher_->RemoveWatch(changed);
  };
  WriteBytes(path, "changed");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(watcher_->WatchedFileCount(), 0u);
  WriteBytes(path, "changed again");
  EXPECT_EQ(report_.Settled(), Paths{path});
}

// The file changes again while the window's question is up. Recording what
// was read back leaves nothing to report; otherwise one more report follows.
class WhileShownTest : public FileWatcherTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WhileShownTest, AChangeWhileTheReportIsShownIsReportedOnceMoreAtMost) {
  const bool readBack = GetParam();
  Watch();
  const std::string path = Export("a.txt");
  bool first = true;
  report_.during = [&](const std::string& changed) {
    if (!first) return;
    first = false;
    std::this_thread::sleep_for(20ms);
    WriteBytes(changed, "newest bytes");
    FileTime time;
    if (readBack && embedded::GetFileModificationTime(changed, time))
      watcher_->SetWatchIdentity(changed, time.identity);
  };
  WriteBytes(path, "changed");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), readBack ? Paths{path} : (Paths{path, path}));
}

INSTANTIATE_TEST_SUITE_P(ReadBackOrNot, WhileShownTest, ::testing::Bool());

TEST_F(FileWatcherTest, StopEndsTheThreadAtOnceWithAnEmptyList) {
  Watch();
  const auto start = std::chrono::steady_clock::now();
  watcher_->SignalStop();
  EXPECT_TRUE(watcher_->WaitForEnd(1s));
  watcher_->Join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Closing stops the watcher; when the user then stays, it watches again.
TEST_F(FileWatcherTest, AStoppedWatcherStartsAgainAndReports) {
  Watch();
  const std::string path = Export("a.txt");
  watcher_->SignalStop();
  ASSERT_TRUE(watcher_->WaitForEnd(1s));
  watcher_->Join();
  ASSERT_TRUE(watcher_->Start());
  EXPECT_FALSE(watcher_->WaitForEnd(300ms));
  WriteBytes(path, "changed");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{path});
}

// Whoever stops the watcher must keep answering: the thread ends only after
// the report under way has been answered.
TEST_F(FileWatcherTest, StopWaitsForTheReportUnderWay) {
  Watch();
  const std::string path = Export("a.txt");
  std::mutex mutex;
  std::condition_variable signal;
  bool entered = false, answered = false;
  report_.during = [&](const std::string&) {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    signal.notify_all();
    signal.wait(lock, [&] { return answered; });
  };
  WriteBytes(path, "changed");
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(signal.wait_for(lock, 5s, [&] { return entered; }));
  }
  watcher_->SignalStop();
  EXPECT_FALSE(watcher_->WaitForEnd(200ms));
  {
    std::lock_guard<std::mutex> lock(mutex);
    answered = true;
    signal.notify_all();
  }
  EXPECT_TRUE(watcher_->WaitForEnd(5s));
  watcher_->Join();
  EXPECT_EQ(report_.Settled(), Paths{path});
}

TEST_F(FileWatcherTest, ManyFoldersAreWatchedAtOnce) {
  Watch();
  std::vector<std::string> paths;
  for (int i = 0; i < 70; ++i) {
    const std::string folder = dir_.File("d" + std::to_string(i));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    paths.push_back(folder + "/a.txt");
    WriteBytes(paths.back(), "exported");
    watcher_->AddWatch(paths.back(), u"item " + std::u16string(1, char16_t(u'A' + i)), kStore);
  }
  EXPECT_EQ(watcher_->WatchedFileCount(), 70u);
  std::this_thread::sleep_for(100ms);  // the watcher takes in the new folders
  WriteBytes(paths.back(), "changed");
  ASSERT_TRUE(report_.WaitFor(1));
  EXPECT_EQ(report_.Settled(), Paths{paths.back()});
}

}  // namespace
