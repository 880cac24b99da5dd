#include <string>

#include <gtest/gtest.h>

#include "platform/Ftp.h"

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

}  // namespace
