#include "platform/Ftp.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/File.h"
#include "platform/Http.h"

namespace platform {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasControlBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A host text may name a server and a port, nothing that changes what the URL
// means (no user part, path, query, fragment, escape or blank).
bool IsUsableHost(std::string_view host) {
  if (host.empty() || host.front() == ':') return false;
  for (unsigned char c : host) {
    if (c <= ' ' || c == 0x7F || std::strchr("/\\@?#[]%", c)) return false;
  }
  size_t colon = host.find(':');
  if (colon == std::string_view::npos) return true;
  std::string_view port = host.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value > 0 && value <= 65535;
}

// Lexical resolution of path against the current directory: "/" separated,
// "." dropped, ".." climbs (never above the root).
std::vector<std::string> Resolve(const std::string& current, std::string_view path) {
  std::vector<std::string> segments;
  auto add = [&segments](std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view piece = text.substr(start, end - start);
      if (piece == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!piece.empty() && piece != ".") {
        segments.emplace_back(piece);
      }
      start = end + 1;
    }
  };
  if (path.empty() || path.front() != '/') add(current);
  add(path);
  return segments;
}

std::string Join(const std::vector<std::string>& segments) {
  std::string out = "/";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  return out;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t AppendToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Stops the transfer (a short count) once the listing would pass its bound.
size_t AppendToListing(char* data, size_t size, size_t count, void* target) {
  std::string& text = *static_cast<std::string*>(target);
  if (size * count > kMaxListingBytes - text.size()) return 0;
  text.append(data, size * count);
  return size * count;
}

size_t WriteToFd(char* data, size_t size, size_t count, void* target) {
  size_t total = size * count;
  // Answering less than total makes libcurl abort the transfer.
  return WriteAll(*static_cast<int*>(target), data, total) ? total : 0;
}

int AskCancelled(void* handle, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const std::function<bool()>*>(handle))() ? 1 : 0;
}

size_t ReadFromFile(char* data, size_t size, size_t count, void* source) {
  FILE* file = static_cast<FILE*>(source);
  size_t n = std::fread(data, 1, size * count, file);
  if (n == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return n;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A cursor over one listing line; every step looks at each character once,
// so a line of any length costs time in proportion to its length.
class LineScanner {
 public:
  explicit LineScanner(std::string_view line, size_t at = 0) : line_(line), at_(at) {}
  size_t At() const { return at_; }
  bool AtEnd() const { return at_ >= line_.size(); }
  std::string_view Rest() const { return line_.substr(at_); }
  // Skips characters while wanted holds; answers how many.
  template <typename Wanted>
  size_t Skip(Wanted wanted, size_t most = std::string_view::npos) {
    const size_t start = at_;
    while (at_ < line_.size() && at_ - start < most && wanted(line_[at_])) ++at_;
    return at_ - start;
  }
  bool Blanks() { return Skip(IsBlank) > 0; }
  bool Digits(size_t least, size_t most) {
    const size_t count = Skip(IsDigit, most);
    return count >= least && (AtEnd() || !IsDigit(line_[at_]));
  }
  bool Take(char c) {
    if (AtEnd() || line_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool TakeWord(std::string_view word) {
    if (line_.size() - at_ < word.size() || line_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }

 private:
  std::string_view line_;
  size_t at_;
};

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
bool IsPermission(char c) { return IsOneOf(Lower(c), "-rwxstl"); }
bool IsWordCharacter(char c) { return !IsBlank(c); }

bool IsMonthAt(std::string_view line, size_t at) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (line.size() - at < 3) return false;
  const char word[3] = {Lower(line[at]), Lower(line[at + 1]), Lower(line[at + 2])};
  for (std::string_view month : kMonths) {
    if (month == std::string_view(word, 3)) return true;
  }
  return false;
}

// What follows the owner, group and size of a Unix line, from the month on:
// month, day, time or year, one blank, the name. The name, or nothing.
std::optional<std::string_view> UnixTail(std::string_view line, size_t month) {
  LineScanner s(line, month + 3);
  if (!s.Blanks() || !s.Digits(1, 2) || !s.Blanks()) return std::nullopt;
  const size_t time = s.At();
  const bool clock = s.Digits(1, 2) && s.Take(':') && s.Digits(2, 2) && s.Take(' ');
  if (!clock) {
    s = LineScanner(line, time);
    if (!s.Digits(4, 4) || !s.Take(' ')) return std::nullopt;
  }
  if (s.AtEnd()) return std::nullopt;
  return s.Rest();
}

// "drwxr-xr-x 2 owner group 4096 Jan  1 12:00 name": type and permissions,
// links, then owner, group and size in any shape up to the first month word
// (after a blank) whose tail is a whole date; the name is what follows it, so
// a name may hold blanks and even dates.
bool ParseUnixLine(std::string_view line, FtpEntry& entry) {
  if (line.empty() || !IsOneOf(Lower(line[0]), "-dlcbps")) return false;
  LineScanner s(line, 1);
  if (s.Skip(IsPermission, 9) != 9) return false;
  s.Skip(IsWordCharacter);
  if (!s.Blanks() || !s.Digits(1, std::string_view::npos) || s.AtEnd() || !IsBlank(line[s.At()]))
    return false;
  // Owner, group and size take at least one character between two blanks
  // or the second of two blanks, so the month starts two places on at least.
  for (size_t month = s.At() + 2; month < line.size(); ++month) {
    if (!IsBlank(line[month - 1]) || !IsMonthAt(line, month)) continue;
    if (std::optional<std::string_view> name = UnixTail(line, month)) {
      entry.folder = Lower(line[0]) == 'd';
      entry.name = std::string(*name);
      return true;
    }
  }
  return false;
}

// "01-02-20  10:15AM       <DIR>          name" or a size in place of <DIR>.
bool ParseDosLine(std::string_view line, FtpEntry& entry) {
  LineScanner s(line);
  if (!s.Digits(2, 2) || !s.Take('-') || !s.Digits(2, 2) || !s.Take('-') || !s.Digits(2, 4) ||
      !s.Blanks() || !s.Digits(1, 2) || !s.Take(':') || !s.Digits(2, 2))
    return false;
  const std::string_view rest = s.Rest();
  if (rest.size() >= 2 && IsOneOf(rest[0], "AaPp") && IsOneOf(rest[1], "Mm")) s = LineScanner(line, s.At() + 2);
  if (!s.Blanks()) return false;
  const bool folder = s.TakeWord("<DIR>");
  if ((!folder && !s.Digits(1, std::string_view::npos)) || !s.Blanks() || s.AtEnd()) return false;
  entry.folder = folder;
  entry.name = std::string(s.Rest());
  return true;
}

}  // namespace

struct FtpClient::Handle {
  CURL* curl = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  std::function<bool()> cancelled;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

FtpClient::FtpClient() { GlobalInit(); }

FtpClient::~FtpClient() = default;

bool FtpClient::Connect(const std::string& host, const std::string& user, const std::string& password,
                        const FtpOptions& options) {
  Close();
  error_.clear();
  if (!IsUsableHost(host)) return Fail("unusable FTP host name");
  if (HasControlBreak(user) || HasControlBreak(password)) return Fail("FTP user or password holds a line break");

  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (!handle->curl) return Fail("cannot create an FTP handle");
  CURL* c = handle->curl;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, handle->errorText);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, options.idleTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.idleTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  if (options.cancelled) {
    handle->cancelled = options.cancelled;
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, AskCancelled);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &handle->cancelled);
  }
  if (options.active && options.security != FtpSecurity::kRequireTls) curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
  if (options.security == FtpSecurity::kRequireTls) {
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Lets tests trust their own throw-away authority, as the curl tool does.
    if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle) {
      curl_easy_setopt(c, CURLOPT_CAINFO, bundle);
    }
  } else {
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  }

  handle_ = std::move(handle);
  base_ = "ftp://" + host + "/";
  current_.assign(1, '/');
  // Logging in and entering the root proves the connection stands.
  if (!Perform(UrlOf("/", true))) {
    std::string reason = error_;
    Close();
    error_ = reason;
    return false;
  }
  return true;
}

void FtpClient::Close() {
  handle_.reset();
  base_.clear();
  current_.assign(1, '/');
}

bool FtpClient::SetCurrentDirectory(const std::string& path) {
  std::string url = UrlOf(path, true);
  if (url.empty() || !Perform(url)) return false;
  current_ = Join(Resolve(current_, path));
  return true;
}

bool FtpClient::CreateDirectory(const std::string& path) {
  if (!handle_) return Fail("not connected");
  if (HasControlBreak(path)) return Fail("FTP path holds a line break");
  std::string command = "MKD " + Join(Resolve(current_, path));
  curl_slist* commands = curl_slist_append(nullptr, command.c_str());
  curl_easy_setopt(handle_->curl, CURLOPT_QUOTE, commands);
  bool ok = Perform(UrlOf("/", true));
  curl_easy_setopt(handle_->curl, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(commands);
  return ok;
}

bool FtpClient::PutFile(const std::string& localPath, const std::string& remotePath) {
  std::string url = UrlOf(remotePath, false);
  if (url.empty()) return false;
  FILE* file = std::fopen(localPath.c_str(), "rb");
  if (!file) return Fail(std::string("cannot open the local file: ") + std::strerror(errno));
  CURL* c = handle_->curl;
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFromFile);
  curl_easy_setopt(c, CURLOPT_READDATA, file);
  bool ok = Perform(url);  // may replace the handle
  curl_easy_setopt(handle_->curl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle_->curl, CURLOPT_READDATA, nullptr);
  std::fclose(file);
  return ok;
}

bool FtpClient::GetFile(const std::string& remotePath, const std::string& localPath) {
  std::string url = UrlOf(remotePath, false);
  if (url.empty()) return false;
  int fd = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(std::string("cannot create the local file: ") + std::strerror(errno));
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEFUNCTION, WriteToFd);
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEDATA, &fd);
  bool ok = Perform(url);  // may replace the handle
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEFUNCTION, Discard);
  if (::close(fd) != 0 && ok) ok = Fail(std::string("cannot write the local file: ") + std::strerror(errno));
  // Only the file made above is removed: a half-received file is worse than none.
  if (!ok) ::unlink(localPath.c_str());
  return ok;
}

bool FtpClient::ReadFile(const std::string& remotePath, std::string& out) {
  out.clear();
  std::string url = UrlOf(remotePath, false);
  if (url.empty()) return false;
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEDATA, &out);
  bool ok = Perform(url);  // may replace the handle
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEFUNCTION, Discard);
  if (!ok) out.clear();
  return ok;
}

bool FtpClient::ListFolder(const std::string& path, std::vector<FtpEntry>& entries) {
  entries.clear();
  std::string url = UrlOf(path, true);
  if (url.empty()) return false;
  std::string text;
  bool machine = Listing(url, "MLSD", text);
  if (!machine) {
    long reply = 0;
    curl_easy_getinfo(handle_->curl, CURLINFO_RESPONSE_CODE, &reply);
    // 500 to 504: the server does not know the command (or its argument),
    // which says nothing about the folder; anything else is the folder's.
    if (reply < 500 || reply > 504 || !Listing(url, nullptr, text)) return false;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    FtpEntry entry;
    if ((machine ? ParseMlsdLine(line, entry) : ParseListLine(line, entry)) && entry.name != "." &&
        entry.name != "..")
      entries.push_back(std::move(entry));
    start = end + 1;
  }
  return true;
}

// A folder URL with a body lists the folder; command replaces LIST.
bool FtpClient::Listing(const std::string& url, const char* command, std::string& text) {
  text.clear();
  CURL* c = handle_->curl;
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, command);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendToListing);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  handle_->errorText[0] = '\0';
  CURLcode code = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  if (code == CURLE_WRITE_ERROR) {
    text.clear();
    return Fail(kListingTooLarge, "the listing is larger than the " +
                                            std::to_string(kMaxListingBytes >> 20) + " MiB a listing may hold");
  }
  if (Finish(code)) return true;
  text.clear();
  return false;
}

bool FtpClient::ParseMlsdLine(std::string_view line, FtpEntry& entry) {
  // Facts hold no blank; the name is everything after the first one.
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= line.size()) return false;
  std::string facts(line.substr(0, blank));
  for (char& c : facts) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  entry.name = std::string(line.substr(blank + 1));
  entry.folder = false;
  size_t pos = 0;
  while (pos < facts.size()) {
    size_t end = facts.find(';', pos);
    if (end == std::string::npos) end = facts.size();
    std::string_view fact(facts.data() + pos, end - pos);
    if (fact.substr(0, 5) == "type=") {
      std::string_view type = fact.substr(5);
      if (type == "cdir" || type == "pdir") return false;  // the folder itself, its parent
      entry.folder = type == "dir";
    }
    pos = end + 1;
  }
  return true;
}

bool FtpClient::ParseListLine(std::string_view line, FtpEntry& entry) {
  // A listing line never holds a line end; one inside is a broken listing.
  if (line.find_first_of("\r\n") != std::string_view::npos) return false;
  return ParseUnixLine(line, entry) || ParseDosLine(line, entry);
}

bool FtpClient::Perform(const std::string& url) {
  if (!handle_) return Fail("not connected");
  CURL* c = handle_->curl;
  bool folder = url.back() == '/';
  // A folder URL only changes into the folder; a file URL transfers it.
  curl_easy_setopt(c, CURLOPT_NOBODY, folder ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  handle_->errorText[0] = '\0';
  return Finish(curl_easy_perform(c));
}

// libcurl 7.87 and 7.88 in active mode can end a transfer as done when the
// server said "150" (about to open the data connection) but has not
// connected yet: nothing was moved, and the server still owes the reply that
// ends the transfer. Such a transfer failed, whatever libcurl says; and the
// connection, whose next reply would be that owed one, is let go, so the
// next operation connects and logs in afresh.
bool FtpClient::Finish(int curlCode) {
  if (curlCode != CURLE_OK) return FailCurl(curlCode);
  long reply = 0;
  curl_easy_getinfo(handle_->curl, CURLINFO_RESPONSE_CODE, &reply);
  if (reply >= 100 && reply < 200) {
    LetConnectionGo();
    return Fail(kHttpConnectionAborted, "the transfer ended before the server opened its data connection");
  }
  error_.clear();
  errorNumber_ = kHttpOk;
  return true;
}

// A copy of the handle has every option and no connection; the old handle
// takes its connection along when it goes.
void FtpClient::LetConnectionGo() {
  CURL* fresh = curl_easy_duphandle(handle_->curl);
  if (!fresh) throw std::bad_alloc();  // it fails only when memory is out
  curl_easy_cleanup(handle_->curl);
  handle_->curl = fresh;
}

bool FtpClient::Fail(const std::string& text) { return Fail(kHttpOk, text); }

bool FtpClient::Fail(unsigned number, const std::string& text) {
  errorNumber_ = number;
  error_ = text;
  return false;
}

bool FtpClient::FailCurl(int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  return Fail(InternetErrorOf(curlCode), handle_->errorText[0] ? handle_->errorText : curl_easy_strerror(code));
}

std::string FtpClient::UrlOf(std::string_view path, bool folder) {
  if (!handle_) {
    Fail("not connected");
    return {};
  }
  if (HasControlBreak(path)) {
    Fail("FTP path holds a line break");
    return {};
  }
  std::vector<std::string> segments = Resolve(current_, path);
  if (!folder && segments.empty()) {
    Fail("FTP path names no file");
    return {};
  }
  std::string url = base_ + "%2F";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) url += '/';
    char* escaped = curl_easy_escape(handle_->curl, segments[i].data(), static_cast<int>(segments[i].size()));
    url += escaped;
    curl_free(escaped);
  }
  if (folder) url += '/';
  return url;
}

}  // namespace platform
