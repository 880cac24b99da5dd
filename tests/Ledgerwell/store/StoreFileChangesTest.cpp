// A store file that another program replaced while the store was loaded:
// the next save and the next showing of the store take its changes in, an
// item changed on both sides is asked about, and a file that no longer reads
// as the store is never written over.

#include <QDir>

#include <algorithm>
#include <ctime>
#include <functional>

#include "platform/Clock.h"

#include "tests/Ledgerwell/FrontSupport.h"

using platform::ui::Answer;

namespace {

const QString kCaption = QStringLiteral("存储文件已被其他程序修改");

QString BothChanged(const QString& name, const QString& path) {
  return QStringLiteral(
             "条目[%1]在文件%2和内存中都被修改了.\n"
             "是:保留我的\n否:采用文件的\n取消:都保留(文件中的一份名为[%1(磁盘)])")
      .arg(name, path);
}

class FileChangesTest : public FrontTest {
 protected:
  // Opens the store and types text at the end of the item's value.
  void Edit(const QString& name, const QString& text) {
    Select(name);
    view->OnEditItem();
    TypeValue(text);
  }
  std::vector<std::string> StoredNames(const QString& path, const std::string& password = {}) {
    CLedgerwellStand store;
    std::string error;
    store.SetStorePath(path.toStdString());
    if (!password.empty()) store.SetPassword(password);
    EXPECT_EQ(store.Open(path.toStdString(), error), STAND_OK) << error;
    std::vector<std::string> names;
    store.GetNameList(names);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileChangesTest, AnItemAddedOutsideSurvivesTheNextSaveBesideTheEdit) {
  const QString path = MakeStore("work.qly", {{"one", "1"}, {"two", "2"}});
  front->OpenDataFile(path);
  Edit("one", "!");
  world.ReplaceStore("work.qly", {{"one", "1"}, {"two", "2"}, {"外部新增", "outside"}});
  EXPECT_TRUE(view->OnSave());
  EXPECT_EQ(StoredValue(path, "one"), "1!");
  EXPECT_EQ(StoredValue(path, "外部新增"), "outside");
  EXPECT_TRUE(ComboEntries().contains("外部新增"));
  EXPECT_EQ(host->edit->toPlainText(), "1!");

  // Deleted outside and unchanged here: it stays deleted.
  Edit("two", "?");
  world.ReplaceStore("work.qly", {{"one", "1!"}, {"two", "2"}});
  EXPECT_TRUE(view->OnSave());
  EXPECT_EQ(StoredNames(path), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(StoredValue(path, "two"), "2?");
  EXPECT_FALSE(ComboEntries().contains("外部新增"));
}

// The recent menu, a hand-over, the quick list, the history and a script
// all show a loaded store again through the same open.
TEST_F(FileChangesTest, ShowingALoadedStoreAgainReadsItsFileOrMergesAndSaves) {
  const QString path = MakeStore("work.qly", {{"one", "1"}});
  const QString other = MakeStore("other.qly", {{"x", "1"}});
  front->OpenDataFile(path);
  front->OpenDataFile(other);
  world.ReplaceStore("work.qly", {{"one", "1"}, {"外部新增", "a"}});
  front->OpenDataFile(path);  // nothing unsaved: the file is read again
  EXPECT_TRUE(ComboEntries().contains("外部新增"));
  EXPECT_EQ(StoredValue(path, "外部新增"), "a");

  Edit("one", "!");
  front->OpenDataFile(other);
  world.ReplaceStore("work.qly", {{"one", "1"}, {"外部新增", "a"}, {"外部二", "b"}});
  front->OpenDataFile(path);  // unsaved changes: merged and written at once
  EXPECT_TRUE(ComboEntries().contains("外部二"));
  EXPECT_EQ(StoredValue(path, "one"), "1!");
  EXPECT_EQ(StoredValue(path, "外部二"), "b");
}

TEST_F(FileChangesTest, AnItemChangedOnBothSidesIsAskedAbout) {
  const struct {
    const char* store;
    Answer answer;
    const char* kept;
    const char* copy;  // the file's value under "k(磁盘)", when kept
  } cases[] = {
      {"mine.qly", Answer::Yes, "v mine", nullptr},
      {"theirs.qly", Answer::No, "v file", nullptr},
      {"both.qly", Answer::Cancel, "v mine", "v file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    const QString path = MakeStore(c.store, {{"k", "v"}, {"other", "o"}});
    front->OpenDataFile(path);
    Edit("k", " mine");
    world.ReplaceStore(c.store, {{"k", "v file"}, {"other", "o2"}});
    prompts->ExpectMessage(BothChanged("k", path), c.answer, kCaption);
    EXPECT_TRUE(view->OnSave());
    EXPECT_EQ(StoredValue(path, "k"), c.kept);
    EXPECT_EQ(StoredValue(path, "other"), "o2");
    EXPECT_EQ(StoredValue(path, "k(磁盘)"), c.copy ? c.copy : "");
    EXPECT_EQ(ComboEntries().contains("k(磁盘)"), c.copy != nullptr);
    EXPECT_EQ(host->edit->toPlainText(), c.kept);
  }
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another password, or a file that is no store any more: the file stays as
// it is and the store goes to a new file beside it, named by the time.
TEST_F(FileChangesTest, AFileThatNoLongerReadsAsTheStoreIsNeverWrittenOver) {
  const time_t now = 1797000000;
  platform::SetTimeSource([now] { return now; });
  char when[32];
  const std::tm local = platform::LocalTime(now);
  std::strftime(when, sizeof when, "%Y%m%d_%H%M%S", &local);
  const struct {
    const char* what;
    std::function<void(const QString&)> replace;
  } cases[] = {
      {"another password", [&](const QString& name) { world.ReplaceStore(name, {{"k", "theirs"}}, "pw2"); }},
      {"not a store", [&](const QString& name) { world.ReplaceFile(name, "PNG\x1a\x0a junk"); }},
      {"an empty file", [&](const QString& name) { world.ReplaceFile(name, ""); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QStringLiteral("s%1").arg(++n);
    const QString path = MakeStore(name + ".qly", {{"k", "v"}}, "pw");
    prompts->ExpectChoice(platform::ui::ScriptedPromptService::Kind::Password, QString("pw"));
    front->OpenDataFile(path);
    Edit("k", " mine");
    c.replace(name + ".qly");
    const QByteArray before = Bytes(path);

    const QString beside = world.Path(QStringLiteral("%1.%2.qly").arg(name, when));
    prompts->ExpectMessage(QStringLiteral("存储文件%1已被其他程序改变,不能再作为本存储读取(密码不同或已不是存储文件),"
                                          "没有覆盖它.\n存储已写入:%2")
                               .arg(path, beside),
                           Answer::Ok, kCaption);
    EXPECT_TRUE(view->OnSave());
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(StoredValue(beside, "k", "pw"), "v mine");
    // Saved beside, so closing has nothing left to write over the file.
    EXPECT_TRUE(front->SaveModifiedStores().isEmpty());
    EXPECT_EQ(Bytes(path), before);
  }
  platform::SetTimeSource(nullptr);
  QFile log(world.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("没有覆盖它")), 3);
}

}  // namespace
