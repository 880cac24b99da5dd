// The folder tree of a work-set root, read with a bound and a stop.

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

#include "Ledgerwell/worksets/FolderTreeRead.h"
#include "tests/Ledgerwell/QtPrint.h"

namespace {

QStringList Names(const FolderTree& tree) {
  QStringList names;
  for (const FolderNode& folder : tree.folders) names << folder.name;
  return names;
}

// A root holding more folders than the bound gives the bound's worth and
// says the tree is cut; a stop asked for ends the walk at its next folder.
TEST(FolderTreeRead, TheWalkStopsAtTheBoundOrWhenAsked) {
  QTemporaryDir root;
  for (const char* folder : {"a/x", "a/y", "b", "c", ".hidden"}) ASSERT_TRUE(QDir(root.path()).mkpath(folder));
  const std::atomic<bool> go{false};
  const FolderTree whole = CFolderTreeRead::Read(root.path(), root.filePath("b"), go);
  EXPECT_FALSE(whole.cut);
  EXPECT_TRUE(whole.error.isEmpty());
  QStringList names = Names(whole);
  names.sort();
  EXPECT_EQ(names, (QStringList{"a", "b", "c", "x", "y"}));
  ASSERT_GE(whole.wanted, 0);
  EXPECT_EQ(whole.folders[whole.wanted].path, root.filePath("b"));
  for (const FolderNode& folder : whole.folders)
    EXPECT_EQ(folder.parent < 0 ? QString() : whole.folders[folder.parent].name,
              folder.name == "x" || folder.name == "y" ? "a" : "")
        << folder.name.toStdString();

  const FolderTree cut = CFolderTreeRead::Read(root.path(), {}, go, 3);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.folders.size(), 3u);
  EXPECT_TRUE(cut.error.isEmpty());

  const std::atomic<bool> stop{true};
  const FolderTree stopped = CFolderTreeRead::Read(root.path(), {}, stop);
  EXPECT_TRUE(stopped.folders.empty());
  EXPECT_FALSE(stopped.cut);
  EXPECT_TRUE(stopped.error.isEmpty());
}

}  // namespace
