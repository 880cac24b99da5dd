/*
 * Logs in to a typed server on a separate thread and stores the address it returns in the .inet
 * file. OnLoadConfig copies the fields and starts the exchange; the thread fills a shared Exchange
 * with a reply or a failure, and ShowReply evaluates it on the dialog's thread. ReadReply must
 * accept the reply before anything is written. closeAfterLogin_ separates the two ways in: the OK
 * button keeps the dialog open after a failure, while Enter closes it once the attempt has ended.
 */
#include "Rowan_Panel/DlgRegedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Rowan_Panel/Resource.h"
#include "common/Codec.h"
#include "common/InternetLedgerwellStand.h"
#include "common/NameValue.h"
#include "common/SettingsTable.h"
#include "platform/ui/FailureText.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;
using namespace rowan;

namespace {

void NoLog(const char*, ...) {}

std::string HexDigest(const std::string& text) {
  // The digest arrives as wide text; hex digits fit in one char, so copying them one by one loses
  // nothing.
  const std::u16string digest = CMD5::HexDigest(text);
  return std::string(digest.begin(), digest.end());
}

// Success is a Result that is a decimal number equal to 0; text that merely
// starts without digits is a refusal, not a success.
bool IsZeroResult(const std::string& result) {
  // "0" and "000" pass; "", "10", "-0" and "0x" do not. The empty check is needed because all_of
  // is true for an empty text.
  return !result.empty() &&
         std::all_of(result.begin(), result.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         result.find_first_not_of('0') == std::string::npos;
}

// The address goes into the .inet file and is opened later: only an http or
// https address without control characters is taken.
bool IsUsableAddress(const QString& url) {
  if (url.isEmpty()) return false;
  for (QChar c : url) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && (scheme == "http" || scheme == "https") && !parsed.host().isEmpty();
}

}  // namespace

CDlgRegedit::CDlgRegedit(const QString& caption, const QString& inetFile, QWidget* parent)
    : CRowanDialog(parent), caption_(caption), inetFile_(inetFile) {
  auto* intro = new QLabel(
      QStringLiteral("因为指定的配置文件为空或者配置不正确，请您输入在Quillery网站上申请的用户名和秘码。"),
      this);
  intro->setWordWrap(true);
  // No preset servers: none is public. The address is typed.
  server_ = Named(new QComboBox(this), IDC_LOGIN_SERVER);
  server_->setEditable(true);
  server_->setInsertPolicy(QComboBox::NoInsert);
  user_ = Named(new QLineEdit(this), IDC_LOGIN_USER);
  password_ = Named(new QLineEdit(this), IDC_LOGIN_PASSWORD);
  password_->setEchoMode(QLineEdit::Password);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("网络配置:"), this), 0, 0);
  fields->addWidget(server_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("用户名:"), this), 1, 0);
  fields->addWidget(user_, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("密码:"), this), 2, 0);
  fields->addWidget(password_, 2, 1);

  QHBoxLayout* buttons =
      MakeOkCancelRow(this, IDC_LOGIN_OK, IDC_LOGIN_CANCEL, [this] { OnLoadConfig(); });
  ok_ = Control(IDC_LOGIN_OK);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(420, 200);
}

void CDlgRegedit::OnInitDialog() {
  if (server_->count() > 1) server_->setCurrentIndex(1);
  setWindowTitle(caption_);
}

// What the login thread brings back: the reply, or why there is none.
struct CDlgRegedit::Exchange {
  // The login thread writes these fields and ShowReply reads them after the work has returned, so
  // they need no lock.
  std::string reply;
  bool failed = false;
  unsigned number = 0;    // a network failure's WinINet number
  std::string detail;     // libcurl's text, or the store's own message
};

void CDlgRegedit::OnLoadConfig() {
  // A second start would cancel the running login, so it is ignored until that one has ended or
  // been stopped.
  if (login_.Busy()) return;
  const QString address = server_->currentText();
  if (address.isEmpty()) {
    platform::ui::MessageBox(this, QStringLiteral("服务器长度为0，请输入或者选择服务器"));
    // No exchange starts here, so ShowReply will not run; the close promised to Enter has to
    // happen at this point.
    if (closeAfterLogin_) accept();
    return;
  }
  const std::string url =
      WideToNarrow(QStringLiteral("https://%1/interface.asp?db_name=temp.mdb.asp").arg(address).toStdU16String());
  // Spaces around the password are dropped before hashing, while the user name is sent as typed.
  const std::string password = WideToNarrow(password_->text().trimmed().toStdU16String());
  const std::string user = WideToNarrow(user_->text().toStdU16String());
  // Shared by both callbacks, so a login that was cancelled but has not ended yet still has
  // somewhere to write.
  auto exchange = std::make_shared<Exchange>();
  login_.Start(
      [exchange, url, password, user](const CNetworkTask::Cancelled& cancelled) {
        // An exception leaving a thread's function ends the program, so these two kinds are turned
        // into fields that ShowReply can show.
        try {
          CInternetLedgerwellStand store;
          store.SetLogFunction(NoLog);
          store.SetStartItemsHandled(false);
          store.SetCancelCheck(cancelled);
          store.SelectStore(url);
          // Only signs: setting the store password would change the shared
          // login page's password when it has none.
          store.SetSigningPassword(HexDigest(HexDigest(password)));
          exchange->reply = store.Request(kCmdGetPara, "load_internet_config", user);
        } catch (const CInternetException& exception) {
          exchange->failed = true;
          exchange->number = exception.m_dwError;
          // At most 2048 characters of the text are kept.
          exchange->detail = exception.m_text.substr(0, 2048);
        } catch (const CLedgerwellStandException& exception) {
          exchange->failed = true;
          exchange->detail = exception.GetText();
        }
      },
      [this, exchange] { ShowReply(*exchange); });
  // The result is queued to this thread, so ShowReply cannot enable the button before it is
  // disabled here.
  ok_->setEnabled(false);
  setCursor(Qt::BusyCursor);
}

// Used after a finished login as well as for a stopped one. A cancelled login never reaches
// ShowReply, so the button and cursor must be restored here.
void CDlgRegedit::StopLogin() {
  login_.Cancel();
  ok_->setEnabled(true);
  unsetCursor();
}

void CDlgRegedit::reject() {
  if (!login_.Busy()) {
    CRowanDialog::reject();
    return;
  }
  StopLogin();
  // Forgets an earlier Enter; otherwise a failed login started later with the button would close
  // the dialog.
  closeAfterLogin_ = false;
}

void CDlgRegedit::ShowReply(const Exchange& exchange) {
  StopLogin();
  QString url, failure;
  // A number other than 0 marks a network failure. A failure with number 0 carries the store's own
  // message in detail.
  if (exchange.failed && exchange.number != 0) {
    // libcurl's words go to stderr; the box says it in the program's own.
    std::fputs(("网络错误 " + std::to_string(exchange.number) + ":" + exchange.detail + "\n").c_str(), stderr);
    failure = platform::ui::NetworkFailureText(exchange.number);
    failure = failure.isEmpty() ? QStringLiteral("网络错误:%1").arg(exchange.number)
                                : QStringLiteral("%1 %2").arg(failure, server_->currentText()).trimmed();
  } else if (exchange.failed) {
    failure = FromAnsi(exchange.detail);
  } else if (ReadReply(exchange.reply, url, failure)) {
    failure = WriteSection(ToAnsi(inetFile_), settings::kInetSection, {{settings::kInetUrl, ToAnsi(url)}});
    // Success leaves here without a message; a failed write goes on to the box with the file name
    // and the reason.
    if (failure.isEmpty()) {
      accept();
      return;
    }
    failure = QStringLiteral("写入配置文件失败:%1").arg(inetFile_ + ": " + failure);
  }
  platform::ui::MessageBox(this, failure);
  if (closeAfterLogin_) accept();
}

bool CDlgRegedit::ReadReply(const std::string& reply, QString& url, QString& failure) const {
  API_ENCODE_DECODE::CNameValue record;
  record.Parse(reply);
  // A Result that is empty or not a number counts as a refusal, so a reply that is not a proper
  // record yields no address.
  if (!IsZeroResult(record.GetValue("Result", false, kCodePageUtf8))) {
    failure = FromAnsi(record.GetValue("ResultError", false, kCodePageUtf8));
    if (failure.isEmpty()) failure = QStringLiteral("系统繁忙");
    return false;
  }
  url = FromAnsi(record.GetValue("URL", false, kCodePageUtf8));
  if (!IsUsableAddress(url)) {
    failure = QStringLiteral("服务器返回的地址不正确");
    return false;
  }
  return true;
}

void CDlgRegedit::OnOK() {
  if (login_.Busy()) return;
  // Set before the start because OnLoadConfig already reads it when the server is empty.
  closeAfterLogin_ = true;
  OnLoadConfig();
}
