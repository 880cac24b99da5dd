// The network store's handling of server replies, through the transport hook
// the tests use: each NUL-separated piece of the input is the body of the next
// reply, and the server "goes away" when the pieces run out. The first
// input byte says whether a password is given and whether a second store
// opens afterwards. The password question, stamps, the name list, chunked
// reads, results from the request pool and the cache written and read again
// must all cope.
#include <algorithm>

#include "common/Downloader.h"
#include "common/InternetLedgerwellStand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/Http.h"

namespace fuzz {

namespace {

constexpr char kPassword[] = "fuzz-pw";
constexpr char kUrl[] = "http://fuzz.invalid/interface.asp?db_name=fuzz";

struct Replies {
  std::vector<std::string> bodies;
  size_t next = 0;
};
Replies g_replies;

bool Answer(const platform::HttpRequest& /*request*/, platform::HttpResponse& response) {
  if (g_replies.next >= g_replies.bodies.size()) {
    response.error = platform::kHttpCannotConnect;
    response.errorText = "no more replies";
    return false;
  }
  response.status = 200;
  response.body = g_replies.bodies[g_replies.next++];
  return true;
}

std::string NextReply() {
  return g_replies.next < g_replies.bodies.size() ? g_replies.bodies[g_replies.next++] : std::string();
}

std::string RequestKey(const std::string& cmd, const std::string& item) {
  API_ENCODE_DECODE::CNameValue record;
  record.SetValue("cmd", cmd, true, false);
  record.SetValue("item", item, true, false);
  record.SetValue("value", "", true, false);
  return record.Serialize();
}

void UseOpenStore(CInternetLedgerwellStand& store, const std::string& inetPath) {
  std::vector<std::string> names;
  if (store.GetNameList(names) == STAND_OK) {
    for (const std::string& name : names) FUZZ_CHECK(!name.empty() && name != kNameListName);
  }
  try {
    store.Transfer(kCmdGetItem, "fuzz item", "");
  } catch (const CInternetException&) {
    // the server went away in the middle of a chunked read
  }

  // Results as the request pool hands them over.
  const std::string status = NextReply();
  std::string state, percent;
  if (ParseStatusRecord(status, &state, &percent)) {
    FUZZ_CHECK(state == kLoadStatusWaiting || state == kLoadStatusLoading);
    FUZZ_CHECK(!percent.empty() && std::all_of(percent.begin(), percent.end(), [](char c) { return c >= '0' && c <= '9'; }));
  }
  store.OnRequestResult(PoolRequest::Parse(kUrl, RequestKey(kCmdGetItem, "fuzz item")), status, kRequestStatus, 0);
  store.OnRequestResult(PoolRequest::Parse(kUrl, RequestKey(kCmdGetItem, "start_access")), NextReply(), kRequestDone, 0);
  const std::string written = NextReply();
  store.OnRequestResult(PoolRequest::Parse(kUrl, RequestKey(kCmdUpdateInsert, "fuzz item")), written, kRequestDone, 7);
  if (IsWriteConfirmed(written)) FUZZ_CHECK(store.GetLastUpdate() == 7);

  std::string error;
  store.Save(inetPath, error);
}

// The window catches what a failed exchange throws; so does the fuzzer.
// Opening starts the request pool, whose threads cost more than everything
// else here, so only inputs that ask for it open the store; the others make
// the same exchanges without the pool.
void Connect(CInternetLedgerwellStand& store, const std::string& inetPath, bool withPassword, bool open) {
  try {
    if (withPassword) store.SetPassword(kPassword);
    std::string error;
    if (open && store.Open(inetPath, error) != STAND_OK) return;
    if (!open && (store.SetStorePath(inetPath) != STAND_OK ||
                  (store.IsPasswordProtected() && !(withPassword && store.VerifyPassword(kPassword)))))
      return;
    UseOpenStore(store, inetPath);
  } catch (const CInternetException&) {
    // the server went away: the store is not opened
  }
}

}  // namespace

int FuzzNetReply(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool withPassword = data[0] & 1, openAgain = data[0] & 2;
  const std::string inetPath = PathIn("fuzz.inet");
  static const bool written = [&] {
    WriteFileBytes(inetPath, std::string("[INTERNET_URL_ITEM]\nINTERNET_URL_URL=") + kUrl + "\n");
    CInternetLedgerwellStand::SetTransport(&Answer);
    return true;
  }();
  (void)written;
  RemoveTree(PathIn("fuzz.cache"));
  g_replies = {SplitAtNul(AsText(data + 1, size - 1)), 0};

  // The second store, when asked for, is opened and reads the cache the
  // first one saved.
  {
    CInternetLedgerwellStand store;
    Connect(store, inetPath, withPassword, false);
  }
  if (openAgain) {
    CInternetLedgerwellStand store;
    Connect(store, inetPath, withPassword, true);
  }
  return 0;
}

}  // namespace fuzz
