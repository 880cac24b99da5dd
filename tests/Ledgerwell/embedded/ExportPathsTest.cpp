/*
 * Tests how export paths are derived from a store path and a source name, how export files come
 * into being on disk, and how a file's modification time is read. Each test that touches the disk
 * works in its own TempDir. Tests that expect a literal time stamp first create a PinnedTime,
 * which fixes both clock and zone. ModeOf then compares type and permission bits in one value, so
 * a wrong kind of file fails as surely as wrong rights.
 */
#include "Ledgerwell/embedded/ExportPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "Ledgerwell/embedded/FileTime.h"
#include "platform/Clock.h"
#include "tests/TestFiles.h"
#include "tests/platform/PlatformTestSupport.h"

using embedded::CreateExportFile;
using embedded::ExportBaseName;
using embedded::FileTime;
using embedded::GetExportListPath;
using embedded::GetFileModificationTime;
using embedded::MakeExportPath;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

constexpr time_t kNoon = 1704110400;  // 2024-01-01 12:00:00 UTC, 20:00:00 in CST-8

// Pins the clock and a zone that needs no time-zone data.
class PinnedTime {
 public:
  // POSIX offsets count westward, so CST-8 lies eight hours ahead of UTC and 12:00 UTC becomes
  // 20:00 local.
  PinnedTime() : zone_("TZ", "CST-8") {
    // localtime_r need not read TZ again by itself, so a zone cached earlier could otherwise stay
    // in force.
    tzset();
    platform::SetTimeSource([] { return kNoon; });
  }
  ~PinnedTime() {
    platform::SetTimeSource(nullptr);
    tzset();
  }

 private:
  platform_test::ScopedEnv zone_;
};

// lstat does not follow a link, so a link shows its own type; a missing path gives 0, which
// matches no expected mode.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;  // type and permissions
}

TEST(ExportPaths, BaseNameDropsTheStampOfAWatchedExport) {
  struct Case {
    const char* source;
    const char* base;
  } cases[] = {
      {"/home/u/report_20240101_120000.txt", "report"},
      {"my_notes_v2.txt", "my"},
      {"a_b.txt", "a_b"},
      {"plain.txt", "plain"},
      {"/x/noextension", "noextension"},
      {"D:\\x\\报告_1_2.txt", "报告"},
      {"a__b_c.md", "a_"},         // an inner empty piece counts
      {"trailing_b_.txt", "trailing_b_"},  // an empty last piece does not
      {"one_two_three_four", "one_two"},
  };
  // The last two underscore pieces go only if a third stands before them: my_notes_v2 has three
  // and leaves "my", a_b has two and stays whole.
  for (const Case& c : cases) EXPECT_EQ(ExportBaseName(c.source), c.base) << c.source;
}

TEST(ExportPaths, WatchedAndProposedPathsLieInTheDocsFolder) {
  PinnedTime pinned;
  TempDir dir;
  const std::string store = dir.File("notes.qly");
  const std::string docs = dir.File(".docs");
  struct Case {
    const char* source;
    bool withoutTimeStamp;
    std::string path;
  } cases[] = {
      {"report_20240101_120000.txt", false, docs + "/report_20240101_200000.txt"},
      {"report_20240101_120000.txt", true, docs + "/report.txt"},
      {"D:\\x\\报告_1_2.txt", false, docs + "/报告_20240101_200000.txt"},
      {"/src/Makefile", false, docs + "/Makefile_20240101_200000"},
      {"/src/Makefile", true, docs + "/Makefile"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeExportPath(store, c.source, c.withoutTimeStamp), c.path) << c.source;
  // The test does not make this folder itself; it exists because MakeExportPath created it.
  EXPECT_EQ(ModeOf(docs), S_IFDIR | 0700);
  EXPECT_EQ(GetExportListPath(dir.File("my.notes.qly")), docs + "/my.notes.exp_all_file.ini");
}

TEST(ExportPaths, AnExistingDocsFolderMustBeTheUsersOwnRealFolder) {
  TempDir dir;
  const std::string store = dir.File("notes.qly");
  const std::string docs = dir.File(".docs");

  // Open to others: taken back to the user alone.
  ASSERT_EQ(mkdir(docs.c_str(), 0777), 0);
  // The umask cuts the mode given to mkdir (022 would leave 0755), so chmod sets the full 0777.
  chmod(docs.c_str(), 0777);
  EXPECT_FALSE(GetExportListPath(store).empty());
  EXPECT_EQ(ModeOf(docs), S_IFDIR | 0700);
  rmdir(docs.c_str());

  // A link, even to a folder of the user, would send the decrypted file elsewhere.
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), docs.c_str()), 0);
  EXPECT_EQ(MakeExportPath(store, "a.txt", false), "");
  EXPECT_EQ(GetExportListPath(store), "");
  // Refusing the link must also leave its target's permissions alone.
  EXPECT_EQ(ModeOf(elsewhere), S_IFDIR | 0755);
  unlink(docs.c_str());

  WriteBytes(docs, "not a folder");
  EXPECT_EQ(MakeExportPath(store, "a.txt", true), "");
  unlink(docs.c_str());

  // The checks above have already run by here, even when the test is reported as skipped.
  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
  ASSERT_EQ(chown(docs.c_str(), 65534, 65534), 0);
  EXPECT_EQ(MakeExportPath(store, "a.txt", false), "");
}

TEST(ExportPaths, AWatchedExportIsANewPrivateFileNeverAPlantedOne) {
  TempDir dir;
  const std::string path = dir.File("report_20240101_200000.txt");
  EXPECT_EQ(CreateExportFile(path), path);
  EXPECT_EQ(ModeOf(path), S_IFREG | 0600);

  // Same second again: a fresh name instead of emptying the first export.
  WriteBytes(path, "edits of the first export");
  // The counter goes before the extension, so the file keeps its type.
  EXPECT_EQ(CreateExportFile(path), dir.File("report_20240101_200000_1.txt"));
  EXPECT_EQ(ReadBytes(path), "edits of the first export");

  // A link planted under the name is neither followed nor replaced.
  const std::string victim = dir.File("victim");
  WriteBytes(victim, "keep");
  const std::string planted = dir.File("planted.txt");
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  EXPECT_EQ(CreateExportFile(planted), dir.File("planted_1.txt"));
  EXPECT_EQ(ReadBytes(victim), "keep");

  // A missing parent folder is not created; the result is an empty path.
  EXPECT_EQ(CreateExportFile(dir.File("missing/x.txt")), "");
}

TEST(FileTime, ModificationTimeAndItsStoreText) {
  PinnedTime pinned;
  TempDir dir;
  const std::string path = dir.File("a.bin");
  // The explicit length keeps the bytes after the NUL; without it the string would end at "ab".
  WriteBytes(path, std::string("ab\0cd", 5));
  // The first entry is the access time, the second the modification time; different nanoseconds
  // reveal a mix-up.
  const timespec times[2] = {{kNoon, 0}, {kNoon, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  FileTime time;
  ASSERT_TRUE(GetFileModificationTime(path, time));
  EXPECT_EQ(time.seconds, kNoon);
  EXPECT_EQ(embedded::FileTimeText(time.seconds), "2024-01-01 20:00:00");
  EXPECT_EQ(time.identity.mtimeNs, kNoon * 1000000000LL + 123456789);
  EXPECT_EQ(time.identity.size, 5);
  EXPECT_TRUE(time.identity.IsRead());

  // Nothing to read back: missing, a folder, a FIFO (which must not block).
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& bad : {dir.File("missing"), dir.Path(), fifo})
    EXPECT_FALSE(GetFileModificationTime(bad, time)) << bad;
}

}  // namespace
