// A batch of settings writes replaces the file once and leaves exactly the
// bytes the same writes one by one would leave; many keys read at once answer
// as the reads one by one.
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/PlatformTestSupport.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

using namespace platform;
using platform_test::FolderEntries;
using platform_test::ReadBytes;
using platform_test::ScopedCodePage;
using platform_test::ScopedEnv;
using platform_test::Utf16Le;
using platform_test::TempFolder;
using platform_test::WriteBytes;

namespace {

using Names = std::vector<std::string>;

// Stands for "create no file" in the case tables below. The tests compare it by content, so a case
// cannot use this text as its real file bytes.
constexpr char kMissing[] = "<none>";

// Keys the history writes, in their order, followed by the same keys again
// (a second, shorter save) and two other sections.
std::vector<ProfileWrite> HistoryLikeWrites() {
  // The count goes in as 3 and comes back later as 2 under lower-case names, so a batch has to
  // match a key that it added itself a few writes earlier.
  std::vector<ProfileWrite> writes{{"REDO_UNDU_SEG", "REDO_UNDU_NUM", "3"}};
  for (int i = 0; i < 3; ++i) {
    writes.push_back({"REDO_UNDU_SEG", "REDO_UNDU_NAME_FILE_" + std::to_string(i), "/s/" + std::to_string(i) + ".qly"});
    writes.push_back({"REDO_UNDU_SEG", "REDO_UNDU_NAME_ITEM_" + std::to_string(i), "条目 " + std::to_string(i)});
  }
  writes.push_back({"redo_undu_seg", "redo_undu_num", "2"});
  // Item 2 already got a text in the loop, so this replaces a value with an empty one instead of
  // adding a key.
  writes.push_back({"REDO_UNDU_SEG", "REDO_UNDU_NAME_ITEM_2", ""});
  writes.push_back({"fixed_work_flow", "fixed_work_flow_num", "0"});
  // Writes to this section alternate with writes to REDO_UNDU_SEG, so a batch has to return to a
  // section it has already left.
  writes.push_back({"Other", "a", " spaced  "});
  writes.push_back({"REDO_UNDU_SEG", "REDO_UNDU_SELED", "1"});
  writes.push_back({"Other", "b", "\"quoted\""});
  return writes;
}

struct BatchCase {
  const char* name;
  std::string before;  // kMissing: no file
  std::vector<ProfileWrite> writes;
  // Null keeps the current code page. The GB18030 case needs its own: \x81\x41 and \x81\x61 are
  // two different characters there, but their second bytes are the ASCII letters A and a, so
  // folding case byte by byte would wrongly take them for one name.
  const char* codePage = nullptr;
};

std::vector<BatchCase> BatchCases() {
  const std::vector<ProfileWrite> history = HistoryLikeWrites();
  // The order of writes within a case matters. For example, key "k=v" with value 2 gives the text
  // k=v=2, which can be read as key k with value v=2, so the following write to K may land on that
  // line. A batch that looked up its keys in the file as it was at the start would miss this.
  return {
      {"new file", kMissing, history},
      {"hand-written file with CRLF, comments, duplicates and no last line end",
       "; top\r\n[Other]\r\nA = old\r\n; after a\r\n\r\n[REDO_UNDU_SEG]\r\nREDO_UNDU_NUM=9\r\n"
       "redo_undu_name_file_0 = /old.qly\r\nREDO_UNDU_NAME_FILE_0=/second.qly\r\nNoEquals\r\n"
       ";gap\r\n[other]\r\nb=hidden\r\n[empty]",
       history},
      {"section without keys at the end, no line end", "[a]\nx=1\n[REDO_UNDU_SEG]", history},
      // Keys whose lines read back otherwise change where later keys land.
      {"a key that reads as a comment", "[a]\nx=1\n;c\n", {{"a", ";note", "1"}, {"a", "y", "2"}}},
      {"a key holding '='", "[a]\nx=1\n", {{"a", "k=v", "2"}, {"a", "K", "3"}, {"a", "y", "4"}}},
      {"a key that reads as a section", "[a]\nx=1\n[b]\n",
       {{"a", "[b]", "3"}, {"a", "y", "4"}, {"b", "z", "5"}}},
      {"a section name holding ']'", "[a]\n", {{"a]", "w", "7"}, {"a", "v", "8"}, {"A]", "u", "9"}}},
      {"unchanged values", "[a]\nx = 1\ny=\"2\"\n", {{"a", "x", "1"}, {"A", "X", "1"}}},
      {"names compare by character in GB18030",
       "[\x81\x41]\nk=upper\n[X]\n\x81\x41=1\n",
       {{"\x81\x61", "K", "new section"}, {"\x81\x41", "K", "changed"}, {"x", "\x81\x61", "2"},
        {"X", "\x81\x41", "3"}},
       "GB18030"},
  };
}

// The expected bytes come from doing the single writes on a twin file, so a new case needs no
// expected text, just a starting file and its writes.
TEST(ProfileBatch, LeavesTheBytesOfWritesOneByOne) {
  for (const BatchCase& c : BatchCases()) {
    SCOPED_TRACE(c.name);
    // Declared outside the if so that the pinned code page lasts through both kinds of write and
    // ends with this case.
    std::optional<ScopedCodePage> pin;
    if (c.codePage) pin.emplace(c.codePage);
    TempFolder temp;
    const std::string single = temp.File("single.ini"), batch = temp.File("batch.ini");
    if (c.before != kMissing) {
      WriteBytes(single, c.before);
      WriteBytes(batch, c.before);
    }
    for (const ProfileWrite& w : c.writes) {
      ASSERT_TRUE(WritePrivateProfileString(w.section.c_str(), w.key.c_str(), w.value.c_str(),
                                            single.c_str()));
    }
    ASSERT_TRUE(WritePrivateProfileStrings(c.writes, batch));
    EXPECT_EQ(ReadBytes(batch), ReadBytes(single));
    // The exact list also catches a temporary file left behind by either way of writing.
    EXPECT_EQ(FolderEntries(temp.Path()), (Names{"batch.ini", "single.ini"}));
  }
}

// The names and values are passed as UTF-8 while the file holds UTF-16. The new key joins the end
// of its existing section, the unknown section follows after it, and the added lines take over the
// CRLF line ends.
TEST(ProfileBatch, Utf16FilesStayUtf16) {
  TempFolder temp;
  const std::string file = temp.File("wide.ini");
  WriteBytes(file, Utf16Le(u"[节]\r\n键=值\r\n"));
  ASSERT_TRUE(WritePrivateProfileStrings({{"节", "新", "数据"}, {"甲", "乙", "丙"}}, file));
  EXPECT_EQ(ReadBytes(file), Utf16Le(u"[节]\r\n键=值\r\n新=数据\r\n[甲]\r\n乙=丙\r\n"));
}

TEST(ProfileBatch, UnchangedBatchLeavesTheFileAlone) {
  TempFolder temp;
  const std::string file = temp.File("w.ini");
  WriteBytes(file, "[a]\nx = 1\n");
  struct stat before {}, after {};
  stat(file.c_str(), &before);
  // The value equals what "x = 1" already reads as, so the spaces around the equals sign must
  // survive too.
  EXPECT_TRUE(WritePrivateProfileStrings({{"a", "x", "1"}}, file));
  // An empty batch succeeds without creating its file, which the folder listing below confirms.
  EXPECT_TRUE(WritePrivateProfileStrings({}, temp.File("none.ini")));
  stat(file.c_str(), &after);
  // Putting a new file in place of the old one would normally change the inode, even if the bytes
  // were the same.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(FolderEntries(temp.Path()), Names{"w.ini"});
}

// A line break anywhere refuses the whole batch before anything is written,
// also when it comes last; a text ends at its first NUL as a C string does.
TEST(ProfileBatch, RefusesLineBreaksBeforeWritingAnything) {
  TempFolder temp;
  const std::string file = temp.File("w.ini");
  WriteBytes(file, "[a]\nx=1\n");
  // Where a batch has two writes, the first is valid and would change x to 2, so applying writes
  // before checking them all would show in the final bytes.
  const std::vector<ProfileWrite> refused[] = {
      {{"a", "x", "2"}, {"a", "y", "1\r\n[evil]\r\nz=2"}},
      {{"a", "x", "2"}, {"a", "y\n", "1"}},
      {{"a\r", "x", "2"}},
  };
  for (const auto& writes : refused) {
    // Cleared so that EINVAL has to come from this call and not from an earlier round.
    errno = 0;
    EXPECT_FALSE(WritePrivateProfileStrings(writes, file));
    EXPECT_EQ(errno, EINVAL);
    // A refused batch must not create a missing file either; the folder listing after the loop
    // checks this.
    EXPECT_FALSE(WritePrivateProfileStrings(writes, temp.File("new.ini")));
  }
  EXPECT_FALSE(WritePrivateProfileStrings({{"a", "x", "2"}}, ""));
  EXPECT_EQ(ReadBytes(file), "[a]\nx=1\n");
  EXPECT_EQ(FolderEntries(temp.Path()), Names{"w.ini"});

  // The explicit length 9 keeps the NUL and what follows it in the string. The line break comes
  // after the NUL, so it is not part of the value, and the batch is accepted and stores 2.
  ASSERT_TRUE(WritePrivateProfileStrings({{"a", "x", std::string("2\0\n[evil]", 9)}}, file));
  EXPECT_EQ(ReadBytes(file), "[a]\nx=2\n");
}

TEST(ProfileBatch, ManyKeysReadAsOneByOne) {
  TempFolder temp;
  const std::string file = temp.File("r.ini");
  WriteBytes(file,
             "[a]\r\n  Name = Value  \r\nQuoted=\"  x  \"\r\nNoEquals\r\ndup=first\r\nDUP=second\r\n"
             "Long=0123456789\r\n[A]\r\nlater=hidden\r\n[b]\r\nname=other section\r\n");
  const std::vector<std::string> keys = {"name", "QUOTED", "NoEquals", "Dup", "missing", "later",
                                         " name ", "Long", std::string("name\0x", 6)};
  // Size 6 is shorter than the ten characters of Long and the nine UTF-8 bytes of the default
  // text, so both ways of reading must also agree on how they cut a text short.
  for (uint32_t size : {20480u, 6u}) {
    // "A" matches both [a] and [A] in the file, which tests which of the two answers for the key
    // later. "none" matches no section, so its keys fall back to the default.
    for (const char* section : {"A", "b", "none"}) {
      SCOPED_TRACE(std::string(section) + " " + std::to_string(size));
      std::vector<std::string> expected;
      // c_str() ends the last key at its NUL, so this asks for "name". The batch read below
      // receives all six bytes and has to give the same answer.
      for (const std::string& key : keys) expected.push_back(ReadProfileString(section, key.c_str(), "默认值", file, size));
      EXPECT_EQ(ReadProfileStrings(section, keys, "默认值", file, size), expected);
    }
  }
  EXPECT_EQ(ReadProfileStrings("a", {"name"}, "d", temp.File("missing.ini")), Names{"d"});
}

struct RegistryCase {
  const char* name;
  std::string before;
  std::vector<Registry::Write> writes;
};

// The registry file of the current config folder holds bytes, or is missing.
void SeedRegistry(const std::string& bytes) {
  // Returns before making the folder, so the case without a file also tests that a write creates
  // the folder.
  if (bytes == kMissing) return;
  const std::string path = Registry::FilePath();
  // A failed ASSERT leaves just this helper; the calling test carries on.
  ASSERT_TRUE(MakeFolders(path.substr(0, path.rfind('/'))));
  WriteBytes(path, bytes);
}

TEST(RegistryBatch, LeavesTheBytesOfWritesOneByOne) {
  const RegistryCase cases[] = {
      {"new file",
       kMissing,
       {{"REDO_UNDU_SEG", "REDO_UNDU_NUM", 2},
        {"REDO_UNDU_SEG", "REDO_UNDU_NAME_FILE_0", std::string("/a.qly")},
        {"REDO_UNDU_SEG", "REDO_UNDU_NAME_ITEM_0", std::string("多行\r\n%值")},
        {"fixed_work_flow", "fixed_work_flow_num", -1},
        {"redo_undu_seg", "REDO_UNDU_num", 1},
        {"REDO_UNDU_SEG", "REDO_UNDU_SELED", 0}}},
      {"other programs and hand edits stay",
       "[Other\\REDO_UNDU_SEG]\nREDO_UNDU_NUM=dword:00000005\n[Quillery\\REDO_UNDU_SEG]\n"
       "; mine\nredo_undu_num = 7\n",
       {{"REDO_UNDU_SEG", "REDO_UNDU_NUM", 1}, {"REDO_UNDU_SEG", "x", std::string("y")},
        {"SystemConfig", "File", std::string("")}}},
  };
  for (const RegistryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder single, batch;
    // One object serves both folders, so it has to follow the registry path when the environment
    // changes between the two runs.
    Registry registry("Quillery");
    {
      // Points the config folder at single for this block. After it, FilePath() leads to the batch
      // folder again, so the two runs write separate files.
      ScopedEnv config("XDG_CONFIG_HOME", single.ConfigHome().c_str());
      SeedRegistry(c.before);
      for (const Registry::Write& w : c.writes) {
        // The value holds either a text or an integer, and the type it holds picks the matching
        // single write.
        if (const auto* text = std::get_if<std::string>(&w.value)) {
          ASSERT_TRUE(registry.SetString(w.section, w.name, *text));
        } else {
          ASSERT_TRUE(registry.SetInt(w.section, w.name, std::get<int>(w.value)));
        }
      }
    }
    SeedRegistry(c.before);
    ASSERT_TRUE(registry.SetValues(c.writes));
    // The environment no longer points at single here, so its file has to be named by its full
    // path.
    EXPECT_EQ(ReadBytes(Registry::FilePath()),
              ReadBytes(single.ConfigHome() + "/Kilnworks/registry.ini"));
  }
}

TEST(RegistryBatch, ManyNamesReadAsOneByOne) {
  TempFolder temp;
  Registry registry("Quillery");
  // Without a file the answer still has one entry per name asked for.
  EXPECT_EQ(registry.GetStrings("a", {"x", "y"}, "d"), (Names{"d", "d"}));  // no file yet
  ASSERT_TRUE(registry.SetValues({{"a", "Text", std::string("多行\r\n%值")}, {"a", "Number", 5},
                                  {"b", "text", std::string("other")}}));
  const Names names = {"text", "NUMBER", "missing"};
  Names expected;
  // NUMBER holds an integer, so reading it as a string gives "d", just as the missing name does.
  for (const std::string& name : names) expected.push_back(registry.GetString("A", name, "d"));
  EXPECT_EQ(registry.GetStrings("A", names, "d"), expected);
  // Pins one result to a literal; otherwise the comparison above would also hold if both ways
  // returned nothing but defaults.
  EXPECT_EQ(expected[0], "多行\r\n%值");
}

TEST(RegistryBatch, RefusesNamesThatCannotBeStored) {
  TempFolder temp;
  Registry registry("Quillery");
  ASSERT_TRUE(registry.SetInt("a", "x", 1));
  const std::string before = ReadBytes(Registry::FilePath());
  // The leading write is valid in each batch and would turn x from 1 into 2, so unchanged bytes
  // show that nothing was applied in part. A name holding '=' is refused here, while the profile
  // batch above accepts one.
  const std::vector<Registry::Write> refused[] = {
      {{"a", "x", 2}, {"a", "y=z", 1}},
      {{"a", "x", 2}, {"a\n[b]", "y", 1}},
      {{"a", "x", 2}, {"a", "y\r", std::string("v")}},
  };
  for (const auto& writes : refused) EXPECT_FALSE(registry.SetValues(writes));
  EXPECT_EQ(ReadBytes(Registry::FilePath()), before);
}

}  // namespace
