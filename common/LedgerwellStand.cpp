#include "common/LedgerwellStand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>

#include "common/Chunked.h"
#include "common/Codec.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr size_t kStoreReadPiece = 1048575;
constexpr int64_t kStoreReportAfter = 65536;
constexpr size_t kEmbeddedReadPiece = 511999;
// A store file longer than its first piece and this is read on every core.
constexpr size_t kParallelReadFrom = 4 * kStoreReadPiece;

// Reads up to size bytes from offset on, going on after short reads; fewer
// only at the end of the file, -1 on a read error. Safe on one descriptor from
// several threads at once.
ssize_t ReadFull(int fd, char* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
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

FileStamp StampOf(const struct stat& st) { return FileStampFrom(st); }

// The stamp of the file an open descriptor reads.
std::optional<FileStamp> StampOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? std::optional(StampOf(st)) : std::nullopt;
}

// Where the cipher text begins in a file of size bytes whose first piece is
// head, when that piece shows the protected form: pairs, the password mark
// among them, the last one the protected data, whose value runs to the end of
// the piece in hexadecimal digits. 0 for any other file. The rest of the file
// is trusted to go on in such digits to its end: the decipher, reading it,
// finds out when it does not. With them, the pairs and the cipher text are
// exactly what a parse of the whole file would give.
size_t CipherStart(std::string_view head, int64_t size) {
  const size_t lastAmpersand = head.rfind('&');
  const size_t lastPair = lastAmpersand == std::string_view::npos ? 0 : lastAmpersand + 1;
  const size_t equals = head.find('=', lastPair);
  if (equals == std::string_view::npos || equals + 1 >= head.size()) return 0;
  const size_t start = equals + 1;
  const std::string_view pairs = head.substr(0, start);
  if (pairs.find('\0') != std::string_view::npos ||
      API_ENCODE_DECODE::CURL().Unescape(pairs.substr(lastPair, equals - lastPair)) != kProtectedDataName)
    return 0;
  if (!std::all_of(head.begin() + static_cast<ptrdiff_t>(start), head.end(),
                   [](char c) { return API_ENCODE_DECODE::CURL::FromHexDigit(c) >= 0; }))
    return 0;
  // A repeated name keeps its first value, which would not be the one found here.
  API_ENCODE_DECODE::CNameValue outer;
  if (outer.Parse(pairs) != 0) return 0;
  const auto mark = outer.GetMap().find(kPasswordSetName);
  return mark != outer.GetMap().end() && !mark->second.empty() && static_cast<int64_t>(start) < size ? start : 0;
}

// Writes record's text form to file, enciphered under password when there is
// one. The text form is never built whole: its pieces go to the file as they
// are, or are read as they are enciphered.
bool WriteTextForm(const API_ENCODE_DECODE::CNameValue& record, const std::string& password,
                   ProgressCallback progress, platform::AtomicFile& file) {
  API_ENCODE_DECODE::CTextPieces pieces;
  if (password.empty()) {
    record.SerializePieces(pieces);
    for (std::string_view view : pieces.Views())
      if (!file.Write(view)) return false;
    return true;
  }
  // The cipher text is the outer record's last value (by name) and, being
  // hexadecimal, needs no escaping: it follows that record's text form as it
  // is, written piece by piece as it is enciphered.
  API_ENCODE_DECODE::CNameValue sealed;
  sealed.SetValue(kPasswordSetName, "p", true, false);
  sealed.SetValue(kProtectedDataName, std::string(), true, false);
  // The text form is escaped by the cipher's workers as they read it, on
  // every core: the cipher, and the disk after it, start on its first bytes
  // instead of after the whole of it has been escaped on one core (about a
  // quarter of the save of a 10 000-item store).
  record.LayOutPieces(pieces);
  return file.Write(sealed.Serialize()) &&
         DesEncryptToHexPieces(
             pieces.Length(),
             [&pieces](size_t begin, size_t end, char* out) { pieces.CopyRangeFilling(begin, end, out); },
             password, progress, [&file](std::string_view piece) { return file.Write(piece); });
}

// Decodes hexadecimal text already checked to be whole into file, a window
// at a time through one buffer, so the file's bytes are never held whole. A
// window is decoded on every core: large ones keep the workers' start-up
// small beside the work.
constexpr size_t kDecodeWindow = 8 << 20;
bool WriteDecodedHex(std::string_view hex, platform::AtomicFile& file) {
  std::string window(std::min(hex.size() / 2, kDecodeWindow), '\0');
  for (size_t at = 0; at < hex.size(); at += 2 * window.size()) {
    const int64_t n = HexDecode(hex.substr(at, 2 * window.size()), window.data(), window.size());
    if (n < 0 || !file.Write(window.data(), static_cast<size_t>(n))) return false;
  }
  return true;
}

// Reads the first size bytes of fd a piece per core, each encoded at its place
// in hex (room for 2 * size characters). took(n) is called on this thread for
// each piece in order, once it is done, with what it read (-1 when it failed).
template <typename Took>
void ReadPiecesAsHex(int fd, size_t size, char* hex, Took& took) {
  std::vector<ssize_t> read((size + kEmbeddedReadPiece - 1) / kEmbeddedReadPiece);
  chunked::ForEachChunkOf(
      kEmbeddedReadPiece, size, kParallelHexFrom,
      [&](size_t begin, size_t end) {
        std::unique_ptr<char[]> piece(new char[end - begin]);
        const ssize_t n = ReadFull(fd, piece.get(), end - begin, static_cast<off_t>(begin));
        if (n > 0) UpperHexInto(piece.get(), static_cast<size_t>(n), hex + 2 * begin);
        read[begin / kEmbeddedReadPiece] = n;
      },
      [&](size_t begin) {
        if (begin > 0) took(read[begin / kEmbeddedReadPiece - 1]);
      },
      [] {});
  if (!read.empty()) took(read.back());
}

// Reads size bytes of fd from offset on into out, a piece per core: the
// pages of a fresh buffer tens of megabytes long cost more to fault in than
// the copy, and each core faults in its own. took(n, asked) is called on this
// thread for each piece in order, once it is done, with what it read (-1
// when it failed) and what it asked for.
template <typename Took>
void ReadStorePieces(int fd, off_t offset, size_t size, char* out, Took& took) {
  std::vector<ssize_t> read((size + kStoreReadPiece - 1) / kStoreReadPiece);
  chunked::ForEachChunkOf(
      kStoreReadPiece, size, kParallelReadFrom,
      [&](size_t begin, size_t end) {
        read[begin / kStoreReadPiece] = ReadFull(fd, out + begin, end - begin, offset + static_cast<off_t>(begin));
      },
      [&](size_t begin) {
        if (begin > 0) took(read[begin / kStoreReadPiece - 1], kStoreReadPiece);
      },
      [] {});
  if (!read.empty()) took(read.back(), size - (read.size() - 1) * kStoreReadPiece);
}

// The place in an item-name list of count names that key ("name_" and the
// place in decimal, as the list is written) stands for; nothing for a key
// that is written otherwise (leading zeros, a sign) or lies beyond the list.
std::optional<size_t> ListPlace(std::string_view key, size_t count) {
  constexpr std::string_view kPrefix = "name_";
  if (!key.starts_with(kPrefix)) return std::nullopt;
  const std::optional<size_t> place = WrittenIndex(key.substr(kPrefix.size()));
  if (!place || *place >= count) return std::nullopt;
  return place;
}

}  // namespace

// A protected file of which only the first piece is read: the rest of its
// cipher text is read while it is deciphered, once the password is there, so
// the file is never held whole and is read once across the password prompt.
struct CLedgerwellStand::SealedFile {
  std::string path;
  std::optional<FileStamp> stamp;  // of the file the descriptor reads
  std::unique_ptr<ReadOnlyFile> file;
  int64_t size = 0;
  std::string head;        // the first piece
  size_t cipherStart = 0;  // where the cipher text begins
};

FileStamp FileStampFrom(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::optional<FileStamp> FileStampOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? std::optional(StampOf(st)) : std::nullopt;
}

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

void CLedgerwellStand::SetFileChanges(IStoreFileChanges* changes) {
  Lock lock(m_lock);
  fileChanges_ = changes;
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
  // Views, not copies, of the names: the list keeps its place while names
  // join it. The listed names in byte order are walked beside the record's
  // (a set of them cost a node per name, on every fill of the item list).
  entry.nameList.reserve(entry.nameList.size() + record->GetMap().size());
  std::vector<std::string_view> listed(entry.nameList.begin(), entry.nameList.end());
  std::sort(listed.begin(), listed.end());
  auto next = listed.begin();
  for (const auto& [name, value] : record->GetMap()) {
    while (next != listed.end() && *next < name) ++next;
    if (IsReservedName(name) || (next != listed.end() && *next == name)) continue;
    entry.nameList.push_back(name);  // items never read join at the end, in byte order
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
  return SetValueTaking(name, std::string(value));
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
  CurrentEntry().nameList = ListedNames(*GetStoreData());
  return 0;
}

std::vector<std::string> CLedgerwellStand::ListedNames(const Record& record) {
  std::vector<std::string> names;
  const auto list = record.GetMap().find(kNameListName);
  if (list != record.GetMap().end() && !list->second.empty()) {
    const std::string& saved = list->second;
    Record listRecord;
    listRecord.Parse(saved);
    // The list holds "name_0", "name_1" and on up to the number of its
    // pairs; one walk over them puts each name in its place.
    const size_t count = listRecord.GetMap().size();
    std::vector<std::string*> placed(count, nullptr);
    for (auto& [key, name] : listRecord.GetMap())
      if (const std::optional<size_t> at = ListPlace(key, count)) placed[*at] = &name;
    for (std::string* name : placed)
      if (name != nullptr && !IsReservedName(*name)) names.push_back(std::move(*name));
  } else {
    for (const auto& [name, value] : record.GetMap())
      if (!IsReservedName(name)) names.push_back(name);
  }
  return names;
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

int CLedgerwellStand::ReadStoreFile(const std::string& path, std::string& text, std::unique_ptr<SealedFile>* sealed,
                                    bool& opened) {
  auto file = std::make_unique<ReadOnlyFile>(path);
  if (file->fd() < 0) {
    // Only a missing file is a new, empty store; any other failure must not
    // pass for one, or the next save would write over the unread file.
    opened = errno != ENOENT && errno != ENOTDIR;
    return STAND_FAILED;
  }
  opened = true;
  readStamp_ = StampOf(file->fd());
  const int64_t size = file->Size();
  if (size < 0) return STAND_FAILED;
  // The first piece tells a protected file, which is read no further for now.
  std::string head;
  platform::ResizeLargeText(head, std::min(static_cast<size_t>(size), kStoreReadPiece));
  const ssize_t first = ReadFull(file->fd(), head.data(), head.size(), 0);
  if (first < 0) return STAND_FAILED;
  head.resize(static_cast<size_t>(first));
  ReportRead(first, size);
  if (const size_t start = sealed != nullptr ? CipherStart(head, size) : 0; start != 0) {
    *sealed = std::make_unique<SealedFile>(SealedFile{path, readStamp_, std::move(file), size, std::move(head), start});
    return STAND_OK;
  }
  // The rest in place, piece by piece, so the progress line can follow a long load.
  platform::ResizeLargeText(text, static_cast<size_t>(size));
  std::memcpy(text.data(), head.data(), head.size());
  size_t done = head.size();
  bool ended = false, failed = false;
  // What one piece read, taken as reading one piece after another would:
  // a piece that comes short or empty (the file shrank meanwhile) is the last.
  auto took = [&](ssize_t n, size_t asked) {
    if (ended) return;
    failed = n < 0;
    ended = n <= 0 || static_cast<size_t>(n) < asked;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
    ReportRead(static_cast<int64_t>(done), size);
  };
  ReadStorePieces(file->fd(), static_cast<off_t>(done), text.size() - done, text.data() + done, took);
  if (failed) return STAND_FAILED;
  text.resize(done);
  return STAND_OK;
}

void CLedgerwellStand::ReportRead(int64_t done, int64_t size) {
  if (m_progress && done > kStoreReportAfter) m_progress(SystemText("读取文件:").c_str(), done, size, this);
}

bool CLedgerwellStand::DecipherSealed(const SealedFile& sealed, const std::string& password, std::string& plain,
                                      const std::function<void()>& whenRead) {
  const size_t cipherLength = static_cast<size_t>(sealed.size) - sealed.cipherStart;
  // What the first piece holds comes from memory, the rest from the file.
  auto read = [&sealed](size_t offset, char* out, size_t count) {
    size_t at = sealed.cipherStart + offset;
    if (at < sealed.head.size()) {
      const size_t held = std::min(count, sealed.head.size() - at);
      std::memcpy(out, sealed.head.data() + at, held);
      at += held, out += held, count -= held;
    }
    return count == 0 || ReadFull(sealed.file->fd(), out, count, static_cast<off_t>(at)) == static_cast<ssize_t>(count);
  };
  // The read progress goes on piece by piece as the cipher text is read.
  int64_t reported = static_cast<int64_t>(sealed.head.size());
  auto reached = [&](size_t deciphered) {
    const int64_t read = static_cast<int64_t>(sealed.cipherStart + 2 * deciphered);
    while (reported < sealed.size) {
      const int64_t next = std::min<int64_t>(reported + kStoreReadPiece, sealed.size);
      if (next > read) break;
      ReportRead(next, sealed.size);
      reported = next;
    }
    if (read == sealed.size && whenRead) whenRead();
  };
  platform::ResizeLargeText(plain, cipherLength / 2);
  const int64_t length = DesDecryptHexRead(cipherLength, read, password, plain.data(), m_progress, reached);
  if (length < 0) return false;
  plain.resize(static_cast<size_t>(length));
  return true;
}

int CLedgerwellStand::DecipherRecord(Record& record, const std::string& password) {
  // Deciphered in its own buffer: a store file can be tens of megabytes.
  std::string plain = std::move(record.GetMap()[kProtectedDataName]);
  DesDecryptHexInPlace(plain, password, m_progress);
  record.ParseTaking(std::move(plain));
  return NameListRead(record);
}

int CLedgerwellStand::NameListRead(const Record& record) {
  // The plain record always holds the item-name list (empty for a store
  // without items); without it the password was wrong.
  return record.GetMap().count(kNameListName) ? STAND_OK : STAND_FAILED;
}

int CLedgerwellStand::Load(const std::string& path, bool& isProtected, bool& opened, const std::string& password) {
  Lock lock(m_lock);
  // A sealed file serves only the very next load, and only its path.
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
      // Shown again: what another program wrote to the file meanwhile is
      // taken in once the open is over (it may ask the user).
      shownAgain_ = true;
      return STAND_OK;
    }
  }

  Record* record = GetStoreData();
  const std::optional<FileStamp> stamp = FileStampOf(path);
  const bool unsealed = sealed && sealed->path == path && stamp && sealed->stamp == stamp;
  if (unsealed) {
    // The file is still the one whose first piece was read at the prompt.
    opened = true;
    readStamp_ = stamp;
  } else {
    sealed.reset();
    std::string text;
    if (ReadStoreFile(path, text, &sealed, opened) != STAND_OK) {
      // No file yet: the store starts empty and is in use at once.
      if (StandEntry* entry = FindEntry(path); entry != nullptr && !opened) {
        entry->locked = false;
        RememberFile(std::nullopt, usePassword, StoreMergeBase());
      }
      return STAND_FAILED;
    }
    if (!sealed) record->ParseTaking(std::move(text));
  }
  if (sealed) {
    isProtected = true;
    const int result = LoadSealed(std::move(sealed), unsealed, usePassword);
    if (result != STAND_OK) return result;
  } else if (int result = LoadRead(*record, usePassword, isProtected); result != STAND_OK) {
    return result;
  }
  // Freshly read from the file: nothing to save, no password to wait for.
  StandEntry& entry = CurrentEntry();
  entry.locked = false;
  entry.modified = false;
  RememberFile(readStamp_, isProtected ? usePassword : std::string(), BaseOf(*GetStoreData(), true));
  return STAND_OK;
}

int CLedgerwellStand::LoadSealed(std::unique_ptr<SealedFile> sealed, bool unsealed, const std::string& password) {
  Record& record = *GetStoreData();
  const std::string_view pairs(sealed->head.data(), sealed->cipherStart);
  if (password.empty()) {
    // Kept for the password the caller now asks for; a second load without
    // one means the question went unanswered, and nothing is kept.
    if (unsealed) return STAND_FAILED;
    record.Parse(pairs);
    record.GetMap().clear();
    sealed_ = std::move(sealed);
    return STAND_FAILED;
  }
  std::string plain;
  // The outer pairs are parsed once the whole file is read, before the
  // decoding reports, as when the file is read whole.
  if (DecipherSealed(*sealed, password, plain, [&] {
        if (!unsealed) record.Parse(pairs);
      })) {
    record.ParseTaking(std::move(plain));
    return NameListRead(record);  // refused: nothing is kept
  }
  // The file does not go on as its first piece promised: it is read whole and
  // taken as it stands.
  std::string text;
  bool opened = true, isProtected = true;
  if (ReadStoreFile(sealed->path, text, nullptr, opened) != STAND_OK) return STAND_FAILED;
  record.ParseTaking(std::move(text));
  return LoadRead(record, password, isProtected);
}

bool CLedgerwellStand::HoldsProtectedData(const Record& record) {
  auto holds = [&record](const char* name) {
    auto it = record.GetMap().find(name);
    return it != record.GetMap().end() && !it->second.empty();
  };
  return holds(kPasswordSetName) && holds(kProtectedDataName);
}

int CLedgerwellStand::LoadRead(Record& record, const std::string& password, bool& isProtected) {
  isProtected = HoldsProtectedData(record);
  if (!isProtected) {
    CurrentEntry().locked = false;
    SetPassword(std::string());
    return STAND_OK;
  }
  if (password.empty()) {
    record.GetMap().clear();
    return STAND_FAILED;
  }
  return DecipherRecord(record, password);  // refused: nothing is kept
}

int CLedgerwellStand::Open(const std::string& path, std::string& errorText) {
  int result;
  bool shownAgain;
  {
    Lock lock(m_lock);
    shownAgain_ = false;
    result = OpenLocked(path, errorText);
    shownAgain = std::exchange(shownAgain_, false);
    // A save killed in its middle left its temporary file, as large as the
    // store; nothing else would remove it before the next save.
    if (!shownAgain) platform::RemoveAbandonedTemporaries(platform::WriteTarget(path));
  }
  if (result == STAND_OK && shownAgain) {
    std::string error;
    if (SaveAsking(path, error, true) != STAND_OK && m_log)
      m_log("写入文件出错:%s %s\n", path.c_str(), error.c_str());
  }
  return result;
}

int CLedgerwellStand::OpenLocked(const std::string& path, std::string& errorText) {
  bool isProtected = false;
  bool opened = false;
  int result = Load(path, isProtected, opened, std::string());
  if (result == STAND_FAILED && !opened) return STAND_OK;  // no file yet: an empty store
  if (result == STAND_FAILED && isProtected) {
    // The store closes; the file the load began to read waits for the password.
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

// What is in memory stays there, modified, for the user to keep elsewhere.
bool CLedgerwellStand::RefuseReadOnly(const std::string& path, std::string& errorText) {
  if (!platform::IsReadOnlyFile(path)) return false;
  errorText = SystemText("文件只读:") + path;
  return true;
}

int CLedgerwellStand::Save(const std::string& path, std::string& errorText) {
  return SaveAsking(path, errorText, false);
}

int CLedgerwellStand::WriteRecord(const std::string& target, std::string& errorText, StoreMergeBase* written,
                                  std::optional<FileStamp>* stamp, const std::optional<FileStamp>* looked) {
  Record* record = GetStoreData();
  const std::string& password = CurrentEntry().password;
  // The record in memory stays the plain one; only the file is enciphered.
  if (!password.empty()) {
    record->Remove(kPasswordSetName);
    record->Remove(kProtectedDataName);
  }
  // The digests of what is written are taken while it is written and synced:
  // on a store of large files they take about as long.
  std::future<StoreMergeBase> digests;
  if (written != nullptr) {
    try {
      digests = std::async(std::launch::async, [record] { return BaseOf(*record); });
    } catch (const std::system_error&) {
      // No thread to be had: taken after the write.
    }
  }

  // The old file survives any failure: the new one replaces it only whole.
  platform::AtomicFile file;
  if (!file.Open(target)) {
    errorText = SystemText("打开文件失败");
    return STAND_FAILED;
  }
  // Another program that replaced the file since the look is not written
  // over: its version is merged in first.
  bool changed = false;
  const auto stillLooked = [&] { return !(changed = FileStampOf(target) != *looked); };
  if (!WriteTextForm(*record, password, m_progress, file) ||
      !file.Commit(looked != nullptr ? std::function<bool()>(stillLooked) : nullptr)) {
    if (changed) return kChangedMeanwhile;
    errorText = SystemText("文件写入数据错误");
    return STAND_FAILED;
  }
  if (written != nullptr) *written = digests.valid() ? digests.get() : BaseOf(*record);
  if (stamp != nullptr) *stamp = StampOf(file.Committed());
  return STAND_OK;
}

// ---------------------------------------------------------------------------
// Embedded files

bool CLedgerwellStand::AddFile(const std::string& name, const std::string& sourcePath, const std::string& modifyTime) {
  Lock lock(m_lock);
  std::string hex;
  if (!ReadFileAsHex(sourcePath, hex)) return false;
  const size_t size = hex.size() / 2;

  auto record = std::make_unique<Record>();
  record->SetProgressCallback(m_progress);
  record->SetValue(kFileSize, std::to_string(size), true, false);
  record->SetValue(kFileTime, modifyTime, true, false);
  record->SetValue(kFileSign, kFileSignValue, true, false);
  record->SetValue(kFileValue, std::move(hex), true, false);
  record->SetValue(kFileOrigin, sourcePath, true, false);
  record->SetValue(kFileExtension, platform::SplitPath(sourcePath).ext, true, false);
  if (SetValueTaking(name, record->Serialize()) == STAND_FAILED) return false;
  RemoveCachedFile(name);
  PutCachedFile(name, std::move(record));
  return true;
}

// The file's bytes as upper-case hexadecimal, written piece by piece into
// text sized once for the whole file. The pieces the file had when it was
// looked at are read and encoded on every core; one that comes short (the
// file shrank) is the last, and a file that grew is read on to its end.
// Progress is reported on this thread as when one piece follows another.
bool CLedgerwellStand::ReadFileAsHex(const std::string& sourcePath, std::string& hex) {
  ReadOnlyFile file(sourcePath);
  if (file.fd() < 0) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  const std::string caption = m_progress ? SystemText("读取嵌入文件:") : std::string();
  if (m_progress) m_progress(caption.c_str(), 0, size, this);

  const ProgressCallback encoding = GetStoreData()->GetProgressCallback();
  const std::string encodingCaption = encoding ? SystemText("16进制编码:") : std::string();
  size_t done = 0;
  bool ended = false, failed = false;
  // What one piece read, taken as the piece by piece loop would take it.
  auto took = [&](ssize_t n) {
    if (ended) return;
    ended = n <= 0 || static_cast<size_t>(n) < kEmbeddedReadPiece;
    failed = n < 0;
    if (n <= 0) return;
    for (ssize_t at = 0; encoding && at < n; at += static_cast<ssize_t>(kCodecChunk))
      encoding(encodingCaption.c_str(), at, n, nullptr);
    done += static_cast<size_t>(n);
    if (m_progress) m_progress(caption.c_str(), static_cast<int64_t>(done), size, this);
  };

  platform::ResizeLargeText(hex, static_cast<size_t>(size) * 2);
  ReadPiecesAsHex(file.fd(), static_cast<size_t>(size), hex.data(), took);
  std::string piece(kEmbeddedReadPiece, '\0');
  while (!ended) {
    const ssize_t n = ReadFull(file.fd(), piece.data(), piece.size(), static_cast<off_t>(done));
    if (n > 0) {
      hex.resize(2 * (done + static_cast<size_t>(n)));
      UpperHexInto(piece.data(), static_cast<size_t>(n), hex.data() + 2 * done);
    }
    took(n);
  }
  if (failed) return false;
  hex.resize(2 * done);
  return true;
}

int CLedgerwellStand::SetValueTaking(const std::string& name, std::string&& value) {
  Lock lock(m_lock);
  CurrentEntry().modified = true;
  GetStoreData()->GetMap().insert_or_assign(name, std::move(value));
  RemoveCachedFile(name);
  return STAND_OK;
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
  // This store's own records, whatever a derived store keeps elsewhere.
  const std::string* found = CLedgerwellStand::FindFileField(name, field, value);
  if (found == nullptr) return false;
  if (found != &value) value = *found;
  return true;
}

const std::string* CLedgerwellStand::FindFileField(const std::string& name, const std::string& field,
                                                   std::string& /*spare*/) {
  if (!IsFile(name)) return nullptr;
  const Record* record = FindCachedFile(name);
  if (record == nullptr) return nullptr;
  auto it = record->GetMap().find(field);
  return it == record->GetMap().end() ? nullptr : &it->second;
}

std::string CLedgerwellStand::GetFileFieldText(const std::string& name, const std::string& field) {
  std::string value;
  return GetFileField(name, field, value) ? value : std::string();
}

bool CLedgerwellStand::ExtractFile(const std::string& targetPath, const std::string& name, std::string& errorText,
                                   ExportAccess access) {
  Lock lock(m_lock);
  // Checked first: a target is only touched for a record that is whole.
  std::string spare;
  const std::string* hex = FindFileField(name, kFileValue, spare);
  if (hex == nullptr) {
    errorText = SystemText("不是文件类型");
    return false;
  }
  if (hex->size() % 2 != 0 || !IsUpperHexText(*hex)) {
    errorText = SystemText("数据解码错误");
    return false;
  }
  // The target is a place the user named or the system's watched export: a
  // link found there is replaced, never written through.
  platform::AtomicFile file;
  const int mode = access == ExportAccess::kUsual ? platform::AtomicFile::kUsualMode : 0600;
  if (!file.Open(targetPath, mode, platform::LinkAtTarget::kReplace)) {
    errorText = SystemText("无法打开文件");
    return false;
  }
  if (!WriteDecodedHex(*hex, file) || !file.Commit()) {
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
