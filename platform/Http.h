// HTTP(S) transport over libcurl, one easy handle per request.
//
// HTTPS always verifies the peer and the host name; redirects are never
// followed; only http and https are spoken. Proxies come from the usual
// environment variables, and CURL_CA_BUNDLE names the CA file when set (as
// the curl tool does; tests use it for a throw-away CA). Network failures are
// reported with the familiar WinINet numbers and libcurl's own text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// WinINet error numbers the transport reports.
enum HttpError : unsigned {
  kHttpOk = 0,
  kHttpTimeout = 12002,            // ERROR_INTERNET_TIMEOUT
  kHttpServerRefused = 12003,      // ERROR_INTERNET_EXTENDED_ERROR: the server said no
  kHttpBadScheme = 12006,          // ERROR_INTERNET_UNRECOGNIZED_SCHEME
  kHttpNameNotResolved = 12007,    // ERROR_INTERNET_NAME_NOT_RESOLVED
  kHttpLoginFailure = 12015,       // ERROR_INTERNET_LOGIN_FAILURE
  kHttpCannotConnect = 12029,      // ERROR_INTERNET_CANNOT_CONNECT
  kHttpConnectionAborted = 12030,  // ERROR_INTERNET_CONNECTION_ABORTED
  kHttpSecureFailure = 12175,      // certificate or TLS failure
  kListingTooLarge = 122,          // ERROR_INSUFFICIENT_BUFFER: an FTP listing past its bound
};

// The largest reply body the transport accepts. The biggest reply the
// network store's protocol carries is the item-name list of a large store
// (a value travels in 90000-byte chunks); 64 MiB holds the names of about a
// million items. Past it the transfer stops and the request fails, so a
// broken or hostile server cannot make the client allocate without bound.
inline constexpr uint64_t kMaxReplyBytes = 64ull << 20;

struct HttpRequest {
  std::string url;
  std::string method = "POST";       // "POST" or "GET"
  std::vector<std::string> headers;  // whole lines without CR LF: "Accept: text/*"
  std::string body;
  unsigned connectTimeoutMs = 30000;
  // The transfer ends when less than one byte arrives in this time (the
  // send and receive time-outs); 0 = no limit.
  unsigned idleTimeoutMs = 30000;
  // Called while the body arrives (received, expected or 0 when unknown);
  // answering false aborts the transfer.
  std::function<bool(uint64_t received, uint64_t expected)> progress;
};

struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response
  std::string body;
  unsigned error = kHttpOk;
  std::string errorText;
};

// Performs the request. True when a response arrived (any status); false
// with error and errorText set otherwise.
bool HttpPerform(const HttpRequest& request, HttpResponse& response);

// The number above for a libcurl result code (a CURLcode, passed as int so
// that callers need not include libcurl): 12030 for what has no number of
// its own.
unsigned InternetErrorOf(int curlCode);

// True when the URL's scheme is http or https (case-insensitive).
bool IsHttpUrl(const std::string& url);

}  // namespace platform
