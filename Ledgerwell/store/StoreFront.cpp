#include "Ledgerwell/store/StoreFront.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/store/StoreFileChanges.h"
#include "Ledgerwell/programs/ExternalPrograms.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "common/AccessLedgerwellStand.h"
#include "common/InternetLedgerwellStand.h"
#include "common/LedgerwellStand.h"
#include "common/NameValue.h"
#include "common/SettingsTable.h"
#include "platform/File.h"
#include "platform/Http.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/ui/FailureText.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Text.h"

using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::FromAnsi;
using platform::ui::Icon;
using platform::ui::ToAnsi;

namespace {

std::function<void(int)>& ExitFunction() {
  static std::function<void(int)> exit = [](int code) { ::_exit(code); };
  return exit;
}

void Message(QWidget* parent, const QString& text) {
  platform::ui::MessageBox(parent, text, Buttons::Ok, Icon::Warning);
}

bool HasExtension(const std::string& ext, const char* lower, const char* upper) {
  return ext == lower || ext == upper;
}

// The value of one name of a name=value text, in the system code page.
std::string RecordValue(const API_ENCODE_DECODE::CNameValue& record, const char* name) {
  return record.GetValue(name, false, kCodePageAnsi);
}

}  // namespace

CStoreFront::CStoreFront(CLedgerwellApp& app, StoreWindow& window)
    : app_(app),
      window_(window),
      fileChanges_(std::make_unique<CStoreFileChanges>(window, [this](const std::string& path) { ShowReread(path); })),
      access_(std::make_unique<CAccessLedgerwellStand>()),
      local_(std::make_unique<CLedgerwellStand>()),
      network_(std::make_unique<CInternetLedgerwellStand>()),
      receiver_(std::make_unique<QObject>()) {
  for (CLedgerwellStand* store : {static_cast<CLedgerwellStand*>(access_.get()), local_.get(),
                                  static_cast<CLedgerwellStand*>(network_.get())}) {
    store->SetProgressCallback(Progress());
    store->SetLogFunction(WriteLog);
  }
  local_->SetFileChanges(fileChanges_.get());
  network_->SetNotifyWindow(this);
  network_->SetUserMessage(this);
  SelectStore(std::string());
}

CStoreFront::~CStoreFront() {
  FinishStart();
  // What the pool still reports while it stops goes nowhere.
  receiver_.reset();
  network_->SetNotifyWindow(nullptr);
  network_->SetUserMessage(nullptr);
  network_.reset();
}

void CStoreFront::RegisterCommands(CommandRouter& router) {
  router.Add(res::IDC_CHOOSE_FILE, [this] { OnChooseStore(); });
  router.Add(res::ID_SET_PASSWORD, [this] { OnSetPassword(); });
}

void CStoreFront::SetExitFunction(std::function<void(int)> exit) {
  ExitFunction() = exit ? std::move(exit) : [](int code) { ::_exit(code); };
}

// ---------------------------------------------------------------------------
// Choosing the store object

StoreKind CStoreFront::KindOf(const std::string& path) {
  // Only the all-lower and all-upper spellings choose a back end; anything
  // else (".Mdb" too) is a local store file.
  const std::string ext = platform::SplitPath(path).ext;
  if (HasExtension(ext, ".mdb", ".MDB")) return StoreKind::Access;
  if (HasExtension(ext, ".inet", ".INET")) return StoreKind::Network;
  return StoreKind::Local;
}

bool CStoreFront::SelectStore(const std::string& path) {
  CLedgerwellStand* store = Store(KindOf(path));
  current_ = store ? store : local_.get();
  return true;
}

CLedgerwellStand* CStoreFront::Store(StoreKind kind) {
  switch (kind) {
    case StoreKind::Access: return access_.get();
    case StoreKind::Local: return local_.get();
    case StoreKind::Network: return network_.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Opening

int CStoreFront::OpenDataFile(const QString& path) {
  OpenStore(path);
  return 0;
}

// True when the store opened and its items are shown.
bool CStoreFront::OpenStore(const QString& path) {
  // The edit in progress belongs to the store shown until now.
  if (view_) view_->CommitEdit();
  CLedgerwellStand* const shown = current_;
  bool opened = false;
  bool finished = false;
  try {
    finished = Guarded([&] { opened = OpenSteps(path, shown); });
  } catch (const CInternetException& exception) {
    ReportInternetError(exception, true);
  }
  if (!finished) KeepShownStore(shown);
  return opened;
}

// After a failed open the store shown until now stays the current one: the
// path that could not be read must never become a save target, or the next
// save would replace the user's file with an empty store.
void CStoreFront::KeepShownStore(CLedgerwellStand* shown) {
  // A database store that failed to open has dropped the connection of the
  // one shown before: then no store is current.
  const bool connectionLost = shown == access_.get() && current_ == access_.get();
  if (storePath_.isEmpty() || connectionLost) {
    storePath_.clear();
    current_ = local_.get();
    local_->SetStorePath(std::string());
  } else {
    current_ = shown;
    current_->SetStorePath(ToAnsi(storePath_));
    // The failed open marked the shown store as waiting for its password
    // again; it was in use, so it takes its own password back.
    if (const std::string password = current_->GetPassword(); !password.empty())
      current_->SetPassword(password);
  }
  window_.ShowStorePath(storePath_);
  window_.HideProgress();
}

bool CStoreFront::OpenSteps(const QString& shownPath, CLedgerwellStand* shown) {
  app_.FireEvent(kEventCloseData);
  const std::string path = ToAnsi(shownPath);
  SelectStore(path);
  std::string error;
  if (current_ == network_.get()) {
    NoteNetworkServer(path);
    network_->SaveCache(path, error);
  }
  int result = current_->Open(path, error);
  if (result == STAND_NO_SERVER) {
    // A network store without a server address: the login writes it into
    // the store's file, then the store is opened once more.
    RunNetworkLogin(shownPath);
    NoteNetworkServer(path);
    error.clear();
    result = current_->Open(path, error);
  }
  if (result == STAND_NEED_PASSWORD) {
    current_->SetStorePath(path);
    if (!AskPassword(path)) {
      DropUnopened(path, shown);
      return false;
    }
    error.clear();
    result = current_->Open(path, error);
    if (result == STAND_NEED_PASSWORD) {
      // A typo fails the open the way a cancelled prompt does: the store
      // shown before stays in use, pending edit and title included.
      Message(window_.Window(), QStringLiteral("密码错误"));
      DropUnopened(path, shown);
      return false;
    }
  }
  if (result != STAND_OK) {
    // Named like a failed save: at start-up the user did not choose the file.
    Message(window_.Window(), QStringLiteral("读取文件出错:%1 %2").arg(shownPath, FromAnsi(error)).trimmed());
    // What the other loaded stores hold unsaved is kept on disk before
    // anything else can go wrong.
    SaveLoadedStores(KindOf(path));
    if (KindOf(path) == StoreKind::Local) {
      // A store file that exists but could not be read is never shown as
      // an empty store: saving that would replace it.
      KeepShownStore(shown);
      return false;
    }
    // A network store without its server is shown empty until a login can
    // supply the address; a database store's file is never written by a save.
    current_->CloseAll();
    current_->SetStorePath(path);
  }
  ShowOpened(shownPath);
  return result == STAND_OK;
}

void CStoreFront::RunNetworkLogin(const QString& path) {
  // Every open moves the current folder: the list editor gets the file by
  // its absolute path.
  const std::string inetFile = ToAnsi(QFileInfo(path).absoluteFilePath());
  RunProgramAndWait(window_, NetworkLoginArguments(ToAnsi(app_.GetListEditorPath()), inetFile));
  // The login may have configured other event scripts.
  app_.LoadEventScripts();
}

bool CStoreFront::AskPassword(const std::string& path) {
  const std::optional<QString> password = platform::ui::Prompts().Password(
      window_.Window(), QStringLiteral("请输入密码[%1]").arg(FromAnsi(path)), QString());
  if (!password) return false;
  current_->SetPassword(ToAnsi(*password));
  window_.HideProgress();
  return true;
}

// An open whose password was not given ends as a failed open: the store
// shown before stays current. A store read by this open is dropped; one an
// earlier open loaded stays loaded, waiting for its password, so its unsaved
// items are still written at the end.
void CStoreFront::DropUnopened(const std::string& path, CLedgerwellStand* shown) {
  if (!loadedLocal_.count(path)) current_->CloseCurrent();
  KeepShownStore(shown);
}

void CStoreFront::ShowOpened(const QString& shownPath) {
  const std::string path = ToAnsi(shownPath);
  current_->DeleteValue(ToAnsi(QString::fromUtf8(kListingName)));
  if (KindOf(path) == StoreKind::Local) loadedLocal_.insert(path);
  storePath_ = shownPath;
  if (view_) view_->ClearItem();
  window_.ShowStorePath(storePath_);

  const platform::PathParts parts = platform::SplitPath(path);
  const std::string folder = parts.drive + parts.dir;
  platform::SetCurrentDir(folder);
  const QString stored = app_.StoredPath(FromAnsi(folder));
  if (starting_)
    heldFolder_ = HeldFolder{app_.GetConfigFile(), stored};
  else
    WriteLastFolder(stored);

  if (view_) view_->FillItemCombo(true);
  emit storeOpened(shownPath);
  app_.FireEvent(kEventLoadedData);
  window_.ShowStorePath(storePath_);
}

void CStoreFront::WriteLastFolder(const QString& stored) {
  app_.Settings().WriteSetting(settings::kLastOperator, settings::kLastFolder, stored);
}

void CStoreFront::FinishStart() {
  starting_ = false;
  // A configuration the start switched to records its own folder when it
  // opens its store again; the held one belongs to a file no longer in use.
  const std::optional<HeldFolder> held = std::exchange(heldFolder_, std::nullopt);
  if (held && held->configFile == app_.GetConfigFile()) WriteLastFolder(held->stored);
}

void CStoreFront::OnSetPassword() {
  const std::optional<QString> password = AskNewPassword();
  if (!password) return;
  Guarded([&] { current_->SetPassword(ToAnsi(*password)); });
  window_.HideProgress();
}

// A new password is typed twice: one typo would lock the store away for good.
std::optional<QString> CStoreFront::AskNewPassword() {
  platform::ui::PromptService& prompts = platform::ui::Prompts();
  const std::optional<QString> password =
      prompts.Password(window_.Window(), QStringLiteral("请输入密码[%1]").arg(storePath_), QString());
  if (!password) return std::nullopt;
  const std::optional<QString> again = prompts.Password(
      window_.Window(), QStringLiteral("请再次输入密码[%1]").arg(storePath_), QString());
  if (!again) return std::nullopt;
  if (*again == *password) return password;
  Message(window_.Window(), QStringLiteral("两次输入的密码不一致"));
  return std::nullopt;
}

void CStoreFront::OnChooseStore() {
  if (const std::optional<QString> chosen = ChooseStorePath()) OpenDataFile(*chosen);
}

std::optional<QString> CStoreFront::ChooseStorePath() {
  platform::ui::FileQuery query;
  query.title = QStringLiteral("打开");
  query.start = storePath_;
  query.filter = QStringLiteral(
      "Quillery本地文件(*.qly);;Quillery本地数据库文件(*.mdb);;"
      "Quillery网络(*.inet);;所有文件(*)");
  query.mayCreate = true;  // a new name makes a new, empty store
  return platform::ui::Prompts().OpenFile(window_.Window(), query);
}

bool CStoreFront::HoldsItems() {
  std::vector<std::string> names;
  current_->GetNameList(names);
  return !names.empty();
}

bool CStoreFront::AdoptChosenStore() {
  StoreItems items;
  std::vector<std::string> names;
  current_->GetNameList(names);
  for (const std::string& name : names) {
    std::string value;
    if (current_->GetValue(name, value, false, false) == STAND_OK) items.emplace_back(name, value);
  }
  // A password given before there was a store protects the new one too; a
  // store that has its own keeps it.
  const std::string password = current_->GetPassword();

  const std::optional<QString> chosen = ChooseStorePath();
  if (!chosen) return false;
  const bool opened = OpenStore(*chosen);
  if (!opened) {
    // The store object may have moved to the chosen path: the items go back
    // to a path-less store, so nothing is written over a store that could
    // not be read.
    storePath_.clear();
    window_.ShowStorePath(storePath_);
    SelectStore(std::string());
    current_->SetStorePath(std::string());
  }
  PutItems(items, password);
  return opened;
}

void CStoreFront::PutItems(const StoreItems& items, const std::string& password) {
  for (const auto& [name, value] : items) current_->SetValue(name, value);
  if (!password.empty() && current_->GetPassword().empty()) current_->SetPassword(password);
  if (view_) view_->FillItemCombo(false);
}

void CStoreFront::OnDropFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  if (files.size() > 1)
    platform::ui::Prompts().Message(window_.Window(),
                                    QStringLiteral("只支持打开单个文件,将打开第一个文件."),
                                    QStringLiteral("文件个数过多"), Buttons::Ok, Icon::Information);
  OpenDataFile(files.first());
}

// ---------------------------------------------------------------------------
// Saving what is loaded

QStringList CStoreFront::SaveLoadedStores(StoreKind kind) {
  // Database rows are written as they change; only local store files hold
  // unsaved changes in memory.
  if (kind != StoreKind::Local) return {};
  QStringList failed;
  for (const std::string& path : loadedLocal_) {
    std::string error;
    local_->SetStorePath(path);
    if (local_->Save(path, error) == STAND_OK) continue;
    WriteLog("写入文件出错:%s %s\n", path.c_str(), error.c_str());
    failed << FromAnsi(path);
  }
  // The local store object goes back to the store shown, when it holds it.
  const std::string current = ToAnsi(storePath_);
  if (loadedLocal_.count(current)) local_->SetStorePath(current);
  return failed;
}

QStringList CStoreFront::SaveModifiedStores() {
  FinishStart();  // a close during the start still records the folder
  QStringList failed;
  Guarded([&] {
    failed = SaveLoadedStores(StoreKind::Local);
    SelectStore(ToAnsi(storePath_));
  });
  return failed;
}

void CStoreFront::AskNothing() { fileChanges_->AskNothing(); }

void CStoreFront::ShowReread(const std::string& path) {
  // Only the store on screen is shown again; another one shows what it
  // holds when it is opened.
  if (!view_ || current_ != local_.get() || path != ToAnsi(storePath_)) return;
  view_->FillItemCombo(false);
  view_->RefreshItem();
}

QString CStoreFront::SaveFailureText(const QString& path, int result, const std::string& error, int code) {
  if (result == STAND_READ_ONLY || result == STAND_BUSY) return FromAnsi(error);
  // The user can act on the file and the reason; the store's own text is
  // the fallback when no system error is known.
  const QString reason = code != 0 ? platform::ui::FileFailureText(code) : FromAnsi(error);
  return QStringLiteral("写入文件出错:%1 %2").arg(path, reason);
}

bool CStoreFront::ReadOnly() const {
  return current_ == local_.get() && !storePath_.isEmpty() &&
         platform::IsReadOnlyFile(ToAnsi(storePath_));
}

// ---------------------------------------------------------------------------
// Failures and progress

bool CStoreFront::Guarded(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (CLedgerwellStandException* exception) {
    ReportStoreError(exception);
  } catch (const CLedgerwellStandException& exception) {
    ReportStoreError(new CLedgerwellStandException(exception));
  } catch (const CInternetException& exception) {
    ReportInternetError(exception, false);
  }
  return false;
}

void CStoreFront::ReportInternetError(const CInternetException& exception, bool withFallbackText) {
  // libcurl's English words go to the log; the box says it in the
  // program's own words, with the server they are about.
  const std::string detail = exception.m_text.substr(0, 2048);
  if (!detail.empty()) WriteLog("网络错误 %u:%s\n", exception.m_dwError, detail.c_str());
  QString text = platform::ui::NetworkFailureText(exception.m_dwError);
  if (!text.isEmpty())
    text = QStringLiteral("%1 %2").arg(text, networkServer_).trimmed();
  else
    text = FromAnsi(detail);
  if (text.isEmpty() && withFallbackText)
    text = QStringLiteral("网络错误:%1").arg(exception.m_dwError);
  ReportStoreError(new CLedgerwellStandException(1, ToAnsi(text)));
}

void CStoreFront::NoteNetworkServer(const std::string& inetPath) {
  const std::string url =
      platform::ReadProfileString(settings::kInetSection, settings::kInetUrl, "", inetPath);
  networkServer_ = QUrl(FromAnsi(url)).authority();
}

void CStoreFront::ReportStoreError(CLedgerwellStandException* exception) {
  const std::unique_ptr<CLedgerwellStandException> owned(exception);
  const QString text = QStringLiteral("输出存取过程中发生异常[错误编号:%1 错误原因:%2]")
                           .arg(owned->code)
                           .arg(FromAnsi(owned->GetText()));
  const Answer answer = platform::ui::MessageBox(window_.Window(), text, Buttons::AbortRetryIgnore,
                                                 Icon::Error);
  if (answer != Answer::Abort) return;
  // The next start must not meet the same configuration again.
  app_.Settings().WriteProfileString(settings::kSystemConfig, settings::kConfigFile, QString());
  ExitFunction()(0);
}

void CStoreFront::ReportProgress(const QString& caption, int64_t done, int64_t total) {
  // A script may report any pair of numbers (2147483647 of 1): the text
  // shows the figure, the bar stays within its range.
  const double percent =
      total == 0 ? 0.0 : std::trunc(100.0 * static_cast<double>(done) / static_cast<double>(total));
  window_.ShowStatus(QStringLiteral("%1 %2%").arg(caption).arg(percent, 0, 'f', 0),
                     static_cast<int>(std::clamp(percent, 0.0, 100.0)));
}

ProgressCallback CStoreFront::Progress() { return {&CStoreFront::ReportFrom, this}; }

void CStoreFront::ReportFrom(void* front, const char* caption, int64_t done, int64_t total, void*) {
  auto* self = static_cast<CStoreFront*>(front);
  // The receiver goes first when the front goes: what the stores report
  // while they are let go, and what is still queued, goes nowhere.
  QObject* receiver = self->receiver_.get();
  if (receiver == nullptr) return;
  const QString text = FromAnsi(caption ? caption : "");
  if (QThread::currentThread() != qApp->thread()) {
    // Only the window's own thread touches its controls.
    QMetaObject::invokeMethod(receiver,
                              [self, text, done, total] { self->ReportProgress(text, done, total); });
    return;
  }
  self->ReportProgress(text, done, total);
}

// ---------------------------------------------------------------------------
// Network store notifications

void CStoreFront::OnStoreNotify(int kind, const std::string& record,
                                const std::u16string& address) {
  const QString copy = QString::fromStdU16String(address);
  QMetaObject::invokeMethod(
      receiver_.get(), [this, kind, record, copy] { HandleStoreNotify(kind, record, copy); },
      Qt::QueuedConnection);
}

void CStoreFront::HandleStoreNotify(int kind, const std::string& record, const QString& address) {
  switch (kind) {
    case kStoreValueChanged:
      if (view_) view_->RefreshItem();
      break;
    case kStoreUploadState: OnStoreProgressText(record); break;
    case kStoreOpenAddress:
      if (const std::optional<QUrl> url = ServerAddress(address))
        QDesktopServices::openUrl(*url);
      else if (!address.isEmpty())
        WriteLog("不打开服务器给出的地址:%s\n", ToAnsi(address).c_str());
      break;
    default: break;
  }
}

void CStoreFront::ShowUserMessage(const std::string& text) {
  Message(window_.Window(), FromAnsi(text));
}

void CStoreFront::StartAccess() {
  starting_ = true;
  const QString path =
      app_.Settings().GetProfileString(settings::kSystemConfig, settings::kStartAccess, QString());
  NoteNetworkServer(ToAnsi(path));
  Guarded([&] {
    // Without a configured server there is nothing to ask for: no request
    // pool is started for it (opening a network store starts its own).
    if (network_->SetStorePath(ToAnsi(path)) == STAND_NO_SERVER) return;
    network_->SetPasswordChecked(1);
    network_->StartDownloader();
    std::string scratch;
    network_->GetValue("start_access", scratch, true, true);
    network_->GetValue("start_stat", scratch, true, true);
  });
}

std::optional<QUrl> CStoreFront::ServerAddress(const QString& address) {
  // A server names the address: only web addresses are opened.
  const std::optional<QUrl> url = platform::ui::OpenableUrl(address);
  if (!url || (url->scheme() != QLatin1String("http") && url->scheme() != QLatin1String("https")))
    return std::nullopt;
  return url;
}

void CStoreFront::OnStoreProgressText(const std::string& text) {
  API_ENCODE_DECODE::CNameValue record;
  record.Parse(text);
  const std::string item = RecordValue(record, "item");
  if (!view_ || item.empty() || item != ToAnsi(view_->ItemName())) return;
  const QString name = FromAnsi(item);
  const std::string upload = RecordValue(record, "upload");
  if (upload.empty()) return;
  if (IsWriteConfirmed(upload)) {
    window_.HideProgress();
    return;
  }
  if (upload == kReplyError) {
    window_.ShowStatus(QStringLiteral("上传失败:%1").arg(name), 0);
    return;
  }
  std::string percent;
  if (!ParseStatusRecord(upload, nullptr, &percent)) return;
  ReportProgress(QStringLiteral("正在上传:%1").arg(name),
                 QString::fromStdString(percent).toLongLong(), 100);
}
