// A network store in the window, against the loopback store server: values
// arrive in the background and the view follows; uploads report their state.
#include "tests/Ledgerwell/FrontSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include "platform/Profile.h"
#include "tests/fixtures/StoreServer.h"

using quillery::test::StoreServer;

namespace {

class NetworkTest : public FrontTest {
 protected:
  void SetUp() override {
    qputenv("XDG_STATE_HOME", world.Path().toLocal8Bit());
    FrontTest::SetUp();
    server = std::make_unique<StoreServer>();
  }
  void TearDown() override {
    FrontTest::TearDown();
    server.reset();
    qunsetenv("XDG_STATE_HOME");
  }
  QString InetFile(const std::string& url) {
    const QString path = world.Path("remote.inet");
    platform::WritePrivateProfileString("INTERNET_URL_ITEM", "INTERNET_URL_URL", url.c_str(),
                                        path.toStdString().c_str());
    return path;
  }

  std::unique_ptr<StoreServer> server;
};

TEST_F(NetworkTest, ValuesArriveInTheBackgroundAndTheViewFollows) {
  server->seedItem("notes", "greeting", "hello from the server");
  const QString inet = InetFile(server->storeUrl("notes"));
  front->OpenDataFile(inet);
  EXPECT_EQ(front->StorePath(), inet);
  EXPECT_EQ(ComboEntries(), (QStringList{"所有信息", "greeting"}));
  // First the download state, then the value once the pool has it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host->edit->toPlainText() == "hello from the server"; }, 20000))
      << host->edit->toPlainText().toStdString();

  view->OnEditItem();
  TypeValue(" again");
  view->OnSave();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return server->item("notes", "greeting") == std::string("hello from the server again"); },
      20000));
  // The final report of the upload ends the upload display.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !host->statusShown; }, 5000))
      << host->status->text().toStdString();
}

// The user names an item, starts editing and saves while the item's read is
// still on its way: what was typed is uploaded, and the read that answers
// later replaces it neither on screen nor in the store.
TEST_F(NetworkTest, ValueTypedWhileTheReadIsPendingIsUploadedAndKept) {
  front->OpenDataFile(InetFile(server->storeUrl("notes")));
  // An item the server has, which the window has not read yet.
  server->seedItem("notes", "old", "server value");
  for (const char* name : {"fresh", "old"}) {
    SCOPED_TRACE(name);
    server->addFault({.store = "notes", .cmd = "get_item", .item = name, .delay = 3});
    host->combo->lineEdit()->selectAll();
    QTest::keyClicks(host->combo->lineEdit(), name);
    view->ToggleViewEdit();  // Ctrl+E
    TypeValue("typed value");
    view->OnSave();  // Ctrl+S, long before the read answers
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->item("notes", name) == std::string("typed value"); }, 20000))
        << server->item("notes", name).value_or("(none)");
    // The late answer arrives and is shown over nothing the user typed.
    QTest::qWait(4000);
    EXPECT_EQ(host->edit->toPlainText(), "typed value");
    std::string value;
    front->Current().GetValue(name, value, false, false);
    EXPECT_EQ(value, "typed value");
    EXPECT_EQ(server->item("notes", name), std::string("typed value"));
  }
}

TEST_F(NetworkTest, StoreWithoutAServerAddressIsShownEmptyAfterTheRetry) {
  const QString inet = world.Write("nowhere.inet", "[INTERNET_URL_ITEM]\n");
  prompts->ExpectMessage("读取文件出错:", platform::ui::Answer::Ok);
  front->OpenDataFile(inet);
  EXPECT_EQ(front->StorePath(), inet);
  EXPECT_EQ(ComboEntries(), QStringList{"所有信息"});
}

TEST_F(NetworkTest, StartAccessAsksTheConfiguredStoreForItsStartItems) {
  const QString inet = InetFile(server->storeUrl("start"));
  app->WriteProfileString("SystemConfig", "StartAccess", inet);
  front->StartAccess();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        int asked = 0;
        for (const auto& request : server->requests())
          if (request.at("cmd") == "get_item" &&
              (request.at("item") == "start_access" || request.at("item") == "start_stat"))
            ++asked;
        return asked == 2;
      },
      20000));
}

int ThreadCount() {
  return static_cast<int>(
      QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST_F(NetworkTest, StartAccessWithoutAConfiguredServerStartsNoRequestPool) {
  const QString noServer = world.Write("nowhere.inet", "[INTERNET_URL_ITEM]\n");
  for (const QString& value : {QString(), noServer}) {
    app->WriteProfileString("SystemConfig", "StartAccess", value);
    const int before = ThreadCount();
    front->StartAccess();
    // A request pool would start its threads right away.
    EXPECT_EQ(ThreadCount(), before) << value.toStdString();
  }
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace

namespace {

// The box's text holds libcurl's own words; the box is answered with Ignore.
class CapturingPrompts : public platform::ui::ScriptedPromptService {
 public:
  platform::ui::Answer Message(QWidget*, const QString& text, const QString&,
                               platform::ui::Buttons, platform::ui::Icon) override {
    texts << text;
    return platform::ui::Answer::Ignore;
  }
  QStringList texts;
};

TEST_F(NetworkTest, UnreachableServerGoesToTheExceptionBox) {
  const int port = server->port();
  server.reset();  // nothing listens there any more
  const QString inet = InetFile("http://127.0.0.1:" + std::to_string(port) + "/interface.asp?db_name=x");
  auto capture = std::make_unique<CapturingPrompts>();
  CapturingPrompts* box = capture.get();
  auto scripted = platform::ui::InstallPrompts(std::move(capture));
  front->OpenDataFile(inet);
  const QStringList texts = box->texts;
  platform::ui::InstallPrompts(std::move(scripted));
  ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("输出存取过程中发生异常[错误编号:1 错误原因:")))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QString::number(port)));
  server = std::make_unique<StoreServer>();
}

// The common network failures read in the program's own words, naming the
// server; libcurl's English text goes to the log only.
TEST_F(NetworkTest, CommonNetworkFailuresAreToldInTheProgramsOwnWords) {
  StoreServer https({.https = true});  // its CA is not trusted here
  const int closedPort = server->port();
  server.reset();
  const struct {
    std::string url;
    QString text;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/interface.asp?db_name=x",
       QStringLiteral("无法连接到服务器 127.0.0.1:%1").arg(closedPort)},
      {"http://quillery-test.invalid/interface.asp?db_name=x",
       QStringLiteral("找不到服务器的名称 quillery-test.invalid")},
      {https.storeUrl("x"),
       QStringLiteral("服务器的证书不受信任,无法建立安全连接 127.0.0.1:%1").arg(https.port())},
  };
  for (const auto& c : cases) {
    const QString inet = InetFile(c.url);
    auto capture = std::make_unique<CapturingPrompts>();
    CapturingPrompts* box = capture.get();
    auto scripted = platform::ui::InstallPrompts(std::move(capture));
    front->OpenDataFile(inet);
    const QStringList texts = box->texts;
    platform::ui::InstallPrompts(std::move(scripted));
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    EXPECT_EQ(texts[0],
              QStringLiteral("输出存取过程中发生异常[错误编号:1 错误原因:%1]").arg(c.text));
  }
  QFile log(world.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("网络错误 ")), 3);
  server = std::make_unique<StoreServer>();
}

}  // namespace

namespace {

// A reply larger than the protocol can carry is a failed read: the window
// shows the failure and nothing of the reply is kept, in memory or on disk.
TEST_F(NetworkTest, OversizedReplyIsAFailedReadAndNothingOfItIsKept) {
  server->seedItem("notes", "big", "small value");
  const long oversized = (64l << 20) + 1;
  server->addFault({.store = "notes", .cmd = "get_item", .item = "big", .fill = oversized});
  front->OpenDataFile(InetFile(server->storeUrl("notes")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return host->edit->toPlainText() == QStringLiteral("读取网络数据失败"); }, 60000))
      << host->edit->toPlainText().left(80).toStdString();
  std::string value;
  front->Current().GetValue("big", value, false, true);
  EXPECT_LT(value.size(), 1000u);
  front->OpenDataFile(world.Path("other.qly"));  // the network store's cache is written
  QDirIterator files(world.Path(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) EXPECT_LT(QFileInfo(files.next()).size(), 1 << 20) << files.filePath().toStdString();
}

}  // namespace
