// The network store's wire protocol, routing, chunking, item operations and
// result handler, checked byte for byte through a fake transport.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "common/Downloader.h"
#include "common/InternetLedgerwellStand.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "tests/common/InternetTestSupport.h"

using namespace inet_test;

namespace {

// The fake transport answers every request, so this address is never contacted.
constexpr char kUrl[] = "http://127.0.0.1:1/interface.asp?db_name=notes";
constexpr time_t kNow = 1797504246;  // 2026-12-17 10:44:06 UTC
// The fixed tick shows up in two places: as the q parameter of each URL and as the last update
// stamp.
constexpr uint32_t kTick = 12345;

// The high half of each byte comes first, so 0x5F gives "5f". Unsigned input keeps both table
// indexes within 0 to 15.
std::string Hex(const unsigned char* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// The verifier computed independently: DES-ECB of "Q" filled with zeros, the
// key being the password's first 8 bytes filled with blanks.
std::string OracleVerifier(const std::string& password) {
  // DES sits in the legacy provider. Loading a provider explicitly stops OpenSSL from loading the
  // default one by itself, and OracleMd5 needs that one, so both are loaded. The statics do this
  // once per process.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)base;
  unsigned char key[8];
  // "pw" becomes p, w and six blanks, an empty password eight blanks, and anything past the eighth
  // byte is ignored.
  for (int i = 0; i < 8; ++i) key[i] = i < static_cast<int>(password.size()) ? password[i] : ' ';
  unsigned char block[8] = {'Q', 0, 0, 0, 0, 0, 0, 0}, out[16];
  int length = 0, tail = 0;
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", "provider=legacy");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, 1);
  // Without this the cipher would add a whole padding block after the eight input bytes. With it
  // the output is exactly the 8 bytes returned as 16 hex digits.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out, &length, block, 8);
  EVP_CipherFinal_ex(ctx, out + length, &tail);
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  return Hex(out, 8);
}

std::string OracleMd5(const std::string& text) {
  unsigned char digest[16];
  EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_md5(), nullptr);
  return Hex(digest, 16);
}

}  // namespace

// Runs a store against a fake transport with fixed clocks. A request goes to the handler a test
// has set or, if there is none, to the in-memory server.
class InetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The time sent with a request is text, so the zone is fixed to make kNow read 10:44:06 on
    // every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("XDG_STATE_HOME", platform::PrivateTempDir().c_str(), 1);
    platform::SetTickSource([] { return kTick; });
    platform::SetTimeSource([] { return kNow; });
    FakeTransport::Get().Install([this](const SeenRequest& request) { return Answer_(request); });
    store = std::make_unique<CInternetLedgerwellStand>();
    store->SetNotifyWindow(&notices);
    store->SetUserMessage(&messages);
    store->SelectStore(kUrl);
  }
  void TearDown() override {
    // The store goes first, while the transport and clocks it uses are still in place. These are
    // process-wide and would otherwise leak into the next test.
    store.reset();
    FakeTransport::Get().Uninstall();
    platform::SetTickSource(nullptr);
    platform::SetTimeSource(nullptr);
    platform::PinSystemCodePage("");
  }
  // Queued requests arrive on other threads, so the handler is copied under the lock and called
  // outside it. A handler that blocks therefore does not stop SetHandler or other requests.
  Answer Answer_(const SeenRequest& request) {
    Handler current;
    {
      std::lock_guard<std::mutex> lock(handlerLock);
      current = handler;
    }
    return current ? current(request) : server(request);
  }
  // Passing nullptr empties the handler and so brings the in-memory server back.
  void SetHandler(Handler next) {
    std::lock_guard<std::mutex> lock(handlerLock);
    handler = std::move(next);
  }

  std::vector<SeenRequest> Seen() { return FakeTransport::Get().Seen(); }

  MemoryServer server;
  std::mutex handlerLock;
  Handler handler;
  NotifyRecorder notices;
  MessageRecorder messages;
  std::unique_ptr<CInternetLedgerwellStand> store;
};

TEST_F(InetTest, SignedPostCarriesExactUrlBodyAndHeaders) {
  SetHandler([](const SeenRequest&) { return Answer{200, "ok"}; });
  EXPECT_EQ(store->SendRequest("get_item", "a b&c", "v"), "ok");
  ASSERT_EQ(Seen().size(), 1u);
  const SeenRequest seen = Seen()[0];
  // The tick is part of the URL only; it is neither in the body nor in the signature.
  EXPECT_EQ(seen.url, std::string(kUrl) + "&q=12345");
  // The signature is the MD5 of verifier, time, command, item and value joined by "$". The time is
  // plain, while the other fields are escaped once: "a b&c" enters as "a%20b%26c".
  const std::string signature =
      OracleMd5(OracleVerifier("") + "$2026-12-17 10:44:06$get%5Fitem$a%20b%26c$v");
  // Command, item and value are escaped a second time in the body, so "%20" becomes "%2520". The
  // time is escaped once, and its name too. The fields stand in alphabetical order.
  EXPECT_EQ(seen.body, "cmd=get%255Fitem&item=a%2520b%2526c&password=" + signature +
                           "&query%5Ftime=2026%2D12%2D17%2010%3A44%3A06&value=v");
  EXPECT_EQ(seen.connectTimeoutMs, 10000u);
  ASSERT_EQ(seen.headers.size(), 4u);
  EXPECT_EQ(seen.headers[0].rfind("Accept: image/gif, ", 0), 0u);
  EXPECT_EQ(seen.headers[1], "Accept-Language: zh-cn");
  EXPECT_EQ(seen.headers[2], "Content-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(seen.headers[3].rfind("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0;", 0), 0u);
}

TEST_F(InetTest, EveryByteOfNamesAndValuesIsEscapedTwiceAndSigned) {
  struct Case {
    const char* codePage;
    std::string item, escapedTwice;
  };
  // The bytes of the text are escaped as they are: the same character gives three escapes in UTF-8
  // and two in GB18030. The last row shows letters, digits, "/" and "." passing unchanged, while
  // "_" in the row before it does not.
  const Case cases[] = {
      {"UTF-8", "中", "%25E4%25B8%25AD"},
      {"GB18030", "\xD6\xD0", "%25D6%25D0"},
      {"UTF-8", "&=%+ _", "%2526%253D%2525%252B%2520%255F"},
      {"UTF-8", "a/b.C9", "a/b.C9"},
  };
  SetHandler([](const SeenRequest&) { return Answer{200, "ok"}; });
  store->SetSigningPassword("secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    platform::PinSystemCodePage(c.codePage);
    // Dropping the earlier requests lets each case expect exactly one.
    FakeTransport::Get().Clear();
    store->SendRequest("update_insert", c.item, c.item);
    ASSERT_EQ(Seen().size(), 1u);
    const SeenRequest seen = Seen()[0];
    EXPECT_NE(seen.body.find("&item=" + c.escapedTwice + "&"), std::string::npos) << seen.body;
    // The value is the last field of the body, so no "&" follows it as it does the item.
    EXPECT_NE(seen.body.find("&value=" + c.escapedTwice), std::string::npos);
    EXPECT_EQ(seen.item, c.item);  // the server gets the raw bytes back
    // The signature covers the once escaped text. The store's own escaper builds the expected
    // string here, while its output is pinned by the literals in the table.
    API_ENCODE_DECODE::CURL url;
    EXPECT_EQ(seen.signature, OracleMd5(OracleVerifier("secret") + "$2026-12-17 10:44:06$update%5Finsert$" +
                                        url.Escape(c.item) + "$" + url.Escape(c.item)));
  }
}

TEST_F(InetTest, RepliesAreReadWholeAndFailuresAreNeverValues) {
  struct Case {
    Answer answer;
    std::string reply;
  };
  // Only the exact word "NONE" means no value; with a blank after it, it is data. Line ends
  // survive, and a reply ends at its first zero byte. The explicit length 8 is needed to get that
  // byte into the string at all. A status of 500 gives "ERROR" whatever the page says.
  const Case cases[] = {
      {{200, "NONE"}, ""},
      {{200, "NONE "}, "NONE "},
      {{200, "line1\r\nline2\n"}, "line1\r\nline2\n"},
      {{200, std::string("cut\0here", 8)}, "cut"},
      {{500, "Internal error page"}, "ERROR"},
  };
  for (const Case& c : cases) {
    SetHandler([&](const SeenRequest&) { return c.answer; });
    EXPECT_EQ(store->SendRequest("get_item_para", "x", ""), c.reply);
  }
  // The third member makes the transport itself fail. Without any reply there is nothing to
  // return, so SendRequest throws, while an HTTP error status comes back as "ERROR".
  SetHandler([](const SeenRequest&) { return Answer{0, "", true}; });
  try {
    store->SendRequest("name_list", "", "");
    FAIL() << "no exception";
  } catch (const CInternetException& error) {
    EXPECT_EQ(error.m_dwError, 12029u);
    EXPECT_FALSE(error.m_text.empty());
  }
}

TEST_F(InetTest, BodyLimitIsExactly102400Bytes) {
  SetHandler([](const SeenRequest&) { return Answer{200, "ok"}; });
  // An upload with an empty value measures everything in the body except the value. As "a" is not
  // escaped, each further byte of value adds exactly one byte of body.
  store->SendRequest("update_insert", "n", "");
  const size_t overhead = Seen()[0].body.size();
  FakeTransport::Get().Clear();
  EXPECT_EQ(store->SendRequest("update_insert", "n", std::string(102400 - overhead, 'a')), "ok");
  EXPECT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].body.size(), 102400u);
  // The connect timeout grows with the body: 10000 for a short post, 110000 for this full one.
  EXPECT_EQ(Seen()[0].connectTimeoutMs, 110000u);
  // One byte more is refused before sending: the count of seen requests stays at 1, and the user
  // gets a message.
  EXPECT_EQ(store->SendRequest("update_insert", "n", std::string(102401 - overhead, 'a')), "ERROR");
  EXPECT_EQ(Seen().size(), 1u);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], SystemText("IIS对数据的最大处理长度为100K，当前数据超长，无法正常处理"));
}

TEST_F(InetTest, RoutingQueuesItemReadsAndUploadsOnly) {
  struct Case {
    const char* cmd;
    const char* item;
    bool queued;
  };
  // Both the command and the item decide. The two lists are read directly, whether the name comes
  // plain or already escaped, but an upload to name_list is queued like any other.
  const Case cases[] = {
      {"get_item", "notes", true},         {"update_insert", "notes", true},
      {"update_insert", "name_list", true}, {"get_item", "name_list", false},
      {"get_item", "current_name_list", false}, {"get_item", "name%5Flist", false},
      {"get_item", "current%5Fname%5Flist", false}, {"delete_item", "notes", false},
      {"name_list", "", false},            {"get_item_para", "password", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.item);
    FakeTransport::Get().Clear();
    const std::string reply = store->Request(c.cmd, c.item, "");
    std::string status;
    // A queued request returns a waiting record at once and is sent later from another thread. A
    // direct one returns the server's reply and is sent from the caller's own thread.
    if (c.queued) {
      EXPECT_TRUE(ParseStatusRecord(reply, &status));
      EXPECT_EQ(status, kLoadStatusWaiting);
      // Waiting here also keeps this request from turning up after the next Clear, where a direct
      // case counts exactly one.
      ASSERT_TRUE(FakeTransport::Get().WaitFor(c.cmd, 1));
      EXPECT_NE(FakeTransport::Get().SeenCommand(c.cmd)[0].thread, std::this_thread::get_id());
    } else {
      EXPECT_FALSE(ParseStatusRecord(reply));
      ASSERT_EQ(Seen().size(), 1u);
      EXPECT_EQ(Seen()[0].thread, std::this_thread::get_id());
    }
  }
}

TEST_F(InetTest, UploadsAreChunkedByRawAndEscapedSize) {
  // Each repeat is 6 bytes, so the text ends at exactly 60000. That is below the raw limit of
  // 90000, but about 300000 once escaped twice, so only the body limit forces it apart.
  std::string escaping;
  while (escaping.size() < 60000) escaping += "中&= ";
  // A request count of 0 means that the number is not checked, only the limits and the result.
  struct Case {
    std::string value;
    size_t requests;
  };
  const Case cases[] = {
      {std::string(90000, 'a'), 1},
      {std::string(90001, 'b'), 2},
      {std::string(180001, 'c'), 3},
      {escaping, 0},  // as many as the escaped size needs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.size());
    FakeTransport::Get().Clear();
    EXPECT_TRUE(IsWriteConfirmed(store->Transfer("update_insert", "big", c.value)));
    const auto seen = Seen();
    if (c.requests) {
      EXPECT_EQ(seen.size(), c.requests);
    }
    if (c.requests == 1) {
      // A value that fits one request is sent without a chunk number.
      EXPECT_EQ(seen[0].url.find("GetValueSerializeNubmer"), std::string::npos);
    }
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_LE(seen[i].body.size(), 102400u);
      if (seen.size() > 1) {
        // Chunks are numbered from 1 in the URL. The odd spelling of the parameter is part of the
        // protocol and has to match on both sides.
        EXPECT_EQ(seen[i].url, std::string(kUrl) + "&q=12345&GetValueSerializeNubmer=" + std::to_string(i + 1));
        EXPECT_LE(seen[i].value.size(), 90000u);
      }
    }
    // The split falls after 90000 bytes, which leaves a single "b" for the second chunk.
    if (c.value.size() == 90001) {
      EXPECT_EQ(seen[1].value, "b");
    }
    // The joined chunks must give back the value byte for byte, including characters cut at a
    // chunk border.
    EXPECT_EQ(server.items["big"], c.value);
  }
  EXPECT_GT(Seen().size(), 2u);  // the escaping text needed several chunks
}

TEST_F(InetTest, ChunkedUploadFailsUnlessEveryChunkIsConfirmed) {
  // A confirmation has to repeat the number of its chunk, and after the first chunk it must say
  // UPDATE: a second INSERT would mean the item was begun again and the first part lost.
  const std::string replies[] = {
      "GetValueSerializeNubmer=2&Operation=INSERT",  // a second chunk that starts anew
      "GetValueSerializeNubmer=3&Operation=UPDATE",  // wrong number
      "ERROR",
  };
  for (const std::string& second : replies) {
    SCOPED_TRACE(second);
    SetHandler([&](const SeenRequest& request) {
      if (request.url.find("GetValueSerializeNubmer=2") != std::string::npos) return Answer{200, second};
      return Answer{200, "GetValueSerializeNubmer=1&Operation=INSERT"};
    });
    // 90001 bytes make two chunks. The first is confirmed in each case, so the refusal comes from
    // the second reply alone.
    EXPECT_EQ(store->Transfer("update_insert", "big", std::string(90001, 'x')), "ERROR");
  }
}

TEST_F(InetTest, ChunkedDownloadFetchesEveryMissingChunk) {
  struct Case {
    std::string first;
    std::map<int, std::string> chunks;
    std::string result;
  };
  // The total may be a fraction and is rounded up: 2.5 means three chunks. The first comes with
  // the plain request, then 2 and 3 are fetched by number.
  const std::string two = "GetValueSerializeNubmer=1&GetValueSerializeTotalNubmer=2.5&iValue=AA";
  // A total of 1 leaves the reply as it is, header included. One missing or failed chunk spoils
  // the whole value, as does a first reply that is not numbered 1. Text that merely mentions the
  // parameter is an ordinary value.
  const Case cases[] = {
      {two, {{2, "BB"}, {3, "C"}}, "AABBC"},
      {"GetValueSerializeNubmer=1&GetValueSerializeTotalNubmer=1&iValue=AA", {}, "GetValueSerializeNubmer=1&GetValueSerializeTotalNubmer=1&iValue=AA"},
      {two, {{2, "BB"}, {3, "ERROR"}}, "ERROR"},
      {two, {{2, "BB"}}, "ERROR"},  // chunk 3 missing ("NONE")
      {"GetValueSerializeNubmer=2&GetValueSerializeTotalNubmer=3&iValue=AA", {{3, "C"}}, "ERROR"},
      {"value mentions GetValueSerializeNubmer only", {}, "value mentions GetValueSerializeNubmer only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    FakeTransport::Get().Clear();
    SetHandler([&](const SeenRequest& request) {
      const size_t at = request.url.find("GetValueSerializeNubmer=");
      if (at == std::string::npos) return Answer{200, c.first};
      // 24 is the length of "GetValueSerializeNubmer=", so the rest of the URL starts with the
      // number.
      auto it = c.chunks.find(std::stoi(request.url.substr(at + 24)));
      return Answer{200, it == c.chunks.end() ? "NONE" : it->second};
    });
    EXPECT_EQ(store->Transfer("get_item", "big", ""), c.result);
  }
}

TEST_F(InetTest, SpeedTextPicksTheUnit) {
  // A unit changes only when its limit is exceeded: 1024 stays in bytes, while 1025 is shown as 1K
  // by whole division. In the same way 1048576 is still 1024K.
  const std::pair<uint64_t, std::string> cases[] = {
      {1024, "1024字节/秒"}, {1025, "1K/秒"}, {1048576, "1024K/秒"}, {2097152, "2M/秒"}, {0, "0字节/秒"}};
  for (const auto& [speed, text] : cases) EXPECT_EQ(CInternetLedgerwellStand::SpeedText(speed), SystemText(text.c_str()));
}

TEST_F(InetTest, ConfirmedChangesMoveTheStampExceptForTheItemList) {
  EXPECT_EQ(store->GetLastUpdate(), 0u);
  // The item list is kept locally, so even a confirmed delete of it is not a change of the store.
  store->SendRequest("delete_item", "current_name_list", "");
  EXPECT_EQ(store->GetLastUpdate(), 0u);
  SetHandler([](const SeenRequest&) { return Answer{200, "ERROR"}; });
  store->SendRequest("delete_item", "a", "");
  EXPECT_EQ(store->GetLastUpdate(), 0u);
  SetHandler(nullptr);
  // The same command that left the stamp at zero under the refusing handler now moves it to the
  // tick, since the in-memory server confirms it.
  store->SendRequest("delete_item", "a", "");
  EXPECT_EQ(store->GetLastUpdate(), kTick);
}

TEST_F(InetTest, ItemReadShowsStatusUntilTheValueArrives) {
  server.items = {{"a", "value with ERROR inside"}};
  store->SetPasswordChecked(1);
  std::string value;
  // A slow server keeps the read pending while it is read again.
  std::mutex gate;
  // The test thread holds the gate from before the first read, so the value cannot arrive until
  // the waiting text has been checked.
  gate.lock();
  SetHandler([&](const SeenRequest& request) {
    // The lock lives only for this statement: the handler waits until the gate opens and lets go
    // at once. Only item reads wait here, because they run on another thread; a direct request
    // would block the thread that holds the gate.
    if (request.cmd == "get_item") std::lock_guard<std::mutex> wait(gate);
    return server(request);
  });
  ASSERT_EQ(store->GetValue("a", value, true, true), 0);
  const std::string waiting = CInternetLedgerwellStand::StatusDisplayText(
      CDownloader::StatusRecord(kLoadStatusWaiting, 0));
  EXPECT_EQ(value, waiting);
  EXPECT_EQ(value, SystemText("网络下载状态:LOAD_STATUS_WAITING 网络下载进度:0%,请稍候网络下载完成后显示."));
  std::string again;
  // A second read while the first is pending joins it: the count near the end still finds a single
  // get_item.
  store->GetValue("a", again, true, true);
  EXPECT_EQ(again, waiting);
  EXPECT_EQ(store->SetValue("a", waiting), STAND_FAILED);  // a shown text is never uploaded
  gate.unlock();
  ASSERT_TRUE(notices.WaitFor([](auto& entries) { return entries.size() >= 2; }));
  ASSERT_TRUE(FakeTransport::Get().WaitFor("get_item", 1));
  // The request being seen does not mean that its result has been stored, so the value is polled
  // for up to two seconds.
  for (int i = 0; i < 200 && value != "value with ERROR inside"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    store->GetValue("a", value, false, true);
  }
  EXPECT_EQ(value, "value with ERROR inside");
  EXPECT_EQ(FakeTransport::Get().SeenCommand("get_item").size(), 1u);
  EXPECT_TRUE(FakeTransport::Get().SeenCommand("update_insert").empty());
}

TEST_F(InetTest, ResultHandlerKeepsFailuresOutOfTheStore) {
  store->SetPasswordChecked(1);
  // Builds a request in the serialized form the pool parses, so results can be handed to the store
  // without any network.
  auto request = [](const std::string& cmd, const std::string& item, const std::string& value) {
    API_ENCODE_DECODE::CNameValue record;
    record.SetValue("cmd", cmd, true, false);
    record.SetValue("item", item, true, false);
    record.SetValue("value", value, true, false);
    return PoolRequest::Parse(kUrl, record.Serialize());
  };
  // The pool's error text is not kept as the item's value. The item shows one fixed failure text
  // instead, and that text is refused for upload below.
  store->OnRequestResult(request("get_item", "bad", ""), SystemText("错误码:-1 错误描述:网络访问失败"),
                         kRequestFailed, 0);
  // A reply that only begins with "ERROR" is a normal value once the request is marked as done.
  store->OnRequestResult(request("get_item", "good", ""), "ERROR is a word", kRequestDone, 0);
  std::string value;
  store->GetValue("bad", value, false, true);
  EXPECT_EQ(value, SystemText("读取网络数据失败"));
  EXPECT_EQ(store->SetValue("bad", value), STAND_FAILED);
  store->GetValue("good", value, false, true);
  EXPECT_EQ(value, "ERROR is a word");

  // The last argument becomes the update stamp when an upload is confirmed. The value in the
  // request must not appear in the notice.
  store->OnRequestResult(request("update_insert", "good", "secret value"), "UPDATE", kRequestDone, 777);
  EXPECT_EQ(store->GetLastUpdate(), 777u);
  store->OnRequestResult(request("get_item", "start_access", ""), "POPUP=1&URL=file%3A%2F%2F%2Fetc%2Fpasswd",
                         kRequestDone, 0);
  store->OnRequestResult(request("get_item", "start_access", ""), "POPUP=1&URL=https%3A%2F%2Fexample.org%2F",
                         kRequestDone, 0);
  std::vector<NotifyRecorder::Entry> entries = notices.Entries();
  // Five results give six notices, as an offered address adds one of its own.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].kind, kStoreValueChanged);
  EXPECT_EQ(entries[2].kind, kStoreUploadState);
  EXPECT_EQ(entries[2].record, "cmd=update%5Finsert&item=good&upload=UPDATE");
  EXPECT_EQ(entries[3].kind, kStoreValueChanged);  // file:// is not offered
  EXPECT_EQ(entries[4].kind, kStoreOpenAddress);
  EXPECT_EQ(entries[4].address, u"https://example.org/");

  // The list editor's stores keep both start items as plain items.
  store->SetStartItemsHandled(false);
  store->OnRequestResult(request("get_item", "start_stat", ""), "counted", kRequestDone, 0);
  store->OnRequestResult(request("get_item", "start_access", ""), "POPUP=1&URL=https%3A%2F%2Fa.org%2F",
                         kRequestDone, 0);
  entries = notices.Entries();
  // With start items not handled, each of the two gives one value notice, and the POPUP text no
  // longer opens an address.
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[7].kind, kStoreValueChanged);
  store->GetValue("start_stat", value, false, true);
  EXPECT_EQ(value, "counted");

  // An upload the pool could not deliver, or that the server answered with
  // anything but a confirmation, reaches the window as a failed one.
  store->OnRequestResult(request("update_insert", "good", "v"),
                         SystemText("错误码:-1 错误描述:网络访问失败"), kRequestFailed, 0);
  store->OnRequestResult(request("update_insert", "good", "v"), "Operation=MAYBE", kRequestDone, 0);
  entries = notices.Entries();
  ASSERT_EQ(entries.size(), 10u);
  for (size_t i : {8u, 9u}) {
    EXPECT_EQ(entries[i].kind, kStoreUploadState);
    // Neither the pool's error text nor the unknown reply is passed on; the window sees the plain
    // word ERROR for both.
    EXPECT_EQ(entries[i].record, "cmd=update%5Finsert&item=good&upload=ERROR");
  }
}

TEST_F(InetTest, ItemOperationsOnTheServer) {
  // The item list stays local.
  EXPECT_EQ(store->SetValue("current_name_list", "name_0=a"), 0);
  // An upload that must not happen cannot be waited for, so a short pause gives a wrongly queued
  // one time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(FakeTransport::Get().SeenCommand("update_insert").empty());

  // Delete: removed locally only when the server confirms.
  server.items = {{"a", "1"}};
  store->SetValue("a", "1");
  // Refuses deletes and answers everything else with "NONE", so other requests do not fail along
  // with them.
  SetHandler([](const SeenRequest& request) {
    return request.cmd == "delete_item" ? Answer{200, "ERROR"} : Answer{200, "NONE"};
  });
  EXPECT_EQ(store->DeleteValue("a"), STAND_FAILED);
  std::string value;
  // After the refused delete the local copy must still be readable, or the client would lose an
  // item the server still has.
  EXPECT_EQ(store->GetValue("a", value, false, true), 0);
  EXPECT_EQ(value, "1");
  SetHandler(nullptr);
  EXPECT_EQ(store->DeleteValue("a"), 0);
  SetHandler([](const SeenRequest&) { return Answer{0, "", true}; });
  // DeleteValue turns the transport failure into its return value, where SendRequest lets the
  // exception through.
  EXPECT_EQ(store->DeleteValue("a"), 12029);
}

TEST_F(InetTest, ProtectedStoreThatIsNotVerifiedSendsNothing) {
  // A verifier on the server makes the store protected, and the client is given no password.
  server.verifier = OracleVerifier("pw");
  std::vector<std::string> names;
  EXPECT_EQ(store->SetValue("a", "1"), STAND_NEED_PASSWORD);
  EXPECT_EQ(store->DeleteValue("a"), STAND_NEED_PASSWORD);
  // The list call does not report the missing password by its result: it returns 0 with an empty
  // list.
  EXPECT_EQ(store->GetNameList(names), 0);
  EXPECT_TRUE(names.empty());
  // The only command allowed out is the read of the password item that the check itself needs.
  for (const auto& seen : Seen()) EXPECT_EQ(seen.cmd, "get_item_para");
}

TEST_F(InetTest, EmbeddedFileRecordsAreRecognisedAndMarked) {
  store->SetPasswordChecked(1);
  // A file is an item whose value is a serialized record with a sign field. The field must parse
  // to the right value; plain text that contains its name is not a file.
  API_ENCODE_DECODE::CNameValue file;
  file.SetValue(kFileSign, kFileSignValue, true, false);
  file.SetValue(kFileValue, "414243", true, false);
  const std::string key = "cmd=get%5Fitem&item=doc&value=";
  store->OnRequestResult(PoolRequest::Parse(kUrl, key), file.Serialize(), kRequestDone, 0);
  store->OnRequestResult(PoolRequest::Parse(kUrl, "cmd=get%5Fitem&item=text&value="),
                         "FILE_SIGN mentioned in plain text", kRequestDone, 0);
  EXPECT_TRUE(store->IsFile("doc"));
  EXPECT_FALSE(store->IsFile("text"));
  // The mark is written into the record held for the item, which is why it can be read back as one
  // of the file's fields.
  EXPECT_EQ(store->MarkUploading("doc", "1"), 0);
  EXPECT_EQ(store->GetFileFieldText("doc", kFileUploading), "1");
}
