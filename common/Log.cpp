#include "common/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

const char kWhite[] = " \t\r\n\v\f";

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(kWhite);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

std::string Decimal(const CInt96& v) {
  std::string text;
  for (char16_t c : v.ToString()) text.push_back(static_cast<char>(c));
  return text;
}

// Local time "Y-M-DTh:m:s" without leading zeros.
std::string TimeText() {
  const std::tm t = platform::LocalTime(platform::Now());
  return std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
         std::to_string(t.tm_mday) + "T" + std::to_string(t.tm_hour) + ":" +
         std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec);
}

// Opens (creating when missing, mode 0600) and closes the file again.
bool Touch(const std::string& path, int extraFlags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0600);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

// The folder of path with its trailing separator; "./" for a bare file name,
// so payload files land beside the log rather than in "/".
std::string FolderWithSeparator(const std::string& path) {
  const platform::PathParts parts = platform::SplitPath(path);
  const std::string folder = parts.drive + parts.dir;
  return folder.empty() ? "./" : folder;
}

// The data folder as payload paths begin with it: no trailing blanks, one
// separator at the end.
std::string PayloadFolder(std::string folder) {
  const size_t end = folder.find_last_not_of(kWhite);
  folder.resize(end == std::string::npos ? 0 : end + 1);
  if (folder.empty() || !platform::IsSeparator(folder.back())) folder += '/';
  return folder;
}

// Whether path is one NewBinaryFileName makes in folder: decimal digits and
// ".TMP" right in it. A log line may name any path; no other file is removed.
bool IsOwnPayload(const std::string& folder, const std::string& path) {
  if (path.size() <= folder.size() + 4 || path.compare(0, folder.size(), folder) != 0) return false;
  const std::string_view name = std::string_view(path).substr(folder.size());
  return name.substr(name.size() - 4) == ".TMP" && name.find_first_not_of("0123456789") == name.size() - 4;
}

// A log line without its line end; logs written elsewhere may end in CR LF.
bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

LLog::LLog() {
  const std::string folder = platform::VendorFolder(platform::StateHome());
  filePath_ = platform::JoinPath(folder, "log.log");
  binaryFolder_ = folder + "/";
}

bool LLog::WriteLine(const std::string& text, int, bool withTime) {
  return Write(kPlain, text, nullptr, 0, withTime, nullptr) == 1;
}

int LLog::Write(int kind, const std::string& text, const void* payload, size_t length,
                bool withTime, std::string* outSerial) {
  std::lock_guard<std::mutex> lock(writeLock_);
  return WriteLocked(kind, text, payload, length, withTime, outSerial);
}

int LLog::WriteLocked(int kind, const std::string& text, const void* payload, size_t length,
                      bool withTime, std::string* outSerial) {
  const int fd = OpenForAppend();
  if (fd < 0) return 0;
  std::string record;
  std::string payloadPath;
  if (kind == kPlain) {
    record.append("[").append(Decimal(serial_)).append("]").append(text);
    if (withTime) record.append("[").append(TimeText()).append("]");
  } else if (kind == kCommand) {
    const std::string time = TimeText();
    if (length > 0 && !WritePayload(payload, length, payloadPath)) {
      ::close(fd);
      return 0;
    }
    record = "COMMAND[Serial:" + Decimal(serial_) + "][Message:" + text + "][Time:" + time +
             "][BinaryFile:" + payloadPath + "]\n";
  }
  const bool written = platform::WriteAll(fd, record.data(), record.size());
  if (::close(fd) != 0 || !written) {
    if (!payloadPath.empty()) ::unlink(payloadPath.c_str());
    return 0;
  }
  ++serial_;
  if (outSerial) *outSerial = Decimal(serial_);
  return 1;
}

// The log opened for appending, emptied first when it has reached the size
// limit. Emptying is tried once: a log that stays full is not written.
int LLog::OpenForAppend() {
  for (bool emptied = false;; emptied = true) {
    const int fd = ::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    const bool full = ::fstat(fd, &st) != 0 || CInt96(static_cast<uint64_t>(st.st_size)) >= sizeLimit_;
    if (!full) return fd;
    ::close(fd);
    if (emptied) return -1;
    Truncate();
  }
}

bool LLog::WritePayload(const void* payload, size_t length, std::string& path) {
  path = NewBinaryFileName();
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0 && platform::WriteAll(fd, payload, length);
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    path.clear();
  }
  return ok;
}

void LLog::Truncate() { Touch(filePath_, O_TRUNC); }

std::string LLog::NewBinaryFileName() {
  std::lock_guard<std::mutex> lock(nameLock_);
  binaryFolder_ = PayloadFolder(binaryFolder_);
  const std::string stem = binaryFolder_ + std::to_string(platform::Now());
  for (unsigned long n = 0;; ++n) {
    const std::string name = stem + std::to_string(n) + ".TMP";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return {};
  }
}

std::string LLog::NextSerialText() {
  std::lock_guard<std::mutex> lock(writeLock_);
  return Decimal(serial_ + CInt96(1));
}

int LLog::ExtractField(const std::string& line, const std::string& key, std::string& out) {
  const size_t start = line.find(key);
  if (start == std::string::npos) return 0;
  const size_t end = line.find(']', start + key.size());
  if (end == std::string::npos) return 0;
  out = line.substr(start + key.size(), end - start - key.size());
  return 1;
}

int LLog::ParseCommand(const std::string& line, CommandRecord& record) {
  const std::string trimmed = Trim(line);
  if (trimmed.rfind("COMMAND", 0) != 0) return 0;
  if (!ExtractField(trimmed, "Serial:", record.serial) ||
      !ExtractField(trimmed, "Message:", record.message) ||
      !ExtractField(trimmed, "Time:", record.time) ||
      !ExtractField(trimmed, "BinaryFile:", record.payloadPath))
    return 0;
  // The length tells the caller how many payload bytes the buffer holds, so
  // it is 0 whenever nothing could be read.
  size_t got = 0;
  if (record.buffer && record.length > 0 && !record.payloadPath.empty()) {
    if (FILE* f = std::fopen(record.payloadPath.c_str(), "rb")) {
      got = std::fread(record.buffer, 1, record.length, f);
      std::fclose(f);
    }
  }
  record.length = got;
  return 1;
}

std::string LLog::FindCommand(const std::string& serial) {
  const std::string wanted = Trim(serial);
  std::ifstream in(filePath_, std::ios::binary);
  std::string line;
  while (in && ReadLine(in, line)) {
    CommandRecord record;
    if (ParseCommand(line, record) && Trim(record.serial) == wanted) return line;
  }
  return {};
}

// The log is rewritten into a temporary file beside it and renamed over it,
// so a failure at any point leaves the old log whole; payload files go only
// once the new log is in place. The write lock keeps records written
// meanwhile from being lost. A log line is outside text: of the paths it
// names, only payload files this log made in its own folder are removed.
int LLog::DeleteCommand(const std::string& serial) {
  std::lock_guard<std::mutex> lock(writeLock_);
  std::string folder;
  {
    std::lock_guard<std::mutex> names(nameLock_);
    folder = PayloadFolder(binaryFolder_);
  }
  const std::string wanted = Trim(serial);
  std::ifstream in(filePath_, std::ios::binary);
  if (!in) return 0;
  platform::AtomicFile out;
  if (!out.Open(filePath_)) return 0;
  std::vector<std::string> payloads;
  bool written = true;
  std::string line;
  while (ReadLine(in, line)) {
    CommandRecord record;
    if (!ParseCommand(line, record)) continue;
    if (Trim(record.serial) == wanted) {
      if (IsOwnPayload(folder, record.payloadPath)) payloads.push_back(record.payloadPath);
      continue;
    }
    written = out.Write(line + "\n") && written;
  }
  if (in.bad() || !written || !out.Commit()) return 0;
  for (const std::string& path : payloads) ::unlink(path.c_str());
  return 1;
}

std::string LLog::GetFilePath() { return filePath_; }

bool LLog::UseFile(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath || !Touch(path, O_NONBLOCK)) return false;
  filePath_ = path;
  binaryFolder_ = FolderWithSeparator(path);
  return true;
}

int LLog::SetFile(const std::string& path) { return UseFile(path) ? 1 : ChooseDefaultFile(); }

void LLog::SetBinaryFolder(const std::string& folder) { binaryFolder_ = folder; }

int LLog::ChooseDefaultFile() {
  const char* named = std::getenv("log_file");
  if (named && UseFile(named)) return 1;
  const std::string folder = platform::JoinPath(platform::StateHome(), "Kilnworks");
  if (!platform::MakeFolders(folder, 0700)) return 0;
  filePath_ = platform::JoinPath(folder, "LOG.LOG");
  const std::string binary = platform::JoinPath(folder, "BinaryFile");
  if (!platform::MakeFolders(binary, 0700)) return 0;
  binaryFolder_ = binary + "/";
  return 1;
}
