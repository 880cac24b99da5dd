// Merging a store with its file that another program changed: every case of
// an item (changed, added or deleted in the file, in memory or both), the
// choice asked for where both changed it, and the item-name order; and saving
// against other writers of the file (other processes, a file replaced during
// the write, a file still being written).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/LedgerwellStand.h"
#include "platform/File.h"

namespace {

using Value = std::optional<std::string>;

struct Case {
  const char* name;
  Value base, mine, file;
  std::optional<MergeChoice> asked;  // the answer, when the case must be asked
  Value merged;
  Value copy;  // the file's value kept as "name(磁盘)"
};

const std::vector<Case> kCases = {
    {"unchanged", "1", "1", "1", {}, "1", {}},
    {"changed in the file", "1", "1", "2", {}, "2", {}},
    {"changed in memory", "1", "2", "1", {}, "2", {}},
    {"added to the file", {}, {}, "5", {}, "5", {}},
    {"added in memory", {}, "5", {}, {}, "5", {}},
    {"deleted from the file", "1", "1", {}, {}, {}, {}},
    {"deleted in memory", "1", {}, "1", {}, {}, {}},
    {"deleted on both sides", "1", {}, {}, {}, {}, {}},
    {"changed alike on both sides", "1", "2", "2", {}, "2", {}},
    {"both changed, keep mine", "1", "2", "3", MergeChoice::KeepMine, "2", {}},
    {"both changed, take the file's", "1", "2", "3", MergeChoice::TakeFile, "3", {}},
    {"both changed, keep both", "1", "2", "3", MergeChoice::KeepBoth, "2", "3"},
    {"added on both sides, keep both", {}, "2", "3", MergeChoice::KeepBoth, "2", "3"},
    {"deleted in memory, changed in the file, keep both", "1", {}, "3", MergeChoice::KeepBoth, "3", {}},
    {"deleted in memory, changed in the file, keep mine", "1", {}, "3", MergeChoice::KeepMine, {}, {}},
    {"changed in memory, deleted from the file, keep both", "1", "2", {}, MergeChoice::KeepBoth, "2", {}},
    {"changed in memory, deleted from the file, take the file's", "1", "2", {}, MergeChoice::TakeFile, {}, {}},
};

std::string CopyOf(const std::string& name) { return name + "(磁盘)"; }

TEST(StoreMergeTest, EachItemIsMergedByWhatChangedItAndBothChangesAreAsked) {
  StoreMergeBase base;
  ItemMap mine, file;
  std::map<std::string, MergeChoice> answers;
  for (const Case& c : kCases) {
    if (c.base) base.items[c.name] = ItemDigest(*c.base);
    if (c.mine) mine[c.name] = *c.mine;
    if (c.file) file[c.name] = *c.file;
    if (c.asked) answers[c.name] = *c.asked;
  }
  // Reserved names are the store's own, never merged as items.
  mine[kNameListName] = "mine";
  file[kNameListName] = "file";
  file[kPasswordSetName] = "p";

  std::set<std::string> asked;
  const StoreMergePlan plan = PlanStoreMerge(base, mine, {}, file, {}, [&](const std::string& name) {
    asked.insert(name);
    return answers.at(name);
  });
  ApplyStoreMerge(plan, mine, file);

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asked.count(c.name), c.asked ? 1u : 0u);
    const auto merged = mine.find(c.name);
    EXPECT_EQ(merged == mine.end() ? Value() : Value(merged->second), c.merged);
    const auto copy = mine.find(CopyOf(c.name));
    EXPECT_EQ(copy == mine.end() ? Value() : Value(copy->second), c.copy);
  }
  EXPECT_EQ(mine[kNameListName], "mine");
  EXPECT_EQ(mine.count(kPasswordSetName), 0u);
}

TEST(StoreMergeTest, TheNameOrderComesFromTheSideThatMovedItAndCopiesFollowTheirOriginal) {
  using Names = std::vector<std::string>;
  struct OrderCase {
    const char* what;
    Names mineOrder, fileOrder, merged;
  };
  // Both sides changed k; n, when the file lists it, was added there.
  const std::vector<OrderCase> cases = {
      {"neither moved it", {"a", "k", "b", "c"}, {"a", "k", "b", "c"}, {"a", "k", "k(磁盘)", "b", "c"}},
      {"the file moved it", {"a", "k", "b", "c"}, {"n", "a", "k", "b", "c"}, {"n", "a", "k", "k(磁盘)", "b", "c"}},
      {"memory moved it", {"c", "a", "k", "b"}, {"a", "k", "b", "c"}, {"c", "a", "k", "k(磁盘)", "b"}},
      {"both moved it", {"c", "a", "k", "b"}, {"n", "a", "k", "b", "c"}, {"c", "a", "k", "k(磁盘)", "b", "n"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    StoreMergeBase base;
    base.order = {"a", "k", "b", "c"};
    for (const std::string& name : base.order) base.items[name] = ItemDigest("1");
    const ItemMap mine = {{"a", "1"}, {"b", "1"}, {"c", "1"}, {"k", "2"}};
    ItemMap file = {{"a", "1"}, {"b", "1"}, {"c", "1"}, {"k", "3"}};
    if (c.fileOrder.front() == "n") file["n"] = "1";
    const StoreMergePlan plan = PlanStoreMerge(base, mine, c.mineOrder, file, c.fileOrder,
                                               [](const std::string&) { return MergeChoice::KeepBoth; });
    EXPECT_EQ(plan.order, c.merged);
  }
}

TEST(StoreMergeTest, AKeptCopyNeverTakesAnExistingName) {
  StoreMergeBase base;
  base.items["k"] = ItemDigest("1");
  ItemMap mine = {{"k", "2"}, {"k(磁盘)", "mine"}};
  ItemMap file = {{"k", "3"}, {"k(磁盘)", "mine"}};
  const StoreMergePlan plan =
      PlanStoreMerge(base, mine, {}, file, {}, [](const std::string&) { return MergeChoice::KeepBoth; });
  ApplyStoreMerge(plan, mine, file);
  EXPECT_EQ(mine, (ItemMap{{"k", "2"}, {"k(磁盘)", "mine"}, {"k(磁盘2)", "3"}}));
}

}  // namespace

// ---------------------------------------------------------------------------
// Saving against other writers of the same file

namespace {

class WritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/writers-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  // A store file holding items, as a save writes it.
  void MakeStore(const std::string& path, const ItemMap& items, const std::string& password = {}) {
    CLedgerwellStand store;
    std::string error;
    store.Open(path, error);
    for (const auto& [name, value] : items) store.SetValue(name, value);
    if (!password.empty()) store.SetPassword(password);
    ASSERT_EQ(store.Save(path, error), STAND_OK) << error;
  }
  // The bytes a save would write for items.
  std::string TextOf(const ItemMap& items) {
    const std::string scratch = PathOf("scratch.qly");
    std::filesystem::remove(scratch);
    MakeStore(scratch, items);
    std::string text;
    EXPECT_TRUE(platform::ReadWholeFile(scratch, text));
    return text;
  }
  static ItemMap Items(const std::string& path, const std::string& password = {}) {
    CLedgerwellStand store;
    std::string error;
    store.SetStorePath(path);
    if (!password.empty()) store.SetPassword(password);
    EXPECT_EQ(store.Open(path, error), STAND_OK) << error;
    std::vector<std::string> names;
    store.GetNameList(names);
    ItemMap items;
    for (const std::string& name : names) store.GetValue(name, items[name], false, false);
    return items;
  }
  static void Open(CLedgerwellStand& store, const std::string& path, const std::string& password) {
    std::string error;
    store.SetStorePath(path);
    if (!password.empty()) store.SetPassword(password);
    ASSERT_EQ(store.Open(path, error), STAND_OK) << error;
  }
  std::vector<std::string> FilesBeside(const std::string& stem) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      if (name.rfind(stem + ".", 0) == 0 && name.size() > 4 && name.ends_with(".qly") && name != stem + ".qly")
        found.push_back(entry.path());
    }
    return found;
  }

  std::string dir_;
};

// Another process adds its own items and saves at the same moment, again
// and again: neither save may drop the other's items.
TEST_F(WritersTest, TwoProcessesSavingAtOnceKeepEachOthersItems) {
  for (const std::string password : {"", "pw"}) {
    SCOPED_TRACE(password.empty() ? "plain" : "protected");
    const std::string path = PathOf(password.empty() ? "plain.qly" : "protected.qly");
    MakeStore(path, {{"shared", "s"}}, password);
    ItemMap expected = {{"shared", "s"}};
    for (int round = 0; round < 6; ++round) {
      int ready[2], go[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(go), 0);
      const std::string mine = "parent" + std::to_string(round), theirs = "child" + std::to_string(round);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      auto writer = [&](const std::string& name, bool isChild) -> int {
        CLedgerwellStand store;
        Open(store, path, password);
        store.SetValue(name, name + "-value");
        char byte = 1;
        if (isChild) {
          if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) return STAND_FAILED;
        } else {
          if (read(ready[0], &byte, 1) != 1 || write(go[1], &byte, 1) != 1) return STAND_FAILED;
        }
        std::string error;
        return store.Save(path, error);
      };
      if (child == 0) _exit(writer(theirs, true) == STAND_OK ? 0 : 1);
      EXPECT_EQ(writer(mine, false), STAND_OK);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
      expected[mine] = mine + "-value";
      expected[theirs] = theirs + "-value";
      ASSERT_EQ(Items(path, password), expected) << "round " << round;
    }
  }
}

std::function<void()> g_whileWriting;

void RunWhileWriting(const char*, int64_t, int64_t, void*) {
  if (g_whileWriting) std::exchange(g_whileWriting, nullptr)();
}

// A sync tool puts its version in place while the save is writing its own:
// the save finds out before its rename and merges that version in.
TEST_F(WritersTest, AVersionPutInPlaceDuringTheWriteIsMergedNotReplaced) {
  const std::string path = PathOf("race.qly");
  const ItemMap items = {{"big", std::string(1 << 20, 'b')}, {"edited", "old"}};
  MakeStore(path, items, "pw");
  CLedgerwellStand store;
  Open(store, path, "pw");
  store.SetProgressCallback(RunWhileWriting);
  store.SetValue("edited", "new");
  ItemMap outside = items;
  outside["RACE_outside"] = "theirs";
  MakeStore(PathOf("incoming.qly"), outside, "pw");
  g_whileWriting = [&] { ASSERT_EQ(rename(PathOf("incoming.qly").c_str(), path.c_str()), 0); };
  std::string error;
  ASSERT_EQ(store.Save(path, error), STAND_OK) << error;
  EXPECT_EQ(g_whileWriting, nullptr);
  const ItemMap saved = Items(path, "pw");
  EXPECT_EQ(saved.count("RACE_outside") ? saved.at("RACE_outside") : "", "theirs");
  EXPECT_EQ(saved.at("edited"), "new");
  // The next save starts from the file the save wrote: nothing to take in.
  store.SetValue("edited", "newer");
  ASSERT_EQ(store.Save(path, error), STAND_OK) << error;
  EXPECT_EQ(Items(path, "pw").size(), 3u);
}

// A store large enough to have its items digested on every core as it is
// read: each item is merged by what changed it, so an item changed on one
// side only is never taken for one both sides changed (which would keep a
// "(磁盘)" copy of it).
TEST_F(WritersTest, ALargeStoreMergesEachItemByTheSideThatChangedIt) {
  const std::string path = PathOf("large.qly");
  ItemMap items;
  for (int i = 0; i < 700; ++i) items["i" + std::to_string(i)] = std::string(7000, static_cast<char>('a' + i % 26));
  MakeStore(path, items);
  CLedgerwellStand store;
  Open(store, path, "");
  store.SetValue("i100", "mine");
  {
    CLedgerwellStand other;
    Open(other, path, "");
    other.SetValue("i600", "theirs");
    std::string error;
    ASSERT_EQ(other.Save(path, error), STAND_OK) << error;
  }
  std::string error;
  ASSERT_EQ(store.Save(path, error), STAND_OK) << error;
  items["i100"] = "mine";
  items["i600"] = "theirs";
  EXPECT_EQ(Items(path), items);
}

// Another program writes the file in place, as cp does, and pauses inside
// its write: its version is taken only whole, and one that goes on changing
// is left alone, the store written beside it.
TEST_F(WritersTest, AFileStillBeingWrittenIsTakenOnlyOnceItHasSettled) {
  const struct {
    const char* what;
    int pieces;
    int pauseMs;
    bool settles;
  } cases[] = {
      {"settles within the wait", 4, 300, true},
      {"still changing when the wait is over", 16, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    const std::string path = PathOf("store.qly");
    const std::string zeta(100000, 'Z');
    MakeStore(path, {{"alpha", "a"}, {"zeta", zeta}});
    CLedgerwellStand store;
    Open(store, path, {});
    store.SetValue("alpha", "a-mine");
    const std::string text = TextOf({{"alpha", "a"}, {"zeta", zeta}, {"written", "w"}});

    std::promise<void> begun;
    std::thread writer([&] {
      const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
      const size_t piece = text.size() / c.pieces + 1;
      for (size_t at = 0; fd >= 0 && at < text.size(); at += piece) {
        ASSERT_TRUE(platform::WriteAll(fd, text.data() + at, std::min(piece, text.size() - at)));
        if (at == 0) begun.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
      }
      close(fd);
    });
    begun.get_future().wait();
    std::string error;
    EXPECT_EQ(store.Save(path, error), STAND_OK) << error;
    writer.join();

    const ItemMap saved = Items(path);
    if (c.settles) {
      EXPECT_EQ(saved.at("zeta"), zeta);
      EXPECT_EQ(saved.at("written"), "w");
      EXPECT_EQ(saved.at("alpha"), "a-mine");
      EXPECT_TRUE(FilesBeside("store").empty());
    } else {
      EXPECT_EQ(saved.at("alpha"), "a");  // the other program's file, whole
      EXPECT_EQ(saved.at("zeta"), zeta);
      const std::vector<std::string> beside = FilesBeside("store");
      ASSERT_EQ(beside.size(), 1u);
      EXPECT_EQ(Items(beside[0]).at("alpha"), "a-mine");
      EXPECT_EQ(Items(beside[0]).at("zeta"), zeta);
    }
  }
}

TEST_F(WritersTest, ASaveWhileAnotherWriterHoldsTheFileSaysSoAndKeepsTheEdit) {
  const std::string path = PathOf("held.qly");
  MakeStore(path, {{"k", "v"}});
  CLedgerwellStand store;
  Open(store, path, {});
  store.SetValue("k", "mine");
  std::string error;
  {
    platform::WriterLock other;
    ASSERT_TRUE(other.Take(path, std::chrono::milliseconds(0)));
    EXPECT_EQ(store.Save(path, error), STAND_BUSY);
    EXPECT_EQ(error, "文件正被其他程序保存:" + path);
    EXPECT_EQ(Items(path).at("k"), "v");
  }
  ASSERT_EQ(store.Save(path, error), STAND_OK) << error;
  EXPECT_EQ(Items(path).at("k"), "mine");
}

// A save killed in its middle left its temporary file; opening the store
// removes it, but never one a writer still holds, nor other files.
TEST_F(WritersTest, OpeningAStoreRemovesWhatAKilledSaveLeft) {
  const std::string path = PathOf("kept.qly");
  MakeStore(path, {{"k", "v"}});
  auto make = [&](const std::string& name) {
    const int fd = open(PathOf(name).c_str(), O_RDWR | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(platform::WriteAll(fd, "half a store", 12));
    return fd;
  };
  close(make(".kept.qly.Ab12Cd.tmp"));
  const int held = make(".kept.qly.Zz99Yy.tmp");
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  close(make(".kept.qly.notours"));
  CLedgerwellStand store;
  Open(store, path, {});
  EXPECT_FALSE(std::filesystem::exists(PathOf(".kept.qly.Ab12Cd.tmp")));
  EXPECT_TRUE(std::filesystem::exists(PathOf(".kept.qly.Zz99Yy.tmp")));
  EXPECT_TRUE(std::filesystem::exists(PathOf(".kept.qly.notours")));
  close(held);
}

}  // namespace
