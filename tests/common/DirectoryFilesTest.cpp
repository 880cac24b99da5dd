// Folder utilities on local files: filters, walks, copies, trees, names,
// path splitting and the edit distance.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "common/DirectoryFiles.h"
#include "common/StringDistance.h"
#include "tests/common/DirectoryFilesTestSupport.h"

using dirs_test::TempFolder;
using dirs_test::U;
using dirs_test::U8;
using dirs_test::WriteFile;
using test_support::ReadBytes;

namespace {

// Folder reading has no fixed order, so results are compared as sets; this ignores order and
// repeated entries.
std::set<std::string> Utf8Set(const std::vector<std::u16string>& list) {
  std::set<std::string> out;
  for (const auto& item : list) out.insert(U8(item));
  return out;
}

// A filter reads "[name:ext;ext]", with "*" for everything. The extension is whatever follows the
// last "." of the whole path, compared in lower case, so "a.INI" matches "ini". An empty list
// matches nothing, which is why an exclude filter left unset drops no files.
TEST(ExtensionFilter, MatchesByExtensionTable) {
  struct Case {
    std::vector<std::string> filters;
    std::string path;
    bool expected;
  } cases[] = {
      {{"[初始化文件:ini]"}, "/w/a.INI", true},
      {{"[初始化文件:ini]"}, "/w/b.ini", true},
      {{"[初始化文件:ini]"}, "/w/c.txt", false},
      {{"[所有文件:*]"}, "/w/Makefile", true},
      {{"[初始化文件:ini]"}, "/w/conf.d/Makefile", false},  // extension "d/Makefile"
      {{"[初始化文件:ini]"}, "/w/Makefile", false},
      {{}, "/w/a.ini", false},
      {{"  [ 文本 : TXT ; ini ]  "}, "/w/a.ini", true},
      {{"[文本:txt]", "[初始化文件:ini]"}, "/w/a.ini", true},
      {{"初始化文件:ini", "[所有文件:*]"}, "/w/a.ini", false},  // a malformed text spoils the list
      {{"[文本:txt;]"}, "/w/noext", true},                     // the empty last piece accepts ""
  };
  for (const Case& c : cases) {
    // The filters are stored as raw text, so a malformed one is not noticed until Match, which
    // then returns false even if a later filter is "*".
    LExtenName filter;
    for (const auto& text : c.filters) filter.m_filters.push_back(U(text));
    // The message guards filters[0], since one row has no filters at all.
    EXPECT_EQ(filter.Match(U(c.path)), c.expected) << c.path << " with " << (c.filters.empty() ? "" : c.filters[0]);
  }
}

// Splitting "INI;Txt;" gives three pieces, the last one empty. It is kept, because it is what lets
// a filter accept files without an extension. The refused texts lack, in turn, the colon, the
// opening bracket and the closing bracket.
TEST(ExtensionFilter, ParseKeepsNameAndLowerCaseExtensions) {
  ExtensionFilter filter;
  ASSERT_TRUE(filter.Parse(U(" [初始化文件:INI;Txt;] ")));
  EXPECT_EQ(U8(filter.name), "初始化文件");
  std::vector<std::u16string> expected = {u"ini", u"txt", u""};
  EXPECT_EQ(filter.extensions, expected);
  EXPECT_FALSE(filter.Parse(u"[x ini]"));
  EXPECT_FALSE(filter.Parse(u"x:ini]"));
  EXPECT_FALSE(filter.Parse(u"[x:ini"));
}

class FolderWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(root / "a.ini", "a");
    WriteFile(root / "b.txt", "b");
    WriteFile(root / "sub/c.ini", "c");
    WriteFile(root / "sub/deeper/d.INI", "d");
    // Only the part after the last "." counts, so this is an "ini" file despite the ".bak".
    WriteFile(root / "sub/deeper/e.bak.ini", "e");
    // A link back to an ancestor must not make the walk endless.
    ASSERT_EQ(::symlink(root.path().c_str(), (root / "sub/loop").c_str()), 0);
    // Unlike the folder link above, a link to a file is listed, under its own name.
    ASSERT_EQ(::symlink((root / "a.ini").c_str(), (root / "linked.ini").c_str()), 0);
    walker.m_includeFilter.m_filters.push_back(U("[初始化文件:ini]"));
  }
  TempFolder root;
  LGetDirectoryAllFile walker;
};

TEST_F(FolderWalk, ListsMatchingFilesRecursivelyOrNot) {
  ASSERT_TRUE(walker.ListFiles(U(root.path()), true));
  EXPECT_EQ(Utf8Set(walker.m_fileList),
            (std::set<std::string>{root / "a.ini", root / "linked.ini", root / "sub/c.ini", root / "sub/deeper/d.INI",
                                   root / "sub/deeper/e.bak.ini"}));

  // The second call on the same walker must replace the earlier list, not add to it. The outer
  // spaces and the trailing "/" are removed, or the listed paths would not equal root / "a.ini".
  ASSERT_TRUE(walker.ListFiles(U(" " + root.path() + "/ "), false));
  EXPECT_EQ(Utf8Set(walker.m_fileList), (std::set<std::string>{root / "a.ini", root / "linked.ini"}));
}

TEST_F(FolderWalk, ExcludeFilterDropsMatches) {
  // Both files under "sub" with other depths also pass the include filter, so the empty result
  // shows that exclusion wins over inclusion.
  walker.m_excludeFilter.m_filters.push_back(U("[大写:INI]"));  // exts compare in lower case
  ASSERT_TRUE(walker.ListFiles(U(root / "sub"), true));
  EXPECT_TRUE(walker.m_fileList.empty());
}

// The old list is cleared even when the call fails. A missing folder counts as success with no
// files here, whereas FillFolderTree refuses one.
TEST_F(FolderWalk, EmptyTextFailsAndMissingFolderListsNothing) {
  walker.m_fileList.push_back(u"stale");
  EXPECT_FALSE(walker.ListFiles(u"  ", true));
  EXPECT_TRUE(walker.m_fileList.empty());
  EXPECT_TRUE(walker.ListFiles(U(root / "missing"), true));
  EXPECT_TRUE(walker.m_fileList.empty());
}

struct stat StatOf(const std::string& path) {
  // Zeroed first, so a failed stat gives mode 0 and time 0, which the checks on a copied file
  // cannot mistake for success.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

TEST(LocalCopy, CreatesFoldersAndKeepsContentModeAndTime) {
  TempFolder dir;
  std::string source = dir / "source.ini";
  // Twelve bytes: four of text, a NUL, "binary" and the literal's closing NUL, so a copy that
  // stops at the first NUL is caught.
  WriteFile(source, std::string("k=v\n\0binary", 12));
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  // The first entry is the access time and the second the modification time. Only the whole
  // seconds of the second are compared below, not its 500 nanoseconds.
  struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

  LGetDirectoryAllFile files;
  std::string target = dir / "one/two/target.ini";
  // The space before the source and the one after the target must be trimmed, or neither path
  // would name the intended file. The flag is true but harmless, as the target does not exist yet.
  ASSERT_TRUE(files.CopyOneFile(U(" " + source), U(target + " "), true));
  EXPECT_EQ(ReadBytes(target), ReadBytes(source));
  struct stat info = StatOf(target);
  EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
  // st_mode also holds the file type; the mask leaves just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(LocalCopy, FailIfExistsKeepsTargetOtherwiseReplaces) {
  TempFolder dir;
  WriteFile(dir / "new.ini", "new");
  WriteFile(dir / "old.ini", "old");
  LGetDirectoryAllFile files;
  // The last argument decides what happens to an existing target: true refuses and keeps it, false
  // replaces it.
  EXPECT_FALSE(files.CopyOneFile(U(dir / "new.ini"), U(dir / "old.ini"), true));
  EXPECT_EQ(ReadBytes(dir / "old.ini"), "old");
  EXPECT_TRUE(files.CopyOneFile(U(dir / "new.ini"), U(dir / "old.ini"), false));
  EXPECT_EQ(ReadBytes(dir / "old.ini"), "new");
  // Copying a file onto itself must not empty it.
  EXPECT_TRUE(files.CopyOneFile(U(dir / "new.ini"), U(dir / "new.ini"), false));
  EXPECT_EQ(ReadBytes(dir / "new.ini"), "new");
}

TEST(LocalCopy, FailuresTable) {
  TempFolder dir;
  WriteFile(dir / "source.ini", "s");
  WriteFile(dir / "blocker", "a file where a folder is wanted");
  ::mkdir((dir / "folder").c_str(), 0700);
  LGetDirectoryAllFile files;
  EXPECT_FALSE(files.CopyOneFile(U(dir / "missing.ini"), U(dir / "x.ini"), false));
  // "blocker" is a file, so the parent folder of the target cannot be made. The next two calls
  // give a folder as the source and then as the target; CopyOneFile handles single files only.
  EXPECT_FALSE(files.CopyOneFile(U(dir / "source.ini"), U(dir / "blocker/x.ini"), false));
  EXPECT_FALSE(files.CopyOneFile(U(dir / "folder"), U(dir / "x.ini"), false));
  EXPECT_FALSE(files.CopyOneFile(U(dir / "source.ini"), U(dir / "folder"), false));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.ini"));
}

// Records every insertion as (parent path, name, full path).
class RecordingTree : public FolderTreeSink {
 public:
  // Items are 1-based indexes into `paths`, with null for the root. The limit is tested before
  // anything is stored, so a refused insertion leaves no trace: with throwAfter 1 the first call
  // finds no rows and succeeds, and the second finds one and throws.
  Item InsertFolder(Item parent, const std::u16string& name, const std::u16string& fullPath) override {
    if (throwAfter >= 0 && static_cast<int>(rows.size()) >= throwAfter) throw std::runtime_error("tree is full");
    std::string parentPath = parent ? paths[reinterpret_cast<size_t>(parent) - 1] : "<root>";
    rows.emplace(parentPath, U8(name), U8(fullPath));
    paths.push_back(U8(fullPath));
    return reinterpret_cast<Item>(paths.size());
  }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  std::string PathOf(Item item) const { return item ? paths[reinterpret_cast<size_t>(item) - 1] : ""; }

  // A set, because the order in which local folders are read is not fixed.
  std::set<std::tuple<std::string, std::string, std::string>> rows;
  std::vector<std::string> paths;
  std::vector<std::string> errors;
  // Negative means that the tree never throws.
  int throwAfter = -1;
};

class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names mark the edges of the skipping rule: "x.cache" ends in ".cache" and goes together
    // with "inner", ".git" and ".cache" start with a dot, while "a.cache.bak" only contains
    // ".cache" and stays.
    for (const char* folder : {"a/a1", "x.cache/inner", "a.cache.bak", ".git", ".cache", "b"}) {
      std::filesystem::create_directories(root / folder);
    }
    WriteFile(root / "file.txt", "not a folder");
    // A link back to the root; following it would repeat the tree inside itself, and the link is
    // not shown as a folder either.
    ASSERT_EQ(::symlink(root.path().c_str(), (root / "a/up").c_str()), 0);
  }
  TempFolder root;
  LGetDirectoryAllFile files;
  RecordingTree tree;
};

TEST_F(FolderTree, InsertsVisibleSubFoldersAndFindsWantedPath) {
  // The wanted path ends in "/" but must still match "a/a1". FoundItem() then returns the item
  // that the tree gave out for that folder.
  ASSERT_TRUE(files.FillFolderTree(U(root.path()), tree, nullptr, U(root / "a/a1/")));
  std::set<std::tuple<std::string, std::string, std::string>> expected = {
      {"<root>", "a", root / "a"},
      {root / "a", "a1", root / "a/a1"},
      {"<root>", "a.cache.bak", root / "a.cache.bak"},
      {"<root>", "b", root / "b"},
  };
  EXPECT_EQ(tree.rows, expected);
  EXPECT_EQ(tree.PathOf(files.FoundItem()), root / "a/a1");
}

TEST_F(FolderTree, RefusesEmptyOrMissingFolder) {
  EXPECT_FALSE(files.FillFolderTree(u" ", tree, nullptr, u""));
  EXPECT_FALSE(files.FillFolderTree(U(root / "missing"), tree, nullptr, u""));
  EXPECT_FALSE(files.FillFolderTree(U(root / "file.txt"), tree, nullptr, u""));
  EXPECT_TRUE(tree.rows.empty());
  EXPECT_EQ(files.FoundItem(), nullptr);
}

// The exception from InsertFolder does not reach the caller: its text goes to ReportError and the
// call returns false. Folders inserted before it stay in the tree.
TEST_F(FolderTree, TreeFailureIsReportedAndKeepsEarlierItems) {
  tree.throwAfter = 1;
  EXPECT_FALSE(files.FillFolderTree(U(root.path()), tree, nullptr, u""));
  EXPECT_EQ(tree.rows.size(), 1u);
  EXPECT_EQ(tree.errors, std::vector<std::string>{"tree is full"});
}

// A number is added even if the given path is free, so "b.ini" gives "b_0.ini" at once. It goes
// before the extension and rises until a name is unused, whether a file, a folder or a link holds
// the earlier ones.
TEST(UniqueName, SkipsTakenFilesAndFolders) {
  TempFolder dir;
  std::string path = dir / "b.ini";
  EXPECT_EQ(U8(LGetDirectoryAllFile::MakeUniqueName(U(path))), dir / "b_0.ini");
  WriteFile(dir / "b_0.ini", "");
  std::filesystem::create_directory(dir / "b_1.ini");
  // The link points to nothing, so a check that follows links would call the name free; it must
  // count as taken.
  ASSERT_EQ(::symlink("nowhere", (dir / "b_2.ini").c_str()), 0);
  EXPECT_EQ(U8(LGetDirectoryAllFile::MakeUniqueName(U(path))), dir / "b_3.ini");
  EXPECT_EQ(U8(LGetDirectoryAllFile::MakeUniqueName(U(dir / "noext"))), dir / "noext_0");
}

// At most one trailing "/" or "\" is ignored, on either side. "/w/set//" without one is still
// "/w/set/", so it differs from "/w/set". Upper and lower case are different.
TEST(PathNames, IsSamePathTable) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } cases[] = {
      {u"/w/set", u"/w/set", true},   {u"/w/set/", u"/w/set", true},  {u"/w/set", u"/w/set/", true},
      {u"D:\\w", u"D:\\w\\", true},   {u"/w/set//", u"/w/set", false}, {u"/w/Set", u"/w/set", false},
      {u"/w/setx", u"/w/set", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LGetDirectoryAllFile::IsSamePath(c.a, c.b), c.same) << U8(c.a) << " " << U8(c.b);
}

// The folder ends at the last separator of either kind and keeps it; the extension starts at the
// last "." of the name and keeps that. The drive is also part of the folder, so folder, title and
// extension alone rebuild the path: "C:\work\sets\", "name.tar" and ".gz".
TEST(PathNames, SplitTable) {
  struct Case {
    const char* path;
    const char* folder;
    const char* drive;
    const char* title;
    const char* extension;
  } cases[] = {
      {"C:\\work\\sets\\name.tar.gz", "C:\\work\\sets\\", "C:", "name.tar", ".gz"},
      {"/home/u/配置/工作.ini", "/home/u/配置/", "", "工作", ".ini"},
      {"/home/u/.profile", "/home/u/", "", "", ".profile"},
      {"/a.b/noext", "/a.b/", "", "noext", ""},
      {"plain", "", "", "plain", ""},
      {"/w/mixed\\sep/f.", "/w/mixed\\sep/", "", "f", "."},
  };
  for (const Case& c : cases) {
    std::u16string folder, drive, title, extension;
    SplitFilePath(U(c.path), &folder, &drive, &title, &extension);
    EXPECT_EQ(U8(folder), c.folder) << c.path;
    EXPECT_EQ(U8(drive), c.drive) << c.path;
    EXPECT_EQ(U8(title), c.title) << c.path;
    EXPECT_EQ(U8(extension), c.extension) << c.path;
    EXPECT_EQ(U8(GetPathFolder(U(c.path))), c.folder);
    EXPECT_EQ(U8(GetPathExtension(U(c.path))), c.extension);
    EXPECT_EQ(U8(GetPathWithoutExtension(U(c.path))), std::string(c.folder) + c.title);
  }
}

// The full matrix, as an independent check of the one-row form.
int MatrixDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i bytes of `a` and the first j bytes of `b`. The
  // extra row and column stand for empty prefixes, whose distance is the length of the other side.
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  // Each cell needs the ones above, to the left and diagonally between, so rows are filled from
  // the top. For "ab" and "b" the last cell is the least of 1 + 1, 2 + 1 and 1 + 0, which is 1:
  // delete the "a".
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
  return d[a.size()][b.size()];
}

// Distances count bytes, not characters: "密码" is six bytes in UTF-8 and "密" three, giving 3. The
// row with 300 letters gives 299, more than an 8-bit counter can hold.
TEST(EditDistance, Table) {
  struct Case {
    std::string a, b;
    int distance;
  } cases[] = {
      {"flaw", "lawn", 2}, {"", "", 0},       {"", "abc", 3},          {"kitten", "sitting", 3},
      {"Abc", "abc", 1},   {"密码", "密", 3},  {std::string(300, 'x'), "x", 299},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // Swapping the texts turns insertions into deletions, so the distance must stay the same.
    EXPECT_EQ(StringDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(EditDistance, AgreesWithFullMatrixOnRandomTexts) {
  // The fixed seed gives the same texts on each run of a build, so the round number printed on
  // failure is enough to find them again.
  std::mt19937 random(20261217);
  auto text = [&random](size_t maxLength) {
    std::string out(std::uniform_int_distribution<size_t>(0, maxLength)(random), '\0');
    // A small alphabet with high bytes makes matches and near-misses common.
    for (char& c : out) c = "ab\xb5\xc3\xff"[random() % 5];
    return out;
  };
  // The first 1900 rounds use up to 20 bytes, where short and empty texts are common; the last 100
  // go up to 400, since the matrix costs time and memory in proportion to the product of both
  // lengths.
  for (int round = 0; round < 2000; ++round) {
    std::string a = text(round < 1900 ? 20 : 400), b = text(round < 1900 ? 20 : 400);
    ASSERT_EQ(StringDistance(a, b), MatrixDistance(a, b)) << round;
  }
}

}  // namespace
