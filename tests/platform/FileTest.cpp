#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/PlatformTestSupport.h"
#include "platform/File.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"

using namespace platform;
using platform_test::FolderEntries;
using platform_test::ModeOf;
using platform_test::ReadBytes;
using platform_test::TempFolder;
using platform_test::WriteBytes;

namespace {

using Entries = std::vector<std::string>;

TEST(AtomicFile, ReplaceCreatesPrivateFilesAndKeepsAnExistingMode) {
  TempFolder temp;
  std::string fresh = temp.File("fresh.ini");
  std::string content("binary\0with\r\nbytes", 18);
  ASSERT_TRUE(ReplaceFile(fresh, content));
  EXPECT_EQ(ReadBytes(fresh), content);
  EXPECT_EQ(ModeOf(fresh), 0600u);

  std::string shared = temp.File("shared.txt");
  WriteBytes(shared, "old");
  chmod(shared.c_str(), 0640);
  ASSERT_TRUE(ReplaceFile(shared, "new"));
  EXPECT_EQ(ReadBytes(shared), "new");
  EXPECT_EQ(ModeOf(shared), 0640u);

  ASSERT_TRUE(ReplaceFile(shared, "newer", 0600));
  EXPECT_EQ(ModeOf(shared), 0600u);
  EXPECT_EQ(FolderEntries(temp.Path()), (Entries{"fresh.ini", "shared.txt"}));
}

TEST(AtomicFile, UsualModeFollowsTheUmaskForANewFileAndKeepsAnExistingMode) {
  TempFolder temp;
  const mode_t saved = umask(027);
  const std::string fresh = temp.File("shared.txt");
  ASSERT_TRUE(ReplaceFile(fresh, "new", AtomicFile::kUsualMode));
  EXPECT_EQ(ModeOf(fresh), 0640u);
  umask(022);
  chmod(fresh.c_str(), 0604);
  ASSERT_TRUE(ReplaceFile(fresh, "newer", AtomicFile::kUsualMode));
  EXPECT_EQ(ModeOf(fresh), 0604u);
  const std::string other = temp.File("other.txt");
  ASSERT_TRUE(ReplaceFile(other, "x", AtomicFile::kUsualMode));
  EXPECT_EQ(ModeOf(other), 0644u);
  umask(saved);
}

TEST(AtomicFile, SymbolicLinkStaysAndTheFileItNamesIsReplaced) {
  TempFolder temp;
  ASSERT_EQ(mkdir(temp.File("real").c_str(), 0700), 0);
  std::string real = temp.File("real/notes");
  WriteBytes(real, "old");
  chmod(real.c_str(), 0640);
  std::string link = temp.File("link");
  ASSERT_EQ(symlink("real/notes", link.c_str()), 0);

  ASSERT_TRUE(ReplaceFile(link, "new"));
  struct stat st{};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(real), "new");
  EXPECT_EQ(ModeOf(real), 0640u);
  EXPECT_EQ(FolderEntries(temp.File("real")), Entries{"notes"});

  // A dangling link is replaced by the new file itself.
  std::string dangling = temp.File("dangling");
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  ASSERT_TRUE(ReplaceFile(dangling, "made"));
  EXPECT_EQ(ReadBytes(dangling), "made");
  EXPECT_FALSE(FileExists(temp.File("nowhere")));
}

TEST(AtomicFile, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
  TempFolder temp;
  std::string target = temp.File("target");
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  WriteBytes(temp.File("target/inside"), "kept");

  std::string error;
  EXPECT_FALSE(ReplaceFile(target, "text", AtomicFile::kKeepMode, &error));
  EXPECT_NE(error.find("target"), std::string::npos);
  EXPECT_EQ(ReadBytes(temp.File("target/inside")), "kept");
  EXPECT_EQ(FolderEntries(temp.Path()), Entries{"target"});
}

TEST(AtomicFile, MissingFolderFailsWithoutCreatingIt) {
  TempFolder temp;
  std::string error;
  EXPECT_FALSE(ReplaceFile(temp.File("no/such/file"), "x", AtomicFile::kKeepMode, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(FolderEntries(temp.Path()).empty());
}

TEST(AtomicFile, UncommittedWritesNeverReachTheTarget) {
  TempFolder temp;
  std::string target = temp.File("store.qly");
  WriteBytes(target, "old content");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("half written"));
    EXPECT_EQ(FolderEntries(temp.Path()).size(), 2u);  // the temporary file sits beside it
  }
  AtomicFile aborted;
  ASSERT_TRUE(aborted.Open(target));
  aborted.Write("also dropped");
  aborted.Abort();
  EXPECT_FALSE(aborted.Commit());
  EXPECT_EQ(ReadBytes(target), "old content");
  EXPECT_EQ(FolderEntries(temp.Path()), Entries{"store.qly"});
}

// A write that fails half-way (here: the file size limit, which holds even
// for root) leaves the old file as it was and removes the temporary file.
TEST(AtomicFile, FailedWriteLeavesTheOldFileUntouched) {
  TempFolder temp;
  std::string target = temp.File("big.qly");
  WriteBytes(target, "old content");

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    bool ok = ReplaceFile(target, std::string(100000, 'x'), AtomicFile::kKeepMode, &error);
    _exit(ok ? 1 : error.empty() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: write reported success, 2: no error text";
  EXPECT_EQ(ReadBytes(target), "old content");
  EXPECT_EQ(FolderEntries(temp.Path()), Entries{"big.qly"});
}

// The test program is linked with write() wrapped (see CMakeLists.txt): while
// this is set, a write to a regular file takes nothing and reports no error,
// leaving errno as some earlier call left it.
std::atomic<bool> g_writesTakeNothing{false};

extern "C" ssize_t __real_write(int fd, const void* data, size_t size);
extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size) {
  struct stat st {};
  if (g_writesTakeNothing && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return 0;
  }
  return __real_write(fd, data, size);
}

TEST(AtomicFile, AWriteThatTakesNothingSaysWhyNotALeftoverError) {
  TempFolder temp;
  const std::string target = temp.File("store.qly");
  WriteBytes(target, "old content");
  std::string error;
  g_writesTakeNothing = true;
  const bool ok = ReplaceFile(target, "new content", AtomicFile::kKeepMode, &error);
  g_writesTakeNothing = false;
  EXPECT_FALSE(ok);
  // The folder has room: the device failed.
  EXPECT_EQ(LastReplaceError(), EIO);
  EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(target), "old content");
}

// A writer killed in the middle of a replacement leaves its temporary file;
// the next write to the same target removes it, but never the file of a
// writer still at work, nor anything that is not such a file of that target.
TEST(AtomicFile, TemporaryFilesOfKilledWritersGoBeforeTheNextWrite) {
  TempFolder temp;
  const std::string target = temp.File("work.qly");
  WriteBytes(target, "old");
  const Entries others = {".other.qly.AbC123.tmp", ".work.qly.AbC12.tmp", ".work.qly.AbC12!.tmp",
                          ".work.qly.AbC123.tmp.bak", "work.qly.AbC123.tmp"};
  for (const std::string& name : others) WriteBytes(temp.File(name), "someone else's");
  ASSERT_EQ(mkdir(temp.File(".work.qly.Folder.tmp").c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), temp.File(".work.qly.LinkTo.tmp").c_str()), 0);
  WriteBytes(temp.File(".work.qly.Old123.tmp"), "left by a writer without locks");

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    AtomicFile file;
    const bool ok = file.Open(target) && file.Write("half of a big store");
    (void)!write(ready[1], ok ? "1" : "0", 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  Entries live = FolderEntries(temp.Path());
  std::erase_if(live, [&](const std::string& name) {
    return name == "work.qly" || name == ".work.qly.Old123.tmp" || name == ".work.qly.Folder.tmp" ||
           name == ".work.qly.LinkTo.tmp" || std::find(others.begin(), others.end(), name) != others.end();
  });
  ASSERT_EQ(live.size(), 1u);

  // While the writer lives its file stays; the one nobody holds goes.
  ASSERT_TRUE(ReplaceFile(target, "new"));
  Entries expected = others;
  expected.insert(expected.end(), {".work.qly.Folder.tmp", ".work.qly.LinkTo.tmp", live[0], "work.qly"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderEntries(temp.Path()), expected);

  kill(writer, SIGKILL);
  ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(ReplaceFile(target, "newer"));
  std::erase(expected, live[0]);
  EXPECT_EQ(FolderEntries(temp.Path()), expected);
  EXPECT_EQ(ReadBytes(target), "newer");
  EXPECT_EQ(ReadBytes(temp.File(".other.qly.AbC123.tmp")), "someone else's");
}

// Two writers of one target: neither takes the other's temporary file for
// abandoned, and each replacement arrives whole.
// A large file is handed to the disk and synced in steps while it is
// written; pieces that straddle those steps must still land in order, whole,
// and under the mode a small file would get.
TEST(AtomicFile, LargeWriteInUnevenPiecesCommitsExactlyItsBytes) {
  TempFolder temp;
  const std::string target = temp.File("large.qly");
  WriteBytes(target, "old content");
  chmod(target.c_str(), 0640);

  // A pattern of prime length: a piece written out of place shows.
  std::string pattern(65521, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string content;
  while (content.size() < (70u << 20)) content += pattern;
  const size_t pieces[] = {1, 4095, (8u << 20) - 3, (13u << 20) + 7, 65536, (40u << 20) + 1};
  AtomicFile file;
  ASSERT_TRUE(file.Open(target));
  for (size_t at = 0, next = 0; at < content.size(); at += pieces[next++ % std::size(pieces)]) {
    const size_t size = std::min(pieces[next % std::size(pieces)], content.size() - at);
    ASSERT_TRUE(file.Write(content.data() + at, size));
  }
  EXPECT_EQ(ReadBytes(target), "old content");
  ASSERT_TRUE(file.Commit());
  std::string committed;
  ASSERT_TRUE(ReadWholeFile(target, committed));
  EXPECT_TRUE(committed == content);  // not EXPECT_EQ: 70 MiB would be printed
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_EQ(FolderEntries(temp.Path()), Entries{"large.qly"});
}

TEST(AtomicFile, WritersOfOneTargetKeepEachOthersFiles) {
  TempFolder temp;
  const std::string target = temp.File("settings.ini");
  AtomicFile first;
  ASSERT_TRUE(first.Open(target));
  ASSERT_TRUE(first.Write("first"));
  ASSERT_TRUE(ReplaceFile(target, "second"));
  EXPECT_EQ(ReadBytes(target), "second");
  ASSERT_TRUE(first.Commit());
  EXPECT_EQ(ReadBytes(target), "first");
  EXPECT_EQ(FolderEntries(temp.Path()), Entries{"settings.ini"});
}

TEST(File, ReadWholeFileReportsWhatFailed) {
  TempFolder temp;
  std::string out = "stale";
  std::string error;
  EXPECT_FALSE(ReadWholeFile(temp.File("missing"), out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_FALSE(ReadWholeFile(temp.Path(), out));  // a folder is no file

  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteBytes(temp.File("big"), big);
  ASSERT_TRUE(ReadWholeFile(temp.File("big"), out));
  EXPECT_TRUE(out == big);
  EXPECT_TRUE(FileExists(temp.File("big")));
  EXPECT_FALSE(FileExists(temp.Path()));
}

// A file is read into room for the size it has; one whose size the system
// does not tell (a /proc file says 0) is read whole all the same.
TEST(File, ReadWholeFileReadsEverySizeWhole) {
  TempFolder temp;
  std::string out;
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3} << 20}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + 1);
    WriteBytes(temp.File("f"), bytes);
    ASSERT_TRUE(ReadWholeFile(temp.File("f"), out)) << size;
    EXPECT_TRUE(out == bytes) << size;
  }
  std::ifstream version("/proc/version");
  const std::string expected((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  ASSERT_TRUE(ReadWholeFile("/proc/version", out));
  EXPECT_EQ(out, expected);
}

TEST(File, MakeFoldersCreatesParentsWithTheMode) {
  TempFolder temp;
  ASSERT_TRUE(MakeFolders(temp.File("a/b/c"), 0700));
  EXPECT_TRUE(IsDirectory(temp.File("a/b/c")));
  EXPECT_EQ(ModeOf(temp.File("a")), 0700u);
  EXPECT_TRUE(MakeFolders(temp.File("a/b/c")));  // existing folders are fine
  WriteBytes(temp.File("plain"), "x");
  EXPECT_FALSE(MakeFolders(temp.File("plain/sub")));
}

TEST(File, PrivateTemporaryFilesAreExclusiveAndUserOnly) {
  std::string dir = PrivateTempDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(PrivateTempDir(), dir);
  EXPECT_EQ(ModeOf(dir), 0700u);

  std::set<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    std::string path;
    int fd = CreateUniqueFile(dir, "tool", ".cpp", path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(path.substr(0, dir.size() + 5), dir + "/tool");
    EXPECT_EQ(path.substr(path.size() - 4), ".cpp");
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), 20u);
  for (const std::string& path : paths) unlink(path.c_str());
}

// Runs read on its own thread: false when it has not returned within five
// seconds. A FIFO it may be waiting on then gets a writer, so the thread ends.
bool ReturnsPromptly(const std::string& fifo, const std::function<bool()>& read, bool& result) {
  std::packaged_task<bool()> task(read);
  std::future<bool> done = task.get_future();
  std::thread reader(std::move(task));
  const bool prompt = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!prompt) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  reader.join();
  result = done.get();
  return prompt;
}

// Files read on a user's behalf (stores, caches, INI files, scripts) are
// regular files only: a FIFO, socket, folder or device at the path is
// refused at once, never waited on or read without end.
TEST(File, OnlyRegularFilesAreReadAndNothingBlocks) {
  TempFolder temp;
  const std::string fifo = temp.File("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket = temp.File("socket.ini");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string folder = temp.File("folder.ini");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string regular = temp.File("plain.ini");
  WriteBytes(regular, "[s]\nk=v\n");

  const struct {
    std::string path;
    bool readable;
  } cases[] = {{fifo, false}, {socket, false}, {folder, false}, {"/dev/null", false}, {regular, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes, error;
    bool read = false;
    EXPECT_TRUE(ReturnsPromptly(fifo, [&] { return ReadWholeFile(c.path, bytes, &error); }, read));
    EXPECT_EQ(read, c.readable) << error;
    EXPECT_TRUE(ReturnsPromptly(fifo, [&] { return ReadProfileString("s", "k", "none", c.path) == "v"; }, read));
    EXPECT_EQ(read, c.readable);
    if (c.path == "/dev/null") continue;  // no writer may replace a device
    // Writing a setting reads the file first: it must not wait either, and
    // must leave what is there alone.
    EXPECT_TRUE(ReturnsPromptly(
        fifo,
        [&] {
          return UpdateIniFile(c.path, IniEncoding::kAnsi, MissingIni::kCreateOnChange,
                               [](IniDocument&) { return false; });
        },
        read));
  }
  struct stat st{};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ::close(listener);
}

}  // namespace
