// The main window's side of the store library: which store object serves a
// path, opening a store with its password retry, what an open changes in the
// window and the settings, the exception box, progress in the status area,
// the network store's notifications and the start-access step.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ledgerwell/WindowServices.h"
#include "common/Progress.h"
#include "common/StoreNotify.h"

class CAccessLedgerwellStand;
class CInternetException;
class CInternetLedgerwellStand;
class QObject;
class CLedgerwellApp;
class CLedgerwellStand;
class CLedgerwellStandException;
class QWidget;

enum class StoreKind { Access, Local, Network };

// The reserved name that stands for the listing of all items; never an item.
inline constexpr char kListingName[] = "所有信息";

// What an open asks of the view that shows the open store's items; the item
// view is one, and the front never needs more of it.
class ShownItems {
 public:
  // The edit in progress is written to the store it belongs to.
  virtual void CommitEdit() = 0;
  // After an open: no item named, nothing in the edit area.
  virtual void ClearItem() = 0;
  virtual void FillItemCombo(bool show) = 0;
  virtual QString ItemName() const = 0;
  // The shown item changed in the store: keep the pending edit, show it again.
  virtual void RefreshItem() = 0;

 protected:
  ~ShownItems() = default;
};

class CStoreFileChanges;

class CStoreFront : public QObject, public IStoreNotify, public IUserMessage {
  Q_OBJECT
 public:
  CStoreFront(CLedgerwellApp& app, StoreWindow& window);
  ~CStoreFront() override;
  CStoreFront(const CStoreFront&) = delete;
  CStoreFront& operator=(const CStoreFront&) = delete;

  void SetItemView(ShownItems* view) { view_ = view; }
  // Choosing a store and setting its password.
  void RegisterCommands(CommandRouter& router);

  // The store object that serves a path, by its extension.
  static StoreKind KindOf(const std::string& path);
  bool SelectStore(const std::string& path);
  CLedgerwellStand& Current() { return *current_; }
  CLedgerwellStand* Store(StoreKind kind);

  // The path of the open store; the one owner of it. The window is told
  // through ShowStorePath whenever it changes.
  QString StorePath() const { return storePath_; }

  int OpenDataFile(const QString& path);
  void OnSetPassword();
  void OnChooseStore();
  // True when the current store holds any item.
  bool HoldsItems();
  // With no store path the items live only in memory: the user picks a store
  // with the store chooser, it is opened (a new name makes it) and the items
  // go into it beside its own. False when the user cancels or the store does
  // not open; the items then stay in memory, with no store path.
  bool AdoptChosenStore();
  void OnDropFiles(const QStringList& files);

  // The exception box; takes ownership of the exception.
  void ReportStoreError(CLedgerwellStandException* exception);
  // Runs f; a store or network exception goes to the exception box. False
  // when one came.
  bool Guarded(const std::function<void()>& f);

  // News from the network store, from any thread: handled on the window's
  // thread after the call returns (the payloads are copied), so no thread
  // of the request pool ever waits for the window.
  void OnStoreNotify(int kind, const std::string& record, const std::u16string& address) override;
  // kind 0: the shown item changed; 1: an upload report (name=value text);
  // 2: an address to show.
  void HandleStoreNotify(int kind, const std::string& record, const QString& address);
  void OnStoreProgressText(const std::string& text);
  void ShowUserMessage(const std::string& text) override;
  // Start-up: the network store named by SystemConfig/StartAccess is asked
  // for its start items in the background. Until FinishStart, an open keeps
  // the folder it records for the settings and writes it then.
  void StartAccess();
  // The window is drawn (or closes before it was): the folder recorded
  // during the start is written now.
  void FinishStart();
  // The address of a kind 2 notification that may be opened: http and https
  // addresses only.
  static std::optional<QUrl> ServerAddress(const QString& address);

  // Closing: every loaded local store with unsaved changes is written. The
  // paths of those that could not be are returned.
  QStringList SaveModifiedStores();
  // The session ends: a store file another program changed is merged
  // without a question, keeping both where both sides changed an item.
  void AskNothing();

  // The message of a failed save of the store at path: Save's result and
  // error text, and the system error of the file's replace (0 when none).
  static QString SaveFailureText(const QString& path, int result, const std::string& error, int code);
  // The open store is a local file that is not written (its mode denies the
  // owner writing); the title says so.
  bool ReadOnly() const;

  // Progress of a long store operation in the status area.
  void ReportProgress(const QString& caption, int64_t done, int64_t total);
  // What the stores and the history report their progress to: "%s %d%%" in
  // the status text and the bar, from any thread; a report that arrives
  // after the front is gone is dropped.
  ProgressCallback Progress();

  // What Abort in the exception box ends the process with (tests replace it).
  static void SetExitFunction(std::function<void(int)> exit);

 signals:
  // A store was opened and is shown under its path.
  void storeOpened(const QString& path);

 private:
  static void ReportFrom(void* front, const char* caption, int64_t done, int64_t total, void* owner);
  bool OpenStore(const QString& path);
  bool OpenSteps(const QString& path, CLedgerwellStand* shown);
  void KeepShownStore(CLedgerwellStand* shown);
  std::optional<QString> ChooseStorePath();
  using StoreItems = std::vector<std::pair<std::string, std::string>>;
  void PutItems(const StoreItems& items, const std::string& password);
  // The list editor's login for a network store without a server address.
  void RunNetworkLogin(const QString& path);
  bool AskPassword(const std::string& path);
  void DropUnopened(const std::string& path, CLedgerwellStand* shown);
  std::optional<QString> AskNewPassword();
  void ShowOpened(const QString& path);
  void WriteLastFolder(const QString& stored);
  // A local store was read again or merged with its file.
  void ShowReread(const std::string& path);
  QStringList SaveLoadedStores(StoreKind kind);
  void ReportInternetError(const CInternetException& exception, bool withFallbackText);
  // The server (host:port) a network store file names, for messages.
  void NoteNetworkServer(const std::string& inetPath);

  CLedgerwellApp& app_;
  StoreWindow& window_;
  ShownItems* view_ = nullptr;
  // Outlives the stores that call it.
  std::unique_ptr<CStoreFileChanges> fileChanges_;
  std::unique_ptr<CAccessLedgerwellStand> access_;
  std::unique_ptr<CLedgerwellStand> local_;
  std::unique_ptr<CInternetLedgerwellStand> network_;
  // Queued notifications die with it.
  std::unique_ptr<QObject> receiver_;
  CLedgerwellStand* current_ = nullptr;
  QString storePath_;
  QString networkServer_;
  // Local store paths loaded by an open, so unsaved changes of each can be
  // written before the store object drops them.
  std::set<std::string> loadedLocal_;
  // The settings write of the last folder waits while the window starts: it
  // syncs the settings file to disk, which the first sight of the window
  // does not need. Kept with the configuration it was recorded under.
  bool starting_ = false;
  struct HeldFolder {
    QString configFile;
    QString stored;
  };
  std::optional<HeldFolder> heldFolder_;
};
