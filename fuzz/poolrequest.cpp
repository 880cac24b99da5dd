// RunPoolRequest behind the request pool, against a server whose replies come
// from the input: the request gets its waiting record, then loading records
// only, then exactly one result; the password question decides as the server
// answered it; and the result is what the same command run at once on a store
// of its own gives (deciphered under the password for an item read), or the
// failure that stands for its error.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/Codec.h"
#include "common/Downloader.h"
#include "common/InternetLedgerwellStand.h"
#include "common/NameValue.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/Http.h"

namespace fuzz {

namespace {

constexpr char kGroup[] = "http://fuzz.invalid/interface.asp?db_name=pool";
constexpr char kPassword[] = "fuzz-pw";
// Far beyond any run of a script of replies; reaching it is a lost result.
constexpr auto kResultWait = std::chrono::seconds(8);

// The server: the password question has its own answer, every other request
// takes the next reply of the script, and a transfer fails once it is used up.
struct Reply {
  bool fails = false;
  long status = 200;
  std::string body;
};

struct Server {
  std::mutex lock;
  Reply question;
  std::vector<Reply> script;
  size_t next = 0;

  static Server& Get() {
    static Server server;
    return server;
  }
  static bool Perform(const platform::HttpRequest& request, platform::HttpResponse& response) {
    Server& server = Get();
    API_ENCODE_DECODE::CNameValue body;
    body.Parse(request.body);
    std::lock_guard<std::mutex> hold(server.lock);
    const bool question = API_ENCODE_DECODE::CURL().Unescape(body.GetValue("cmd", false)) == kCmdGetPara;
    const Reply reply = question ? server.question
                        : server.next < server.script.size() ? server.script[server.next++]
                                                             : Reply{true, 0, {}};
    if (reply.fails) {
      response.error = platform::kHttpCannotConnect;
      response.errorText = "Couldn't connect to server";
      return false;
    }
    response.status = reply.status;
    response.body = reply.body;
    return true;
  }
};

struct Delivery {
  std::string result;
  int state;
};

struct Deliveries {
  static Deliveries& Get() {
    static Deliveries deliveries;
    return deliveries;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<Delivery> list;

  static int Callback(const PoolRequest&, const std::string&, const std::string& result, int state, uint32_t,
                      void* user) {
    auto* self = static_cast<Deliveries*>(user);
    std::lock_guard<std::mutex> hold(self->lock);
    self->list.push_back({result, state});
    self->changed.notify_all();
    return 0;
  }
};

// One pool for the whole process: eleven threads started and ended for each
// input would cost more than the run itself.
CDownloader& Pool() {
  static CDownloader pool(&Deliveries::Callback, nullptr, &Deliveries::Get(), &CInternetLedgerwellStand::RunPoolRequest);
  return pool;
}

std::string FailureText(const char* reason) {
  return SystemText("错误码:") + "-1" + SystemText(" 错误描述:") + SystemText(reason);
}

// A script reply: the first byte tells a transport failure (0xFF), a
// refusing status (0xFE), or an answer whose body is the rest.
Reply ScriptReply(const std::string& piece) {
  if (piece.empty()) return {};
  const unsigned char kind = static_cast<unsigned char>(piece[0]);
  return {kind == 0xFF, kind == 0xFE ? 500L : 200L, piece.substr(1)};
}

// What the pool must deliver: the command run at once on a store of its
// own, after the password question went as the server answered it.
Delivery Expected(const PoolRequest& request, const std::string& password, int questionKind) {
  if (questionKind == 3) return {FailureText("网络访问失败"), kRequestFailed};
  const bool proven = password.empty() ? questionKind == 0 : questionKind == 1;
  if (!proven) return {FailureText("用户秘码错误"), kRequestFailed};
  CInternetLedgerwellStand store;
  store.SelectStore(request.group);
  store.SetSigningPassword(password);
  try {
    std::string result = store.Transfer(request.cmd, request.item, request.value);
    if (request.cmd == kCmdGetItem) {
      if (result == kReplyError) return {FailureText("读取网络数据失败"), kRequestFailed};
      if (!password.empty()) result = DesDecryptFromHex(result, password);
    }
    return {result, kRequestDone};
  } catch (const CInternetException&) {
    return {FailureText("网络访问失败"), kRequestFailed};
  }
}

}  // namespace

// Input: a flags byte (command: item read, upload or the first piece; a
// password or none; the answer to the password question: none, the
// password's verifier, "ERROR" or a failed transfer), then NUL-separated
// pieces: [command,] item, value, and the script of replies.
int FuzzPoolRequest(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Folder();  // the stores' logs and caches stay in the private folder
  const uint8_t flags = data[0];
  std::vector<std::string> pieces = SplitAtNul(AsText(data + 1, size - 1));
  size_t at = 0;
  const auto take = [&] { return at < pieces.size() ? pieces[at++] : std::string(); };
  const int commandKind = flags & 3;
  const std::string cmd = commandKind == 1 ? kCmdUpdateInsert : commandKind == 2 ? take() : kCmdGetItem;
  const std::string item = take(), value = take();
  const std::string password = flags & 4 ? kPassword : "";
  const int questionKind = (flags >> 3) & 3;
  std::vector<Reply> script;
  while (at < pieces.size()) script.push_back(ScriptReply(take()));

  Server& server = Server::Get();
  const auto startServer = [&] {
    std::lock_guard<std::mutex> hold(server.lock);
    const std::string verifier = CInternetLedgerwellStand().MakeVerifier(password);
    server.question = questionKind == 0   ? Reply{false, 200, "NONE"}
                      : questionKind == 1 ? Reply{false, 200, verifier}
                      : questionKind == 2 ? Reply{false, 200, kReplyError}
                                          : Reply{true, 0, {}};
    server.script = script;
    server.next = 0;
  };
  CInternetLedgerwellStand::SetTransport(&Server::Perform);  // for good: nothing else here goes out

  API_ENCODE_DECODE::CNameValue record;
  record.SetValue("cmd", cmd, true, false, kCodePageUtf8);
  record.SetValue("item", item, true, false, kCodePageUtf8);
  record.SetValue("value", value, true, false, kCodePageUtf8);
  const std::string key = record.Serialize();
  // A group of its own for each run: what the pool learnt of a group's
  // password in one run must not decide the next.
  static unsigned runs = 0;
  const std::string group = kGroup + std::to_string(++runs);
  const PoolRequest request = PoolRequest::Parse(group, key);

  startServer();
  Deliveries& deliveries = Deliveries::Get();
  {
    std::lock_guard<std::mutex> hold(deliveries.lock);
    deliveries.list.clear();
  }
  std::string status;
  FUZZ_CHECK(Pool().AddRequest(group, key, password, status));
  const auto finished = [&] { return !deliveries.list.empty() && deliveries.list.back().state != kRequestStatus; };
  {
    std::unique_lock<std::mutex> hold(deliveries.lock);
    FUZZ_CHECK(deliveries.changed.wait_for(hold, kResultWait, finished));
  }
  const std::vector<Delivery> list = deliveries.list;
  FUZZ_CHECK(list.front().state == kRequestStatus && list.front().result == CDownloader::StatusRecord(kLoadStatusWaiting, 0));
  for (size_t i = 1; i + 1 < list.size(); ++i) {
    std::string state;
    FUZZ_CHECK(list[i].state == kRequestStatus && ParseStatusRecord(list[i].result, &state));
    FUZZ_CHECK(state == kLoadStatusLoading);
  }

  startServer();
  const Delivery expected = Expected(request, password, questionKind);
  FUZZ_CHECK(list.back().state == expected.state);
  FUZZ_CHECK(list.back().result == expected.result);
  // Nothing came after the result meanwhile.
  std::lock_guard<std::mutex> hold(deliveries.lock);
  FUZZ_CHECK(deliveries.list.size() == list.size());
  return 0;
}

}  // namespace fuzz
