#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/PlatformTestSupport.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Registry.h"

using namespace platform;
using platform_test::ModeOf;
using platform_test::ReadBytes;
using platform_test::ScopedCodePage;
using platform_test::TempFolder;
using platform_test::WriteBytes;

namespace {

using Names = std::vector<std::string>;

class RegistryTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  Registry registry_{"Quillery"};
};

TEST_F(RegistryTest, LivesInThePrivateConfigFolder) {
  EXPECT_EQ(Registry::FilePath(), temp_.ConfigHome() + "/Kilnworks/registry.ini");
  EXPECT_EQ(registry_.GetString("SystemConfig", "File", "none"), "none");  // no file yet
  ASSERT_TRUE(registry_.SetString("SystemConfig", "File", ""));
  EXPECT_EQ(ModeOf(Registry::FilePath()), 0600u);
  EXPECT_EQ(ModeOf(temp_.ConfigHome() + "/Kilnworks"), 0700u);
  EXPECT_EQ(ReadBytes(Registry::FilePath()), "[Quillery\\SystemConfig]\nFile=\"\"\n");
}

// Any text comes back exactly, also texts that look like the file's own syntax.
TEST_F(RegistryTest, StringsReadBackExactly) {
  const std::string values[] = {
      "plain", "", "  spaced  ", "\"quoted\"", "'single'", "50% and %41", "line1\r\nline2\n",
      "dword:0000002a", "F:\\日常工作\\管理\\记事\\工作集", "a=b; [c]", std::string("nul\0byte", 8),
      "/home/u/caf\xE9.qly",  // a file name in another code page
  };
  for (size_t i = 0; i < std::size(values); ++i) {
    std::string name = "Value" + std::to_string(i);
    ASSERT_TRUE(registry_.SetString("Strings", name, values[i]));
  }
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(registry_.GetString("Strings", "Value" + std::to_string(i), "<def>"), values[i]);
  }
}

TEST_F(RegistryTest, IntegersReadBackAndTypesDoNotMix) {
  const int values[] = {0, 1, -1, 42, INT_MAX, INT_MIN};
  for (int value : values) {
    ASSERT_TRUE(registry_.SetInt("Numbers", "n", value));
    EXPECT_EQ(registry_.GetInt("Numbers", "n", 7), value);
    EXPECT_EQ(registry_.GetString("Numbers", "n", "<def>"), "<def>");  // an integer is no string
  }
  ASSERT_TRUE(registry_.SetString("Numbers", "text", "12"));
  EXPECT_EQ(registry_.GetInt("Numbers", "text", 7), 7);  // a string is no integer
  ASSERT_TRUE(registry_.SetInt("Numbers", "text", 12));
  EXPECT_EQ(registry_.GetInt("Numbers", "text", 7), 12);  // writing replaces the type
  EXPECT_EQ(registry_.GetInt("Numbers", "missing", 7), 7);
}

// Sections and names compare without case; programs do not see each other.
TEST_F(RegistryTest, NamesCompareWithoutCaseAndProgramsAreSeparate) {
  ASSERT_TRUE(registry_.SetString("SystemConfig", "HomeDirectory", "/opt/q/"));
  ASSERT_TRUE(registry_.SetString("systemconfig", "HOMEDIRECTORY", "/opt/q2/"));
  EXPECT_EQ(registry_.GetString("SYSTEMCONFIG", "homedirectory"), "/opt/q2/");
  EXPECT_EQ(registry_.Names("SystemConfig"), Names{"HomeDirectory"});

  Registry other("Rowan_Panel");
  EXPECT_EQ(other.GetString("SystemConfig", "HomeDirectory", "none"), "none");
  ASSERT_TRUE(other.SetInt("SystemConfig", "HomeDirectory", 3));
  EXPECT_EQ(registry_.GetString("SystemConfig", "HomeDirectory"), "/opt/q2/");
}

TEST_F(RegistryTest, ValuesAndSectionsCanBeDeletedAndListed) {
  for (const char* name : {"FIXED_WORKFLOW_NUMBER", "FIXED_WORKFLOW_0", "FIXED_WORKFLOW_1"}) {
    ASSERT_TRUE(registry_.SetString("FIXED_WORKFLOW", name, "x"));
  }
  ASSERT_TRUE(registry_.SetInt("WORK_FLOW", "Count", 1));
  EXPECT_EQ(registry_.Names("fixed_workflow"),
            (Names{"FIXED_WORKFLOW_NUMBER", "FIXED_WORKFLOW_0", "FIXED_WORKFLOW_1"}));

  EXPECT_TRUE(registry_.DeleteValue("FIXED_WORKFLOW", "fixed_workflow_0"));
  EXPECT_TRUE(registry_.DeleteValue("FIXED_WORKFLOW", "absent"));
  EXPECT_EQ(registry_.Names("FIXED_WORKFLOW"), (Names{"FIXED_WORKFLOW_NUMBER", "FIXED_WORKFLOW_1"}));

  EXPECT_TRUE(registry_.DeleteSection("FIXED_WORKFLOW"));
  EXPECT_TRUE(registry_.Names("FIXED_WORKFLOW").empty());
  EXPECT_EQ(registry_.GetInt("WORK_FLOW", "Count"), 1);
  EXPECT_TRUE(registry_.DeleteSection("absent"));
}

TEST_F(RegistryTest, RefusesNamesThatCannotBeStored) {
  EXPECT_FALSE(registry_.SetString("Section", "a=b", "x"));
  EXPECT_FALSE(registry_.SetString("Section", "a\nb", "x"));
  EXPECT_FALSE(registry_.SetInt("Sec\r\n[tion]", "a", 1));
  EXPECT_FALSE(registry_.DeleteSection("x\ny"));
  EXPECT_FALSE(FileExists(Registry::FilePath()));
}

// The file is UTF-8 whatever the code page; callers get their code page back.
TEST_F(RegistryTest, FileIsUtf8InEveryCodePage) {
  {
    ScopedCodePage pin("GB18030");
    std::string root = Utf8ToAnsi("F:\\日常工作");
    ASSERT_TRUE(registry_.SetString(Utf8ToAnsi("工作"), "Root", root));
    EXPECT_EQ(registry_.GetString(Utf8ToAnsi("工作"), "root"), root);
  }
  EXPECT_EQ(ReadBytes(Registry::FilePath()), "[Quillery\\工作]\nRoot=\"F:\\日常工作\"\n");
  EXPECT_EQ(registry_.GetString("工作", "Root"), "F:\\日常工作");
}

// A hand-edited file is read leniently and only the changed line is rewritten.
TEST_F(RegistryTest, HandEditedFilesKeepTheirOtherLines) {
  VendorFolder(temp_.ConfigHome());
  WriteBytes(Registry::FilePath(),
             "; my settings\n[Quillery\\LastOperator]\nFileName = /home/u/a.qly\nFilePath=/home/u\n");
  EXPECT_EQ(registry_.GetString("LastOperator", "FileName"), "/home/u/a.qly");
  ASSERT_TRUE(registry_.SetString("LastOperator", "FilePath", "/tmp"));
  EXPECT_EQ(ReadBytes(Registry::FilePath()),
            "; my settings\n[Quillery\\LastOperator]\nFileName = /home/u/a.qly\nFilePath=\"/tmp\"\n");
}

// What another program wrote since the last read is read, even a change that
// keeps the file's size, and a removed file reads as empty.
TEST_F(RegistryTest, ReadsWhatAnotherProgramWroteSinceTheLastRead) {
  VendorFolder(temp_.ConfigHome());
  WriteBytes(Registry::FilePath(), "[Quillery\\S]\nk=\"aaa\"\n");
  EXPECT_EQ(registry_.GetString("S", "k"), "aaa");
  WriteBytes(Registry::FilePath(), "[Quillery\\S]\nk=\"bbb\"\n");
  EXPECT_EQ(registry_.GetString("S", "k"), "bbb");
  EXPECT_EQ(registry_.GetStrings("S", {"k"}), Names{"bbb"});
  ASSERT_EQ(::unlink(Registry::FilePath().c_str()), 0);
  EXPECT_EQ(registry_.GetString("S", "k", "none"), "none");
}

// A file unchanged since before a read is not read again while it stays so,
// yet a later change in place that keeps the size and puts back the
// modification time is read; a frozen registry reads the file as it was.
TEST_F(RegistryTest, AChangeAfterASettledReadIsReadAndAFrozenRegistryKeepsTheOldFile) {
  VendorFolder(temp_.ConfigHome());
  const std::string path = Registry::FilePath();
  WriteBytes(path, "[Quillery\\S]\nk=\"aaa\"\n");
  struct stat written {};
  ASSERT_EQ(::stat(path.c_str(), &written), 0);
  ::usleep(50 * 1000);  // the clock's coarse tick moves past the write
  EXPECT_EQ(registry_.GetString("S", "k"), "aaa");
  const Registry frozen = registry_.Frozen();

  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "bbb", 3, 16), 3);
  ::close(fd);
  const timespec times[2] = {written.st_atim, written.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(registry_.GetString("S", "k"), "bbb");
  EXPECT_EQ(registry_.GetStrings("S", {"k"}), Names{"bbb"});
  EXPECT_EQ(frozen.GetString("S", "k"), "aaa");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(frozen.GetStrings("S", {"k"}), Names{"aaa"});
}

// A whole section read stays as it was read while the file is written and
// read again: its texts are those of that reading, escapes and quotes
// undone, integers as numbers.
TEST_F(RegistryTest, ASectionReadKeepsItsTextsWhenTheFileChanges) {
  VendorFolder(temp_.ConfigHome());
  const std::string path = Registry::FilePath();
  WriteBytes(path, "[Quillery\\S]\nk=\"aaa\"\n K = \"first wins\" \nn=dword:0000002a\ne=\"50%25\"\nbare= plain \nnone\n");
  const IniSection read = registry_.ReadSection("S");
  WriteBytes(path, "[Quillery\\S]\nk=\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\"\n");
  EXPECT_EQ(registry_.GetString("S", "k"), "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(registry_.GetString("S", "k", "none"), "none");

  ASSERT_EQ(read.lines.size(), 6u);
  const auto text = [&](size_t n) { return std::string(read.lines[n].text.value_or("<none>")); };
  EXPECT_EQ(read.lines[0].name, "k");
  EXPECT_EQ(text(0), "aaa");
  EXPECT_EQ(read.lines[1].name, "K");
  EXPECT_EQ(text(1), "first wins");
  EXPECT_EQ(read.lines[2].number, 42);
  EXPECT_EQ(text(2), "<none>");
  EXPECT_EQ(text(3), "50%");
  EXPECT_EQ(text(4), "plain");
  EXPECT_EQ(read.lines[5].name, "none");
  EXPECT_EQ(text(5), "<none>");
}

}  // namespace
