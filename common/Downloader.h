// The request pool of the network store: one dispatcher thread and ten
// workers that run queued item reads and writes in the background.
//
// A request is queued under its group (the store's base URL) and its key (the
// request record: cmd, item, value). The caller gets the waiting status record
// at once; a worker runs the request through the transfer the pool was given
// (the network store runs it on a store object of its own); the dispatcher
// hands each final result to the result callback exactly once and then
// forgets it, so the same request can be queued again afterwards.
// Requests for the same item of a group run one at a time, in queue order; a
// request queued again after a newer one of its item runs again after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/LedgerwellStand.h"

// What a result handed to the callback is.
enum RequestResultState : int {
  kRequestStatus = 0,  // a status record (waiting or loading)
  kRequestDone = 1,    // the final result of a request that ran
  kRequestFailed = 2,  // the error result "错误码:%d 错误描述:%s" of a request that failed
};

// A queued request, read from its request record once, when it is queued,
// and carried with it to the worker that runs it and to every result.
struct PoolRequest {
  std::string group;  // the store's base URL
  std::string cmd, item, value;
  bool upload = false;  // an update_insert: still sent while the pool stops

  static PoolRequest Parse(const std::string& group, const std::string& key);
};

// (request, request record, result, state, stamp, user). stamp is the change
// stamp of an upload the server confirmed, 0 otherwise. The result is unused.
using RequestResultCallback = int (*)(const PoolRequest& request, const std::string& key, const std::string& result,
                                      int state, uint32_t stamp, void* user);

class CDownloader;
class CDownloadTask;

// Runs a task's request on its worker thread and ends it with Succeed or
// Fail. The pool's owner supplies it, so the pool itself never talks to the
// network.
using RequestTransfer = void (*)(CDownloadTask& task);

class CDownloadTask {
 public:
  explicit CDownloadTask(CDownloader* owner);  // starts the worker thread
  virtual ~CDownloadTask();
  CDownloadTask(const CDownloadTask&) = delete;
  CDownloadTask& operator=(const CDownloadTask&) = delete;

  void Run();
  void StoreError();
  void Join();

  // The request the task runs and the password it runs with; valid while it runs.
  const PoolRequest& Request() const { return *m_request; }
  const std::string& Key() const { return m_key; }
  const std::string& Password() const { return m_password; }
  CDownloader* Owner() const { return m_owner; }

  // The outcome of the transfer: a result (stamp: the change stamp of a
  // confirmed upload, else 0), or a status code and message.
  void Succeed(std::string result, uint32_t stamp);
  void Fail(int status, const std::string& message);
  // A loading status record of done * 100 / total; nothing for a total of 0.
  void ReportProgress(int64_t done, int64_t total);

 private:
  void WorkerLoop();

  std::thread m_thread;
  std::shared_ptr<const PoolRequest> m_request;
  std::string m_key;
  std::string m_password;
  std::string m_result;
  int m_status = 0;
  uint32_t m_stamp = 0;
  std::string m_message;
  CDownloader* m_owner;
};

class CDownloader {
 public:
  static constexpr int kWorkers = 10;
  static constexpr int kPollMs = 500;

  CDownloader(RequestResultCallback callback, LogLineFunction log, void* user, RequestTransfer transfer);
  // Stops the pool: running requests end, waiting uploads still run (a value
  // the user saved reaches the server), other waiting requests are dropped;
  // no result is delivered once stopping has begun.
  virtual ~CDownloader();
  CDownloader(const CDownloader&) = delete;
  CDownloader& operator=(const CDownloader&) = delete;

  // status = the waiting record (DES hex under password when one is given),
  // untouched when the same request is already in the pool. Always true.
  bool AddRequest(const std::string& group, const std::string& key, const std::string& password,
                  std::string& status);

  // Used by the pool's own threads.
  void Transfer(CDownloadTask& task) { m_transfer(task); }
  bool TakeRequest(std::shared_ptr<const PoolRequest>& request, std::string& key, std::string& password);
  bool StoreResult(const PoolRequest& request, const std::string& key, const std::string& text, int state,
                   uint32_t stamp);
  bool TakeFinished(std::shared_ptr<const PoolRequest>& request, std::string& key, std::string& result, int& state,
                    uint32_t& stamp);
  bool FetchResult(const std::string& group, const std::string& key, std::shared_ptr<const PoolRequest>& request,
                   std::string& result, int& state, uint32_t& stamp);
  void DeliverResults();
  bool Stopping();
  // Waits up to kPollMs for a request a worker could take; false when stopping.
  bool WaitForWork();
  // Whether the group's store was last found to take this password (empty:
  // the store has none), so a run need not ask the server again; a refused
  // request forgets it.
  bool IsProven(const std::string& group, const std::string& password);
  void SetProven(const std::string& group, const std::string& password, bool proven);
  // Whether an upload of the group is waiting, running or not yet delivered.
  bool HasUploads(const std::string& group);
  // Hands a status record to the callback unless the pool is stopping.
  void ReportStatus(const PoolRequest& request, const std::string& key, const std::string& record);

  // The status record text of a state ("LOAD_STATUS_WAITING"/"LOAD_STATUS_LOADING").
  static std::string StatusRecord(const std::string& status, int percent);

 private:
  enum Phase { kPending, kRunning, kFinished };
  struct Entry {
    std::shared_ptr<const PoolRequest> request;
    std::string text;
    int state = kRequestStatus;
    uint32_t stamp = 0;
    Phase phase = kPending;
    bool again = false;  // queued once more while it ran: run it again afterwards
  };
  struct Pending {
    std::string key;
    std::shared_ptr<const PoolRequest> request;
  };
  using ItemId = std::pair<std::string, std::string>;  // group, item

  void DispatcherLoop();
  void CreateTask();
  void RemoveResult(const std::string& group, const std::string& key);
  void Requeue(const std::string& group, const std::string& key, Entry& entry);
  // Whether a worker may take the request now (called under the lock).
  bool CanRun(const Pending& pending) const;
  bool UploadsWaiting() const;

  std::deque<Pending> m_pending;
  std::deque<std::pair<std::string, std::string>> m_finished;
  std::mutex m_lock;
  std::map<std::string, std::map<std::string, Entry>> m_results;
  std::map<std::string, std::string> m_passwords;
  std::set<ItemId> m_runningItems;  // never two requests of one item at once
  std::map<ItemId, std::string> m_newest;  // the key queued last for each item
  std::map<std::string, std::string> m_proven;  // group -> password it was proven with
  std::condition_variable m_requestEvent;  // the dispatcher waits on it
  std::condition_variable m_workerEvent;   // the workers wait on it
  bool m_quit = false;
  bool m_requestSignalled = false;
  std::thread m_dispatcher;
  std::vector<std::unique_ptr<CDownloadTask>> m_tasks;
  RequestResultCallback m_callback;
  void* m_user;
  LogLineFunction m_log;
  RequestTransfer m_transfer;
};
