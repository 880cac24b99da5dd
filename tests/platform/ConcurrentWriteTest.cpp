/*
 * Forks several writers that store distinct values in one registry and one INI file at the same
 * time, then reads everything back in the parent. A pipe that never carries a byte holds the
 * children until the parent closes its write end. Each child reports through its exit status,
 * since expectations failing there would not reach the parent's test result.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/PlatformTestSupport.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

using namespace platform;
using platform_test::FolderEntries;
using platform_test::TempFolder;

namespace {

constexpr int kProcesses = 4;
constexpr int kValuesEach = 40;

std::string ValueName(int process, int n) { return "p" + std::to_string(process) + "_" + std::to_string(n); }

// Child: waits for the start signal, then writes its values to both files.
[[noreturn]] void WriteValues(int process, int startPipe, const std::string& ini) {
  char go;
  // End of file returns 0 and means go; only a read error ends the child here.
  if (read(startPipe, &go, 1) < 0) _exit(3);
  Registry registry("Quillery");
  bool ok = true;
  for (int n = 0; n < kValuesEach; ++n) {
    std::string name = ValueName(process, n);
    // Process 2 with n 5 stores 2005 under p2_5, so a value that lands under another name shows.
    std::string value = std::to_string(process * 1000 + n);
    // The write stands left of && so that an earlier failure does not skip it.
    ok = registry.SetInt("Load", name, process * 1000 + n) && ok;
    ok = WritePrivateProfileString("Load", name.c_str(), value.c_str(), ini.c_str()) && ok;
  }
  _exit(ok ? 0 : 1);
}

// Processes writing at once to the registry and to one INI file lose no value
// and leave no temporary file behind.
TEST(ConcurrentWriters, NoValueIsLost) {
  TempFolder temp;
  std::string ini = temp.File("shared.ini");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must drop its inherited copy of the write end, or its own read would never see
      // end of file.
      close(start[1]);
      WriteValues(p, start[0], ini);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);  // every child's read returns now: all start together
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed in a child";
  }

  Registry registry("Quillery");
  EXPECT_EQ(registry.Names("Load").size(), size_t{kProcesses * kValuesEach});
  EXPECT_EQ(ProfileKeys("Load", ini).size(), size_t{kProcesses * kValuesEach});
  for (int p = 0; p < kProcesses; ++p) {
    for (int n = 0; n < kValuesEach; ++n) {
      std::string name = ValueName(p, n);
      EXPECT_EQ(registry.GetInt("Load", name, -1), p * 1000 + n) << name;
      EXPECT_EQ(GetPrivateProfileInt("Load", name.c_str(), -1, ini.c_str()), p * 1000 + n) << name;
    }
  }
  EXPECT_EQ(FolderEntries(temp.Path()), (std::vector<std::string>{"config", "shared.ini"}));
  EXPECT_EQ(FolderEntries(temp.ConfigHome() + "/Kilnworks"), std::vector<std::string>{"registry.ini"});
}

}  // namespace
