// The local store file: items, the item-name list, passwords, embedded files,
// the file-record cache, and what survives a failure, all on real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/common/ProgressRecorder.h"
#include "common/Codec.h"
#include "common/LedgerwellStand.h"

namespace {

using progress_recorder::g_calls;
using progress_recorder::RecordProgress;

// Exposes the file-record cache.
class StandProbe : public CLedgerwellStand {
 public:
  using CLedgerwellStand::FindCachedFile;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

std::vector<std::string> Names(CLedgerwellStand& store) {
  std::vector<std::string> names;
  store.GetNameList(names);
  return names;
}

std::string Value(CLedgerwellStand& store, const std::string& name) {
  std::string value = "<missing>";
  store.GetValue(name, value, false, false);
  return value;
}

// Opens path in a fresh store, giving password after the first -2.
int OpenWith(CLedgerwellStand& store, const std::string& path, const std::string& password) {
  std::string error;
  int result = store.Open(path, error);
  if (result != STAND_NEED_PASSWORD) return result;
  store.SetStorePath(path);
  store.SetPassword(password);
  return store.Open(path, error);
}

// URL escaping as the text form writes it, to spell out expected store bytes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%%%02X", c);
      out += digits;
    }
  }
  return out;
}

class StandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/stand-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

  std::string m_dir;
};

}  // namespace

TEST_F(StandTest, NewStoreIsSavedAsItsTextForm) {
  const std::string path = PathOf("notes.qly");
  CLedgerwellStand store;
  std::string error;
  ASSERT_EQ(store.Open(path, error), STAND_OK);  // no file yet: an empty store
  EXPECT_TRUE(Names(store).empty());
  store.SetValue("x", "hello");
  store.SetValue("y", "");
  EXPECT_EQ(Names(store), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(store.Save(path, error), STAND_OK);
  EXPECT_EQ(ReadFile(path), "current%5Fname%5Flist=name%255F0%3Dx%26name%255F1%3Dy&x=hello&y=");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string emptyPath = PathOf("empty.qly");
  ASSERT_EQ(store.Open(emptyPath, error), STAND_OK);
  store.SetValue("gone", "1");
  store.DeleteValue("gone");
  ASSERT_EQ(store.Save(emptyPath, error), STAND_OK);
  EXPECT_EQ(ReadFile(emptyPath), "current%5Fname%5Flist=");
}

TEST_F(StandTest, NameListKeepsReadOrderAcrossSaveAndReopen) {
  const std::string path = PathOf("order.qly");
  std::string error, value;
  {
    CLedgerwellStand store;
    store.Open(path, error);
    for (const char* name : {"b", "a", "c", "password_is_setted"}) store.SetValue(name, "v");
    store.GetValue("c", value, true, false);
    store.GetValue("a", value, true, false);
    store.GetValue("b", value, false, false);  // read without moving
    EXPECT_EQ(Names(store), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(store.HasName("b"), 0);
    EXPECT_EQ(store.HasName("password_is_setted"), -1);
    store.GetValue("b", value, true, false);
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  CLedgerwellStand store;
  ASSERT_EQ(store.Open(path, error), STAND_OK);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"b", "a", "c"}));
  // Items stored but never read join at the end, in byte order.
  store.SetValue("zz", "1");
  store.SetValue("0new", "1");
  EXPECT_EQ(Names(store), (std::vector<std::string>{"b", "a", "c", "0new", "zz"}));
}

TEST_F(StandTest, NameListTakesOnlyThePlacesItWasWrittenWith) {
  // Places as the list writes them ("name_" and a decimal number below the
  // number of its pairs); others, and reserved names, are no place in it.
  const std::string list =
      "name_1=x&name_01=y&name_0=z&name_3=w&name_9=v&name_+2=u&name_=t&name_2=password_is_setted&other=y";
  const std::string path = PathOf("places.qly");
  WriteFile(path, "current%5Fname%5Flist=" + Escaped(list) + "&v=1&w=1&x=1&y=1&z=1");
  CLedgerwellStand store;
  std::string error;
  ASSERT_EQ(store.Open(path, error), STAND_OK);
  // The unlisted items follow in byte order.
  EXPECT_EQ(Names(store), (std::vector<std::string>{"z", "x", "w", "v", "y"}));
}

TEST_F(StandTest, MissingItemsAndPathsAnswerTheirCodes) {
  CLedgerwellStand store;
  std::string error, value = "untouched";
  store.Open(PathOf("codes.qly"), error);
  EXPECT_EQ(store.GetValue("nothing", value, true, false), STAND_NO_ITEM);
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(store.DeleteValue("nothing"), STAND_NO_ITEM);
  EXPECT_EQ(store.SetValueIn(PathOf("not-loaded.qly"), "a", "b"), STAND_FAILED);
  EXPECT_EQ(store.HasName("nothing"), -1);
}

TEST_F(StandTest, UnmodifiedStoreIsNotWritten) {
  const std::string path = PathOf("same.qly");
  WriteFile(path, "current%5Fname%5Flist=name%255F0%3Dx&x=1");
  CLedgerwellStand store;
  std::string error;
  ASSERT_EQ(store.Open(path, error), STAND_OK);
  EXPECT_EQ(store.SetValueIn(path, "x", "from a server"), STAND_OK);  // not a change to save
  WriteFile(path, "changed elsewhere");
  EXPECT_EQ(store.Save(path, error), STAND_OK);
  EXPECT_EQ(ReadFile(path), "changed elsewhere");
}

TEST_F(StandTest, ProtectedStoreHoldsOnlyCipherTextAndReopensWithItsPassword) {
  // "NONE" is an ordinary password for the local store.
  for (const std::string password : {"pw", "NONE", "a much longer pass", "中文密码"}) {
    SCOPED_TRACE(password);
    const std::string path = PathOf("locked.qly");
    std::string error;
    {
      CLedgerwellStand store;
      store.Open(path, error);
      store.SetValue("x", "hello");
      store.SetValue("中", "值 & =");
      store.SetPassword(password);
      ASSERT_EQ(store.Save(path, error), STAND_OK);
      const std::string prefix = "password%5Fis%5Fsetted=p&protected%5Fdata=";
      const std::string file = ReadFile(path);
      ASSERT_EQ(file.compare(0, prefix.size(), prefix), 0);
      const std::string cipher = file.substr(prefix.size());
      EXPECT_EQ(cipher.size() % 16, 0u);
      EXPECT_EQ(cipher.find_first_not_of("0123456789abcdef"), std::string::npos);
      // Byte for byte: the plain text form (no item read yet, so an empty
      // list), enciphered under the password.
      EXPECT_EQ(cipher, DesEncryptToHex("current%5Fname%5Flist=&x=hello&%E4%B8%AD=%E5%80%BC%20%26%20%3D", password));
      // Memory keeps the plain store after the save.
      EXPECT_EQ(Value(store, "中"), "值 & =");
      EXPECT_EQ(Names(store).size(), 2u);
    }
    CLedgerwellStand store;
    EXPECT_EQ(store.Open(path, error), STAND_NEED_PASSWORD);
    EXPECT_EQ(OpenWith(store, path, "wrong"), STAND_NEED_PASSWORD);
    EXPECT_EQ(store.SetValueIn(path, "a", "b"), STAND_FAILED);  // closed after the wrong password
    ASSERT_EQ(OpenWith(store, path, password), STAND_OK);
    EXPECT_EQ(Value(store, "x"), "hello");
    EXPECT_EQ(Value(store, "中"), "值 & =");
    EXPECT_EQ(store.GetPassword(), password);
    std::filesystem::remove(path);
  }
}

TEST_F(StandTest, OpeningAProtectedStoreReadsItsFileOnceAcrossThePasswordPrompt) {
  const std::string path = PathOf("once.qly");
  // Read progress shows once more than 65536 bytes are read; the file is
  // larger than the first piece an open reads before the prompt.
  const std::string big(700000, 'v');
  std::string error;
  auto save = [&](const std::string& value) {
    CLedgerwellStand store;
    store.Open(path, error);
    store.SetValue("x", value);
    store.SetPassword("pw");
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  };
  // Reads begun: the report after a file's first piece.
  auto fileReads = [] {
    return std::count_if(g_calls.begin(), g_calls.end(), [](const auto& call) {
      return call.caption == "读取文件:" && call.done == std::min<int64_t>(call.total, 1048575);
    });
  };
  save(big);

  struct Case {
    const char* what;
    std::vector<std::string> passwords;  // given one after another, after the first -2
    bool changeFileAtPrompt;
    std::vector<int> results;
    long reads;
  } cases[] = {
      {"right password", {"pw"}, false, {STAND_OK}, 1},
      {"wrong, then right (read again: the wrong one dropped it)", {"wrong", "pw"}, false,
       {STAND_NEED_PASSWORD, STAND_OK}, 2},
      {"file replaced while the prompt was open", {"pw"}, true, {STAND_OK}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLedgerwellStand store;
    store.SetProgressCallback(RecordProgress);
    g_calls.clear();
    ASSERT_EQ(store.Open(path, error), STAND_NEED_PASSWORD);
    if (c.changeFileAtPrompt) save(big + "new");
    for (size_t i = 0; i < c.passwords.size(); ++i) {
      store.SetStorePath(path);
      store.SetPassword(c.passwords[i]);
      EXPECT_EQ(store.Open(path, error), c.results[i]) << c.passwords[i];
    }
    EXPECT_EQ(fileReads(), c.reads);
    EXPECT_EQ(Value(store, "x"), c.changeFileAtPrompt ? big + "new" : big);
    // Progress of every kind climbs to its end without going back.
    for (size_t i = 1; i < g_calls.size(); ++i) {
      if (g_calls[i].caption == g_calls[i - 1].caption && g_calls[i].total == g_calls[i - 1].total) {
        EXPECT_GE(g_calls[i].done, g_calls[i - 1].done) << g_calls[i].caption;
      }
    }
    if (c.changeFileAtPrompt) save(big);
  }

  // An open without the password after the prompt (it was cancelled) keeps
  // nothing: the next open reads the file again.
  CLedgerwellStand store;
  store.SetProgressCallback(RecordProgress);
  g_calls.clear();
  ASSERT_EQ(store.Open(path, error), STAND_NEED_PASSWORD);
  store.SetStorePath(path);
  ASSERT_EQ(store.Open(path, error), STAND_NEED_PASSWORD);
  store.CloseCurrent();
  EXPECT_EQ(OpenWith(store, path, "pw"), STAND_OK);
  EXPECT_EQ(fileReads(), 2);
}

// The captions of calls, each run of one caption given once.
std::vector<std::string> CaptionRuns() {
  std::vector<std::string> runs;
  for (const auto& call : g_calls)
    if (runs.empty() || runs.back() != call.caption) runs.push_back(call.caption);
  return runs;
}

TEST_F(StandTest, AProtectedLoadReportsAsAWholeReadWouldInEitherSize) {
  // One file within the first piece an open reads, one well beyond it.
  for (const size_t valueSize : {100000u, 1500000u}) {
    SCOPED_TRACE(valueSize);
    const std::string path = PathOf("reported.qly");
    std::string error;
    {
      CLedgerwellStand store;
      store.Open(path, error);
      store.SetValue("x", std::string(valueSize, 'r'));
      store.SetPassword("pw");
      ASSERT_EQ(store.Save(path, error), STAND_OK);
    }
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
    CLedgerwellStand store;
    store.SetProgressCallback(RecordProgress);
    g_calls.clear();
    bool isProtected = false, opened = false;
    ASSERT_EQ(store.Load(path, isProtected, opened, "pw"), STAND_OK);  // known before the read: no prompt
    EXPECT_TRUE(isProtected);
    EXPECT_EQ(Value(store, "x"), std::string(valueSize, 'r'));
    EXPECT_EQ(CaptionRuns(), (std::vector<std::string>{"读取文件:", "解析内容:", "16进制编码:", "解析内容:"}));
    // A report after every piece of 1048575 bytes, and at the end.
    std::vector<int64_t> reads, expected;
    for (const auto& call : g_calls)
      if (call.caption == "读取文件:") reads.push_back(call.done);
    for (int64_t done = 1048575; done < size; done += 1048575) expected.push_back(done);
    expected.push_back(size);
    EXPECT_EQ(reads, expected);
  }
}

TEST_F(StandTest, AProtectedFileThatGoesOnOddlyOpensAsItsWholeTextReads) {
  // A cipher text longer than the first piece an open reads, which looks
  // like a protected file up to there.
  const std::string value(800000, 'o');
  const std::string cipher = DesEncryptToHex("current%5Fname%5Flist=&x=" + value, "pw");
  const std::string mark = "password%5Fis%5Fsetted=p&";
  const std::string data = "protected%5Fdata=";
  std::string badDigit = mark + data + cipher;
  badDigit[badDigit.size() - 5] = 'g';
  struct Case {
    const char* what;
    std::string file;
    int result;  // with the right password
    const char* x;
  } cases[] = {
      {"a pair after the cipher text", mark + data + cipher + "&later=1", STAND_OK, value.c_str()},
      {"a letter no digit near the end", badDigit, STAND_NEED_PASSWORD, "<missing>"},
      {"a cipher text cut short of a block", mark + data + cipher.substr(0, cipher.size() - 2), STAND_NEED_PASSWORD,
       "<missing>"},
      {"the protected data named twice: the empty first value counts", data + "&" + mark + data + cipher, STAND_OK,
       "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("odd.qly");
    WriteFile(path, c.file);
    CLedgerwellStand store;
    EXPECT_EQ(OpenWith(store, path, "pw"), c.result);
    EXPECT_EQ(Value(store, "x"), c.x);
  }
}

TEST_F(StandTest, LargeProtectedStoreIsWrittenAsOneCipherText) {
  // A text form of several pieces, enciphered while it is being written.
  std::mt19937 rng(5);
  std::string value(2 * kCipherWindow + 1001, '\0');
  for (char& c : value) c = "abcXYZ019./"[rng() % 11];  // characters that need no escaping
  const std::string path = PathOf("large.qly");
  std::string error;
  {
    CLedgerwellStand store;
    store.Open(path, error);
    store.SetValue("big", value);
    store.SetPassword("pw");
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  const std::string prefix = "password%5Fis%5Fsetted=p&protected%5Fdata=";
  const std::string file = ReadFile(path);
  ASSERT_EQ(file.compare(0, prefix.size(), prefix), 0);
  EXPECT_TRUE(file.substr(prefix.size()) == DesEncryptToHex("big=" + value + "&current%5Fname%5Flist=", "pw"));
  CLedgerwellStand store;
  ASSERT_EQ(OpenWith(store, path, "pw"), STAND_OK);
  EXPECT_TRUE(Value(store, "big") == value);
}

// A store file is what other copies of the program and peers read: however
// the save goes about it, a protected store's bytes are the plain text form
// enciphered whole, and those the save wrote before it enciphered while the
// text form was still being put together. The store spans several cipher
// pieces and every kind of step of the text form: escaped text (Chinese
// included), separators, and embedded files' hexadecimal text viewed in place.
TEST_F(StandTest, ProtectedSaveWritesTheSameBytesAsEver) {
  std::mt19937 rng(49);
  static const char* const kWords[] = {"abc", "XYZ", "0123", " ", "&", "=", "%", "+", "_", "中文", "密码", "/", "."};
  const std::string plainPath = PathOf("plain.qly"), lockedPath = PathOf("locked.qly");
  std::string error;
  CLedgerwellStand store;
  store.Open(plainPath, error);
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    while (text.size() < 1000) text += kWords[rng() % std::size(kWords)];
    store.SetValue("item " + std::to_string(i), text);
  }
  // The record keeps the path it was added from: a relative one, the same in
  // every run.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_dir);
  for (int i = 0; i < 3; ++i) {
    std::string bytes(2500000, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::string source = "embedded" + std::to_string(i) + ".bin";
    WriteFile(source, bytes);
    EXPECT_TRUE(store.AddFile("file " + std::to_string(i), source, "2026-12-17 10:00:00"));
  }
  std::filesystem::current_path(cwd);
  ASSERT_EQ(store.Save(plainPath, error), STAND_OK);
  store.SetPassword("bench pw");
  ASSERT_EQ(store.Save(lockedPath, error), STAND_OK);

  const std::string plain = ReadFile(plainPath), locked = ReadFile(lockedPath);
  ASSERT_GT(plain.size(), 2 * kCipherWindow);
  const std::string prefix = "password%5Fis%5Fsetted=p&protected%5Fdata=";
  EXPECT_TRUE(locked == prefix + DesEncryptToHex(plain, "bench pw"));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  ASSERT_EQ(EVP_Digest(locked.data(), locked.size(), digest, &digestSize, EVP_sha256(), nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < digestSize; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  EXPECT_EQ(hex, "fe5c1eaa5c90d1bd1e6c4d65cd625bf42d5f3247a43ee55480b33b7c4dc28618");

  // A write that fails early (file size limit) ends the save while the text
  // form is still being put together: a failure, the old file whole, no
  // temporary file left.
  store.SetValue("item 0", "changed");
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = store.Save(lockedPath, error);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(result, STAND_FAILED);
  EXPECT_TRUE(ReadFile(lockedPath) == locked);
  for (const auto& entry : std::filesystem::directory_iterator(m_dir))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(StandTest, ProtectedStoreWithoutItemsReopens) {
  const std::string path = PathOf("empty-locked.qly");
  std::string error;
  {
    CLedgerwellStand store;
    store.Open(path, error);
    store.SetValue("tmp", "1");
    store.DeleteValue("tmp");
    store.SetPassword("pw");
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  CLedgerwellStand store;
  EXPECT_EQ(OpenWith(store, path, "other"), STAND_NEED_PASSWORD);
  EXPECT_EQ(OpenWith(store, path, "pw"), STAND_OK);
  EXPECT_TRUE(Names(store).empty());
}

TEST_F(StandTest, SettingChangingAndRemovingThePasswordReachTheFile) {
  const std::string path = PathOf("pw.qly");
  std::string error;
  {
    CLedgerwellStand store;
    store.Open(path, error);
    store.SetValue("x", "hello");
    store.SetPassword("old");
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  {
    CLedgerwellStand store;
    ASSERT_EQ(OpenWith(store, path, "old"), STAND_OK);
    store.SetPassword("new");  // no item changed: the password alone must be saved
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  {
    CLedgerwellStand store;
    EXPECT_EQ(OpenWith(store, path, "old"), STAND_NEED_PASSWORD);
    ASSERT_EQ(OpenWith(store, path, "new"), STAND_OK);
    store.SetPassword("");
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  EXPECT_EQ(ReadFile(path), "current%5Fname%5Flist=name%255F0%3Dx&x=hello");
}

TEST_F(StandTest, LeftStoreWaitsForItsOwnPasswordAndKeepsItsChanges) {
  const std::string pathA = PathOf("a.qly"), pathB = PathOf("b.qly");
  std::string error;
  {
    CLedgerwellStand store;
    store.Open(pathA, error);
    store.SetValue("x", "saved");
    store.SetPassword("pw");
    ASSERT_EQ(store.Save(pathA, error), STAND_OK);
  }
  CLedgerwellStand store;
  ASSERT_EQ(OpenWith(store, pathA, "pw"), STAND_OK);
  store.SetValue("x", "unsaved");
  ASSERT_EQ(store.Open(pathB, error), STAND_OK);
  std::filesystem::remove(pathA);  // coming back must not need the file

  EXPECT_EQ(store.Open(pathA, error), STAND_NEED_PASSWORD);
  store.SetStorePath(pathA);
  store.SetPassword("wrong");
  EXPECT_EQ(store.GetPassword(), "pw");  // a wrong text changes nothing
  EXPECT_EQ(store.Open(pathA, error), STAND_NEED_PASSWORD);
  store.SetStorePath(pathA);
  store.SetPassword("pw");
  ASSERT_EQ(store.Open(pathA, error), STAND_OK);
  EXPECT_EQ(Value(store, "x"), "unsaved");
  store.SetPassword("changed");  // once open, the password can be changed
  EXPECT_EQ(store.GetPassword(), "changed");
}

TEST_F(StandTest, NewStoreTakesAndChangesAPasswordBeforeItsFirstSave) {
  const std::string path = PathOf("fresh.qly");
  std::string error;
  CLedgerwellStand store;
  ASSERT_EQ(store.Open(path, error), STAND_OK);
  store.SetPassword("first");
  store.SetValue("x", "1");
  store.SetPassword("second");
  ASSERT_EQ(store.Save(path, error), STAND_OK);
  CLedgerwellStand reopened;
  EXPECT_EQ(OpenWith(reopened, path, "second"), STAND_OK);
  EXPECT_EQ(Value(reopened, "x"), "1");
}

TEST_F(StandTest, FailedSaveKeepsTheOldFileAndTheChanges) {
  const std::string path = PathOf("keep.qly");
  std::string error;
  CLedgerwellStand store;
  store.Open(path, error);
  store.SetValue("x", "old");
  ASSERT_EQ(store.Save(path, error), STAND_OK);
  const std::string oldFile = ReadFile(path);

  EXPECT_EQ(store.Save(PathOf("no-such-folder/keep.qly"), error), STAND_OK);  // nothing modified
  store.SetValue("x", "new");
  EXPECT_EQ(store.Save(PathOf("no-such-folder/keep.qly"), error), STAND_FAILED);
  EXPECT_EQ(error, "打开文件失败");

  // A write that fails half-way (file size limit) leaves the old file whole.
  store.SetValue("big", std::string(200000, 'b'));
  store.SetPassword("pw");
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  error.clear();
  const int result = store.Save(path, error);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(result, STAND_FAILED);
  EXPECT_EQ(error, "文件写入数据错误");
  EXPECT_EQ(ReadFile(path), oldFile);
  EXPECT_EQ(Value(store, "x"), "new");  // still the plain record
  EXPECT_EQ(Value(store, "protected_data"), "<missing>");

  ASSERT_EQ(store.Save(path, error), STAND_OK);  // still modified: the next save writes
  CLedgerwellStand reopened;
  ASSERT_EQ(OpenWith(reopened, path, "pw"), STAND_OK);
  EXPECT_EQ(Value(reopened, "big").size(), 200000u);
}

TEST_F(StandTest, UnreadableStoreIsAFailureNotAnEmptyStore) {
  const std::string path = PathOf("folder.qly");
  std::filesystem::create_directory(path);
  CLedgerwellStand store;
  std::string error;
  EXPECT_EQ(store.Open(path, error), STAND_FAILED);
  EXPECT_EQ(error, "打开文件失败");
  EXPECT_EQ(store.SetValueIn(path, "a", "b"), STAND_FAILED);  // nothing stays loaded
}

// A FIFO at a store path, or offered as a file to embed, is refused at once:
// opening it would wait for a writer that never comes.
TEST_F(StandTest, FifoIsRefusedAsAStoreAndAsAnEmbeddedFileWithoutWaiting) {
  const std::string fifo = PathOf("fifo.qly");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CLedgerwellStand store;
  std::string error;
  std::promise<std::pair<int, bool>> answers;
  std::future<std::pair<int, bool>> done = answers.get_future();
  std::thread user([&] {
    const int opened = store.Open(fifo, error);
    store.Open(PathOf("files.qly"), error);
    answers.set_value({opened, store.AddFile("doc", fifo, "2026-12-17 10:00:00")});
  });
  // A reader left waiting is given a writer, so the test ends either way.
  while (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "waited on the FIFO";
    close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  }
  user.join();
  EXPECT_EQ(done.get(), std::make_pair(static_cast<int>(STAND_FAILED), false));
}

TEST_F(StandTest, EmbeddedFileRoundTripsWithProgress) {
  const std::string source = PathOf("report.txt"), path = PathOf("files.qly");
  const std::string content = RandomBytes(1200000, 1);
  WriteFile(source, content);
  std::string error;
  {
    CLedgerwellStand store;
    store.SetProgressCallback(RecordProgress);
    store.Open(path, error);
    g_calls.clear();
    ASSERT_TRUE(store.AddFile("doc", source, "2026-12-17 10:00:00"));
    const int64_t size = content.size();
    std::vector<std::vector<int64_t>> embedded;
    for (const auto& call : g_calls) {
      if (call.caption != "读取嵌入文件:") continue;
      EXPECT_EQ(call.owner, &store);
      embedded.push_back({call.done, call.total});
    }
    EXPECT_EQ(embedded, (std::vector<std::vector<int64_t>>{{0, size}, {511999, size}, {1023998, size}, {size, size}}));

    EXPECT_TRUE(store.IsFile("doc"));
    EXPECT_EQ(store.GetFileFieldText("doc", "FILE_VALUE_MODIFY_SIZE"), "1200000");
    EXPECT_EQ(store.GetFileFieldText("doc", "FILE_VALUE_MODIFY_EXT"), ".txt");
    EXPECT_EQ(store.GetFileFieldText("doc", "FILE_VALUE_MODIFY_ORG"), source);
    EXPECT_EQ(store.GetFileFieldText("doc", "FILE_VALUE_MODIFY_TIME"), "2026-12-17 10:00:00");
    EXPECT_EQ(store.GetFileFieldText("doc", "FILE_SIGN"), "FILE_VALUE");
    ASSERT_TRUE(store.ExtractFile(PathOf("out1.txt"), "doc", error));
    EXPECT_EQ(ReadFile(PathOf("out1.txt")), content);
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  CLedgerwellStand store;
  store.SetProgressCallback(RecordProgress);
  g_calls.clear();
  ASSERT_EQ(store.Open(path, error), STAND_OK);
  const int64_t fileSize = std::filesystem::file_size(path);
  std::vector<int64_t> reads;
  for (const auto& call : g_calls)
    if (call.caption == "读取文件:") reads.push_back(call.done);
  EXPECT_EQ(reads, (std::vector<int64_t>{1048575, 2097150, fileSize}));
  EXPECT_TRUE(store.IsFile("doc"));
  ASSERT_TRUE(store.ExtractFile(PathOf("out2.txt"), "doc", error));
  EXPECT_EQ(ReadFile(PathOf("out2.txt")), content);
}

// A large store file is read a piece per core, at piece borders and beside
// them: the items and the progress are those of reading one piece after
// another.
TEST_F(StandTest, ALargeStoreFileIsReadWholeAtEveryPieceBorder) {
  const int64_t piece = 1048575;
  const std::string head = "current%5Fname%5Flist=&x=";
  for (const int64_t size : {6 * piece, 6 * piece + 1, 7 * piece - 1}) {
    SCOPED_TRACE(size);
    const std::string path = PathOf("large.qly");
    // The value's text form: letters and escapes.
    std::string text = head + RandomBytes(static_cast<size_t>(size) - head.size(), static_cast<unsigned>(size));
    for (size_t i = head.size(); i < text.size(); ++i) text[i] = "abcXYZ%41"[static_cast<unsigned char>(text[i]) % 9];
    WriteFile(path, text);
    CLedgerwellStand store;
    store.SetProgressCallback(RecordProgress);
    g_calls.clear();
    std::string error;
    ASSERT_EQ(store.Open(path, error), STAND_OK);
    API_ENCODE_DECODE::CURL url;
    EXPECT_EQ(Value(store, "x"), url.Unescape(std::string_view(text).substr(head.size())));
    std::vector<int64_t> reads, expected;
    for (const auto& call : g_calls)
      if (call.caption == "读取文件:") reads.push_back(call.done);
    for (int64_t done = piece; done < size; done += piece) expected.push_back(done);
    expected.push_back(size);
    EXPECT_EQ(reads, expected);
  }
}

// A file is read on every core, a piece per core, at piece borders and beside
// them: the text and the progress are those of reading and encoding one piece
// after another.
TEST_F(StandTest, EmbeddedFilesAreReadWholeAtEveryPieceBorder) {
  using Call = std::tuple<std::string, int64_t, int64_t>;
  const int64_t piece = 511999;
  CLedgerwellStand store;
  std::string error;
  store.Open(PathOf("files.qly"), error);
  store.SetProgressCallback(RecordProgress);
  for (int64_t size : {int64_t{0}, int64_t{1}, piece - 1, piece, piece + 1, 3 * piece - 1, 3 * piece, 3 * piece + 1,
                       5 * piece + 77}) {
    SCOPED_TRACE(size);
    const std::string content = RandomBytes(static_cast<size_t>(size), static_cast<unsigned>(size));
    WriteFile(PathOf("in.bin"), content);
    g_calls.clear();
    ASSERT_TRUE(store.AddFile("f", PathOf("in.bin"), "t"));
    std::string hex;
    for (unsigned char c : content) hex += {"0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
    EXPECT_TRUE(store.GetFileFieldText("f", "FILE_VALUE_MODIFY_VALUE") == hex);

    std::vector<Call> expected{{"读取嵌入文件:", 0, size}};
    for (int64_t at = 0; at < size; at += piece) {
      const int64_t read = std::min(piece, size - at);
      for (int64_t chunk = 0; chunk < read; chunk += 65536) expected.emplace_back("16进制编码:", chunk, read);
      expected.emplace_back("读取嵌入文件:", at + read, size);
    }
    std::vector<Call> calls;
    for (const auto& call : g_calls) calls.emplace_back(call.caption, call.done, call.total);
    EXPECT_EQ(calls, expected);
  }
}

// A file item's text in the store keeps the bytes it has always had (a name
// and a path beyond ASCII, bytes of every kind), and the file comes out as it
// went in, also when it is longer than the pieces it is read and written in.
TEST_F(StandTest, EmbeddedFileIsStoredAndExportedByteForByte) {
  const std::string name = "文档", path = PathOf("files.qly"), small = PathOf("资料 1.bin");
  WriteFile(small, std::string("\x00\x7F\x80\xFF", 4));
  std::string error;
  {
    CLedgerwellStand store;
    store.Open(path, error);
    ASSERT_TRUE(store.AddFile(name, small, "2026-12-17 10:00:00"));
    ASSERT_EQ(store.Save(path, error), STAND_OK);
  }
  const std::string record = "FILE%5FSIGN=FILE%5FVALUE&FILE%5FVALUE%5FMODIFY%5FEXT=.bin&FILE%5FVALUE%5FMODIFY%5FORG=" +
                             Escaped(small) +
                             "&FILE%5FVALUE%5FMODIFY%5FSIZE=4&FILE%5FVALUE%5FMODIFY%5FTIME="
                             "2026%2D12%2D17%2010%3A00%3A00&FILE%5FVALUE%5FMODIFY%5FVALUE=007F80FF";
  // Nothing listed the names yet, so the saved name list is empty.
  EXPECT_EQ(ReadFile(path), "current%5Fname%5Flist=&" + Escaped(name) + "=" + Escaped(record));

  const std::string large = PathOf("大文件.bin"), content = RandomBytes(2 * kCipherWindow + 3, 2);
  WriteFile(large, content);
  CLedgerwellStand store;
  ASSERT_EQ(store.Open(path, error), STAND_OK);
  ASSERT_TRUE(store.ExtractFile(PathOf("出.bin"), name, error));
  EXPECT_EQ(ReadFile(PathOf("出.bin")), std::string("\x00\x7F\x80\xFF", 4));
  ASSERT_TRUE(store.AddFile(name, large, "t"));
  ASSERT_TRUE(store.ExtractFile(PathOf("出.bin"), name, error));
  EXPECT_EQ(ReadFile(PathOf("出.bin")), content);
}

TEST_F(StandTest, EmptyFilesNonFilesAndBrokenRecords) {
  CLedgerwellStand store;
  std::string error;
  store.Open(PathOf("mixed.qly"), error);

  WriteFile(PathOf("empty.bin"), "");
  ASSERT_TRUE(store.AddFile("empty", PathOf("empty.bin"), "t"));
  EXPECT_EQ(store.GetFileFieldText("empty", "FILE_VALUE_MODIFY_SIZE"), "0");
  EXPECT_EQ(store.GetFileFieldText("empty", "FILE_VALUE_MODIFY_VALUE"), "");
  EXPECT_TRUE(store.ExtractFile(PathOf("empty.out"), "empty", error));
  EXPECT_TRUE(std::filesystem::exists(PathOf("empty.out")));
  EXPECT_EQ(ReadFile(PathOf("empty.out")), "");

  EXPECT_FALSE(store.AddFile("absent", PathOf("no-such-file"), "t"));
  EXPECT_EQ(Value(store, "absent"), "<missing>");

  // A target is only touched for a record that decodes whole.
  const std::string target = PathOf("target.txt");
  WriteFile(target, "keep");
  store.SetValue("text", "mentions FILE_SIGN and FILE_VALUE but is no record");
  EXPECT_FALSE(store.IsFile("text"));
  EXPECT_FALSE(store.ExtractFile(target, "text", error));
  EXPECT_EQ(error, "不是文件类型");
  store.SetValue("broken", "FILE%5FSIGN=FILE%5FVALUE&FILE%5FVALUE%5FMODIFY%5FVALUE=0g");
  EXPECT_TRUE(store.IsFile("broken"));
  EXPECT_FALSE(store.ExtractFile(target, "broken", error));
  EXPECT_EQ(error, "数据解码错误");
  EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(StandTest, FileCacheDropsTheOldestRecordBeyondItsLimit) {
  StandProbe store;
  std::string error;
  store.Open(PathOf("cache.qly"), error);
  for (int i = 0; i < 3; ++i) {
    // 3145728 bytes: 6291456 hexadecimal characters each.
    const std::string source = PathOf("part" + std::to_string(i));
    WriteFile(source, RandomBytes(3145728, i));
    ASSERT_TRUE(store.AddFile("f" + std::to_string(i), source, "t"));
  }
  EXPECT_EQ(store.FindCachedFile("f0"), nullptr);
  EXPECT_NE(store.FindCachedFile("f1"), nullptr);
  EXPECT_NE(store.FindCachedFile("f2"), nullptr);
  EXPECT_TRUE(store.IsFile("f0"));  // decoded again from the store
}

TEST_F(StandTest, CachedRecordsBelongToTheirStoreAndItem) {
  const std::string pathA = PathOf("a.qly"), pathB = PathOf("b.qly"), source = PathOf("doc.txt");
  WriteFile(source, "file content");
  StandProbe store;
  std::string error;
  store.Open(pathA, error);
  ASSERT_TRUE(store.AddFile("f", source, "t"));
  store.Open(pathB, error);
  store.SetValue("f", "just text");
  EXPECT_FALSE(store.IsFile("f"));
  store.SelectStore(pathA);
  EXPECT_TRUE(store.IsFile("f"));

  auto refill = [&] { ASSERT_TRUE(store.AddFile("f", source, "t")); };
  store.SetValueIn(pathA, "f", "from a server");
  EXPECT_EQ(store.FindCachedFile("f"), nullptr);
  EXPECT_FALSE(store.IsFile("f"));
  refill();
  store.SetValue("f", "edited");
  EXPECT_FALSE(store.IsFile("f"));
  refill();
  store.DeleteValue("f");
  store.SetValue("f", "no file");
  EXPECT_FALSE(store.IsFile("f"));
  refill();
  store.CloseStore(pathA);
  store.SelectStore(pathA);
  EXPECT_EQ(store.FindCachedFile("f"), nullptr);
}

TEST_F(StandTest, ValuesArriveFromAnotherThreadWhileReadingAndSaving) {
  const std::string path = PathOf("busy.qly");
  std::string error;
  CLedgerwellStand store;
  store.Open(path, error);
  store.SetValue("seed", "1");
  std::thread background([&] {
    for (int i = 0; i < 500; ++i) EXPECT_EQ(store.SetValueIn(path, "bg" + std::to_string(i), "v"), STAND_OK);
  });
  std::string value;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(store.GetValue("seed", value, true, false), STAND_OK);
    store.SetValue("fg" + std::to_string(i), "v");
    Names(store);
    EXPECT_EQ(store.Save(path, error), STAND_OK);
  }
  background.join();
  store.SetValue("seed", "2");
  ASSERT_EQ(store.Save(path, error), STAND_OK);

  CLedgerwellStand reopened;
  ASSERT_EQ(reopened.Open(path, error), STAND_OK);
  EXPECT_EQ(Names(reopened).size(), 601u);
  EXPECT_EQ(Value(reopened, "bg499"), "v");
  EXPECT_EQ(Value(reopened, "fg99"), "v");
}
