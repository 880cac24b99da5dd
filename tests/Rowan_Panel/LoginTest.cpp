// The network login dialog against the loopback store server over HTTPS.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "Rowan_Panel/DlgRegedit.h"
#include "Rowan_Panel/Resource.h"
#include "tests/Rowan_Panel/RowanTestSupport.h"
#include "tests/TestFiles.h"
#include "tests/fixtures/FixtureProcess.h"
#include "tests/fixtures/StoreServer.h"

using namespace rowan;
using namespace rowan_test;
using platform::ui::Answer;
using quillery::test::StoreFault;
using quillery::test::StoreServer;

namespace {

const std::string kInet = "; 网络数据\r\n[INTERNET_URL_ITEM]\r\nCACHE=1\r\n[Other]\r\nx=1\r\n";

class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("CURL_CA_BUNDLE", server_.caFile().c_str(), 1);
    server_.addLogin("用户 ", "pass word", "https://store.example/interface.asp?db_name=mine");
    test_support::WriteBytes(inet_, kInet);
  }
  void TearDown() override { ::unsetenv("CURL_CA_BUNDLE"); }

  void Open(const QString& user, const QString& password) {
    dlg_ = std::make_unique<CDlgRegedit>("从Quillery获取配置", QString::fromStdString(inet_));
    dlg_->OnInitDialog();
    dlg_->show();
    static_cast<QComboBox*>(dlg_->Control(IDC_LOGIN_SERVER))->setEditText(Address());
    static_cast<QLineEdit*>(dlg_->Control(IDC_LOGIN_USER))->setText(user);
    static_cast<QLineEdit*>(dlg_->Control(IDC_LOGIN_PASSWORD))->setText(password);
  }
  QString Address() const { return QString("127.0.0.1:%1").arg(server_.port()); }
  void Click(int id) const { QTest::mouseClick(static_cast<QPushButton*>(dlg_->Control(id)), Qt::LeftButton); }
  // The login runs beside the dialog; its answer arrives through the loop.
  void RunLogin(int id = IDC_LOGIN_OK) {
    Click(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->IsLoggingIn(); }, 30000));
  }
  std::string Bytes() const { return test_support::ReadBytes(inet_); }
  bool AskedForAParameterWrite() {
    for (const auto& record : server_.requests()) {
      if (record.count("cmd") && record.at("cmd") == "update_insert_para") return true;
    }
    return false;
  }

  StoreServer server_{{.https = true}};
  test_support::TempDir dir_;
  std::string inet_ = dir_.File("笔记.inet");
  ScopedPrompts prompts_;
  std::unique_ptr<CDlgRegedit> dlg_;
};

TEST_F(Login, AcceptedLoginWritesTheStoreAddressAndCloses) {
  Open("用户 ", "  pass word \t");  // the password is trimmed, the user is not
  EXPECT_EQ(dlg_->windowTitle(), "从Quillery获取配置");
  EXPECT_EQ(static_cast<QLineEdit*>(dlg_->Control(IDC_LOGIN_PASSWORD))->echoMode(), QLineEdit::Password);
  RunLogin();
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(Bytes(), "; 网络数据\r\n[INTERNET_URL_ITEM]\r\nCACHE=1\r\n"
                     "INTERNET_URL_URL=https://store.example/interface.asp?db_name=mine\r\n"
                     "[Other]\r\nx=1\r\n");
  EXPECT_FALSE(AskedForAParameterWrite());
}

TEST_F(Login, RefusalsShowTheirTextAndWriteNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> reply;  // a fault's answer in place of the server's
    QString message;
  };
  const Case cases[] = {
      {"wrong password", std::nullopt, "用户名或密码错误"},
      {"no Result", "URL=https%3A%2F%2Fa.example%2F", "系统繁忙"},
      {"Result 1 without text", "Result=1", "系统繁忙"},
      {"Result not a number", "Result=abc&URL=https%3A%2F%2Fa.example%2F", "系统繁忙"},
      {"empty address", "Result=0&URL=", "服务器返回的地址不正确"},
      {"not a web address", "Result=0&URL=file%3A%2F%2F%2Fx", "服务器返回的地址不正确"},
      {"line break in the address", "Result=0&URL=https%3A%2F%2Fa.example%2F%0A%5Bx%5D",
       "服务器返回的地址不正确"},
      {"server error", "ERROR", "系统繁忙"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply) server_.addFault(StoreFault{.cmd = "get_item_para", .reply = c.reply});
    Open("用户 ", c.reply ? "pass word" : "wrong");
    prompts_->ExpectMessage(c.message, Answer::Ok);
    RunLogin();
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_EQ(Bytes(), kInet);
  }
  // Enter runs the same login and closes the dialog even after a refusal.
  Open("用户", "pass word");
  prompts_->ExpectMessage("用户名或密码错误", Answer::Ok);
  QTest::keyClick(dlg_->Control(IDC_LOGIN_USER), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->IsLoggingIn(); }, 30000));
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(Bytes(), kInet);
  EXPECT_FALSE(AskedForAParameterWrite());
}

TEST_F(Login, NothingIsSentWithoutAServerOrToAnUntrustedOne) {
  Open("用户 ", "pass word");
  static_cast<QComboBox*>(dlg_->Control(IDC_LOGIN_SERVER))->setEditText("");
  server_.clearRequests();
  prompts_->ExpectMessage("服务器长度为0，请输入或者选择服务器", Answer::Ok);
  RunLogin();
  EXPECT_TRUE(server_.requests().empty());

  // Network failures are told in the program's words with the server (an
  // authority the transport does not trust, a port nobody listens on);
  // libcurl's text goes to stderr.
  ::unsetenv("CURL_CA_BUNDLE");
  Open("用户 ", "pass word");
  prompts_->ExpectMessage("服务器的证书不受信任,无法建立安全连接 " + Address(), Answer::Ok);
  RunLogin();
  ::setenv("CURL_CA_BUNDLE", server_.caFile().c_str(), 1);
  Open("用户 ", "pass word");
  static_cast<QComboBox*>(dlg_->Control(IDC_LOGIN_SERVER))->setEditText("127.0.0.1:1");
  prompts_->ExpectMessage("无法连接到服务器 127.0.0.1:1", Answer::Ok);
  RunLogin();
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(Bytes(), kInet);
}

// A server that takes the connection and never answers: the dialog keeps
// running its loop while it waits, 取消 stops the login and keeps the
// dialog, and nothing is written or shown.
TEST_F(Login, ASilentServerCanBeLeftWithCancel) {
  fixture_process::FixtureServer silent({fixture_process::Fixture("hostile_ftp_server.py"), "--mode", "silent"});
  Open("用户 ", "pass word");
  static_cast<QComboBox*>(dlg_->Control(IDC_LOGIN_SERVER))
      ->setEditText(QString("127.0.0.1:%1").arg(std::atoi(silent.FirstLine().c_str())));
  Click(IDC_LOGIN_OK);
  EXPECT_TRUE(dlg_->IsLoggingIn());
  EXPECT_FALSE(dlg_->Control(IDC_LOGIN_OK)->isEnabled());
  bool ticked = false;
  QTimer::singleShot(200, [&] { ticked = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 5000));
  EXPECT_TRUE(dlg_->IsLoggingIn());
  Click(IDC_LOGIN_CANCEL);
  EXPECT_FALSE(dlg_->IsLoggingIn());
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_TRUE(dlg_->Control(IDC_LOGIN_OK)->isEnabled());
  QTest::qWait(300);
  Click(IDC_LOGIN_CANCEL);  // idle, it closes as before
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(Bytes(), kInet);
}

}  // namespace
