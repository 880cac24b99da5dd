#include "common/LedgerwellStand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "common/Codec.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr size_t kStoreReadPiece = 1048575;
constexpr int64_t kStoreReportAfter = 65536;
constexpr size_t kEmbeddedReadPiece = 511999;

bool IsReservedName(const std::string& name) {
  return name == kNameListName || name == kPasswordSetName || name == kProtectedDataName;
}

// Reads up to size bytes, going on after short reads; -1 on a read error.
ssize_t ReadFull(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

class ReadOnlyFile {
 public:
  // Never blocks: a FIFO or device at a store path is refused, not waited on.
  explicit ReadOnlyFile(const std::string& path) : m_fd(platform::OpenRegularFile(path)) {}
  ~ReadOnlyFile() {
    if (m_fd >= 0) close(m_fd);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return m_fd; }
  int64_t Size() const {
    struct stat st;
    // Only regular files: a folder or a device is no store and no embedded file.
    return fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  }

 private:
  int m_fd;
};

// What tells one state of a file from another without reading it: a file
// replaced or written anew differs in inode, size or change time.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  bool operator==(const FileStamp& other) const {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
  }
};

// The stamp of the file at path as an open would find it; nothing when
// there is none.
std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Writes record's text form enciphered under password to file. A thread of
// its own writes the text form while the text written so far is enciphered
// and written: the two passes over tens of megabytes run side by side. The
// caller holds the store's lock, so no other thread changes the record
// meanwhile; progress callbacks, here as during a parse, only report.
bool WriteEnciphered(const API_ENCODE_DECODE::CNameValue& record, const std::string& password,
                     ProgressCallback progress, platform::AtomicFile& file) {
  std::string text;
  ResizeLargeText(text, record.SerializedLength());
  std::atomic<size_t> ready{0};
  auto serialize = [&] {
    record.SerializeInto(text.data(), [&ready](size_t written) {
      ready.store(written, std::memory_order_release);
      ready.notify_all();
    });
  };
  std::jthread serializer;  // joined before text and ready go
  try {
    // A text of one window is enciphered only once it is whole: no thread.
    if (text.size() > kCipherWindow) serializer = std::jthread(serialize);
  } catch (const std::system_error&) {
    // No thread to be had: one pass after the other.
  }
  if (!serializer.joinable()) serialize();
  auto awaitText = [&ready](size_t length) {
    for (size_t seen = ready.load(std::memory_order_acquire); seen < length;
         seen = ready.load(std::memory_order_acquire))
      ready.wait(seen, std::memory_order_acquire);
  };
  return DesEncryptToHexPieces(
      text, password, progress, [&file](std::string_view piece) { return file.Write(piece); }, awaitText);
}

}  // namespace

struct CLedgerwellStand::SealedFile {
  std::string path;
  std::optional<FileStamp> stamp;  // taken before the file was read
  Record::Map outer;
};

CLedgerwellStand::CLedgerwellStand() = default;

CLedgerwellStand::~CLedgerwellStand() { CloseAll(); }

// ---------------------------------------------------------------------------
// Entries and records

StandEntry* CLedgerwellStand::FindEntry(const std::string& path) {
  auto it = m_entries.find(path);
  return it == m_entries.end() ? nullptr : &it->second;
}

StandEntry& CLedgerwellStand::CurrentEntry() {
  Lock lock(m_lock);
  return m_entries[m_currentPath];
}

CLedgerwellStand::Record* CLedgerwellStand::GetStoreData() {
  Lock lock(m_lock);
  auto it = m_entries.find(m_currentPath);
  if (it == m_entries.end()) {
    StandEntry& entry = m_entries[m_currentPath];
    entry.record = std::make_unique<Record>();
    entry.record->SetProgressCallback(m_progress);
    return entry.record.get();
  }
  if (!it->second.record) it->second.record = std::make_unique<Record>();
  return it->second.record.get();
}

int CLedgerwellStand::SelectStore(const std::string& path) {
  Lock lock(m_lock);
  m_currentPath = path;
  GetStoreData();
  return 0;
}

int CLedgerwellStand::SetStorePath(const std::string& path) {
  Lock lock(m_lock);
  m_currentPath = path;
  return 0;
}

bool CLedgerwellStand::IsModified() {
  Lock lock(m_lock);
  return CurrentEntry().modified;
}

void CLedgerwellStand::SetModified(bool modified) {
  Lock lock(m_lock);
  CurrentEntry().modified = modified;
}

void CLedgerwellStand::SetProgressCallback(ProgressCallback callback) {
  Lock lock(m_lock);
  m_progress = callback;
  for (auto& [path, entry] : m_entries)
    if (entry.record) entry.record->SetProgressCallback(callback);
}

void CLedgerwellStand::SetLogFunction(LogLineFunction function) {
  Lock lock(m_lock);
  m_log = function;
}

void CLedgerwellStand::CloseStore(const std::string& path) {
  Lock lock(m_lock);
  const std::string closing = path;  // path may be m_currentPath itself
  m_entries.erase(closing);
  RemoveCachedFilesOf(closing);
  if (sealed_ && sealed_->path == closing) sealed_.reset();
  if (closing == m_currentPath) m_currentPath.clear();
}

void CLedgerwellStand::CloseCurrent() {
  Lock lock(m_lock);
  CloseStore(m_currentPath);
}

void CLedgerwellStand::CloseAllStores() {
  Lock lock(m_lock);
  m_entries.clear();
  sealed_.reset();
  ClearFileCache();  // cached records belong to the stores just closed
}

void CLedgerwellStand::CloseAll() {
  Lock lock(m_lock);
  CloseAllStores();
  ClearFileCache();
}

// ---------------------------------------------------------------------------
// Items and the item-name list

int CLedgerwellStand::GetNameList(std::vector<std::string>& list) {
  Lock lock(m_lock);
  const Record* record = GetStoreData();
  StandEntry& entry = CurrentEntry();
  std::unordered_set<std::string> listed(entry.nameList.begin(), entry.nameList.end());
  for (const auto& [name, value] : record->GetMap()) {
    if (IsReservedName(name) || listed.count(name)) continue;
    entry.nameList.push_back(name);  // items never read join at the end, in byte order
    listed.insert(name);
  }
  list = entry.nameList;
  return static_cast<int>(list.size());
}

int CLedgerwellStand::GetValue(const std::string& name, std::string& value, bool moveToFront,
                               bool /*fetchAlways*/) {
  Lock lock(m_lock);
  const Record::Map& map = GetStoreData()->GetMap();
  auto it = map.find(name);
  if (it == map.end()) return STAND_NO_ITEM;
  value = it->second;
  if (moveToFront) {
    std::vector<std::string>& list = CurrentEntry().nameList;
    auto found = std::find(list.begin(), list.end(), name);
    if (found != list.end()) list.erase(found);
    if (name != kNameListName) MoveToFront(name);
  }
  return STAND_OK;
}

void CLedgerwellStand::MoveToFront(const std::string& name) {
  Lock lock(m_lock);
  std::vector<std::string>& list = CurrentEntry().nameList;
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
  list.insert(list.begin(), name);
}

int CLedgerwellStand::SetValue(const std::string& name, const std::string& value) {
  Lock lock(m_lock);
  Record* record = GetStoreData();
  CurrentEntry().modified = true;
  record->GetMap()[name] = value;
  RemoveCachedFile(name);
  return STAND_OK;
}

int CLedgerwellStand::SetValueIn(const std::string& storePath, const std::string& name, const std::string& value) {
  Lock lock(m_lock);
  StandEntry* entry = FindEntry(storePath);
  if (entry == nullptr || !entry->record) return STAND_FAILED;
  entry->record->GetMap()[name] = value;
  RemoveCachedFileIn(storePath, name);
  return STAND_OK;
}

int CLedgerwellStand::DeleteValue(const std::string& name) {
  Lock lock(m_lock);
  Record::Map& map = GetStoreData()->GetMap();
  auto it = map.find(name);
  if (it == map.end()) return STAND_NO_ITEM;
  map.erase(it);
  StandEntry& entry = CurrentEntry();
  auto found = std::find(entry.nameList.begin(), entry.nameList.end(), name);
  if (found != entry.nameList.end()) entry.nameList.erase(found);
  entry.modified = true;
  RemoveCachedFile(name);
  return STAND_OK;
}

int CLedgerwellStand::HasName(const std::string& name) {
  Lock lock(m_lock);
  const std::vector<std::string>& list = CurrentEntry().nameList;
  return std::find(list.begin(), list.end(), name) != list.end() ? 0 : -1;
}

int CLedgerwellStand::RebuildNameList() {
  Lock lock(m_lock);
  CurrentEntry().nameList.clear();
  std::string saved;
  GetValue(kNameListName, saved, true, true);
  std::vector<std::string> names;
  if (!saved.empty()) {
    Record listRecord;
    listRecord.Parse(saved);
    const size_t count = listRecord.GetMap().size();
    for (size_t i = 0; i < count; ++i) {
      auto it = listRecord.GetMap().find(FormatStdString("name_%zu", i));
      if (it != listRecord.GetMap().end() && !IsReservedName(it->second)) names.push_back(it->second);
    }
  } else {
    for (const auto& [name, value] : GetStoreData()->GetMap())
      if (!IsReservedName(name)) names.push_back(name);
  }
  CurrentEntry().nameList = std::move(names);
  return 0;
}

int CLedgerwellStand::SaveNameList() {
  Lock lock(m_lock);
  const std::vector<std::string> names = CurrentEntry().nameList;
  Record listRecord;
  for (size_t i = 0; i < names.size(); ++i)
    listRecord.SetValue(FormatStdString("name_%zu", i), names[i], true, false, kCodePageUtf8);
  SetValue(kNameListName, listRecord.Serialize());
  return static_cast<int>(names.size());
}

// ---------------------------------------------------------------------------
// Passwords

void CLedgerwellStand::SetPassword(const std::string& password) {
  Lock lock(m_lock);
  const bool made = FindEntry(m_currentPath) == nullptr;
  StandEntry& entry = CurrentEntry();
  if (made) entry.locked = false;  // nothing is loaded yet that could wait for a password
  if (entry.record && !entry.password.empty() && entry.locked) {
    // A loaded store waiting for its password opens only with that password;
    // any other text must not replace it, or the next save would encipher
    // the store under a text nobody chose as its password.
    if (password == entry.password) entry.locked = false;
    return;
  }
  if (entry.record && password != entry.password) {
    // A new, changed or removed password reaches the file only by a save.
    entry.modified = true;
    entry.locked = false;  // the store is in use: it waits for no password
  }
  entry.password = password;
}

std::string CLedgerwellStand::GetPassword() {
  Lock lock(m_lock);
  return CurrentEntry().password;
}

// ---------------------------------------------------------------------------
// The store file

int CLedgerwellStand::ReadStoreFile(const std::string& path, std::string& text, bool& opened) {
  ReadOnlyFile file(path);
  if (file.fd() < 0) {
    // Only a missing file is a new, empty store; any other failure must not
    // pass for one, or the next save would write over the unread file.
    opened = errno != ENOENT && errno != ENOTDIR;
    return STAND_FAILED;
  }
  opened = true;
  const int64_t size = file.Size();
  if (size < 0) return STAND_FAILED;
  const std::string caption = m_progress ? SystemText("读取文件:") : std::string();
  // Read in place, piece by piece, so the progress line can follow a long load.
  ResizeLargeText(text, static_cast<size_t>(size));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ReadFull(file.fd(), text.data() + done, std::min(kStoreReadPiece, text.size() - done));
    if (n < 0) return STAND_FAILED;
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<size_t>(n);
    if (m_progress && static_cast<int64_t>(done) > kStoreReportAfter)
      m_progress(caption.c_str(), static_cast<int64_t>(done), size, this);
  }
  text.resize(done);
  return STAND_OK;
}

int CLedgerwellStand::DecipherRecord(Record& record, const std::string& password) {
  // Deciphered in its own buffer: a store file can be tens of megabytes.
  std::string plain = std::move(record.GetMap()[kProtectedDataName]);
  DesDecryptHexInPlace(plain, password, m_progress);
  record.ParseTaking(std::move(plain));
  // The plain record always holds the item-name list (empty for a store
  // without items); without it the password was wrong.
  return record.GetMap().count(kNameListName) ? STAND_OK : STAND_FAILED;
}

int CLedgerwellStand::Load(const std::string& path, bool& isProtected, bool& opened, const std::string& password) {
  Lock lock(m_lock);
  // A kept outer record serves only the very next load, and only its path.
  std::unique_ptr<SealedFile> sealed = std::move(sealed_);
  if (path != m_currentPath && !m_currentPath.empty()) CurrentEntry().locked = true;
  SetStorePath(path);

  std::string usePassword = password;
  if (StandEntry* entry = FindEntry(path)) {
    usePassword = entry->password;
    if (!entry->record) entry->record = std::make_unique<Record>();
    if (!entry->record->GetMap().empty()) {
      // Already loaded: memory, unsaved changes included, is the store.
      if (!entry->password.empty() && entry->locked) {
        isProtected = opened = true;
        return STAND_NEED_PASSWORD;
      }
      return STAND_OK;
    }
  }

  std::optional<FileStamp> stamp = StampOf(path);
  Record* record = GetStoreData();
  const bool unsealed = sealed && sealed->path == path && stamp && sealed->stamp == stamp;
  if (unsealed) {
    // The file is still the one read when the password was asked for.
    opened = true;
    record->GetMap() = std::move(sealed->outer);
  } else {
    std::string text;
    if (ReadStoreFile(path, text, opened) != STAND_OK) {
      // No file yet: the store starts empty and is in use at once.
      if (StandEntry* entry = FindEntry(path); entry != nullptr && !opened) entry->locked = false;
      return STAND_FAILED;
    }
    record->ParseTaking(std::move(text));
  }
  StandEntry& entry = CurrentEntry();
  auto holds = [record](const char* name) {
    auto it = record->GetMap().find(name);
    return it != record->GetMap().end() && !it->second.empty();
  };
  if (holds(kPasswordSetName) && holds(kProtectedDataName)) {
    isProtected = true;
    if (usePassword.empty()) {
      // Kept for the password the caller now asks for; a second load without
      // one means the question went unanswered, and nothing is kept.
      if (!unsealed) sealed_ = std::make_unique<SealedFile>(SealedFile{path, stamp, std::move(record->GetMap())});
      return STAND_FAILED;
    }
    if (DecipherRecord(*record, usePassword) != STAND_OK) return STAND_FAILED;  // refused: nothing is kept
  } else {
    isProtected = false;
    entry.locked = false;
    SetPassword(std::string());
  }
  // Freshly read from the file: nothing to save, no password to wait for.
  entry.locked = false;
  entry.modified = false;
  return STAND_OK;
}

int CLedgerwellStand::Open(const std::string& path, std::string& errorText) {
  Lock lock(m_lock);
  bool isProtected = false;
  bool opened = false;
  int result = Load(path, isProtected, opened, std::string());
  if (result == STAND_FAILED && !opened) return STAND_OK;  // no file yet: an empty store
  if (result == STAND_FAILED && isProtected) {
    // The store closes; the outer record the load kept waits for the password.
    std::unique_ptr<SealedFile> sealed = std::move(sealed_);
    CloseStore(path);
    sealed_ = std::move(sealed);
    return STAND_NEED_PASSWORD;
  }
  if (result == STAND_FAILED) {
    errorText = SystemText("打开文件失败");
    CloseStore(path);
    return STAND_FAILED;
  }
  if (result != STAND_OK) return result;
  RebuildNameList();
  return STAND_OK;
}

int CLedgerwellStand::Save(const std::string& path, std::string& errorText) {
  Lock lock(m_lock);
  if (!CurrentEntry().modified) return STAND_OK;
  SaveNameList();
  Record* record = GetStoreData();
  const std::string& password = CurrentEntry().password;

  std::string content;
  if (!password.empty()) {
    record->Remove(kPasswordSetName);
    record->Remove(kProtectedDataName);
    // The record in memory stays the plain one; only the file is enciphered.
    // The cipher text is the outer record's last value (by name) and, being
    // hexadecimal, needs no escaping: it follows that record's text form as
    // it is, written piece by piece as it is enciphered.
    Record sealed;
    sealed.SetValue(kPasswordSetName, "p", true, false);
    sealed.SetValue(kProtectedDataName, std::string(), true, false);
    content = sealed.Serialize();
  } else {
    content = record->Serialize();
  }

  // The old file survives any failure: the new one replaces it only whole.
  platform::AtomicFile file;
  if (!file.Open(path)) {
    errorText = SystemText("打开文件失败");
    return STAND_FAILED;
  }
  const bool written = file.Write(content) && (password.empty() || WriteEnciphered(*record, password, m_progress, file));
  if (!written || !file.Commit()) {
    errorText = SystemText("文件写入数据错误");
    return STAND_FAILED;
  }
  CurrentEntry().modified = false;
  return STAND_OK;
}

// ---------------------------------------------------------------------------
// Embedded files

bool CLedgerwellStand::AddFile(const std::string& name, const std::string& sourcePath, const std::string& modifyTime) {
  Lock lock(m_lock);
  ReadOnlyFile file(sourcePath);
  if (file.fd() < 0) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  const std::string caption = m_progress ? SystemText("读取嵌入文件:") : std::string();
  if (m_progress) m_progress(caption.c_str(), 0, size, this);

  const Record* current = GetStoreData();
  std::string hex;
  hex.reserve(static_cast<size_t>(size) * 2);
  std::string piece(kEmbeddedReadPiece, '\0');
  int64_t done = 0;
  while (true) {
    ssize_t n = ReadFull(file.fd(), piece.data(), piece.size());
    if (n < 0) return false;
    if (n == 0) break;
    hex += current->HexEncodeUpper(piece.data(), static_cast<size_t>(n));
    done += n;
    if (m_progress) m_progress(caption.c_str(), done, size, this);
    if (static_cast<size_t>(n) < piece.size()) break;
  }

  auto record = std::make_unique<Record>();
  record->SetProgressCallback(m_progress);
  record->SetValue(kFileSize, std::to_string(done), true, false);
  record->SetValue(kFileTime, modifyTime, true, false);
  record->SetValue(kFileSign, kFileSignValue, true, false);
  record->SetValue(kFileValue, std::move(hex), true, false);
  record->SetValue(kFileOrigin, sourcePath, true, false);
  record->SetValue(kFileExtension, platform::SplitPath(sourcePath).ext, true, false);
  if (SetValue(name, record->Serialize()) == STAND_FAILED) return false;
  RemoveCachedFile(name);
  PutCachedFile(name, std::move(record));
  return true;
}

bool CLedgerwellStand::IsFile(const std::string& name) {
  Lock lock(m_lock);
  if (FindCachedFile(name)) return true;
  const Record::Map& map = GetStoreData()->GetMap();
  auto it = map.find(name);
  if (it == map.end()) return false;
  const std::string& value = it->second;
  auto holds = [&](const char* text) { return value.find(text) != std::string::npos; };
  if (!(holds("FILE%5FSIGN") && holds("FILE%5FVALUE")) && !(holds(kFileSign) && holds(kFileSignValue)))
    return false;

  auto record = std::make_unique<Record>();
  record->SetProgressCallback(m_progress);
  record->Parse(value);
  if (record->GetValue(kFileSign, false) != kFileSignValue && record->GetValue("FILE%5FSIGN", false) != kFileSignValue)
    return false;
  PutCachedFile(name, std::move(record));
  return true;
}

bool CLedgerwellStand::GetFileField(const std::string& name, const std::string& field, std::string& value) {
  Lock lock(m_lock);
  if (!IsFile(name)) return false;
  const Record* record = FindCachedFile(name);
  if (record == nullptr) return false;
  auto it = record->GetMap().find(field);
  if (it == record->GetMap().end()) return false;
  value = it->second;
  return true;
}

std::string CLedgerwellStand::GetFileFieldText(const std::string& name, const std::string& field) {
  std::string value;
  return GetFileField(name, field, value) ? value : std::string();
}

bool CLedgerwellStand::ExtractFile(const std::string& targetPath, const std::string& name, std::string& errorText) {
  Lock lock(m_lock);
  // Decode first: a target is only touched for a record that is whole.
  std::string hex;
  if (!GetFileField(name, kFileValue, hex)) {
    errorText = SystemText("不是文件类型");
    return false;
  }
  std::string bytes(hex.size() / 2, '\0');
  if (GetStoreData()->HexDecodeUpper(hex, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
    errorText = SystemText("数据解码错误");
    return false;
  }
  // The decrypted bytes are the user's alone, and the target is a place the
  // user named: a link found there is replaced, never written through.
  platform::AtomicFile file;
  if (!file.Open(targetPath, 0600, platform::LinkAtTarget::kReplace)) {
    errorText = SystemText("无法打开文件");
    return false;
  }
  if (!file.Write(bytes) || !file.Commit()) {
    errorText = SystemText("文件写入数据错误");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// File-record cache

CLedgerwellStand::Record* CLedgerwellStand::FindCachedFile(const std::string& name) {
  Lock lock(m_lock);
  auto it = m_fileCache.find(CacheKey(m_currentPath, name));
  return it == m_fileCache.end() ? nullptr : it->second.record.get();
}

void CLedgerwellStand::PutCachedFile(const std::string& name, std::unique_ptr<Record> record) {
  Lock lock(m_lock);
  RemoveCachedFile(name);
  while (m_fileCacheChars > kFileCacheLimit && !m_fileCacheOrder.empty()) {
    CacheKey oldest = m_fileCacheOrder.front();
    RemoveCachedFileIn(oldest.first, oldest.second);
  }
  CachedFile cached;
  auto value = record->GetMap().find(kFileValue);
  cached.hexChars = value == record->GetMap().end() ? 0 : value->second.size();
  cached.record = std::move(record);
  CacheKey key(m_currentPath, name);
  cached.age = m_fileCacheOrder.insert(m_fileCacheOrder.end(), key);
  m_fileCacheChars += cached.hexChars;
  m_fileCache.emplace(std::move(key), std::move(cached));
}

void CLedgerwellStand::RemoveCachedFile(const std::string& name) {
  Lock lock(m_lock);
  RemoveCachedFileIn(m_currentPath, name);
}

void CLedgerwellStand::RemoveCachedFileIn(const std::string& path, const std::string& name) {
  auto it = m_fileCache.find(CacheKey(path, name));
  if (it == m_fileCache.end()) return;
  m_fileCacheChars -= it->second.hexChars;
  m_fileCacheOrder.erase(it->second.age);
  m_fileCache.erase(it);
}

void CLedgerwellStand::RemoveCachedFilesOf(const std::string& path) {
  auto it = m_fileCache.lower_bound(CacheKey(path, std::string()));
  while (it != m_fileCache.end() && it->first.first == path) {
    m_fileCacheChars -= it->second.hexChars;
    m_fileCacheOrder.erase(it->second.age);
    it = m_fileCache.erase(it);
  }
}

void CLedgerwellStand::ClearFileCache() {
  Lock lock(m_lock);
  m_fileCache.clear();
  m_fileCacheOrder.clear();
  m_fileCacheChars = 0;
}
