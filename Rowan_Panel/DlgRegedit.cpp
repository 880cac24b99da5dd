#include "Rowan_Panel/DlgRegedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <algorithm>

#include "Rowan_Panel/Resource.h"
#include "common/Codec.h"
#include "common/InternetLedgerwellStand.h"
#include "common/NameValue.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;
using namespace rowan;

namespace {

void NoLog(const char*, ...) {}

std::string HexDigest(const std::string& text) {
  const std::u16string digest = CMD5::HexDigest(text);
  return std::string(digest.begin(), digest.end());
}

// Success is a Result that is a decimal number equal to 0; text that merely
// starts without digits is a refusal, not a success.
bool IsZeroResult(const std::string& result) {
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

bool CDlgRegedit::OnLoadConfig() {
  const QString address = server_->currentText();
  if (address.isEmpty()) {
    platform::ui::MessageBox(this, QStringLiteral("服务器长度为0，请输入或者选择服务器"));
    return false;
  }
  std::string reply;
  try {
    CInternetLedgerwellStand store;
    store.SetLogFunction(NoLog);
    store.SetStartItemsHandled(false);
    store.SelectStore(
        WideToNarrow(QStringLiteral("https://%1/interface.asp?db_name=temp.mdb.asp").arg(address).toStdU16String()));
    // Only signs: setting the store password would change the shared login
    // page's password when it has none.
    const std::string password = WideToNarrow(password_->text().trimmed().toStdU16String());
    store.SetSigningPassword(HexDigest(HexDigest(password)));
    reply = store.Request(kCmdGetPara, "load_internet_config",
                          WideToNarrow(user_->text().toStdU16String()));
  } catch (const CInternetException& exception) {
    const std::string text = exception.m_text.substr(0, 2048);
    platform::ui::MessageBox(this, text.empty()
                                       ? QStringLiteral("网络错误:%1").arg(exception.m_dwError)
                                       : FromAnsi(text));
    return false;
  } catch (const CLedgerwellStandException& exception) {
    platform::ui::MessageBox(this, FromAnsi(exception.GetText()));
    return false;
  }

  QString url, failure;
  if (!ReadReply(reply, url, failure)) {
    platform::ui::MessageBox(this, failure);
    return false;
  }
  failure = WriteSection(ToAnsi(inetFile_), "INTERNET_URL_ITEM", {{"INTERNET_URL_URL", ToAnsi(url)}});
  if (!failure.isEmpty()) {
    platform::ui::MessageBox(this, QStringLiteral("写入配置文件失败:%1").arg(inetFile_ + ": " + failure),
                             platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return false;
  }
  accept();
  return true;
}

bool CDlgRegedit::ReadReply(const std::string& reply, QString& url, QString& failure) const {
  API_ENCODE_DECODE::CNameValue record;
  record.Parse(reply);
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
  OnLoadConfig();
  accept();
}
