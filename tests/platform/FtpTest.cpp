#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Ftp.h"
#include "platform/Http.h"
#include "tests/fixtures/FixtureProcess.h"

using platform::FtpClient;
using platform::FtpEntry;

namespace {

TEST(FtpListing, ParsesUnixAndDosListLines) {
  struct Case {
    const char* line;
    bool entry;
    const char* name;
    bool folder;
  };
  const Case cases[] = {
      {"drwxr-xr-x   2 user group     4096 Jan  1 12:00 docs", true, "docs", true},
      {"-rw-r--r--   1 user group      120 Dec 31  2020 a file.txt", true, "a file.txt", false},
      {"drwxrwxrwx   1 owner          0 Mar 15 09:30 带 空格", true, "带 空格", true},  // no group
      {"lrwxrwxrwx   1 u g 4 Feb  2 10:00 link -> docs", true, "link -> docs", false},
      {"drwxr-xr-x+  3 u g 0 Jun  9  2019 Jan 1 2020 odd", true, "Jan 1 2020 odd", true},
      {"total 12", false, "", false},
      {"01-02-20  10:15AM       <DIR>          Program Files", true, "Program Files", true},
      {"12-31-2021  11:59PM             1024 readme.txt", true, "readme.txt", false},
      {"", false, "", false},
      {"something else entirely", false, "", false},
      // Almost a line: each needs the piece it lacks.
      {"drwxr-xr-x 2 u g 0 Jan  1 12:00 ", false, "", false},   // no name
      {"drwxr-xr-x 2 Jan  1 12:00 docs", false, "", false},      // nothing between links and date
      {"drwxr-xr-x 2 u g 0 Jan 123 12:00 docs", false, "", false},
      {"drwxr-xr-x 2 u g 0 Jan 1 12:000 docs", false, "", false},
      {"drwxr-xr-x 2 u g 0 Jan 1 12:00\tdocs", false, "", false},  // one blank, not a tab
      {"drwxr-xr-x 2 u g 0 Jan 1 12:00\rdocs", false, "", false},
      {"DRWXR-XR-X 2 u g 0 JAN 1 2020  two blanks", true, " two blanks", true},
      {"01-02-20  10:15am  <DIR>  ", false, "", false},
      {"01-02-20 10:15XM <DIR> x", false, "", false},
      {"1-02-20 10:15 <DIR> x", false, "", false},
  };
  for (const Case& c : cases) {
    FtpEntry entry;
    ASSERT_EQ(FtpClient::ParseListLine(c.line, entry), c.entry) << c.line;
    if (!c.entry) continue;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.folder, c.folder) << c.line;
  }
}

TEST(FtpListing, ParsesMlsdLines) {
  FtpEntry entry;
  ASSERT_TRUE(FtpClient::ParseMlsdLine("type=dir;modify=20200101120000;perm=el; a b;c", entry));
  EXPECT_EQ(entry.name, "a b;c");
  EXPECT_TRUE(entry.folder);
  ASSERT_TRUE(FtpClient::ParseMlsdLine("Type=File;Size=3; f.txt", entry));
  EXPECT_FALSE(entry.folder);
  EXPECT_FALSE(FtpClient::ParseMlsdLine("type=cdir; .", entry));
  EXPECT_FALSE(FtpClient::ParseMlsdLine("type=pdir; ..", entry));
  EXPECT_FALSE(FtpClient::ParseMlsdLine("type=dir;", entry));
}

// Lines of any length are parsed or refused in time linear in their length:
// a backtracking matcher recursed once per character and overflowed the
// stack at a few ten thousand.
TEST(FtpListing, LinesOfAMegabyteAreParsedOrRefused) {
  const std::string huge(1 << 20, 'n');
  const std::string blanks(1 << 20, ' ');
  const auto start = std::chrono::steady_clock::now();
  FtpEntry entry;
  ASSERT_TRUE(FtpClient::ParseListLine("drwxr-xr-x 2 u g 0 Jan  1 12:00 " + huge, entry));
  EXPECT_EQ(entry.name, huge);
  ASSERT_TRUE(FtpClient::ParseListLine("01-02-20  10:15AM  <DIR>  " + huge, entry));
  EXPECT_EQ(entry.name, huge);
  EXPECT_FALSE(FtpClient::ParseListLine(huge, entry));
  EXPECT_FALSE(FtpClient::ParseListLine("-rw-r--r-- 1" + blanks + "x", entry));
  std::string months = "-rw-r--r-- 1 u g 0";
  while (months.size() < huge.size()) months += " Jan 1 12:0 Feb 99";
  EXPECT_FALSE(FtpClient::ParseListLine(months, entry));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A server that lists with LIST only, started for one test.
class HostileServer {
 public:
  explicit HostileServer(const char* mode)
      : server_({fixture_process::Fixture("hostile_ftp_server.py"), "--mode", mode}),
        host_("127.0.0.1:" + std::to_string(std::atoi(server_.FirstLine().c_str()))) {}
  const std::string& host() const { return host_; }

 private:
  fixture_process::FixtureServer server_;
  std::string host_;
};

platform::FtpOptions Passive(long seconds) {
  platform::FtpOptions options;
  options.active = false;
  options.connectTimeoutSeconds = seconds;
  options.idleTimeoutSeconds = seconds;
  return options;
}

TEST(FtpServerListing, ALongLineIsOneEntryAmongTheOthers) {
  HostileServer server("long-line");
  FtpClient ftp;
  ASSERT_TRUE(ftp.Connect(server.host(), "u", "p", Passive(10))) << ftp.LastError();
  std::vector<FtpEntry> entries;
  ASSERT_TRUE(ftp.ListFolder("/", entries)) << ftp.LastError();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, std::string(100000, 'n'));
  EXPECT_EQ(entries[1].name, "docs");
}

TEST(FtpServerListing, AListingThatNeverEndsFails) {
  HostileServer server("endless");
  FtpClient ftp;
  ASSERT_TRUE(ftp.Connect(server.host(), "u", "p", Passive(10))) << ftp.LastError();
  std::vector<FtpEntry> entries;
  EXPECT_FALSE(ftp.ListFolder("/", entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_NE(ftp.LastError().find("32 MiB"), std::string::npos) << ftp.LastError();
  EXPECT_EQ(ftp.LastErrorNumber(), platform::kListingTooLarge);
}

TEST(FtpServerListing, FailuresCarryTheirNumberAndACancelEndsTheWait) {
  HostileServer silent("silent");
  FtpClient ftp;
  EXPECT_FALSE(ftp.Connect(silent.host(), "u", "p", Passive(1)));
  EXPECT_EQ(ftp.LastErrorNumber(), platform::kHttpTimeout) << ftp.LastError();

  platform::FtpOptions options = Passive(60);
  const auto start = std::chrono::steady_clock::now();
  options.cancelled = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
  EXPECT_FALSE(ftp.Connect(silent.host(), "u", "p", options));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  EXPECT_FALSE(ftp.Connect("127.0.0.1:9", "u", "p", Passive(5)));
  EXPECT_EQ(ftp.LastErrorNumber(), platform::kHttpCannotConnect) << ftp.LastError();
  EXPECT_FALSE(ftp.Connect("no such host.invalid", "u", "p", Passive(5)));
  EXPECT_EQ(ftp.LastErrorNumber(), 0u);  // refused before anything was sent
}

// A server that says "150" and connects for data later: libcurl 7.88 in
// active mode takes most such listings for done before they began. Each
// must arrive whole or fail, never pass for an empty folder, and the
// connection, whose server still owes the listing's last reply, is not used
// again. In passive mode the same server serves.
TEST(FtpServerListing, AListingTheServerHasNotBegunIsNeverTakenForDone) {
  HostileServer server("slow");
  for (bool active : {true, true, true, true, true, true, true, true, false}) {
    SCOPED_TRACE(active ? "active" : "passive");
    platform::FtpOptions options = Passive(10);
    options.active = active;
    FtpClient ftp;
    ASSERT_TRUE(ftp.Connect(server.host(), "u", "p", options)) << ftp.LastError();
    std::vector<FtpEntry> entries;
    if (ftp.ListFolder("/", entries)) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].name, "docs");
    } else {
      EXPECT_TRUE(active);
      EXPECT_EQ(ftp.LastErrorNumber(), platform::kHttpConnectionAborted) << ftp.LastError();
      EXPECT_TRUE(entries.empty());
    }
    // The next command gets its own reply, not the one the listing owed.
    EXPECT_TRUE(ftp.SetCurrentDirectory("/docs")) << ftp.LastError();
  }
}

}  // namespace
