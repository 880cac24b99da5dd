// The network store's local cache and its store password, against an
// in-memory server behind the fake transport.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/Codec.h"
#include "common/InternetLedgerwellStand.h"
#include "common/StandSys.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "tests/common/InternetTestSupport.h"

using namespace inet_test;

namespace {

constexpr char kUrl[] = "http://127.0.0.1:1/interface.asp?db_name=notes";

// Returns the permission bits, or -1 if the path cannot be examined, so a missing file fails the
// comparison instead of passing as some mode.
int ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Counts final upload notices (not status records).
size_t FinalUploads(const std::vector<NotifyRecorder::Entry>& entries) {
  size_t count = 0;
  // An upload counts as final when its "upload" field does not parse as a status record. A refusal
  // such as "ERROR" therefore counts too.
  for (const auto& entry : entries)
    if (entry.kind == kStoreUploadState && !ParseStatusRecord(Field(entry.record, "upload"))) ++count;
  return count;
}

}  // namespace

// The server and the recorders belong to the fixture, while stores come and go inside a test.
// Opening a second store thus plays a program restart: what it knows comes from the files on disk
// and from the server.
class InetCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", platform::PrivateTempDir().c_str(), 1);
    std::string ignored;
    // The file is created only to obtain an unused name. It is closed and deleted, and a folder
    // takes its name.
    const int fd = platform::CreateUniqueFile(platform::PrivateTempDir(), "folder", "", ignored);
    close(fd);
    unlink(ignored.c_str());
    folder = ignored + "/";
    ASSERT_TRUE(platform::MakeFolders(folder));
    inet = folder + "笔记.inet";
    // The .inet file is an ini file holding the server's address; Open needs this entry to find
    // the server.
    ASSERT_TRUE(platform::WritePrivateProfileString("INTERNET_URL_ITEM", "INTERNET_URL_URL", kUrl, inet.c_str()));
    FakeTransport::Get().Install([this](const SeenRequest& request) { return server(request); });
  }
  void TearDown() override { FakeTransport::Get().Uninstall(); }

  // The store keeps pointers to the fixture's recorders. They are set before Open so that notices
  // and messages from opening are caught as well.
  std::unique_ptr<CInternetLedgerwellStand> NewStore() {
    auto store = std::make_unique<CInternetLedgerwellStand>();
    store->SetNotifyWindow(&notices);
    store->SetUserMessage(&messages);
    return store;
  }

  // Writes every value and waits until the pool has confirmed the uploads.
  void Write(CInternetLedgerwellStand& store, const std::map<std::string, std::string>& values) {
    // Counted before the first SetValue, because an upload may finish while later values are still
    // being set.
    const size_t before = FinalUploads(notices.Entries());
    for (const auto& [name, value] : values) ASSERT_EQ(store.SetValue(name, value), 0);
    // Waits for final notices, not for success, so a refused upload ends the wait as well. A
    // failed ASSERT in this helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(notices.WaitFor([&](auto& entries) { return FinalUploads(entries) >= before + values.size(); }));
  }

  std::string folder, inet, error;
  MemoryServer server;
  NotifyRecorder notices;
  MessageRecorder messages;
};

TEST(InetCachePaths, CacheFolderIsNamedAfterTheInetFile) {
  struct Case {
    std::string inet, folder, che, inf;
  };
  // The extension is replaced and the cache files repeat the base name. The separator added to the
  // folder follows the path: a backslash for the first row, a slash for the others, including the
  // one with no folder at all.
  const Case cases[] = {
      {"D:\\work\\notes.inet", "D:\\work\\notes.cache\\", "D:\\work\\notes.cache\\notes.che",
       "D:\\work\\notes.cache\\notes.inf"},
      {"/home/u/笔记.inet", "/home/u/笔记.cache/", "/home/u/笔记.cache/笔记.che", "/home/u/笔记.cache/笔记.inf"},
      {"plain.inet", "plain.cache/", "plain.cache/plain.che", "plain.cache/plain.inf"},
  };
  for (const Case& c : cases) {
    std::string folder, che, inf;
    CInternetLedgerwellStand::CachePaths(c.inet, folder, che, inf);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(che, c.che);
    EXPECT_EQ(inf, c.inf);
  }
}

TEST_F(InetCacheTest, InetFileWithoutServerGivesNoServer) {
  const std::string empty = folder + "empty.inet";
  // Creates a file that has the expected section but no address entry, so Open fails for want of a
  // server and not for want of a file.
  ASSERT_TRUE(platform::WritePrivateProfileString("INTERNET_URL_ITEM", "INTERNET_URL_LOG", "", empty.c_str()));
  auto store = NewStore();
  EXPECT_EQ(store->Open(empty, error), STAND_NO_SERVER);
  EXPECT_TRUE(FakeTransport::Get().Seen().empty());
}

TEST_F(InetCacheTest, SavedCacheOpensWithoutFetchingAndIsPrivate) {
  {
    // The block destroys the first store before the second one opens, so nothing is shared between
    // them in memory.
    auto store = NewStore();
    ASSERT_EQ(store->Open(inet, error), 0);
    Write(*store, {{"a", "alpha"}, {"b", "beta"}});
    ASSERT_EQ(store->Save(inet, error), 0);
  }
  std::string cacheFolder, che, inf;
  CInternetLedgerwellStand::CachePaths(inet, cacheFolder, che, inf);
  EXPECT_EQ(ModeOf(cacheFolder), 0700);
  EXPECT_EQ(ModeOf(che), 0600);
  EXPECT_EQ(ModeOf(inf), 0600);

  // Empties the request log, so the count at the end covers the second store alone.
  FakeTransport::Get().Clear();
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  std::string value;
  // The value must be there on the first call, without polling, which is what a read from the
  // cache looks like.
  EXPECT_EQ(store->GetValue("a", value, true, false), 0);
  EXPECT_EQ(value, "alpha");
  std::vector<std::string> names;
  store->GetNameList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(FakeTransport::Get().SeenCommand("get_item").size() <= 1);  // only the item list
}

TEST_F(InetCacheTest, CacheIsTrustedOnlyForStampsThisClientSawOrConfirmed) {
  {
    auto store = NewStore();
    ASSERT_EQ(store->Open(inet, error), 0);
    Write(*store, {{"a", "mine"}});
    EXPECT_EQ(store->GetLastUpdate(), server.stamp);  // confirmed through the pool
    // Someone else changes the item after this client's last confirmed write.
    server.items["a"] = "theirs";
    // The server's stamp moves on without this client being told. Save must record the last stamp
    // the client saw or confirmed; recording the server's present one would make the outdated
    // "mine" look current at the next Open.
    server.stamp += 1000;
    ASSERT_EQ(store->Save(inet, error), 0);
  }
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  std::string value;
  // The first read may give something provisional, since the item is fetched in the background; it
  // just must not be the old value.
  store->GetValue("a", value, true, true);
  EXPECT_NE(value, "mine");  // not taken from the cache
  // Polls for up to five seconds, 500 times 10 ms, for the fetched value.
  for (int i = 0; i < 500 && value != "theirs"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    store->GetValue("a", value, false, true);
  }
  EXPECT_EQ(value, "theirs");
}

TEST_F(InetCacheTest, StampsReadAsLeadingDigits) {
  struct Case {
    std::string serverReply, inf;
    bool trusted;
  };
  // The cache is used when the server's stamp and the one in the .inf file read as the same
  // number. "123abc" reads as 123 and matches, while 124 does not. NONE counts as 0, but ERROR
  // does not, even against a stored 0: a failed query must not pass for an absent stamp.
  const Case cases[] = {
      {"NONE", "", true},       // no .inf file and no server stamp: both 0
      {"123abc", "123", true},  // digits then letters read as 123
      {"124", "123", false},
      {"ERROR", "0", false},
  };
  std::string cacheFolder, che, inf;
  CInternetLedgerwellStand::CachePaths(inet, cacheFolder, che, inf);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverReply);
    platform::MakeFolders(cacheFolder);
    // Removes the file left by the previous case, so that an empty `inf` really means no file.
    unlink(inf.c_str());
    if (!c.inf.empty()) {
      // The .inf file is itself a small store with the stamp under "last_update".
      CLedgerwellStand info;
      info.SetStorePath(inf);
      info.SetValue("last_update", c.inf);
      ASSERT_EQ(info.Save(inf, error), 0);
    }
    {
      // The inner block ends the writer before Open reads the file.
      stand_sys::sf file(che, 1);
      file.WriteMap({{"cached", "from cache"}});
    }
    // Only the stamp query is answered from the case; other requests go to the ordinary server.
    // That server has no item "cached", so its value can come only from the cache file written
    // above.
    FakeTransport::Get().Install([&](const SeenRequest& request) {
      if (request.cmd == "get_item_para" && request.item == "last_update") return Answer{200, c.serverReply};
      return server(request);
    });
    auto store = NewStore();
    ASSERT_EQ(store->Open(inet, error), 0);
    std::string value;
    store->GetValue("cached", value, false, true);
    EXPECT_EQ(value == "from cache", c.trusted) << value;
  }
}

// Follows one password through its states: set by an opened store, missing, wrong, and finally
// right on the same store object.
TEST_F(InetCacheTest, PasswordMatrix) {
  {
    auto owner = NewStore();
    ASSERT_EQ(owner->Open(inet, error), 0);
    // On an opened store this also writes the verifier to the server, which is what makes later
    // stores ask for a password.
    owner->SetPassword("right");
    EXPECT_EQ(owner->GetPassword(), "right");
  }
  ASSERT_EQ(server.verifier, DesEncryptToHex("Q", "right"));

  auto store = NewStore();
  EXPECT_EQ(store->Open(inet, error), STAND_NEED_PASSWORD);
  EXPECT_TRUE(messages.messages.empty());  // no password given: no message
  store->SetPassword("wrong");             // only remembered: the store is not proven
  EXPECT_EQ(server.verifier, DesEncryptToHex("Q", "right"));
  EXPECT_EQ(store->Open(inet, error), STAND_NEED_PASSWORD);
  // Exactly one message: the open without a password added none, the one with the wrong password
  // added this.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], SystemText("密码错误"));
  // A store whose password was not accepted refuses writes with the same code instead of queueing
  // them.
  EXPECT_EQ(store->SetValue("a", "1"), STAND_NEED_PASSWORD);
  store->SetPassword("right");
  // A failed Open does not use up the store; the same object may try again with another password.
  EXPECT_EQ(store->Open(inet, error), 0);
  EXPECT_EQ(store->SetValue("a", "1"), 0);
}

TEST_F(InetCacheTest, PasswordChangeReenciphersEveryValue) {
  server.items = {{"a", "alpha"}, {"b", "beta"}};
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  std::string value;
  // The value may still be a loading record at this moment. The password change must encipher the
  // real text, not that placeholder, which is why the server's copy of b is compared below.
  store->GetValue("b", value, true, true);  // b's read is only queued: its value is fetched again

  const size_t before = FinalUploads(notices.Entries());
  store->SetPassword("pw");
  // Two more finals, one for each item sent again under the new password.
  ASSERT_TRUE(notices.WaitFor([&](auto& entries) { return FinalUploads(entries) >= before + 2; }));
  EXPECT_EQ(server.verifier, DesEncryptToHex("Q", "pw"));
  EXPECT_EQ(server.items["a"], DesEncryptToHex("alpha", "pw"));
  EXPECT_EQ(server.items["b"], DesEncryptToHex("beta", "pw"));

  const size_t again = FinalUploads(notices.Entries());
  store->SetPassword("");
  ASSERT_TRUE(notices.WaitFor([&](auto& entries) { return FinalUploads(entries) >= again + 2; }));
  // An empty password removes protection: the verifier becomes empty and both values go back to
  // plain text.
  EXPECT_EQ(server.verifier, "");
  EXPECT_EQ(FakeTransport::Get().SeenCommand("update_insert_para").back().value, "");
  EXPECT_EQ(server.items["a"], "alpha");
  EXPECT_EQ(server.items["b"], "beta");
  // With the log emptied, the check below can show that the answer came from the store's own
  // memory.
  FakeTransport::Get().Clear();
  EXPECT_FALSE(store->IsPasswordProtected());  // known to have none: not asked again
  EXPECT_TRUE(FakeTransport::Get().Seen().empty());
}

TEST_F(InetCacheTest, RefusedPasswordChangeChangesNothing) {
  server.items = {{"a", "alpha"}};
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  // Refuses the verifier write while other commands still work. Values sent under a password the
  // server did not accept would no longer match its verifier, so the change must stop here.
  FakeTransport::Get().Install([&](const SeenRequest& request) {
    if (request.cmd == "update_insert_para") return Answer{200, "ERROR"};
    return server(request);
  });
  store->SetPassword("pw");
  EXPECT_EQ(store->GetPassword(), "");
  // Leaves time for an unwanted upload to appear before its absence is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(FakeTransport::Get().SeenCommand("update_insert").empty());
  EXPECT_EQ(server.items["a"], "alpha");
}

TEST_F(InetCacheTest, ProtectedCacheHoldsOnlyCipherText) {
  server.verifier = DesEncryptToHex("Q", "pw");
  auto store = NewStore();
  // Given before Open, so it is only remembered and then used to pass the check against the
  // verifier.
  store->SetPassword("pw");
  ASSERT_EQ(store->Open(inet, error), 0);
  Write(*store, {{"secret", "plain words"}});
  ASSERT_EQ(store->Save(inet, error), 0);
  std::string cacheFolder, che, inf, bytes;
  CInternetLedgerwellStand::CachePaths(inet, cacheFolder, che, inf);
  ASSERT_TRUE(platform::ReadWholeFile(che, bytes));
  EXPECT_EQ(bytes.find("plain words"), std::string::npos);
  // The absence of plain text would also hold for an empty cache, so the cipher text is looked for
  // too.
  EXPECT_NE(bytes.find(DesEncryptToHex("plain words", "pw")), std::string::npos);

  auto again = NewStore();
  again->SetPassword("pw");
  ASSERT_EQ(again->Open(inet, error), 0);
  std::string value;
  // Read once without polling: the second store must turn the cached cipher text back into the
  // value by itself.
  again->GetValue("secret", value, false, true);
  EXPECT_EQ(value, "plain words");
}

TEST_F(InetCacheTest, ReopeningReadsAgainAnItemWhoseReadFailed) {
  server.items = {{"a", "arrives later"}};
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  // Installed after Open, so opening succeeds and only the later read of the item fails.
  FakeTransport::Get().Install([&](const SeenRequest& request) {
    if (request.cmd == "get_item") return Answer{200, "ERROR"};
    return server(request);
  });
  // Polls for up to ten seconds and returns the last value seen even if it did not match, so a
  // failing comparison shows what actually came.
  auto readUntil = [&](const std::string& expected) {
    std::string value;
    store->GetValue("a", value, false, true);
    for (int i = 0; i < 1000 && value != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      store->GetValue("a", value, false, true);
    }
    return value;
  };
  // A failed read shows up as an error text in place of the value.
  EXPECT_EQ(readUntil(SystemText("读取网络数据失败")), SystemText("读取网络数据失败"));

  FakeTransport::Get().Install([&](const SeenRequest& request) { return server(request); });
  // Opens the same store object again. This must forget the failed read; otherwise the error text
  // would stay although the server now answers.
  ASSERT_EQ(store->Open(inet, error), 0);
  EXPECT_EQ(readUntil("arrives later"), "arrives later");
}

TEST_F(InetCacheTest, UploadStillRunningAtSaveLeavesTheCacheUntrusted) {
  server.items = {{"a", "on the server"}};
  {
    auto store = NewStore();
    ASSERT_EQ(store->Open(inet, error), 0);
    // Holds the upload inside the transport until the test lets it go, which fixes the order:
    // SetValue, Save, then failure.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FakeTransport::Get().Install([&](const SeenRequest& request) {
      if (request.cmd != "update_insert") return server(request);
      released.wait();
      return Answer{200, "ERROR"};  // fails only after the save
    });
    ASSERT_EQ(store->SetValue("a", "not sent yet"), 0);
    ASSERT_EQ(store->Save(inet, error), 0);
    release.set_value();
    // The handler refers to locals of this block, so the upload must have ended before the block
    // does.
    ASSERT_TRUE(notices.WaitFor([](auto& entries) { return FinalUploads(entries) >= 1; }));
  }
  FakeTransport::Get().Install([&](const SeenRequest& request) { return server(request); });
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  std::string value;
  // Save ran while the upload's outcome was unknown, so the new store must not present the unsent
  // value as the server's.
  store->GetValue("a", value, true, true);
  EXPECT_NE(value, "not sent yet");
}

TEST_F(InetCacheTest, FailedUploadLeavesTheCacheUntrusted) {
  server.items = {{"a", "on the server"}};
  {
    auto store = NewStore();
    ASSERT_EQ(store->Open(inet, error), 0);
    FakeTransport::Get().Install([&](const SeenRequest& request) {
      if (request.cmd == "update_insert") return Answer{200, "ERROR"};
      return server(request);
    });
    // Returns although the upload is refused, because ERROR is a final notice. Unlike in the test
    // above, the failure is already known when Save runs.
    Write(*store, {{"a", "never sent"}});
    const auto entries = notices.Entries();
    EXPECT_EQ(Field(entries.back().record, "upload"), "ERROR");
    ASSERT_EQ(store->Save(inet, error), 0);
  }
  FakeTransport::Get().Install([&](const SeenRequest& request) { return server(request); });
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  std::string value;
  store->GetValue("a", value, true, true);
  // The cache may hold the refused value, but opening again must not hand it out in place of the
  // server's.
  EXPECT_NE(value, "never sent");
}
