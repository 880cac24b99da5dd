// The network store: a store whose items live on a web server page and travel
// as signed form posts over HTTP or HTTPS, with a local cache beside its .inet
// file and a store password proven against the server.
//
// Wire protocol (the server depends on every byte of it):
//   URL   = base URL "&q=" tick count [extra]   (the base URL carries its own query)
//   body  = name=value text form of cmd, item, password, query_time, value;
//           cmd, item and value are URL-escaped before the text form escapes
//           them again; password is the signature
//           MD5(verifier "$" query_time "$" Escape(cmd) "$" Escape(item) "$" Escape(value))
//   reply = the whole body up to its first NUL; "NONE" means empty, "ERROR" failure.
// Values over 90000 bytes, or whose escaped body would pass 102400 bytes, go
// in chunks (GetValueSerializeNubmer in the URL); long values come back the
// same way.
//
// Ordinary item reads and every upload are queued on the request pool
// (CDownloader) and answered at once with a status record; the results come
// back through OnRequestResult, which updates the store and tells the window.
// Status records and failure texts are only shown: they never become an
// item's value, never reach the cache and are never uploaded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/AccessLedgerwellStand.h"
#include "common/InternetLedgerwellStandProtocol.h"
#include "common/Log.h"
#include "common/StoreNotify.h"

namespace platform {
struct HttpRequest;
struct HttpResponse;
}  // namespace platform

class CDownloader;
class CDownloadTask;
struct PoolRequest;

// True for the reply words of an accepted write: "INSERT" or "UPDATE".
bool IsWriteConfirmed(const std::string& reply);
// True when text is a status record: exactly LOAD_STATUS (one of the two
// states) and a decimal LOAD_PROCESS; status and percent receive them.
bool ParseStatusRecord(const std::string& text, std::string* status = nullptr, std::string* percent = nullptr);

// A network failure: the WinINet-style error number and libcurl's text.
class CInternetException {
 public:
  CInternetException(unsigned error, std::string text) : m_dwError(error), m_text(std::move(text)) {}
  unsigned m_dwError;
  std::string m_text;
};

class CInternetLedgerwellStand : public CAccessLedgerwellStand {
 public:
  // The HTTP exchange of every request; tests replace it. Null: libcurl.
  using Transport = bool (*)(const platform::HttpRequest& request, platform::HttpResponse& response);
  static void SetTransport(Transport transport);

  static constexpr size_t kChunkBytes = 90000;
  static constexpr size_t kMaxBody = 102400;

  CInternetLedgerwellStand();
  ~CInternetLedgerwellStand() override;

  // Network failures give their error number; a refused name list gives -1.
  int GetNameList(std::vector<std::string>& list) override;
  int GetValue(const std::string& name, std::string& value, bool moveToFront, bool fetchAlways) override;
  // -2 (nothing stored or sent) on a protected store that is not verified.
  int SetValue(const std::string& name, const std::string& value) override;
  // Local delete once the server confirms; -1 when it does not; -2 as SetValue.
  int DeleteValue(const std::string& name) override;
  int Open(const std::string& path, std::string& errorText) override;
  int Save(const std::string& path, std::string& errorText) override;
  void SetPassword(const std::string& password) override;
  std::string GetPassword() override;
  bool IsFile(const std::string& name) override;
  bool GetFileField(const std::string& name, const std::string& field, std::string& value) override;
  // Reads a .inet file: 0, or -3 when it names no server.
  int SetStorePath(const std::string& path) override;

  virtual int SaveCache(const std::string& path, std::string& errorText);
  virtual int MarkUploading(const std::string& name, const std::string& text);

  // Every exchange: queued (uploads, item reads) or at once.
  std::string Request(const std::string& cmd, const std::string& item, const std::string& value);
  // One command with chunking, at once. Throws CInternetException.
  std::string Transfer(const std::string& cmd, const std::string& item, const std::string& value);
  // One signed form post; "ERROR" when the body is too long or the server
  // answers with a status other than 200. Throws CInternetException.
  std::string SendRequest(const std::string& cmd, const std::string& item, const std::string& value,
                          const std::string& extra = {});

  CDownloader* StartDownloader();
  // The pool's transfer: runs a task's request on a store object of its own.
  static void RunPoolRequest(CDownloadTask& task);
  void SetNotifyWindow(IStoreNotify* window);
  void SetUserMessage(IUserMessage* sink);
  void SetPasswordChecked(int checked);
  // The main program answers "start_access" (an address to open) and ignores
  // "start_stat"; the list editor passes false and treats both as items.
  void SetStartItemsHandled(bool handled) { m_startItems = handled; }
  // Asked about once a second while a request waits or transfers; true ends
  // the request as a network failure (a dialog's way to stop a login).
  void SetCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
  // Sets the password that requests are signed and values enciphered with,
  // without changing anything on the server (logins, pool stores).
  void SetSigningPassword(const std::string& password);
  bool IsPasswordProtected();
  bool VerifyPassword(const std::string& password);

  std::string EncryptValue(const std::string& text);
  std::string DecryptValue(const std::string& text);
  void EncryptMapInto(const std::map<std::string, std::string>& source, std::map<std::string, std::string>& target);
  void DecryptMapInto(const std::map<std::string, std::string>& source, std::map<std::string, std::string>& target);

  static int RequestResultThunk(const PoolRequest& request, const std::string& key, const std::string& result,
                                int state, uint32_t stamp, void* user);
  void OnRequestResult(const PoolRequest& request, const std::string& result, int state, uint32_t stamp);

  // The change stamp of the current store that this client saw or confirmed.
  uint32_t GetLastUpdate();
  void SetOwningTask(CDownloadTask* task) { m_owningTask = task; }
  CDownloadTask* GetOwningTask() const { return m_owningTask; }

  // "%dM/秒", "%dK/秒" or "%d字节/秒" of a speed in bytes per second.
  static std::string SpeedText(uint64_t bytesPerSecond);
  // Cache folder, .che and .inf file of a .inet path.
  static void CachePaths(const std::string& inetPath, std::string& folder, std::string& cheFile,
                         std::string& infFile);
  // The text a status record is shown as.
  static std::string StatusDisplayText(const std::string& statusRecord);

 private:
  // What belongs to one loaded network store (keyed by base URL).
  struct NetStore {
    std::string configPath;                  // its .inet file
    uint32_t lastUpdate = 0;                 // stamp seen at open or confirmed by this client
    std::set<uint32_t> confirmed;            // stamps of this client's writes since open or save
    bool uploadFailed = false;               // a value here never reached the server
    std::map<std::string, std::string> shown;  // item -> status record or failure text
  };

  NetStore& CurrentNet();
  int FillNameList(std::vector<std::string>& list);  // throws CInternetException
  static std::string ShownText(const std::string& shown);
  std::string BuildBody(const std::string& cmd, const std::string& item, const std::string& value,
                        const std::string& queryTime, const std::string& signature);
  std::string TransferRead(const std::string& item, const std::string& reply);
  std::string TransferUpload(const std::string& item, const std::string& value);
  bool BodyFits(const std::string& cmd, const std::string& item, const std::string& value);
  std::vector<std::pair<size_t, size_t>> UploadChunks(const std::string& cmd, const std::string& item,
                                                      const std::string& value);
  bool IsLocked();
  void ShowMessage(const char* utf8Text);
  void Notify(int kind, const std::string& record, const std::u16string& address);
  bool ServerAndLocalNames(std::vector<std::string>& names);  // throws CInternetException
  bool ReadPlainValues(const std::vector<std::string>& names, std::map<std::string, std::string>& values);
  void LoadCache(const std::string& configPath);
  void ConfirmWrite(const std::string& group, uint32_t stamp);
  void SettleStamp();

  CDownloadTask* m_owningTask = nullptr;
  std::string m_password;  // system code page
  bool m_verified = false;
  bool m_startItems = true;
  std::function<bool()> m_cancelled;
  std::string m_logPath;
  LLog m_logWriter;
  std::map<std::string, NetStore> m_nets;
  std::unique_ptr<CDownloader> m_pool;
  IStoreNotify* m_notify = nullptr;
  IUserMessage* m_userMessage = nullptr;
};
