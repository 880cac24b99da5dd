// The network store end to end against the loopback store server, over HTTP
// and over HTTPS with a throw-away CA.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "common/Codec.h"
#include "common/InternetLedgerwellStand.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "tests/common/InternetTestSupport.h"
#include "tests/fixtures/StoreServer.h"

using namespace inet_test;
using quillery::test::StoreFault;
using quillery::test::StoreServer;

namespace {

// Polls the store until the item shows something other than a status text.
std::string ReadWhenArrived(CInternetLedgerwellStand& store, const std::string& name) {
  // The two flags differ between the first call and the polls: the first read may ask the server,
  // while the repeats pass false and look for what has arrived since.
  std::string value;
  store.GetValue(name, value, true, true);
  const std::string waitingPrefix = SystemText("网络下载状态:");
  // A search from position 0 compared with 0 means "starts with", so a value that holds the prefix
  // further in is taken as arrived. 1000 rounds of 10 ms give up after about ten seconds and
  // return the status text, which makes the caller's comparison fail instead of hanging.
  for (int i = 0; i < 1000 && value.rfind(waitingPrefix, 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    store.GetValue(name, value, false, true);
  }
  return value;
}

// An upload notice carries either a progress record or a final word in its "upload" field. Only
// the latter is counted, and a refused upload counts just like a confirmed one, so callers must
// still check what the server holds.
size_t FinalUploads(const std::vector<NotifyRecorder::Entry>& entries) {
  size_t count = 0;
  for (const auto& entry : entries)
    if (entry.kind == kStoreUploadState && !ParseStatusRecord(Field(entry.record, "upload"))) ++count;
  return count;
}

std::string Folder() {
  std::string path;
  // The unique file only reserves a name: its descriptor is closed, the file removed, and a folder
  // made under the same path.
  close(platform::CreateUniqueFile(platform::PrivateTempDir(), "inet", "", path));
  unlink(path.c_str());
  platform::MakeFolders(path);
  return path + "/";
}

// Each call makes a new folder, so a test that reopens a store must keep the returned path to find
// the same cache again.
std::string InetFile(const std::string& url) {
  const std::string path = Folder() + "store.inet";
  platform::WritePrivateProfileString("INTERNET_URL_ITEM", "INTERNET_URL_URL", url.c_str(), path.c_str());
  return path;
}

}  // namespace

class InetServerTest : public ::testing::TestWithParam<bool> {
 protected:
  // The server has to exist before its CA file can be named, and the variable has to be set before
  // a store makes its first connection.
  void SetUp() override {
    setenv("XDG_STATE_HOME", platform::PrivateTempDir().c_str(), 1);
    server = std::make_unique<StoreServer>(quillery::test::StoreServerOptions{.https = GetParam()});
    if (GetParam()) setenv("CURL_CA_BUNDLE", server->caFile().c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a CA left set here would reach later tests
    // that expect no trust.
    unsetenv("CURL_CA_BUNDLE");
    server.reset();
  }
  // The store receives pointers to fixture members. Stores are locals of the test bodies, so they
  // are gone before the recorders are.
  std::unique_ptr<CInternetLedgerwellStand> NewStore() {
    auto store = std::make_unique<CInternetLedgerwellStand>();
    store->SetNotifyWindow(&notices);
    store->SetUserMessage(&messages);
    return store;
  }
  void WaitUploads(size_t count) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // timeout still run.
    ASSERT_TRUE(notices.WaitFor([&](auto& entries) { return FinalUploads(entries) >= count; }, 20000));
  }

  std::unique_ptr<StoreServer> server;
  NotifyRecorder notices;
  MessageRecorder messages;
  std::string error;
};

TEST_P(InetServerTest, ItemsTravelBothWaysAndTheCacheReopens) {
  server->seedItem("notes", "greeting", "hello & =%+ world");
  // 180001 is one byte more than two full upload pieces of 90000.
  server->seedItem("notes", "中文名", std::string(180001, 'x'));
  const std::string inet = InetFile(server->storeUrl("notes"));
  {
    // The inner scope destroys the first store before the second one opens the same path, so the
    // two never share memory.
    auto store = NewStore();
    ASSERT_EQ(store->Open(inet, error), 0);
    std::vector<std::string> names;
    ASSERT_EQ(store->GetNameList(names), 0);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(ReadWhenArrived(*store, "greeting"), "hello & =%+ world");
    EXPECT_TRUE(ReadWhenArrived(*store, "中文名") == std::string(180001, 'x'));

    // Each repeat is 9 bytes in UTF-8, so the loop stops at 60003. Escaped twice, every byte
    // becomes five characters, about 300000 in all: the raw size fits one piece but the request
    // body does not.
    std::string escaping;
    while (escaping.size() < 60000) escaping += "中 &=%_+";
    ASSERT_EQ(store->SetValue("big", std::string(90001, 'y')), 0);
    ASSERT_EQ(store->SetValue("escaped", escaping), 0);
    // SetValue returns before the upload is done, so the server may be inspected only after both
    // final notices.
    WaitUploads(2);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 90001 characters.
    EXPECT_TRUE(server->item("notes", "big") == std::string(90001, 'y'));
    EXPECT_TRUE(server->item("notes", "escaped") == escaping);
    for (const auto& entry : notices.Entries())
      if (entry.kind == kStoreUploadState && !ParseStatusRecord(Field(entry.record, "upload"))) {
        // The final notice tells the outcome only; the uploaded value must not travel to the
        // window with it.
        EXPECT_EQ(entry.record.find("value="), std::string::npos);
      }
    // Unlike an upload, a delete is finished when the call returns, so the server can be checked
    // at once.
    ASSERT_EQ(store->DeleteValue("greeting"), 0);
    EXPECT_FALSE(server->item("notes", "greeting").has_value());
    ASSERT_EQ(store->Save(inet, error), 0);
  }
  server->clearRequests();
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  std::string value;
  ASSERT_EQ(store->GetValue("big", value, true, true), 0);
  EXPECT_TRUE(value == std::string(90001, 'y'));  // from the cache
  // Reopening may still send other commands, such as the list request; only an item read would
  // show that the cache was passed over.
  for (const auto& request : server->requests()) EXPECT_NE(request.at("cmd"), "get_item");
}

TEST_P(InetServerTest, ProtectedStoreOpensOnlyWithItsPassword) {
  server->setPassword("vault", "pw");
  // Items of a protected store lie on the server as hex of the encrypted text, and the client does
  // the decrypting.
  server->seedItem("vault", "secret", DesEncryptToHex("plain", "pw"));
  const std::string inet = InetFile(server->storeUrl("vault"));
  auto store = NewStore();
  EXPECT_EQ(store->Open(inet, error), STAND_NEED_PASSWORD);
  store->SetPassword("bad");
  EXPECT_EQ(store->Open(inet, error), STAND_NEED_PASSWORD);
  // Two refused opens, one without a password and one with a wrong one, leave a single message in
  // total.
  EXPECT_EQ(messages.messages.size(), 1u);
  store->SetPassword("pw");
  ASSERT_EQ(store->Open(inet, error), 0);
  EXPECT_EQ(ReadWhenArrived(*store, "secret"), "plain");
  ASSERT_EQ(store->SetValue("new", "words"), 0);
  WaitUploads(1);
  EXPECT_EQ(server->item("vault", "new"), DesEncryptToHex("words", "pw"));
}

TEST_P(InetServerTest, ServerFaultsNeverBecomeValues) {
  server->seedItem("f", "split", "line one\nline two\r\nend");
  server->seedItem("f", "refused", "never shown");
  server->seedItem("f", "broken", "never shown either");
  server->seedItem("f", "chunked", std::string(100000, 'c'));
  const std::string inet = InetFile(server->storeUrl("f"));
  auto store = NewStore();
  ASSERT_EQ(store->Open(inet, error), 0);
  // Faults are added after Open and tied to one item each, so opening the store is undisturbed.
  // The first one only delays and splits a good reply, which must still arrive whole.
  server->addFault({.cmd = "get_item", .item = "split", .splitAtLineEnds = true, .pieceDelay = 0.05});
  server->addFault({.cmd = "get_item", .item = "refused", .reply = "ERROR"});
  server->addFault({.cmd = "get_item", .item = "broken", .status = 500});
  server->addFault({.cmd = "get_item", .item = "chunked", .chunkOffset = 1});
  EXPECT_EQ(ReadWhenArrived(*store, "split"), "line one\nline two\r\nend");
  const std::string failed = SystemText("读取网络数据失败");
  EXPECT_EQ(ReadWhenArrived(*store, "refused"), failed);
  EXPECT_EQ(ReadWhenArrived(*store, "broken"), failed);
  EXPECT_TRUE(ReadWhenArrived(*store, "chunked") == failed);
  ASSERT_EQ(store->Save(inet, error), 0);
  std::string folder, che, inf, cache;
  CInternetLedgerwellStand::CachePaths(inet, folder, che, inf);
  ASSERT_TRUE(platform::ReadWholeFile(che, cache));
  // The cache file is searched directly, once for the raw word shared by the status texts and once
  // for the failure text in the system code page.
  EXPECT_EQ(cache.find("网络"), std::string::npos);
  EXPECT_EQ(cache.find(failed), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Transport, InetServerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST(InetServerFailures, UntrustedCertificateAndRefusedConnectionGiveErrorNumbers) {
  setenv("XDG_STATE_HOME", platform::PrivateTempDir().c_str(), 1);
  unsetenv("CURL_CA_BUNDLE");
  {
    // With the CA variable unset, nothing vouches for the certificate of this server, and Open
    // reports that by throwing.
    StoreServer https({.https = true});
    CInternetLedgerwellStand store;
    std::string error;
    try {
      store.Open(InetFile(https.storeUrl("x")), error);
      FAIL() << "an untrusted certificate was accepted";
    } catch (const CInternetException& failure) {
      EXPECT_EQ(failure.m_dwError, 12175u);
    }
  }
  // A port nobody listens on.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at zero, so bind picks a free one and getsockname reads it back. The socket
  // never listens and is closed, so a connection there is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  CInternetLedgerwellStand store;
  // Skips the password check, so the list request itself meets the closed port. GetNameList
  // returns the error number where Open above throws it.
  store.SetPasswordChecked(1);
  store.SelectStore("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/i.asp?db_name=x");
  std::vector<std::string> names;
  EXPECT_EQ(store.GetNameList(names), 12029);
}
