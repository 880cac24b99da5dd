// A store file that another program changed while the store was loaded:
// telling it by its stamp, reading it again, merging it item by item with
// what memory holds, and writing beside a file that no longer takes the store.
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <set>

#include "common/Chunked.h"
#include "common/LedgerwellStand.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Items whose values hold this many bytes in all are digested on every core
// when the caller asks for it, this many items at a time.
constexpr size_t kSpreadDigestsFrom = 4 << 20;
constexpr size_t kDigestChunk = 64;

std::optional<uint64_t> DigestIn(const ItemMap& items, const std::string& name) {
  const auto it = items.find(name);
  return it == items.end() ? std::nullopt : std::optional(ItemDigest(it->second));
}

std::optional<uint64_t> DigestIn(const ItemDigests& digests, const std::string& name) {
  const auto it = digests.find(name);
  return it == digests.end() ? std::nullopt : std::optional(it->second);
}

// "name(磁盘)", or "name(磁盘2)" and on when that is taken.
std::string CopyName(const std::string& name, const std::set<std::string>& taken) {
  std::string copy = name + SystemText("(磁盘)");
  for (int n = 2; taken.count(copy); ++n) copy = name + SystemText("(磁盘") + std::to_string(n) + SystemText(")");
  return copy;
}

// The merged item-name list: the order of first, then names it lacks in the
// order of second, then any others; a kept copy follows its original.
std::vector<std::string> MergedOrder(const std::vector<std::string>& first, const std::vector<std::string>& second,
                                     const std::set<std::string>& result,
                                     const std::vector<std::pair<std::string, std::string>>& copies) {
  const std::map<std::string, std::string> copyOf(copies.begin(), copies.end());
  std::vector<std::string> order;
  std::set<std::string> placed;
  auto place = [&](const std::string& name) {
    if (!result.count(name) || !placed.insert(name).second) return;
    order.push_back(name);
    if (const auto copy = copyOf.find(name); copy != copyOf.end() && placed.insert(copy->second).second)
      order.push_back(copy->second);
  };
  for (const std::string& name : first) place(name);
  for (const std::string& name : second) place(name);
  for (const std::string& name : result) place(name);
  return order;
}

}  // namespace

uint64_t ItemDigest(std::string_view value) { return std::hash<std::string_view>{}(value); }

StoreMergePlan PlanStoreMerge(const StoreMergeBase& base, const ItemMap& mine,
                              const std::vector<std::string>& mineOrder, const ItemMap& file,
                              const std::vector<std::string>& fileOrder,
                              const std::function<MergeChoice(const std::string& name)>& choose) {
  std::set<std::string> names, result;
  for (const auto& [name, digest] : base.items) names.insert(name);
  for (const auto& [name, value] : file) names.insert(name);
  for (const auto& [name, value] : mine) {
    names.insert(name);
    result.insert(name);
  }
  for (const char* reserved : {kNameListName, kPasswordSetName, kProtectedDataName}) {
    names.erase(reserved);
    result.erase(reserved);
  }

  StoreMergePlan plan;
  for (const std::string& name : names) {
    const std::optional<uint64_t> was = DigestIn(base.items, name);
    if (DigestIn(file, name) == was) continue;  // the file left it alone: mine stands
    const auto m = mine.find(name), f = file.find(name);
    const bool mineGone = m == mine.end(), fileGone = f == file.end();
    if (mineGone && fileGone) continue;
    if (!mineGone && !fileGone && m->second == f->second) continue;
    MergeChoice choice = DigestIn(mine, name) == was ? MergeChoice::TakeFile : choose(name);
    // Deleted on one side and changed on the other: keeping both keeps the changed one.
    if (choice == MergeChoice::KeepBoth && (mineGone || fileGone))
      choice = mineGone ? MergeChoice::TakeFile : MergeChoice::KeepMine;
    if (choice == MergeChoice::KeepMine) continue;
    if (choice == MergeChoice::KeepBoth) {
      std::set<std::string> taken = names;
      taken.insert(result.begin(), result.end());
      plan.copies.emplace_back(name, CopyName(name, taken));
      result.insert(plan.copies.back().second);
    } else if (fileGone) {
      plan.removed.push_back(name);
      result.erase(name);
    } else {
      plan.taken.push_back(name);
      result.insert(name);
    }
  }
  // The list order is what reading moves about; it is never asked about.
  const bool mineMoved = mineOrder != base.order;
  const bool fileFirst = fileOrder != base.order && !mineMoved;
  plan.order = MergedOrder(fileFirst ? fileOrder : mineOrder, fileFirst ? mineOrder : fileOrder, result, plan.copies);
  return plan;
}

void ApplyStoreMerge(const StoreMergePlan& plan, ItemMap& mine, ItemMap& file) {
  for (const auto& [name, copy] : plan.copies) mine[copy] = std::move(file[name]);
  for (const std::string& name : plan.taken) mine[name] = std::move(file[name]);
  for (const std::string& name : plan.removed) mine.erase(name);
}

// ---------------------------------------------------------------------------
// The store's side

StoreMergeBase CLedgerwellStand::BaseOf(const Record& record, bool onEveryCore) {
  StoreMergeBase base;
  std::vector<const Record::Map::value_type*> items;
  items.reserve(record.GetMap().size());
  size_t bytes = 0;
  for (const auto& item : record.GetMap()) {
    if (IsReservedName(item.first)) continue;
    items.push_back(&item);
    bytes += item.second.size();
  }
  std::vector<uint64_t> digests(items.size());
  // The name list is read meanwhile on this thread.
  chunked::ForEachChunkOf(
      kDigestChunk, items.size(), onEveryCore && bytes >= kSpreadDigestsFrom ? 0 : SIZE_MAX,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) digests[i] = ItemDigest(items[i]->second);
      },
      [](size_t) {}, [&] { base.order = ListedNames(record); });
  for (size_t i = 0; i < items.size(); ++i) base.items.emplace_hint(base.items.end(), items[i]->first, digests[i]);
  return base;
}

void CLedgerwellStand::RememberFile(const std::optional<FileStamp>& stamp, const std::string& password,
                                    StoreMergeBase base) {
  StandEntry::Disk& disk = CurrentEntry().disk;
  disk.known = true;
  disk.stamp = stamp;
  disk.password = password;
  disk.base = std::move(base);
}

// What one pass of a save found and what it leaves for the next.
struct CLedgerwellStand::SavePass {
  const std::map<std::string, MergeChoice>& answers;
  bool mayAsk;      // false: an item still unanswered keeps both
  bool whenMerged;  // write only a store that took in its file's changes
  std::vector<std::string> asks;  // items both sides changed, to be asked about
  std::string beside;             // where the store went when not to its file
  std::optional<FileStamp> looked;  // the file as the look found it
};

namespace {

// Passes that may ask (a file changed again while the user answered brings
// new questions) and passes that find the file replaced before the rename.
constexpr int kAskingPasses = 3;
constexpr int kChangedPasses = 5;
// How long a save waits for another writer's save of the same file.
constexpr std::chrono::milliseconds kLockWait{3000};

}  // namespace

int CLedgerwellStand::SaveAsking(const std::string& path, std::string& errorText, bool whenMerged) {
  std::map<std::string, MergeChoice> answers;
  for (int asked = 0, changed = 0;;) {
    SavePass pass{answers, asked < kAskingPasses, whenMerged, {}, {}, {}};
    int result;
    IStoreFileChanges* window;
    {
      Lock lock(m_lock);
      result = SaveOnce(path, errorText, pass);
      window = fileChanges_;
    }
    // Asked and told with no lock held: the window's thread may need the
    // store while the user decides.
    if (result == kChangedMeanwhile && ++changed < kChangedPasses) continue;
    if (result == kChangedMeanwhile) {
      // Replaced again and again under the save: not written over.
      Lock lock(m_lock);
      result = WriteBeside(path, errorText, pass);
    }
    if (!pass.beside.empty() && window) window->StoreWrittenBeside(path, pass.beside);
    if (pass.asks.empty()) return result;
    ++asked;
    for (const std::string& name : pass.asks)
      answers[name] = window ? window->ChooseMerge(path, name) : MergeChoice::KeepBoth;
  }
}

int CLedgerwellStand::SaveOnce(const std::string& path, std::string& errorText, SavePass& pass) {
  StandEntry& entry = CurrentEntry();
  // A store shown again is written only when its file changed: otherwise it
  // takes no lock and waits for no other writer.
  if (pass.whenMerged && (!entry.disk.known || FileStampOf(path) == entry.disk.stamp)) return STAND_OK;
  platform::WriterLock fileLock;
  if (entry.modified && !fileLock.Take(path, kLockWait)) {
    errorText = SystemText("文件正被其他程序保存:") + path;
    return STAND_BUSY;
  }
  const DiskCheck check = CheckFile(path, pass);
  if (check == DiskCheck::Asking) return STAND_OK;
  if (check == DiskCheck::Unreadable) return entry.modified ? WriteBeside(path, errorText, pass) : STAND_OK;
  if (!entry.modified || (pass.whenMerged && check != DiskCheck::Merged)) return STAND_OK;
  if (RefuseReadOnly(path, errorText)) return STAND_READ_ONLY;
  SaveNameList();
  const bool current = path == m_currentPath;
  StoreMergeBase base;
  std::optional<FileStamp> stamp;
  const int result = current ? WriteRecord(path, errorText, &base, &stamp, &pass.looked) : WriteRecord(path, errorText);
  if (result != STAND_OK) return result;
  entry.modified = false;
  if (current) RememberFile(stamp, entry.password, std::move(base));
  return STAND_OK;
}

CLedgerwellStand::DiskCheck CLedgerwellStand::CheckFile(const std::string& path, SavePass& pass) {
  StandEntry& entry = CurrentEntry();
  pass.looked = FileStampOf(path);
  if (path.empty() || path != m_currentPath || !entry.disk.known || !entry.record) return DiskCheck::Same;
  // A file that went away leaves memory as all there is of the store: the
  // next save writes it again.
  if (!pass.looked || pass.looked == entry.disk.stamp) return DiskCheck::Same;

  Record disk;
  disk.SetProgressCallback(m_progress);
  std::string password;
  if (ReadDiskRecord(path, disk, pass.looked, password) != STAND_OK) {
    if (m_log) m_log("存储文件已被其他程序改变,不能作为本存储读取:%s\n", path.c_str());
    return DiskCheck::Unreadable;
  }
  StoreMergeBase base = BaseOf(disk);
  const bool merged = entry.modified;
  if (merged) {
    if (!MergeDiskRecord(disk, pass)) return DiskCheck::Asking;
  } else {
    entry.record->GetMap().swap(disk.GetMap());
    entry.password = password;
    RebuildNameList();
  }
  RemoveCachedFilesOf(path);
  RememberFile(pass.looked, password, std::move(base));
  if (m_log) m_log(merged ? "存储文件已被其他程序修改,已按条目合并:%s\n" : "存储文件已被其他程序修改,已重新读取:%s\n",
                   path.c_str());
  // Shown again once the store's lock is free.
  if (fileChanges_) fileChanges_->StoreReread(path);
  return merged ? DiskCheck::Merged : DiskCheck::Reread;
}

int CLedgerwellStand::ReadDiskRecord(const std::string& path, Record& record, std::optional<FileStamp>& stamp,
                                     std::string& password) {
  // A file written in place (as cp does) is taken only whole: once it has
  // stood still, and when it is still the same after the read.
  const auto deadline = std::chrono::steady_clock::now() + platform::kSettleBound;
  std::string text;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const std::optional<struct stat> settled =
        left.count() > 0 ? platform::WaitUntilSettled(path, platform::kSettleTime, left) : std::nullopt;
    if (!settled) {
      if (m_log) m_log("存储文件仍在被其他程序写入:%s\n", path.c_str());
      return STAND_FAILED;
    }
    bool opened = false;
    if (ReadStoreFile(path, text, nullptr, opened) != STAND_OK) return STAND_FAILED;
    if (readStamp_ == FileStampFrom(*settled) && readStamp_ == FileStampOf(path)) break;
  }
  stamp = readStamp_;
  record.ParseTaking(std::move(text));
  password.clear();
  if (!HoldsProtectedData(record)) return NameListRead(record);
  // The file may still carry the password this store had when it last read
  // or wrote it, though memory holds a new one.
  const StandEntry& entry = CurrentEntry();
  for (const std::string& tried : {entry.password, entry.disk.password}) {
    if (tried.empty()) continue;
    Record plain;
    plain.SetProgressCallback(m_progress);
    plain.GetMap()[kProtectedDataName] = record.GetMap()[kProtectedDataName];
    if (DecipherRecord(plain, tried) != STAND_OK) continue;
    record.GetMap().swap(plain.GetMap());
    password = tried;
    return STAND_OK;
  }
  return STAND_NEED_PASSWORD;
}

// The items both sides changed are answered from the answers given so far;
// one not answered yet is left for the next pass to ask about, and nothing
// changes in this one.
bool CLedgerwellStand::MergeDiskRecord(Record& disk, SavePass& pass) {
  StandEntry& entry = CurrentEntry();
  std::vector<std::string> mineOrder;
  GetNameList(mineOrder);
  auto choose = [&](const std::string& name) {
    if (const auto it = pass.answers.find(name); it != pass.answers.end()) return it->second;
    if (fileChanges_ && pass.mayAsk) pass.asks.push_back(name);
    return MergeChoice::KeepBoth;
  };
  StoreMergePlan plan =
      PlanStoreMerge(entry.disk.base, entry.record->GetMap(), mineOrder, disk.GetMap(), ListedNames(disk), choose);
  if (!pass.asks.empty()) return false;
  ApplyStoreMerge(plan, entry.record->GetMap(), disk.GetMap());
  entry.nameList = std::move(plan.order);
  return true;
}

int CLedgerwellStand::WriteBeside(const std::string& path, std::string& errorText, SavePass& pass) {
  const platform::PathParts parts = platform::SplitPath(path);
  const std::tm now = platform::LocalTime(platform::Now());
  char when[32];
  std::strftime(when, sizeof when, "%Y%m%d_%H%M%S", &now);
  const std::string stem = parts.drive + parts.dir + parts.name + "." + when;
  std::string target = stem + ".qly";
  struct stat st;
  for (int n = 1; lstat(target.c_str(), &st) == 0; ++n) target = stem + "_" + std::to_string(n) + ".qly";
  SaveNameList();
  if (int result = WriteRecord(target, errorText); result != STAND_OK) return result;
  CurrentEntry().modified = false;
  if (m_log) m_log("存储文件已被其他程序改变,没有覆盖它:%s 存储已写入:%s\n", path.c_str(), target.c_str());
  pass.beside = target;  // told once the store's lock is free
  return STAND_OK;
}
