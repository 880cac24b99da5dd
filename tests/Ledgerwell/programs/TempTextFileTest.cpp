/*
 * Follows text out to a private temporary file, through an outside program and back again. Each
 * test calls Create first, since that makes the folder and file behind Path, and ReadBack once the
 * file has been changed. Destroying the TempTextFile removes the folder, so two tests keep its
 * name outside the inner block and look for it afterwards. The tick source and the code page are
 * shared by the process and are put back after use.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../../TestFiles.h"
#include "../../platform/probe/ProbeRecord.h"
#include "Ledgerwell/programs/ExternalPrograms.h"
#include "Ledgerwell/programs/TempTextFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Process.h"

namespace {

// Uses lstat so that a link is described itself and not its target. The mask drops the file type
// and keeps the permission bits. A missing path gives 0, which cannot match the expected 0700.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(TempTextFile, AnEditorChangesThePrivateFileAndNothingIsLeftAfterwards) {
  test_support::TempDir temp;
  const std::string record = temp.File("record");
  // The largest 32-bit unsigned value: the file name must show it as 4294967295, whereas a signed
  // conversion would print -1.
  platform::SetTickSource([] { return 4294967295u; });
  std::string folder;
  {
    TempTextFile exchange;
    const std::u16string text = u"中文 text\r\n密码 = secret";
    ASSERT_TRUE(exchange.Create(text));
    folder = platform::FolderOf(exchange.Path());
    EXPECT_EQ(platform::FileNameOf(exchange.Path()), "4294967295.cpp");
    EXPECT_EQ(platform::FolderOf(folder), platform::PrivateTempDir());
    EXPECT_EQ(ModeOf(folder), 0700u);

    setenv("PROBE_RECORD", record.c_str(), 1);
    setenv("PROBE_APPEND", "\n追加", 1);
    platform::ChildProcess editor;
    // The result is optional, but a named editor yields words even with no visual text, so it can
    // be dereferenced directly.
    ASSERT_TRUE(editor.Start(*ExternalEditorArguments(QUILLERY_PROCESS_PROBE, "", exchange.Path())));
    editor.Wait();
    unsetenv("PROBE_RECORD");
    unsetenv("PROBE_APPEND");
    // What the program saw while it ran: its own private file, the text as
    // the system code page has it, no byte-order mark, line ends untouched.
    const probe::Record seen(record);
    EXPECT_EQ(seen.One("last_mode"), "600");
    EXPECT_EQ(seen.One("last_content"), platform::Utf16ToAnsi(text));

    // A formatter's backup and an editor's leftovers go with the folder.
    test_support::WriteBytes(exchange.Path() + ".orig", "old");
    // A subfolder with a file in it means that removing only the files at the top level would not
    // be enough.
    ASSERT_EQ(mkdir((folder + "/.swap").c_str(), 0700), 0);
    test_support::WriteBytes(folder + "/.swap/x", "y");

    EXPECT_EQ(exchange.ReadBack(), text + u"\n追加");
  }
  platform::SetTickSource(nullptr);
  EXPECT_FALSE(platform::FileExists(folder));
}

TEST(TempTextFile, TheFormatterRewritesTheFileAndItsBackupGoesWithTheFolder) {
  std::string folder;
  {
    TempTextFile exchange;
    ASSERT_TRUE(exchange.Create(u"int main(){if(x){puts(\"中文\");}}\n"));
    folder = platform::FolderOf(exchange.Path());
    platform::ChildProcess formatter;
    ASSERT_TRUE(formatter.Start(FormatterArguments("astyle", exchange.Path()))) << formatter.StartError();
    const std::optional<platform::ProgramExit> end = formatter.Wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, 0);
    // Proves that the backup existed, so the check after the block covers its removal too.
    EXPECT_TRUE(platform::FileExists(exchange.Path() + ".orig"));
    // The input has a single LF, while every line here ends in CRLF because the formatter is
    // called with --lineend=windows.
    EXPECT_EQ(exchange.ReadBack(),
              u"int main()\r\n{\r\n    if(x)\r\n    {\r\n        puts(\"中文\");\r\n    }\r\n}\r\n");
  }
  EXPECT_FALSE(platform::FileExists(folder));
}

TEST(TempTextFile, TextGoesOutAndComesBackInTheSystemCodePage) {
  platform::PinSystemCodePage("GB18030");
  TempTextFile exchange;
  const bool created = exchange.Create(u"乗 密码");
  const std::string bytes = test_support::ReadBytes(exchange.Path());
  const std::optional<std::u16string> back = exchange.ReadBack();
  // Everything is collected first and the code page put back before the first ASSERT, which could
  // otherwise leave the test with the page still pinned.
  platform::PinSystemCodePage("");
  ASSERT_TRUE(created);
  // The second byte of the first character is 0x5C, the same as an ASCII backslash, so handling
  // the text byte by byte could mistake it for one.
  EXPECT_EQ(bytes, "\x81\x5C \xC3\xDC\xC2\xEB");
  EXPECT_EQ(back, u"乗 密码");
}

TEST(TempTextFile, AFileThatIsGoneOrNoLongerPlainIsNotReadBack) {
  TempTextFile gone;
  ASSERT_TRUE(gone.Create(u"text"));
  ASSERT_EQ(unlink(gone.Path().c_str()), 0);
  EXPECT_FALSE(gone.ReadBack());

  // A program that leaves a FIFO in its place must not freeze the window.
  TempTextFile fifo;
  ASSERT_TRUE(fifo.Create(u"text"));
  ASSERT_EQ(unlink(fifo.Path().c_str()), 0);
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain blocking
  // open would hang the test.
  ASSERT_EQ(mkfifo(fifo.Path().c_str(), 0600), 0);
  EXPECT_FALSE(fifo.ReadBack());
}

TEST(TempTextFile, EachExchangeGetsItsOwnFolder) {
  // Both exchanges see the same tick, so the time alone cannot keep their paths apart.
  platform::SetTickSource([] { return 7u; });
  TempTextFile first;
  TempTextFile second;
  const bool made = first.Create(u"a") && second.Create(u"b");
  platform::SetTickSource(nullptr);
  ASSERT_TRUE(made);
  EXPECT_NE(first.Path(), second.Path());
  EXPECT_EQ(first.ReadBack(), u"a");
  EXPECT_EQ(second.ReadBack(), u"b");
}

}  // namespace
