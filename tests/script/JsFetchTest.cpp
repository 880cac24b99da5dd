#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "platform/CodePage.h"
#include "script/JsRun.h"
#include "tests/script/ScriptTestSupport.h"

using script_test::CaptureLog;
using script_test::Fixture;
using script_test::FixtureServer;
using script_test::LogLines;
using script_test::MakeCertificates;
using script_test::RecordingRunner;
using script_test::TempFolder;

namespace {

class ScriptFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    LogLines().clear();
    RecordingRunner::Reports().clear();
    LJsRun::SetLogLine(CaptureLog);
    unsetenv("CURL_CA_BUNDLE");
  }
  void TearDown() override {
    LJsRun::SetLogLine(nullptr);
    unsetenv("CURL_CA_BUNDLE");
    platform::PinSystemCodePage("");
  }
  bool Logged(const std::string& part) const {
    for (const auto& line : LogLines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  TempFolder folder_;
  RecordingRunner runner_;
};

// A comment line whose multi-byte character ends at byte 10239, so it
// straddles the end of a 10239-byte piece; tail follows it.
std::string StraddlingText(const std::u16string& character, const std::string& tail) {
  std::string bytes = platform::Utf16ToAnsi(character);
  std::string text = "//";
  text.append(10240 - bytes.size() - text.size(), 'a');
  return text + bytes + tail;
}

TEST_F(ScriptFetch, LocalFilesAreReadWholeAndConvertedOnce) {
  for (const char* codePage : {"UTF-8", "GB18030"}) {
    platform::PinSystemCodePage(codePage);
    for (const std::string& tail : {std::string(), std::string("\nReport('ran');")}) {
      std::string content = StraddlingText(u"所", tail);
      std::string path = folder_.Write("big.js", content);
      std::u16string text = runner_.FetchScript(path, 0, std::nullopt);
      EXPECT_EQ(text, platform::AnsiToUtf16(content)) << codePage;
      EXPECT_EQ(text.find(u'\uFFFD'), std::u16string::npos) << codePage;
      EXPECT_EQ(text.find(u'所'), 10240 - platform::Utf16ToAnsi(u"所").size()) << codePage;
      if (tail.empty()) {
        EXPECT_EQ(content.size(), 10240u);
      }
    }
    RecordingRunner::Reports().clear();
    EXPECT_TRUE(runner_.RunScript(folder_.Path() + "/big.js", 0, std::nullopt));
    EXPECT_EQ(RecordingRunner::Reports(), std::vector<std::string>{"ran"});
  }
}

TEST_F(ScriptFetch, ReferencesPickTheirSource) {
  std::string path = folder_.Write("with space.js", "Report('file');");
  struct Case {
    std::string reference;
    bool ran;
  } cases[] = {
      {path, true},
      {"file://" + folder_.Path() + "/with%20space.js", true},
      {"file://localhost" + folder_.Path() + "/with%20space.js", true},
      {folder_.Path() + "/missing.js", false},
      {"gopher://127.0.0.1/x.js", false},
      {"ftp://incomplete", false},
      {"", false},
  };
  for (const Case& c : cases) {
    RecordingRunner::Reports().clear();
    EXPECT_EQ(runner_.RunScript(c.reference, 0, std::nullopt), c.ran) << c.reference;
    EXPECT_EQ(RecordingRunner::Reports().size(), c.ran ? 1u : 0u) << c.reference;
  }
  // A given text wins over the reference, even an empty one.
  EXPECT_EQ(runner_.FetchScript(path, 0, ""), u"");
}

TEST_F(ScriptFetch, PlainHttpIsRefusedAndLogged) {
  EXPECT_FALSE(runner_.RunScript("http://user:secret@127.0.0.1:9/x.js", 0, std::nullopt));
  EXPECT_TRUE(Logged("plain http")) << (LogLines().empty() ? "" : LogLines()[0]);
  for (const auto& line : LogLines()) EXPECT_EQ(line.find("secret"), std::string::npos);
}

class HttpsFetch : public ScriptFetch {
 protected:
  void Start(bool silent) {
    folder_.Write("ok.js", "Report('over https ' + '" + platform::Utf16ToAnsi(u"所") + "');");
    std::vector<std::string> args = {Fixture("script_https_server.py"), "--root", folder_.Path(),
                                     "--time-limit", "60"};
    if (silent) args.push_back("--silent");
    server_ = std::make_unique<FixtureServer>(args);
    std::istringstream line(server_->FirstLine());
    line >> port_ >> ca_;
    ASSERT_GT(port_, 0) << "fixture did not start";
  }
  std::string Url(const std::string& name) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  std::unique_ptr<FixtureServer> server_;
  int port_ = 0;
  std::string ca_;
};

TEST_F(HttpsFetch, TrustedServerAnswersWithTheScript) {
  Start(false);
  setenv("CURL_CA_BUNDLE", ca_.c_str(), 1);
  // The server answers only a POST carrying "Accept: text/*".
  EXPECT_TRUE(runner_.RunScript(Url("ok.js"), 0, std::nullopt));
  EXPECT_EQ(RecordingRunner::Reports(),
            std::vector<std::string>{"over https " + platform::Utf16ToAnsi(u"所")});
  EXPECT_FALSE(runner_.RunScript(Url("missing.js"), 0, std::nullopt));  // 404
}

TEST_F(HttpsFetch, UntrustedCertificateFetchesNothing) {
  Start(false);
  EXPECT_FALSE(runner_.RunScript(Url("ok.js"), 0, std::nullopt));
  EXPECT_TRUE(RecordingRunner::Reports().empty());
  EXPECT_TRUE(Logged("12175"));
}

TEST_F(HttpsFetch, SilentServerEndsWithinTheFetchTimeOut) {
  Start(true);
  setenv("CURL_CA_BUNDLE", ca_.c_str(), 1);
  runner_.SetFetchTimeout(1000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(runner_.RunScript(Url("ok.js"), 0, std::nullopt));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_TRUE(Logged("12002"));
}

class FtpFetch : public ScriptFetch {
 protected:
  void Start(bool tls) {
    std::string certs = folder_.Path() + "/certs";
    std::string root = folder_.Path() + "/root";
    std::filesystem::create_directories(certs);
    std::filesystem::create_directories(root + "/sub dir");
    folder_.Write("root/sub dir/s.js", "Report('over ftps');");
    ASSERT_TRUE(MakeCertificates(certs));
    std::vector<std::string> args = {Fixture("ftp_server.py"), "--user", "u", "--password", "p w",
                                     "--root", root, "--time-limit", "60"};
    if (tls) args.insert(args.end(), {"--tls", certs + "/server.pem", certs + "/server.key"});
    server_ = std::make_unique<FixtureServer>(args);
    port_ = std::atoi(server_->FirstLine().c_str());
    ASSERT_GT(port_, 0) << "fixture did not start";
    setenv("CURL_CA_BUNDLE", (certs + "/ca.pem").c_str(), 1);
  }
  std::string Reference() const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + "/sub dir/s.js[u][p w]";
  }
  std::unique_ptr<FixtureServer> server_;
  int port_ = 0;
};

TEST_F(FtpFetch, TlsServerGivesTheScript) {
  Start(true);
  EXPECT_TRUE(runner_.RunScript(Reference(), 0, std::nullopt));
  EXPECT_EQ(RecordingRunner::Reports(), std::vector<std::string>{"over ftps"});
}

TEST_F(FtpFetch, PlainServerIsRefusedAndLogged) {
  Start(false);
  EXPECT_FALSE(runner_.RunScript(Reference(), 0, std::nullopt));
  EXPECT_TRUE(RecordingRunner::Reports().empty());
  EXPECT_TRUE(Logged("TLS"));
  for (const auto& line : LogLines()) EXPECT_EQ(line.find("p w"), std::string::npos);
}

}  // namespace
