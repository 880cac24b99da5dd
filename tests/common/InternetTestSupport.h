// A fake HTTP transport for the network store: records every request and
// answers with a handler, so tests can check exact bytes without a socket.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/InternetLedgerwellStand.h"
#include "common/NameValue.h"
#include "common/StoreNotify.h"
#include "platform/Http.h"

namespace inet_test {

// One request as the server would decode it.
struct SeenRequest {
  // Decode puts cmd, item and value through a further Unescape; signature and queryTime stay as
  // GetValue returns them, and url and body are untouched.
  std::string url, body, cmd, item, value, signature, queryTime;
  std::vector<std::string> headers;
  unsigned connectTimeoutMs = 0;
  // The thread that made the transport call, because Decode runs inside Perform.
  std::thread::id thread;
};

// The defaults mean a 200 with an empty body. When fail is set, Perform ignores status and body.
struct Answer {
  long status = 200;
  std::string body;
  bool fail = false;  // a transport failure
};

using Handler = std::function<Answer(const SeenRequest&)>;

// A single shared instance, because the transport is a static function that carries no object and
// finds its state through Get().
class FakeTransport {
 public:
  static FakeTransport& Get() {
    static FakeTransport fake;
    return fake;
  }

  // The handler stays stored until the next Install, even after Uninstall, so whatever it captures
  // by reference must outlive its last request.
  void Install(Handler handler) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_handler = std::move(handler);
    m_seen.clear();
    CInternetLedgerwellStand::SetTransport(&Perform);
  }
  void Uninstall() { CInternetLedgerwellStand::SetTransport(nullptr); }

  std::vector<SeenRequest> Seen() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_seen;
  }
  std::vector<SeenRequest> SeenCommand(const std::string& cmd) {
    std::vector<SeenRequest> out;
    for (auto& request : Seen())
      if (request.cmd == cmd) out.push_back(request);
    return out;
  }
  // Keeps the handler; WaitFor counts from the last Clear or Install, not from its own call.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.clear();
  }
  // Waits until a request of cmd has been seen n times.
  bool WaitFor(const std::string& cmd, size_t n, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Each pass copies the list and drops the lock before sleeping, so requests can be recorded
    // between looks.
    while (std::chrono::steady_clock::now() < deadline) {
      if (SeenCommand(cmd).size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static SeenRequest Decode(const platform::HttpRequest& request) {
    API_ENCODE_DECODE::CNameValue body;
    body.Parse(request.body);
    API_ENCODE_DECODE::CURL url;
    SeenRequest seen;
    seen.url = request.url;
    seen.body = request.body;
    seen.headers = request.headers;
    seen.connectTimeoutMs = request.connectTimeoutMs;
    seen.cmd = url.Unescape(body.GetValue("cmd", false));
    seen.item = url.Unescape(body.GetValue("item", false));
    seen.value = url.Unescape(body.GetValue("value", false));
    seen.signature = body.GetValue("password", false);
    seen.queryTime = body.GetValue("query_time", false);
    seen.thread = std::this_thread::get_id();
    return seen;
  }

 private:
  // Returns false only for a transport failure; an HTTP error status still counts as a completed
  // exchange.
  static bool Perform(const platform::HttpRequest& request, platform::HttpResponse& response) {
    FakeTransport& fake = Get();
    SeenRequest seen = Decode(request);
    Handler handler;
    {
      // The request is recorded before it is answered, so WaitFor can see one whose handler is
      // still blocked. The handler runs after the lock is dropped, so it may call Seen() or
      // Clear() without deadlock.
      std::lock_guard<std::mutex> lock(fake.m_lock);
      fake.m_seen.push_back(seen);
      handler = fake.m_handler;
    }
    Answer answer = handler ? handler(seen) : Answer{};
    if (answer.fail) {
      response.error = platform::kHttpCannotConnect;
      response.errorText = "Couldn't connect to server";
      return false;
    }
    response.status = answer.status;
    response.body = answer.body;
    return true;
  }

  std::mutex m_lock;
  Handler m_handler;
  std::vector<SeenRequest> m_seen;
};

// A small in-memory server speaking the protocol without signature checks.
class MemoryServer {
 public:
  Answer operator()(const SeenRequest& request) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string chunkKey = "GetValueSerializeNubmer=";
    const size_t at = request.url.find("&" + chunkKey);
    // Chunk 0 means the URL has no such field and the value came whole. For
    // "&GetValueSerializeNubmer=3&q=9" the 1 skips the "&", and stoi stops at the next "&", giving
    // 3.
    const int chunk = at == std::string::npos ? 0 : std::stoi(request.url.substr(at + chunkKey.size() + 1));
    if (request.cmd == "get_item_para") {
      if (request.item == "password") return {200, verifier.empty() ? "NONE" : verifier};
      if (request.item == "last_update") return {200, std::to_string(stamp)};
      return {200, "NONE"};
    }
    if (request.cmd == "update_insert_para") {
      verifier = request.value;
      return {200, "UPDATE"};
    }
    if (request.cmd == "name_list") {
      std::string names;
      for (auto& [name, value] : items) names += (names.empty() ? "" : "&") + name;
      return {200, names};
    }
    if (request.cmd == "get_item") {
      auto it = items.find(request.item);
      // An item stored empty answers with an empty body, so it differs from a missing one.
      return {200, it == items.end() ? "NONE" : it->second};
    }
    if (request.cmd == "update_insert") {
      // Must be read before the write below, which creates the item.
      const bool existed = items.count(request.item) > 0;
      // Later chunks append, so they must arrive in order: "ab" as chunk 1 and "cd" as chunk 2
      // leave "abcd", and a new chunk 1 starts over.
      if (chunk <= 1)
        items[request.item] = request.value;
      else
        items[request.item] += request.value;
      TakeStamp(request);
      if (chunk == 0) return {200, existed ? "UPDATE" : "INSERT"};
      // Only chunk 1 of a new item answers INSERT; by chunk 2 the item already exists.
      return {200, "GetValueSerializeNubmer=" + std::to_string(chunk) +
                       "&Operation=" + (existed && chunk == 1 ? "UPDATE" : chunk == 1 ? "INSERT" : "UPDATE")};
    }
    if (request.cmd == "delete_item") {
      items.erase(request.item);
      TakeStamp(request);
      return {200, "DELETE"};
    }
    return {200, "ERROR"};
  }

  // Tests reach these three fields without m_lock, so they should do so only while no request is
  // running.
  std::map<std::string, std::string> items;
  std::string verifier;
  uint32_t stamp = 0;

 private:
  // Called with m_lock held. Saving the name list leaves the stamp alone; other writes and deletes
  // need "&q=" followed by digits in the URL.
  void TakeStamp(const SeenRequest& request) {
    if (request.item == "current_name_list") return;
    const size_t q = request.url.find("&q=");
    stamp = static_cast<uint32_t>(std::stoul(request.url.substr(q + 3)));
  }
  // The mutex makes this class non-copyable, so a Handler must wrap it by reference, such as with
  // std::ref.
  std::mutex m_lock;
};

class NotifyRecorder : public IStoreNotify {
 public:
  struct Entry {
    int kind;
    std::string record;
    std::u16string address;
  };
  void OnStoreNotify(int kind, const std::string& record, const std::u16string& address) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.push_back({kind, record, address});
    m_changed.notify_all();
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries;
  }
  // Waits for an upload notice whose upload field is final (not a status record).
  bool WaitFor(const std::function<bool(const std::vector<Entry>&)>& done, int ms = 5000) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Entries that arrived earlier count too, as done is tested before waiting. It runs with
    // m_lock held, so it must not call Entries().
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(m_entries); });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Entry> m_entries;
};

// Has no lock, unlike NotifyRecorder, so messages must not be read while another thread may add
// one.
class MessageRecorder : public IUserMessage {
 public:
  void ShowUserMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

inline std::string Field(const std::string& record, const std::string& name) {
  API_ENCODE_DECODE::CNameValue parsed;
  parsed.Parse(record);
  return parsed.GetValue(name, false);
}

}  // namespace inet_test
