// "ftp://" references and FTP copies against a real loopback FTP server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/DirectoryFiles.h"
#include "tests/common/DirectoryFilesTestSupport.h"

using dirs_test::FtpServer;
using dirs_test::TempFolder;
using dirs_test::U;
using dirs_test::U8;
using dirs_test::WriteFile;
using test_support::ReadBytes;

namespace {

// Accepted rows show how the parts are cut. In the first row the path splits at its last "/",
// giving folder "/a/b" and name "c.js"; in the second, outer spaces go, the host keeps its port,
// and a file directly under the host has an empty folder. Rejected rows check only the return
// value. The last row passes its length, 19, so that the NUL before the final "]" stays in the
// text instead of cutting it short.
TEST(FtpReference, ParseTable) {
  struct Case {
    std::string reference;
    bool ok;
    std::string host{}, folder{}, name{}, user{}, password{};  // checked only when ok
  } cases[] = {
      {"ftp://h/a/b/c.js[u][p]", true, "h", "/a/b", "c.js", "u", "p"},
      {" ftp://h:2121/c.js[][] ", true, "h:2121", "", "c.js", "", ""},
      {"ftp://h/dir/脚本.js[用户][密 码]", true, "h", "/dir", "脚本.js", "用户", "密 码"},
      {"ftp://h/a/c.js[u][p/q]", false},  // "/" in the password
      {"ftp://h/a/c.js[u/v][p]", false},  // "/" in the user
      {"ftp://h/a/c.js[u]", false},       // password brackets missing
      {"ftp://h/a/c.js[u][p", false},
      {"ftp://h[u][p]", false},           // no "/" after the host
      {"ftp:///c.js[u][p]", false},       // no host
      {"http://h/c.js[u][p]", false},
      {"ftp://h/a\r\nDELE x/c.js[u][p]", false},
      {"ftp://h/c.js[u][p\r\nDELE x]", false},
      {std::string("ftp://h/c.js[u][p\0]", 19), false},
  };
  for (const Case& c : cases) {
    FtpAddressParts parts;
    // ASSERT ends the whole test at the first row with the wrong verdict, because the fields
    // compared below mean nothing when parsing went the other way.
    ASSERT_EQ(LGetDirectoryAllFile::ParseFtpAddress(U(c.reference), parts), c.ok) << c.reference;
    if (!c.ok) continue;
    EXPECT_EQ(U8(parts.host), c.host);
    EXPECT_EQ(U8(parts.folder), c.folder);
    EXPECT_EQ(U8(parts.fileName), c.name);
    EXPECT_EQ(U8(parts.user), c.user);
    EXPECT_EQ(U8(parts.password), c.password);
  }
}

class FtpCopy : public ::testing::Test {
 protected:
  // `path` is relative to the served root and goes in as it is, without percent-encoding. The
  // default password is the one the server below accepts; tests pass another one to make the login
  // fail.
  std::u16string Reference(const std::string& path, const std::string& password = "s3cret pw") const {
    return U("ftp://" + server.host() + "/" + path + "[tester][" + password + "]");
  }
  TempFolder serverRoot;
  TempFolder local;
  // Must stay declared after `serverRoot`, whose path it takes while being constructed. Members
  // are destroyed in reverse order, so the server also goes before the folder it serves.
  FtpServer server{serverRoot.path(), "tester", "s3cret pw"};
  LGetDirectoryAllFile files;
};

TEST_F(FtpCopy, UploadCreatesFoldersAndReplacesRemoteFile) {
  ASSERT_GT(server.port(), 0);
  // The length 13 takes in the literal's own closing NUL: ten text bytes, a NUL, 0xFF and a last
  // NUL. A transfer that stopped at a NUL or converted text would not match.
  WriteFile(local / "a.js", std::string("print(1);\n\0\xff", 13));
  ASSERT_TRUE(files.CopyOneFile(U(local / "a.js"), Reference("x/y/a.js"), true));
  EXPECT_EQ(ReadBytes(serverRoot / "x/y/a.js"), ReadBytes(local / "a.js"));

  WriteFile(local / "b.js", "second");
  // The last argument is true again, which makes a local copy fail when the target exists. For an
  // upload it does not protect the remote file: the second copy succeeds and replaces the first.
  EXPECT_TRUE(files.CopyOneFile(U(local / "b.js"), Reference("x/y/a.js"), true));
  EXPECT_EQ(ReadBytes(serverRoot / "x/y/a.js"), "second");
}

// Space, "%", "#" and "?" have a meaning of their own in a URL; left unescaped, "#" would end the
// path early. The upload is checked on the server's disk, since a round trip alone would also pass
// if both directions changed the name in the same way.
TEST_F(FtpCopy, NamesAreEscapedNotInterpreted) {
  WriteFile(local / "a.js", "odd names");
  ASSERT_TRUE(files.CopyOneFile(U(local / "a.js"), Reference("with space/50%#1?.js"), false));
  EXPECT_EQ(ReadBytes(serverRoot / "with space/50%#1?.js"), "odd names");
  ASSERT_TRUE(files.CopyOneFile(Reference("with space/50%#1?.js"), U(local / "back.js"), true));
  EXPECT_EQ(ReadBytes(local / "back.js"), "odd names");
}

TEST_F(FtpCopy, DownloadIntoNewFileOnly) {
  WriteFile(serverRoot / "d/e/conf.ini", "remote");
  ASSERT_TRUE(files.CopyOneFile(Reference("d/e/conf.ini"), U(local / "new/dir/conf.ini"), false));
  EXPECT_EQ(ReadBytes(local / "new/dir/conf.ini"), "remote");

  WriteFile(local / "kept.ini", "local");
  // Passing false lets a local copy replace its target, but a download refuses an existing local
  // file even then, and its content stays as it was.
  EXPECT_FALSE(files.CopyOneFile(Reference("d/e/conf.ini"), U(local / "kept.ini"), false));
  EXPECT_EQ(ReadBytes(local / "kept.ini"), "local");
}

TEST_F(FtpCopy, FailuresLeaveNothingBehind) {
  WriteFile(serverRoot / "d/conf.ini", "remote");
  WriteFile(local / "a.js", "x");
  EXPECT_FALSE(files.CopyOneFile(Reference("d/missing.ini"), U(local / "m1.ini"), false));
  EXPECT_FALSE(files.CopyOneFile(Reference("nofolder/conf.ini"), U(local / "m2.ini"), false));
  EXPECT_FALSE(files.CopyOneFile(Reference("d/conf.ini", "wrong"), U(local / "m3.ini"), false));
  // Uploads are tried with a refused login and then with a missing local source. Neither may leave
  // "d/up.js" on the server, not even as an empty file.
  EXPECT_FALSE(files.CopyOneFile(U(local / "a.js"), Reference("d/up.js", "wrong"), false));
  EXPECT_FALSE(files.CopyOneFile(U(local / "missing.js"), Reference("d/up.js"), false));
  // A folder on the way that is a file on the server cannot be made.
  EXPECT_FALSE(files.CopyOneFile(U(local / "a.js"), Reference("d/conf.ini/up.js"), false));
  // Catches a download that creates its local target before it knows that the login and the remote
  // file are good.
  for (const char* name : {"m1.ini", "m2.ini", "m3.ini"}) EXPECT_FALSE(std::filesystem::exists(local / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(serverRoot / "d/up.js"));
  // A copy keeps no connection in the object after it ends; the one that FtpConnection() hands out
  // in the next test comes from OpenFtpAddress.
  EXPECT_EQ(files.FtpConnection(), nullptr);
}

TEST_F(FtpCopy, OpenFtpAddressKeepsAWorkingConnection) {
  WriteFile(serverRoot / "s/run.js", "var x = 1;");
  FtpAddressParts parts;
  ASSERT_TRUE(files.OpenFtpAddress(Reference("s/run.js"), parts));
  EXPECT_EQ(U8(parts.host), server.host());
  EXPECT_EQ(U8(parts.folder), "/s");
  EXPECT_EQ(U8(parts.password), "s3cret pw");
  ASSERT_NE(files.FtpConnection(), nullptr);
  std::string text;
  // The folder has no trailing "/", so one is added: "/s" and "run.js" give "/s/run.js". An empty
  // folder would still give an absolute path.
  ASSERT_TRUE(files.FtpConnection()->ReadFile(U8(parts.folder + u"/" + parts.fileName), text));
  EXPECT_EQ(text, "var x = 1;");

  // A failed open drops the connection from the earlier successful one, so FtpConnection() has to
  // be checked for null after each attempt.
  EXPECT_FALSE(files.OpenFtpAddress(Reference("s/run.js", "wrong"), parts));
  EXPECT_EQ(files.FtpConnection(), nullptr);
  EXPECT_EQ(U8(parts.password), "s3cret pw");  // untouched by the failed attempt
}

TEST(FtpClient, ErrorTextNeverHoldsThePassword) {
  TempFolder root;
  FtpServer server(root.path(), "tester", "right");
  platform::FtpClient client;
  ASSERT_FALSE(client.Connect(server.host(), "tester", "Wr0ngPa55"));
  // Without this check an empty error text would pass the password search below and prove nothing.
  EXPECT_FALSE(client.LastError().empty());
  EXPECT_EQ(client.LastError().find("Wr0ngPa55"), std::string::npos) << client.LastError();
  // In a URL the text before "@" is user information, so this host would really lead to "evil".
  // The next one has a port above 65535. Both must be refused although the login data is right.
  EXPECT_FALSE(client.Connect("127.0.0.1:1@evil", "tester", "right"));
  EXPECT_FALSE(client.Connect("127.0.0.1:99999", "tester", "right"));
}

// Explicit FTPS, as the script host requires for remote scripts.
class FtpsConnection : public ::testing::Test {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so no test runs with half-made
  // certificates.
  void SetUp() override {
    ASSERT_TRUE(dirs_test::MakeCertificates(certs.path()));
    WriteFile(root / "s/run.js", "secure");
    tlsOptions.security = platform::FtpSecurity::kRequireTls;
  }
  // The environment belongs to the whole process, so a value left set would reach later tests.
  // TearDown also runs when an ASSERT has ended the test body early.
  void TearDown() override { ::unsetenv("CURL_CA_BUNDLE"); }
  TempFolder certs;
  TempFolder root;
  platform::FtpOptions tlsOptions;
};

TEST_F(FtpsConnection, RequiredTlsWorksWithTrustedCertificateOnly) {
  FtpServer server(root.path(), "tester", "pw", certs / "server.pem", certs / "server.key");
  ASSERT_GT(server.port(), 0);
  platform::FtpClient client;
  std::string text;

  ::setenv("CURL_CA_BUNDLE", (certs / "ca.pem").c_str(), 1);
  // The variable has to name the test authority before Connect, because the server's certificate
  // is checked against it during the handshake.
  ASSERT_TRUE(client.Connect(server.host(), "tester", "pw", tlsOptions)) << client.LastError();
  ASSERT_TRUE(client.SetCurrentDirectory("s"));
  EXPECT_TRUE(client.ReadFile("run.js", text)) << client.LastError();
  EXPECT_EQ(text, "secure");

  ::unsetenv("CURL_CA_BUNDLE");  // the system's authorities do not know this server
  // Client, server and options are the same as before and only the variable has changed, so the
  // refusal comes from the certificate check and not from the login.
  EXPECT_FALSE(client.Connect(server.host(), "tester", "pw", tlsOptions));
}

// The server is started without a certificate and key, so it offers no TLS. The authority is set
// all the same, which rules out an unknown certificate as the reason for the refusal.
TEST_F(FtpsConnection, PlainServerIsRefusedWhenTlsIsRequired) {
  FtpServer server(root.path(), "tester", "pw");
  ::setenv("CURL_CA_BUNDLE", (certs / "ca.pem").c_str(), 1);
  LGetDirectoryAllFile files;
  files.SetFtpOptions(tlsOptions);
  FtpAddressParts parts;
  EXPECT_FALSE(files.OpenFtpAddress(U("ftp://" + server.host() + "/s/run.js[tester][pw]"), parts));
}

}  // namespace

namespace {

// Records each insertion as (parent path, name, full path), in order.
class FtpTree : public FolderTreeSink {
 public:
  // An Item is a 1-based index into `paths` cast to a pointer, which keeps null free to mean the
  // root. "/a" becomes item 1; inserting "c" under item 1 reads paths[0] and records "/a|c|/a/c".
  // Only items returned by this same tree may be passed as parent.
  Item InsertFolder(Item parent, const std::u16string& name, const std::u16string& fullPath) override {
    const std::string parentPath = parent ? paths[reinterpret_cast<size_t>(parent) - 1] : "<root>";
    rows.push_back(parentPath + "|" + U8(name) + "|" + U8(fullPath));
    paths.push_back(U8(fullPath));
    return reinterpret_cast<Item>(paths.size());
  }
  void ReportError(const std::string& text) override { errors.push_back(text); }

  std::vector<std::string> rows;
  std::vector<std::string> paths;
  std::vector<std::string> errors;
};

// A server root with folders a/c/d, b and "带 空格", and a file.
class FtpFolderTree : public ::testing::Test {
 protected:
  // "a/c/d" lies one level deeper than the listing goes, and the files sit beside folders on both
  // levels, so a listing that goes too deep or takes files adds rows the tests do not expect.
  void SetUp() override {
    for (const char* folder : {"a/c/d", "b", "带 空格"})
      std::filesystem::create_directories(root / folder);
    WriteFile(root / "f.txt", "a file");
    WriteFile(root / "a/g.txt", "another file");
  }
  // With `mlsd` false the server runs without MLSD, so the client has to get its folders from
  // LIST. The caller must keep the returned object for as long as it needs the server.
  fixture_process::FixtureServer Server(bool mlsd) const {
    std::vector<std::string> args = {fixture_process::Fixture("ftp_server.py"), "--user", "tester",
                                     "--password", "s3cret pw", "--root", root.path(),
                                     "--time-limit", "120"};
    if (!mlsd) args.push_back("--no-mlsd");
    return fixture_process::FixtureServer(args);
  }
  // The first line the server prints starts with its port. atoi reads the leading digits and
  // ignores the rest, and gives 0 if there are none.
  static std::u16string Host(const fixture_process::FixtureServer& server) {
    return U("127.0.0.1:" + std::to_string(std::atoi(server.FirstLine().c_str())));
  }

  TempFolder root;
  LGetDirectoryAllFile files;
};

TEST_F(FtpFolderTree, ListsTwoLevelsOfFoldersWithMlsdOrList) {
  // The order counts here: a folder's children follow it directly, so "/a/c" comes before "/b".
  const std::vector<std::string> expected = {
      "<root>|a|/a", "/a|c|/a/c", "<root>|b|/b", "<root>|带 空格|/带 空格"};
  for (bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
    fixture_process::FixtureServer server = Server(mlsd);
    FtpTree tree;
    EXPECT_TRUE(files.ListFtpFolder(Host(server), u"tester", u"s3cret pw", u"", tree, nullptr, true));
    EXPECT_EQ(tree.rows, expected);
    EXPECT_TRUE(tree.errors.empty());

    FtpTree below;  // a start path, trimmed, gives paths below it
    // The last argument, false, stops after one level: "/a/c" is listed but "/a/c/d" is not. With
    // true, as above, the children of each folder are listed too.
    EXPECT_TRUE(files.ListFtpFolder(Host(server), u"tester", u"s3cret pw", u" /a ", below, nullptr, false));
    EXPECT_EQ(below.rows, std::vector<std::string>{"<root>|c|/a/c"});
  }
}

TEST_F(FtpFolderTree, FailuresAreShownWithoutTheCredentials) {
  fixture_process::FixtureServer server = Server(true);
  FtpTree tree;
  EXPECT_FALSE(files.ListFtpFolder(Host(server), u"tester", u"wrong pw", u"", tree, nullptr, true));
  EXPECT_TRUE(tree.rows.empty());
  // ASSERT, because the lines below read errors[0], which does not exist in an empty list.
  ASSERT_EQ(tree.errors.size(), 1u);
  EXPECT_EQ(tree.errors[0].rfind("FTP 浏览失败:", 0), 0u) << tree.errors[0];
  EXPECT_EQ(tree.errors[0].find("wrong pw"), std::string::npos);

  FtpTree missing;
  // A start folder missing on the server is a failure with one report, not an empty but successful
  // listing.
  EXPECT_FALSE(files.ListFtpFolder(Host(server), u"tester", u"s3cret pw", u"/nothing", missing, nullptr, true));
  EXPECT_TRUE(missing.rows.empty());
  EXPECT_EQ(missing.errors.size(), 1u);
}

}  // namespace
