// The store interface that every back end offers, and its first back end: the
// local store file (.qly).
//
// One store object holds several stores at once, each loaded under its path
// (a StandEntry); almost every operation works on the current path. A store
// file is the text form of one CNameValue: one pair per item plus
// current_name_list (the item-name list, most recently read first); a
// protected file holds only password_is_setted = "p" and protected_data = the
// DES cipher text of the plain text form.
//
// Every operation holds the store's re-entrant lock while it touches entries,
// records, lists, flags or the file-record cache. All texts are byte strings
// in the system code page.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/NameValue.h"

// Results of the store operations of every back end.
enum StandResult : int {
  STAND_OK = 0,
  STAND_NO_ITEM = 1,         // GetValue, DeleteValue
  STAND_FAILED = -1,         // the error-text argument, where there is one, says why
  STAND_NEED_PASSWORD = -2,  // the password is needed or wrong
  STAND_NO_SERVER = -3,      // a network store whose configuration names no server
  STAND_READ_ONLY = -4,      // Save: the store file is read-only; the error text names it
  STAND_BUSY = -5,           // Save: another program is saving the store file; the error text names it
};

// printf-style sink for one log line.
using LogLineFunction = void (*)(const char* format, ...);

// Reserved names inside a store's record.
inline constexpr const char kNameListName[] = "current_name_list";
inline constexpr const char kPasswordSetName[] = "password_is_setted";
inline constexpr const char kProtectedDataName[] = "protected_data";

// Names of an embedded-file record.
inline constexpr const char kFileSign[] = "FILE_SIGN";
inline constexpr const char kFileSignValue[] = "FILE_VALUE";
inline constexpr const char kFileValue[] = "FILE_VALUE_MODIFY_VALUE";
inline constexpr const char kFileSize[] = "FILE_VALUE_MODIFY_SIZE";
inline constexpr const char kFileTime[] = "FILE_VALUE_MODIFY_TIME";
inline constexpr const char kFileOrigin[] = "FILE_VALUE_MODIFY_ORG";
inline constexpr const char kFileExtension[] = "FILE_VALUE_MODIFY_EXT";
inline constexpr const char kFileUploading[] = "FILE_VALUE_UPLOADING";

inline bool IsReservedName(const std::string& name) {
  return name == kNameListName || name == kPasswordSetName || name == kProtectedDataName;
}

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

// The stamp of the file at path as an open would find it; nothing when there is none.
std::optional<FileStamp> FileStampOf(const std::string& path);
FileStamp FileStampFrom(const struct stat& st);

// ---------------------------------------------------------------------------
// A store file that another program changed (a sync tool, a second machine,
// a version control checkout) is never written over from the older copy in
// memory: the items are merged against what the file held when this store
// last read or wrote it.

// What to do with an item that both the file and memory changed.
enum class MergeChoice { KeepMine, TakeFile, KeepBoth };

// A digest per item value: enough to tell "changed" from "as it was" without
// keeping a second copy of a store that may hold large embedded files.
using ItemDigests = std::map<std::string, uint64_t>;
uint64_t ItemDigest(std::string_view value);

// The store as its file held it when last read or written.
struct StoreMergeBase {
  ItemDigests items;
  std::vector<std::string> order;  // the item-name list
};

// How the items in memory become the merged store. Reserved names are never
// part of it.
struct StoreMergePlan {
  std::vector<std::string> taken;    // the file's value replaces or adds mine
  std::vector<std::string> removed;  // gone from the merged store
  std::vector<std::pair<std::string, std::string>> copies;  // the file's value of first, kept as second
  std::vector<std::string> order;    // the merged item-name list
};

// Per item: changed only in the file, the file's; changed only in memory,
// mine; deleted on one side and unchanged on the other, deleted; changed on
// both sides to different values, choose() decides (keeping both keeps the
// file's copy under "name(磁盘)", or the surviving one when a side deleted
// it). The name order is taken from the side that changed it, mine when
// both did; names it lacks follow in the other side's order.
using ItemMap = std::map<std::string, std::string>;
StoreMergePlan PlanStoreMerge(const StoreMergeBase& base, const ItemMap& mine,
                              const std::vector<std::string>& mineOrder, const ItemMap& file,
                              const std::vector<std::string>& fileOrder,
                              const std::function<MergeChoice(const std::string& name)>& choose);
// Carries the plan out on mine, moving values out of file.
void ApplyStoreMerge(const StoreMergePlan& plan, ItemMap& mine, ItemMap& file);

// How a local store reaches the window when its file changed behind it.
// Called on the thread that saves or opens the store with none of the
// store's locks held: the window's thread may need the store while the user
// decides (a session that ends saves it).
class IStoreFileChanges {
 public:
  virtual ~IStoreFileChanges() = default;
  // An item both sides changed; asked once per item.
  virtual MergeChoice ChooseMerge(const std::string& storePath, const std::string& name) = 0;
  // The store was read again or merged with its file: what is shown is out of date.
  virtual void StoreReread(const std::string& storePath) = 0;
  // The file no longer reads as this store (another password, not a store):
  // it was left alone and the store written to besidePath.
  virtual void StoreWrittenBeside(const std::string& storePath, const std::string& besidePath) = 0;
};

// One loaded store path.
struct StandEntry {
  std::unique_ptr<API_ENCODE_DECODE::CNameValue> record;  // absent until first needed
  std::string password;               // empty: none ("HAVE"/"NONE" in the network store)
  std::vector<std::string> nameList;  // most recently read first; never current_name_list
  bool locked = true;                 // the password must be given again before use
  bool modified = false;
  // The local store file as this store last read or wrote it; unknown until
  // a load or a save.
  struct Disk {
    bool known = false;
    std::optional<FileStamp> stamp;  // none: there was no file
    StoreMergeBase base;
    std::string password;  // the one that file was read or written with
  } disk;
};

// Raised by the network store as a heap object; the catcher shows and deletes it.
class CLedgerwellStandException {
 public:
  CLedgerwellStandException(int code, std::string message) : code(code), message(std::move(message)) {}
  virtual ~CLedgerwellStandException() = default;
  std::string GetText() const { return message; }

  int code;
  std::string message;
};

class CLedgerwellStand {
 public:
  CLedgerwellStand();
  virtual ~CLedgerwellStand();
  CLedgerwellStand(const CLedgerwellStand&) = delete;
  CLedgerwellStand& operator=(const CLedgerwellStand&) = delete;

  // Copies the item-name list (unlisted names appended first, in byte order).
  virtual int GetNameList(std::vector<std::string>& list);
  // 0 found (value set), 1 missing (value untouched). moveToFront makes the
  // name the first of the list; fetchAlways is for the network store.
  virtual int GetValue(const std::string& name, std::string& value, bool moveToFront, bool fetchAlways);
  // Stores into a loaded store that need not be current, without marking it
  // modified (values that arrive from a server); -1 when storePath is not loaded.
  virtual int SetValueIn(const std::string& storePath, const std::string& name, const std::string& value);
  virtual int SetValue(const std::string& name, const std::string& value);
  virtual int DeleteValue(const std::string& name);  // 0, or 1 when missing
  virtual int HasName(const std::string& name);      // 0 when listed, else -1
  // Makes path current and loads it: 0 (a missing file is an empty store), -2
  // password needed or wrong, -1 with errorText when the file cannot be read.
  virtual int Open(const std::string& path, std::string& errorText);
  // Writes the current store to path when it is modified: 0, or -1 with
  // errorText. A local store file whose mode denies its owner writing is
  // never replaced: STAND_READ_ONLY and "文件只读:<path>". The save is one
  // step against every other writer of the file (platform::WriterLock): one
  // that holds the file's lock too long gives STAND_BUSY and
  // "文件正被其他程序保存:<path>". Never called with the store's lock held.
  virtual int Save(const std::string& path, std::string& errorText);
  // opened: false when there is no file at path; true when it exists (also when
  // it then could not be read).
  virtual int Load(const std::string& path, bool& isProtected, bool& opened, const std::string& password);
  // On a loaded store that waits for its password (locked) only that password
  // unlocks it and any other text changes nothing; otherwise the text becomes
  // the password ("" removes it), and a change on a loaded store marks it
  // modified so the next save writes it.
  virtual void SetPassword(const std::string& password);
  virtual std::string GetPassword();
  virtual bool AddFile(const std::string& name, const std::string& sourcePath, const std::string& modifyTime);
  // Who may read an exported file: only its owner (an export the system
  // watches and reads back), or whoever the user's umask lets, an existing
  // target keeping its mode (a place the user chose).
  enum class ExportAccess { kOwnerOnly, kUsual };
  // Writes the file out; a link at targetPath is replaced, not followed.
  virtual bool ExtractFile(const std::string& targetPath, const std::string& name, std::string& errorText,
                           ExportAccess access = ExportAccess::kOwnerOnly);
  virtual bool IsFile(const std::string& name);
  virtual std::string GetFileFieldText(const std::string& name, const std::string& field);
  virtual bool GetFileField(const std::string& name, const std::string& field, std::string& value);
  virtual int SetStorePath(const std::string& path);
  // Makes path current and its record present, without reading a file.
  virtual int SelectStore(const std::string& path);

  void SetProgressCallback(ProgressCallback callback);
  void SetLogFunction(LogLineFunction function);
  // Without one, an item both sides changed keeps both and nothing is told.
  void SetFileChanges(IStoreFileChanges* changes);
  IStoreFileChanges* FileChanges() const { return fileChanges_; }
  void CloseStore(const std::string& path);
  void CloseCurrent();
  void CloseAllStores();  // the current path stays as it is
  void ClearFileCache();
  void CloseAll();

  // Hexadecimal characters of file content that the file-record cache keeps
  // beyond its newest record.
  static constexpr size_t kFileCacheLimit = 10485760;

 protected:
  using Record = API_ENCODE_DECODE::CNameValue;

  Record* GetStoreData();  // the current store's record, made on first use
  int RebuildNameList();
  int SaveNameList();
  void MoveToFront(const std::string& name);
  bool IsModified();
  void SetModified(bool modified);

  // The file-record cache is keyed by store path and item name; these work on
  // the current store.
  Record* FindCachedFile(const std::string& name);
  // SetValue that takes value's buffer (a file record's text is as large as
  // the file twice over); a store that keeps its values elsewhere hands it
  // to its SetValue.
  virtual int SetValueTaking(const std::string& name, std::string&& value);
  // The field of a file item, null when the item is no file or lacks it; it
  // points into the file-record cache, or to spare where a store keeps no
  // record there.
  virtual const std::string* FindFileField(const std::string& name, const std::string& field, std::string& spare);
  void PutCachedFile(const std::string& name, std::unique_ptr<Record> record);
  void RemoveCachedFile(const std::string& name);

  StandEntry* FindEntry(const std::string& path);
  StandEntry& CurrentEntry();  // made (locked, unmodified) when missing

  ProgressCallback m_progress = nullptr;
  LogLineFunction m_log = nullptr;
  std::string m_currentPath;
  std::map<std::string, StandEntry> m_entries;
  std::recursive_mutex m_lock;

 private:
  using CacheKey = std::pair<std::string, std::string>;  // store path, item name
  struct CachedFile {
    std::unique_ptr<Record> record;
    size_t hexChars = 0;
    std::list<CacheKey>::iterator age;
  };

  struct SealedFile;
  enum class DiskCheck { Same, Reread, Merged, Unreadable, Asking };
  struct SavePass;

  // The save's passes: each under the store's lock, the questions of one
  // pass asked between passes with no lock held. whenMerged writes only a
  // store that took in its file's changes (a store shown again).
  int SaveAsking(const std::string& path, std::string& errorText, bool whenMerged);
  int SaveOnce(const std::string& path, std::string& errorText, SavePass& pass);
  // Before the current store is written or shown again: when its file is no
  // longer the one last read or written, a store without unsaved changes
  // reads it again and one with changes takes the file's changes in. A file
  // another program is still writing is Unreadable.
  DiskCheck CheckFile(const std::string& path, SavePass& pass);
  // The file at path as a store, once it has settled, deciphered with the
  // store's password or the one the file was last read with; not a store,
  // another password or a file still being written fails.
  int ReadDiskRecord(const std::string& path, Record& record, std::optional<FileStamp>& stamp,
                     std::string& password);
  // False while items both sides changed wait for their answers.
  bool MergeDiskRecord(Record& disk, SavePass& pass);
  void RememberFile(const std::optional<FileStamp>& stamp, const std::string& password, StoreMergeBase base);
  // onEveryCore digests a large store's values on every core: a load waits
  // for them, a save takes them beside its write, whose cipher uses the cores.
  static StoreMergeBase BaseOf(const Record& record, bool onEveryCore = false);
  // The current store, enciphered under its password when it has one;
  // written, when given, receives what the file holds as a merge base and
  // its stamp. looked, when given, is the file's state the save looked at:
  // the file is not replaced (kChangedMeanwhile) when it is no longer.
  int WriteRecord(const std::string& target, std::string& errorText, StoreMergeBase* written = nullptr,
                  std::optional<FileStamp>* stamp = nullptr, const std::optional<FileStamp>* looked = nullptr);
  static constexpr int kChangedMeanwhile = -100;
  // A file that another program made into something else is left alone: the
  // store goes to a new file beside it.
  int WriteBeside(const std::string& path, std::string& errorText, SavePass& pass);

  int OpenLocked(const std::string& path, std::string& errorText);
  bool ReadFileAsHex(const std::string& sourcePath, std::string& hex);
  void RemoveCachedFileIn(const std::string& path, const std::string& name);
  void RemoveCachedFilesOf(const std::string& path);
  // Reads the store file at path into text. With sealed, a protected file is
  // read only up to its first piece, which sealed then holds (text empty).
  int ReadStoreFile(const std::string& path, std::string& text, std::unique_ptr<SealedFile>* sealed, bool& opened);
  void ReportRead(int64_t done, int64_t size);
  int LoadRead(Record& record, const std::string& password, bool& isProtected);
  int LoadSealed(std::unique_ptr<SealedFile> sealed, bool unsealed, const std::string& password);
  // Deciphers the cipher text of sealed into plain, reading the rest of the
  // file as it goes; whenRead() runs once the file is read whole, before the
  // decoding reports. False when the file does not go on as its first piece
  // promised (or cannot be read).
  bool DecipherSealed(const SealedFile& sealed, const std::string& password, std::string& plain,
                      const std::function<void()>& whenRead);
  int DecipherRecord(Record& record, const std::string& password);
  static int NameListRead(const Record& record);
  static bool HoldsProtectedData(const Record& record);
  // The item-name list a record holds (all its items when it holds none).
  static std::vector<std::string> ListedNames(const Record& record);
  static bool RefuseReadOnly(const std::string& path, std::string& errorText);

  std::map<CacheKey, CachedFile> m_fileCache;
  std::list<CacheKey> m_fileCacheOrder;  // oldest first
  size_t m_fileCacheChars = 0;
  // A protected file that an open began to read without its password; the
  // next open of that path reads on from there instead of reading the file
  // again, unless the file has changed meanwhile.
  std::unique_ptr<SealedFile> sealed_;
  // The stamp of the file the last ReadStoreFile opened.
  std::optional<FileStamp> readStamp_;
  // A loaded store shown again by Open: its file's changes are taken in
  // once the open is over and the lock is free.
  bool shownAgain_ = false;
  IStoreFileChanges* fileChanges_ = nullptr;
};
