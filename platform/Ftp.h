// FTP client over libcurl: one logged-in connection that stays open between
// operations, with a current directory like an interactive session.
//
// Credentials go to libcurl as separate options, never into a URL, and no
// error text or log line carries them. Server paths are sent as absolute paths
// (the URL path begins with "%2F"), each segment percent-escaped; a name that
// holds CR, LF or NUL is refused before anything is sent, so no outside text
// can add FTP commands.
//
// Strings are bytes as they go on the wire (the callers pass the system code
// page); local paths are file system paths.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The largest folder listing a client takes. A listing line is some 60 to 90
// bytes plus the name, so 32 MiB hold a few hundred thousand entries: more
// than the folder tree or a copy can use, while a server that never stops
// sending cannot make the client allocate without bound. Past it the listing
// fails.
inline constexpr size_t kMaxListingBytes = size_t{32} << 20;

// One name of a folder listing.
struct FtpEntry {
  std::string name;
  bool folder = false;
};

enum class FtpSecurity {
  kPlain,       // plain FTP
  kRequireTls,  // explicit FTPS (AUTH TLS) for control and data, certificate
                // and host name verified; a server without TLS is refused
};

struct FtpOptions {
  FtpSecurity security = FtpSecurity::kPlain;
  // Active mode (the server connects back for data) unless cleared. With
  // kRequireTls data connections are always passive: libcurl 7.87 and 7.88
  // (this platform's) never start TLS on an accepted active data connection,
  // so an active FTPS transfer would hang until its time-out.
  bool active = true;
  long connectTimeoutSeconds = 30;
  // A transfer slower than one byte per second for this long is abandoned.
  long idleTimeoutSeconds = 60;
  // Asked about once a second while an operation waits or transfers;
  // answering true ends the operation as failed. Called on the thread that
  // runs the operation.
  std::function<bool()> cancelled;
};

class FtpClient {
 public:
  FtpClient();
  ~FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Connects to host ("name" or "name:port") and logs in. The current
  // directory becomes "/". False when the host text is unusable, the server
  // cannot be reached or the login is refused.
  bool Connect(const std::string& host, const std::string& user, const std::string& password,
               const FtpOptions& options = {});
  void Close();

  // Changes the current directory (absolute, or relative to the current
  // one); false when the server refuses it.
  bool SetCurrentDirectory(const std::string& path);
  // Creates one folder (absolute or relative to the current directory).
  bool CreateDirectory(const std::string& path);

  // Binary upload of a local file; an existing remote file is replaced.
  bool PutFile(const std::string& localPath, const std::string& remotePath);
  // Binary download into a new local file; an existing local file is never
  // touched (the get fails), and a failed transfer removes the partial file.
  bool GetFile(const std::string& remotePath, const std::string& localPath);
  // Binary download into memory.
  bool ReadFile(const std::string& remotePath, std::string& out);

  // The entries of a folder (absolute or relative to the current one), "."
  // and ".." left out. Asks with MLSD, and with LIST when the server does not
  // know MLSD. False when the server refuses the folder or the listing.
  bool ListFolder(const std::string& path, std::vector<FtpEntry>& entries);
  // One line of a LIST answer, Unix "ls -l" form (names may hold blanks; a
  // link is not a folder) or DOS form ("<DIR>"); false for a line that names
  // no entry ("total 12", or a form not known here). The cost is linear in
  // the line, whatever its length.
  static bool ParseListLine(std::string_view line, FtpEntry& entry);
  // One line of an MLSD answer: "fact=value;...; name".
  static bool ParseMlsdLine(std::string_view line, FtpEntry& entry);

  // libcurl's text for the last failure (never holds the credentials).
  const std::string& LastError() const { return error_; }
  // The WinINet number of the last failure (platform/Http.h), so callers
  // can tell it in their own words; 0 for a failure before anything was
  // sent (a host text that cannot be used, a local file).
  unsigned LastErrorNumber() const { return errorNumber_; }

 private:
  struct Handle;
  bool Perform(const std::string& url);
  bool Listing(const std::string& url, const char* command, std::string& text);
  // The result of one transfer (a CURLcode), recorded as the last error.
  bool Finish(int curlCode);
  void LetConnectionGo();
  bool Fail(const std::string& text);
  bool Fail(unsigned number, const std::string& text);
  bool FailCurl(int curlCode);
  // The absolute URL of a path relative to the current directory; empty (and
  // a failure recorded) when a segment holds CR, LF or NUL.
  std::string UrlOf(std::string_view path, bool folder);

  std::unique_ptr<Handle> handle_;
  std::string base_;  // "ftp://host[:port]/"
  std::string current_ = "/";
  std::string error_;
  unsigned errorNumber_ = 0;
};

}  // namespace platform
