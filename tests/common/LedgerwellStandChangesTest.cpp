// Merging a store with its file that another program changed: every case of
// an item (changed, added or deleted in the file, in memory or both), the
// choice asked for where both changed it, and the item-name order.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/LedgerwellStand.h"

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
