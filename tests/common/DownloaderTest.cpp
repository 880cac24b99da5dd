// The request pool: status records, delivery exactly once, per-item order,
// passwords, progress and stopping, with the fake transport behind its stores.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include "common/Codec.h"
#include "common/Downloader.h"
#include "common/InternetLedgerwellStand.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "tests/common/InternetTestSupport.h"

using namespace inet_test;

namespace {

constexpr char kGroup[] = "http://127.0.0.1:1/interface.asp?db_name=pool";

// Builds the text that both carries a request and identifies it: the same command, item and value
// give the same key, which the repeat tests below rely on.
std::string Key(const std::string& cmd, const std::string& item, const std::string& value = {}) {
  API_ENCODE_DECODE::CNameValue record;
  record.SetValue("cmd", cmd, true, false);
  record.SetValue("item", item, true, false);
  record.SetValue("value", value, true, false);
  return record.Serialize();
}

// One callback call, copied by value. The thread id lets a test tell a record sent from inside
// AddRequest from one sent by a worker.
struct Delivery {
  std::string group, key, result;
  int state;
  uint32_t stamp;
  std::thread::id thread;
};

// Collects callback calls from the test thread and the workers under one lock. The pool holds a
// raw pointer to this object, so it must outlive the pool.
class Deliveries {
 public:
  // Static because the pool takes a plain function pointer; `user` is the pointer given to the
  // pool's constructor and must be a Deliveries.
  static int Callback(const PoolRequest& request, const std::string& key, const std::string& result, int state,
                      uint32_t stamp, void* user) {
    auto* self = static_cast<Deliveries*>(user);
    std::lock_guard<std::mutex> lock(self->m_lock);
    self->m_list.push_back({request.group, key, result, state, stamp, std::this_thread::get_id()});
    self->m_changed.notify_all();
    return 0;
  }
  // Returns a copy, so a test can walk the list while workers go on appending.
  std::vector<Delivery> List() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_list;
  }
  // A final is a delivery in a state other than kRequestStatus, so failures count as well as
  // successes. The lock is taken inside List(); calling this with m_lock held would lock a
  // non-recursive mutex twice.
  std::vector<Delivery> Finals() {
    std::vector<Delivery> out;
    for (auto& d : List())
      if (d.state != kRequestStatus) out.push_back(d);
    return out;
  }
  // Waits until at least n finals have arrived since the test began, not since the last call, so
  // callers add the count they already had. Returns false on timeout. The predicate runs with
  // m_lock held and therefore counts in m_list directly instead of calling Finals().
  bool WaitFinals(size_t n, int ms = 5000) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      size_t count = 0;
      for (auto& d : m_list) count += d.state != kRequestStatus;
      return count >= n;
    });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Delivery> m_list;
};

}  // namespace

// Joins a pool to the fake transport, which answers through `handler` if one is set and through
// the in-memory server otherwise.
class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", platform::PrivateTempDir().c_str(), 1);
    // A fixed clock makes the stamp of a delivery an exact value to compare with.
    platform::SetTickSource([] { return 4242u; });
    // The handler is copied under the lock but runs outside it. Holding the lock during the call
    // would make slow handlers run one after another and hide the parallel work that some tests
    // measure.
    FakeTransport::Get().Install([this](const SeenRequest& request) {
      Handler current;
      {
        std::lock_guard<std::mutex> lock(handlerLock);
        current = handler;
      }
      return current ? current(request) : server(request);
    });
    pool = std::make_unique<CDownloader>(&Deliveries::Callback, nullptr, &deliveries,
                                         &CInternetLedgerwellStand::RunPoolRequest);
  }
  // The pool goes first: its destructor waits for running requests, and those still need the
  // transport and the handler. This runs after the test body has returned, so a handler that
  // captures the body's locals by reference must have no requests left by then.
  void TearDown() override {
    pool.reset();
    FakeTransport::Get().Uninstall();
    platform::SetTickSource(nullptr);
  }
  // Affects requests that reach the transport from now on; one already being answered keeps the
  // copy it took.
  void SetHandler(Handler next) {
    std::lock_guard<std::mutex> lock(handlerLock);
    handler = std::move(next);
  }

  MemoryServer server;
  // Guards `handler` only, not the contents of `server`.
  std::mutex handlerLock;
  Handler handler;
  Deliveries deliveries;
  // Declared after `deliveries`, so it is destroyed before the object its callback writes to.
  std::unique_ptr<CDownloader> pool;
};

TEST_F(DownloaderTest, WaitingRecordComesAtOnceAndEachResultExactlyOnce) {
  server.items = {{"a", "alpha"}};
  const std::string key = Key("get_item", "a");
  std::string status, second = "untouched";
  ASSERT_TRUE(pool->AddRequest(kGroup, key, "", status));
  // Read straight after AddRequest: the waiting record is delivered before that call returns. A
  // worker may already have added more, so only the first entry is examined.
  std::vector<Delivery> list = deliveries.List();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].thread, std::this_thread::get_id());
  EXPECT_EQ(list[0].result, status);
  EXPECT_EQ(status, CDownloader::StatusRecord(kLoadStatusWaiting, 0));
  // The record escapes underscores as %5F; unescaped it reads
  // LOAD_PROCESS=0&LOAD_STATUS=LOAD_STATUS_WAITING.
  EXPECT_EQ(status, "LOAD%5FPROCESS=0&LOAD%5FSTATUS=LOAD%5FSTATUS%5FWAITING");
  ASSERT_TRUE(pool->AddRequest(kGroup, key, "", second));  // the same request is in the pool
  // A repeat of a request still in the pool succeeds, but leaves the status argument as it was.
  EXPECT_EQ(second, "untouched");

  ASSERT_TRUE(deliveries.WaitFinals(1));
  // WaitFinals returns at the first final, so this pause gives a second, unwanted one time to show
  // up.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  std::vector<Delivery> finals = deliveries.Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].result, "alpha");
  EXPECT_EQ(finals[0].state, kRequestDone);
  EXPECT_NE(finals[0].thread, std::this_thread::get_id());
  EXPECT_EQ(FakeTransport::Get().SeenCommand("get_item").size(), 1u);

  // Delivered and forgotten: the same request runs again.
  ASSERT_TRUE(pool->AddRequest(kGroup, key, "", status));
  // Two is the running total: one final from the first round and one from this.
  ASSERT_TRUE(deliveries.WaitFinals(2));
  EXPECT_EQ(FakeTransport::Get().SeenCommand("get_item").size(), 2u);
}

TEST_F(DownloaderTest, ResultsByCommandAndPassword) {
  // The stored value and the verifier are enciphered with the same password. The verifier is the
  // text "Q" in cipher form, and the password of a request is judged against it.
  server.items = {{"a", DesEncryptToHex("alpha", "pw")}};
  server.verifier = DesEncryptToHex("Q", "pw");
  struct Case {
    std::string key, password;
    int state;
    std::string result;
    bool stamped;
  };
  // An ERROR reply means different things by command. For a read the request fails with an error
  // text; for an upload it ends as kRequestDone with the result "ERROR" and stamp 0. So
  // kRequestDone alone does not show that an upload was accepted.
  const Case cases[] = {
      {Key("get_item", "a"), "pw", kRequestDone, "alpha", false},
      {Key("update_insert", "b", DesEncryptToHex("beta", "pw")), "pw", kRequestDone, "INSERT", true},
      {Key("get_item", "a"), "", kRequestFailed, SystemText("错误码:-1 错误描述:用户秘码错误"), false},
      {Key("get_item", "a"), "wrong", kRequestFailed, SystemText("错误码:-1 错误描述:用户秘码错误"), false},
      {Key("get_item", "missing-is-error"), "pw", kRequestFailed, SystemText("错误码:-1 错误描述:读取网络数据失败"), false},
      {Key("update_insert", "c", "x"), "pw", kRequestDone, "ERROR", false},
  };
  SetHandler([this](const SeenRequest& request) {
    if (request.item == "missing-is-error" || (request.cmd == "update_insert" && request.item == "c"))
      return Answer{200, "ERROR"};
    return server(request);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.password);
    FakeTransport::Get().Clear();
    // Finals pile up over the cases, so each case waits for one more than there were before it.
    const size_t before = deliveries.Finals().size();
    std::string status;
    pool->AddRequest(kGroup, c.key, c.password, status);
    if (!c.password.empty()) {
      // With a password, even the status record is enciphered, and with the password the caller
      // gave: the "wrong" case decrypts its record with "wrong".
      EXPECT_EQ(DesDecryptFromHex(status, c.password), CDownloader::StatusRecord(kLoadStatusWaiting, 0));
    }
    ASSERT_TRUE(deliveries.WaitFinals(before + 1));
    const Delivery last = deliveries.Finals().back();
    EXPECT_EQ(last.state, c.state);
    EXPECT_EQ(last.result, c.result);
    EXPECT_EQ(last.stamp, c.stamped ? 4242u : 0u);
    if (c.password.empty()) {  // refused before any item request
      for (const auto& seen : FakeTransport::Get().Seen()) EXPECT_EQ(seen.cmd, "get_item_para");
    }
  }
}

// Five uploads to one item are mixed with five to separate items. The handler counts how many are
// inside it at once, per item and in total.
TEST_F(DownloaderTest, RequestsForOneItemRunInQueueOrderOthersInParallel) {
  std::mutex lock;
  std::map<std::string, int> active;
  int mostAtOnce = 0, overlapsOfOneItem = 0;
  std::vector<std::string> order;
  SetHandler([&](const SeenRequest& request) {
    if (request.cmd != "update_insert") return server(request);
    {
      std::lock_guard<std::mutex> guard(lock);
      // A count above 1 means that two uploads of the same item were in the transport together.
      if (++active[request.item] > 1) ++overlapsOfOneItem;
      int total = 0;
      for (auto& [item, n] : active) total += n;
      mostAtOnce = std::max(mostAtOnce, total);
      if (request.item == "same") order.push_back(request.value);
    }
    // Sleeping with the lock released holds the request open long enough for others to enter and
    // be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // Held until the return, so the server handles these uploads one at a time.
    std::lock_guard<std::mutex> guard(lock);
    --active[request.item];
    return server(request);
  });
  std::string status;
  for (int i = 0; i < 5; ++i) {
    pool->AddRequest(kGroup, Key("update_insert", "same", "v" + std::to_string(i)), "", status);
    pool->AddRequest(kGroup, Key("update_insert", "other" + std::to_string(i), "x"), "", status);
  }
  ASSERT_TRUE(deliveries.WaitFinals(10, 10000));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(overlapsOfOneItem, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4"}));
  EXPECT_EQ(server.items["same"], "v4");
  // Scheduling decides the exact peak; two at once is enough to show that different items do not
  // wait for each other.
  EXPECT_GE(mostAtOnce, 2);
}

TEST_F(DownloaderTest, ChunkedReadReportsLoadingFromTheWorker) {
  SetHandler([](const SeenRequest& request) {
    if (request.cmd != "get_item") return Answer{200, "NONE"};
    // The first request carries no chunk number and is answered with chunk 1 of 4, holding "A".
    // The numbered requests that follow each get "B".
    if (request.url.find("GetValueSerializeNubmer=") == std::string::npos)
      return Answer{200, "GetValueSerializeNubmer=1&GetValueSerializeTotalNubmer=4&iValue=A"};
    return Answer{200, "B"};
  });
  std::string status;
  pool->AddRequest(kGroup, Key("get_item", "big"), "", status);
  ASSERT_TRUE(deliveries.WaitFinals(1));
  std::vector<std::string> percents;
  for (const Delivery& d : deliveries.List()) {
    std::string state, percent;
    if (d.state == kRequestStatus && ParseStatusRecord(d.result, &state, &percent) && state == kLoadStatusLoading) {
      percents.push_back(percent);
      EXPECT_NE(d.thread, std::this_thread::get_id());
    }
  }
  // Progress is chunks received out of the total: 2 of 4 is 50, 3 of 4 is 75, 4 of 4 is 100. The
  // first chunk produces no 25, because the total becomes known only with it.
  EXPECT_EQ(percents, (std::vector<std::string>{"50", "75", "100"}));
  EXPECT_EQ(deliveries.Finals()[0].result, "ABBB");
}

TEST_F(DownloaderTest, StoppingWaitsForRunningRequestsAndDropsPendingOnes) {
  std::atomic<int> running{0}, finished{0};
  SetHandler([&](const SeenRequest& request) {
    if (request.cmd != "get_item") return server(request);
    // Counted before the sleep, with `finished` after it, so equal counts once the pool is gone
    // show that its destructor waited for the requests already started.
    ++running;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ++finished;
    return Answer{200, "late"};
  });
  std::string status;
  for (int i = 0; i < 15; ++i) pool->AddRequest(kGroup, Key("get_item", "i" + std::to_string(i)), "", status);
  // Polls for up to a second until a request is running; stopping earlier could drop them all and
  // prove nothing.
  for (int i = 0; i < 200 && running == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(running.load(), 0);
  pool.reset();
  EXPECT_EQ(finished.load(), running.load());  // every started request ended before the pool
  EXPECT_LE(running.load(), CDownloader::kWorkers);
  // Reads that completed while the pool was stopping are not delivered either.
  EXPECT_TRUE(deliveries.Finals().empty());
}

TEST_F(DownloaderTest, StoppingStillSendsTheUploadsThatWait) {
  std::atomic<int> running{0};
  SetHandler([&](const SeenRequest& request) {
    if (request.cmd != "get_item") return server(request);
    ++running;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Answer{200, "late"};
  });
  std::string status;
  for (int i = 0; i < 15; ++i) pool->AddRequest(kGroup, Key("get_item", "i" + std::to_string(i)), "", status);
  // Fifteen reads are enough to occupy every worker. The uploads added next then have to wait in
  // the queue, which is the situation under test.
  for (int i = 0; i < 2000 && running < CDownloader::kWorkers; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(running.load(), CDownloader::kWorkers);
  // Saved by the user while every worker is busy, then the program ends.
  pool->AddRequest(kGroup, Key("update_insert", "saved", "first"), "", status);
  pool->AddRequest(kGroup, Key("update_insert", "saved", "last"), "", status);
  pool->AddRequest(kGroup, Key("update_insert", "other", "kept"), "", status);
  // The destructor drains the waiting uploads in queue order before it returns, so "last"
  // overwrites "first" and the server can be checked at once.
  pool.reset();
  EXPECT_EQ(server.items["saved"], "last");
  EXPECT_EQ(server.items["other"], "kept");
  EXPECT_EQ(running.load(), CDownloader::kWorkers);  // waiting reads were dropped
  EXPECT_TRUE(deliveries.Finals().empty());
}

TEST_F(DownloaderTest, RepeatedUploadAfterANewerOneLandsLast) {
  std::mutex lock;
  std::vector<std::string> order;
  SetHandler([&](const SeenRequest& request) {
    if (request.cmd == "update_insert") {
      // The value is recorded after the delay, so `order` lists uploads as they finish.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      std::lock_guard<std::mutex> guard(lock);
      order.push_back(request.value);
    }
    return server(request);
  });
  std::string status;
  pool->AddRequest(kGroup, Key("update_insert", "x", "A"), "", status);
  // Waits until the first A has reached the transport. Were it still pending, the later A would
  // test the move within the queue instead of a repeat of a running upload.
  for (int i = 0; i < 200 && FakeTransport::Get().SeenCommand("update_insert").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pool->AddRequest(kGroup, Key("update_insert", "x", "B"), "", status);  // A is running
  // Has the same key as the running upload, yet must not be dropped as a duplicate: B is queued
  // between them, and dropping it would leave B on the server.
  pool->AddRequest(kGroup, Key("update_insert", "x", "A"), "", status);  // the user went back to A
  pool->AddRequest(kGroup, Key("update_insert", "y", "1"), "", status);
  pool->AddRequest(kGroup, Key("update_insert", "y", "2"), "", status);
  pool->AddRequest(kGroup, Key("update_insert", "y", "1"), "", status);  // still pending: moves behind 2
  ASSERT_TRUE(deliveries.WaitFinals(4, 10000));
  // Four finals do not cover all the uploads of x and y. At 150 ms each, this pause lets the
  // remaining ones land.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(server.items["x"], "A");
  EXPECT_EQ(server.items["y"], "1");
  // Both uploads of A were sent: the repeat was neither merged into the running one nor sent
  // twice.
  EXPECT_EQ(std::count(order.begin(), order.end(), "A"), 2);
}
