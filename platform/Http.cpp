/*
 * Turns one HttpRequest into one blocking libcurl transfer and collects the result in an
 * HttpResponse. HttpPerform checks the scheme, sets up a fresh easy handle and runs it; during the
 * run libcurl calls back into AppendBody, AppendHeader and ReportProgress, which reach the
 * caller's response and progress function through raw pointers. Both objects must therefore stay
 * in place until the call returns. A failed transfer is translated by InternetErrorOf and recorded
 * by Fail.
 */
#include "platform/Http.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {
namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// CURLE_OK also lands in the default and gives 12030, so rule out success before calling this, as
// HttpPerform does.
unsigned InternetErrorOf(int curlCode) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
      return kHttpTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kHttpCannotConnect;
    case CURLE_LOGIN_DENIED:
      return kHttpLoginFailure;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
      return kHttpServerRefused;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return kHttpBadScheme;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return kHttpSecureFailure;
    default:
      return kHttpConnectionAborted;
  }
}

namespace {

// A short count makes libcurl end the transfer with CURLE_WRITE_ERROR.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  std::string& body = static_cast<HttpResponse*>(user)->body;
  // Subtracting from the limit cannot wrap, because this check keeps body.size() at or below it.
  // With 67108000 of 67108864 bytes held, 864 are left and a chunk of 1000 is refused whole. This
  // also catches replies that never announced a length.
  if (size * count > kMaxReplyBytes - body.size()) return 0;
  body.append(data, size * count);
  return size * count;
}

std::string Trim(std::string text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Keeps the header lines of the last response only (a 100 Continue or a
// proxy's CONNECT answer comes first).
size_t AppendHeader(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<HttpResponse*>(user);
  std::string line(data, size * count);
  // A status line starts a new response, so the fields gathered so far belong to an earlier one.
  if (line.rfind("HTTP/", 0) == 0) {
    response->headers.clear();
  } else if (size_t colon = line.find(':'); colon != std::string::npos) {
    response->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return size * count;
}

int ReportProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  const auto& progress = *static_cast<const std::function<bool(uint64_t, uint64_t)>*>(user);
  // A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which InternetErrorOf
  // reports as 12030.
  return progress(static_cast<uint64_t>(dlnow), static_cast<uint64_t>(dltotal)) ? 0 : 1;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void Fail(HttpResponse& response, unsigned error, std::string text) {
  response.error = error;
  response.errorText = std::move(text);
}

}  // namespace

bool IsHttpUrl(const std::string& url) {
  // The comparison stops at the terminating null, so a URL shorter than the prefix simply fails to
  // match.
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

bool HttpPerform(const HttpRequest& request, HttpResponse& response) {
  response = HttpResponse{};
  if (!IsHttpUrl(request.url)) {
    Fail(response, kHttpBadScheme, "only http and https addresses are supported");
    return false;
  }
  GlobalInitOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    Fail(response, kHttpConnectionAborted, "the transfer could not be set up");
    return false;
  }
  CURL* h = curl.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for time-outs, which matters when transfers run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The library does not read this variable by itself; unset or empty keeps its default CA file.
  if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle) {
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
  if (request.idleTimeoutMs > 0) {
    // libcurl counts this time in whole seconds, so it is rounded up: 1500 ms gives 2, and 1 ms
    // gives 1 instead of 0, which would switch the limit off.
    long seconds = static_cast<long>((request.idleTimeoutMs + 999) / 1000);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  }

  std::unique_ptr<curl_slist, CurlDeleter> headers;
  // No "Expect: 100-continue" round trip before the body.
  std::vector<std::string> lines = request.headers;
  lines.push_back("Expect:");
  for (const std::string& line : lines) {
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (!appended) {
      Fail(response, kHttpConnectionAborted, "out of memory");
      return false;
    }
    // Appending to a non-empty list returns the same head, so reset alone would free the list it
    // had just stored. On a failed append the old list is still owned here and is freed on return.
    headers.release();
    headers.reset(appended);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets the body hold null bytes. libcurl keeps only the pointer to the data,
    // not a copy.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // A reply that announces its length is refused before its body arrives.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, AppendHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);
  if (request.progress) {
    // Progress calls are off by default; without this the callback would never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request.progress);
  }

  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_FILESIZE_EXCEEDED || code == CURLE_WRITE_ERROR) {
    // Drops the partial body. The failures handled further down leave what had already arrived in
    // the response.
    response.body.clear();
    Fail(response, kHttpConnectionAborted, "the reply is larger than the 64 MiB a reply may hold");
    return false;
  }
  if (code != CURLE_OK) {
    // The buffer holds the more specific text but may stay empty, hence the general text for the
    // code.
    Fail(response, InternetErrorOf(code), errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    return false;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return true;
}

}  // namespace platform
