// The network store's side of the request pool: each queued request runs on
// a store object of its own, proven with the group's password, and its
// transfer progress reaches the pool as loading status records.
#include <utility>

#include "common/Codec.h"
#include "common/Downloader.h"
#include "common/InternetLedgerwellStand.h"

namespace {

// The progress callback of a store that runs a pool request.
void ReportPoolProgress(const char* /*caption*/, int64_t done, int64_t total, void* owner) {
  if (owner == nullptr) return;
  auto* store = dynamic_cast<CInternetLedgerwellStand*>(static_cast<CLedgerwellStand*>(owner));
  if (CDownloadTask* task = store ? store->GetOwningTask() : nullptr) task->ReportProgress(done, total);
}

// True when the run may go on with the task's password. The server is asked
// only when this password was not proven for the group before.
bool ProveTaskPassword(CDownloadTask& task, CInternetLedgerwellStand& store, bool& isProtected) {
  const std::string& password = task.Password();
  isProtected = !password.empty();
  // Only proves and signs with the password; it must not change the server's.
  if (isProtected) store.SetSigningPassword(password);
  const std::string& group = task.Request().group;
  CDownloader* pool = task.Owner();
  if (pool->IsProven(group, password)) return true;
  if (store.IsPasswordProtected() != isProtected) return false;
  if (isProtected && !store.VerifyPassword(password)) return false;
  pool->SetProven(group, password, true);
  return true;
}

}  // namespace

void CInternetLedgerwellStand::RunPoolRequest(CDownloadTask& task) {
  const PoolRequest& request = task.Request();
  CInternetLedgerwellStand store;
  store.SetOwningTask(&task);
  store.SelectStore(request.group);
  try {
    bool isProtected = false;
    if (!ProveTaskPassword(task, store, isProtected)) return task.Fail(-1, SystemText("用户秘码错误"));
    store.SetProgressCallback(ReportPoolProgress);
    std::string result = store.Transfer(request.cmd, request.item, request.value);
    // A refused request may mean the store's password changed meanwhile.
    if (result == kReplyError) task.Owner()->SetProven(request.group, task.Password(), false);
    uint32_t stamp = 0;
    if (request.cmd == kCmdGetItem) {
      if (result == kReplyError) return task.Fail(-1, SystemText("读取网络数据失败"));
      if (isProtected) result = DesDecryptFromHex(result, task.Password());
    } else if (request.upload && IsWriteConfirmed(result)) {
      stamp = store.GetLastUpdate();
    }
    task.Succeed(std::move(result), stamp);
  } catch (const CInternetException&) {
    task.Fail(-1, SystemText("网络访问失败"));
  }
}
