// Helpers for the folder utility tests: temporary folders, small files,
// throw-away certificates and the loopback FTP server.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/TestFiles.h"
#include "tests/fixtures/FixtureProcess.h"
#include "platform/CodePage.h"

namespace dirs_test {

using fixture_process::MakeCertificates;

inline std::u16string U(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }
inline std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// A fresh folder below $TMPDIR, removed with everything in it; "folder / name"
// is the path of a file in it.
class TempFolder : public test_support::TempDir {
 public:
  TempFolder() : TempDir("dirs-test") {}
  const std::string& path() const { return Path(); }
  std::string operator/(const std::string& name) const { return File(name); }
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The fixture FTP server on 127.0.0.1; it ends when this object closes its
// standard input.
class FtpServer {
 public:
  FtpServer(const std::string& root, const std::string& user, const std::string& password,
            const std::string& cert = {}, const std::string& key = {})
      : server_(Arguments(root, user, password, cert, key)), port_(std::atoi(server_.FirstLine().c_str())) {}
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static std::vector<std::string> Arguments(const std::string& root, const std::string& user,
                                            const std::string& password, const std::string& cert,
                                            const std::string& key) {
    std::vector<std::string> args = {fixture_process::Fixture("ftp_server.py"), "--user", user, "--password",
                                     password, "--root", root, "--time-limit", "120"};
    if (!cert.empty()) args.insert(args.end(), {"--tls", cert, key});
    return args;
  }

  fixture_process::FixtureServer server_;
  int port_;
};

}  // namespace dirs_test
