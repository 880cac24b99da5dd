// Embedded files through the main window: import, export and open, watched
// exports read back after the user's answer, export of all embedded files
// with the list editor, and closing while a change question is open.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

#include "Ledgerwell/embedded/EmbeddedFiles.h"
#include "Ledgerwell/embedded/WorkingCopies.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "common/LedgerwellStand.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "tests/Ledgerwell/DialogSupport.h"

using namespace res;
using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

namespace {

const QString kChanged = QStringLiteral("文件更改");
const QString kDuplicate = QStringLiteral("重复打开文件");
// 2024-01-01 12:00:00 UTC.
constexpr time_t kSourceTime = 1704110400;

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QTest::qWait(20);
  return done();
}

mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A save the way an editor writes it, on a later clock tick than the export.
void Save(const QString& path, const QByteArray& bytes) {
  QTest::qWait(20);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

class EmbeddedTest : public DialogTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    DialogTest::SetUp();
    Start();
    Files().SetOpener([this](const QString& path) {
      opened_ << path;
      return true;
    });
  }
  void TearDown() override {
    DialogTest::TearDown();
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  CEmbeddedFiles& Files() { return dlg_->Embedded(); }
  QComboBox* Combo() { return static_cast<QComboBox*>(dlg_->Control(IDC_ITEM_NAME)); }

  // A source file with a fixed modification time.
  QString Source(const QString& name, const QByteArray& bytes) {
    const QString path = world_.Write(name, bytes);
    const timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
    utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, 0);
    return path;
  }
  // A store file holding the text item "note", opened in the window.
  QString OpenStore(const QString& name, const std::string& password = {}) {
    const QString path = world_.Path(name);
    CLedgerwellStand store;
    std::string error;
    store.Open(path.toStdString(), error);
    store.SetValue("note", "text");
    if (!password.empty()) {
      store.SetPassword(password);
      prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString::fromStdString(password));
    }
    EXPECT_EQ(store.Save(path.toStdString(), error), 0) << error;
    dlg_->OpenDataFile(path);
    EXPECT_EQ(dlg_->GetDataFile(), path);
    return path;
  }
  void Import(const QString& item, const QString& source) {
    Combo()->setEditText(item);
    prompts_->ExpectMessage(QStringLiteral("导入文件将覆盖原有数值,继续吗?"), Answer::Yes,
                            QStringLiteral("数值覆盖提醒"));
    prompts_->ExpectChoice(ScriptedPromptService::Kind::OpenFile, source);
    dlg_->RunCommand(ID_IMPORT_EMBEDDED);
  }
  // The edit command's chooser: 6 edits (a watched export), 9 views.
  // then adds what the export asks after the chooser.
  void Choose(const QString& item, int code, const std::function<void()>& then = {}) {
    Combo()->setEditText(item);
    prompts_->ExpectFileOperation(code);
    if (then) then();
    dlg_->RunCommand(ID_ITEM_EDIT);
  }
  void ExpectDuplicateQuestion(const QString& store, Answer answer) {
    prompts_->ExpectMessage(
        QStringLiteral("内嵌文件被已经被打开\r\n所属[doc-%1]\r\n\r\n是 继续打开将关闭上次打开的文件的监控.\r\n否 "
                       "将直接打开上次导出的文件[如果文件已经被打开，可能会失败。]\r\n是否继续打开?")
            .arg(store),
        answer, kDuplicate);
  }
  QString WatchedExport(const QString& item) {
    Choose(item, 6);
    return opened_.isEmpty() ? QString() : opened_.last();
  }
  // The bytes of an item as the store file on disk holds them.
  QByteArray StoredFile(const QString& store, const std::string& item,
                        const std::string& password = {}) {
    CLedgerwellStand reader;
    std::string error;
    reader.SetStorePath(store.toStdString());
    if (!password.empty()) reader.SetPassword(password);
    EXPECT_EQ(reader.Open(store.toStdString(), error), 0) << error;
    const QString out = world_.Path("check.out");
    QFile::remove(out);
    if (!reader.ExtractFile(out.toStdString(), item, error)) return "<none>";
    return ReadAll(out);
  }
  void ExpectChangeQuestion(const QString& file, const QString& item, const QString& store,
                            Answer answer, std::function<void()> whileShown = {}) {
    prompts_->ExpectMessage(
        QStringLiteral("一个被编辑的内部文件:%1 被更改，是否重新装入.\r\n所属[%2-%3]")
            .arg(file, item, store),
        answer, kChanged, std::move(whileShown));
  }
  void ExpectRemoveQuestion(const QString& file, Answer answer) {
    prompts_->ExpectMessage(QStringLiteral("是否删除对内部文件:%1 的监控?").arg(file), answer,
                            kChanged);
  }
  // The working copies the next start names, "<path>*" for one marked as
  // holding edits the store lacks.
  QStringList ListedCopies() {
    QStringList listed;
    for (const CWorkingCopies::LeftCopy& copy : CWorkingCopies(*app_).LeftOver())
      listed << copy.path + (copy.changed ? "*" : "");
    return listed;
  }
  QStringList DocsFiles() const {
    return QDir(world_.Path(".docs")).entryList(QDir::Files | QDir::Hidden);
  }

  QStringList opened_;

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

}  // namespace

TEST_F(EmbeddedTest, ImportedFileExportsAsAPrivateWatchedCopyWithItsSummary) {
  OpenStore("notes.qly");
  QByteArray bytes(1 << 20, '\0');
  for (int i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i % 251);
  const QString source = Source("report_20240101_120000.bin", bytes);
  Import("doc", source);
  Import("doc", source);  // the name stays in the combo once
  EXPECT_EQ(dlg_->GetEditText(),
            QStringLiteral("%1类型文件\r\n文件修改时间为:2024-01-01 12:00:00\r\n文件大小为:1048576\r\n"
                           "原始文件:%2\r\n")
                .arg(".bin", source));
  int listed = 0;
  for (int i = 0; i < Combo()->count(); ++i) listed += Combo()->itemText(i) == "doc";
  EXPECT_EQ(listed, 1);

  const QString exported = WatchedExport("doc");
  EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(world_.Path(".docs")) +
                                 "/report_\\d{8}_\\d{6}\\.bin")
                  .match(exported)
                  .hasMatch())
      << exported.toStdString();
  EXPECT_EQ(ReadAll(exported), bytes);
  struct stat st {};
  ASSERT_EQ(stat(exported.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(dlg_->isVisible());  // hidden as after opening a value
  EXPECT_EQ(Files().WatchedFileCount(), 1);
}

// The outside editor's command on an embedded file edits the file itself: a
// watched export, and nothing of the summary goes to an editor.
TEST_F(EmbeddedTest, TheOutsideEditorOnAnEmbeddedFileEditsAWatchedExport) {
  OpenStore("notes.qly");
  Import("doc", Source("a.txt", "text"));
  dlg_->RunCommand(ID_EDIT_EXTERNALLY);
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_EQ(ReadAll(opened_.last()), "text");
  EXPECT_EQ(Files().WatchedFileCount(), 1);
}

TEST_F(EmbeddedTest, AChangedExportIsStoredOnYes) {
  const QString store = OpenStore("notes.qly");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  ExpectChangeQuestion(exported, "doc", store, Answer::Yes);
  ExpectRemoveQuestion(exported, Answer::Yes);
  Save(exported, "second version");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  EXPECT_EQ(Files().WatchedFileCount(), 0);
  EXPECT_TRUE(dlg_->GetEditText().contains(QStringLiteral("文件大小为:14\r\n")));
  ASSERT_TRUE(dlg_->Items().OnSave());
  EXPECT_EQ(StoredFile(store, "doc"), "second version");
}

TEST_F(EmbeddedTest, ADeclinedChangeIsAskedAgainOnlyAfterTheNextOne) {
  const QString store = OpenStore("notes.qly");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  ExpectChangeQuestion(exported, "doc", store, Answer::No);
  ExpectRemoveQuestion(exported, Answer::No);
  Save(exported, "declined");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  QTest::qWait(600);  // nothing more is asked meanwhile
  ExpectChangeQuestion(exported, "doc", store, Answer::Yes);
  ExpectRemoveQuestion(exported, Answer::No);
  Save(exported, "taken");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  ASSERT_TRUE(dlg_->Items().OnSave());
  EXPECT_EQ(StoredFile(store, "doc"), "taken");
}

// The editor saves again while the question is up: what is read after the
// answer is the newest, and that state is not asked about once more.
TEST_F(EmbeddedTest, AChangeWhileTheQuestionIsUpStoresTheNewestBytes) {
  const QString store = OpenStore("notes.qly");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  ExpectChangeQuestion(exported, "doc", store, Answer::Yes, [&] {
    Save(exported, "newest bytes");
    QTest::qWait(400);  // the watcher sees that save meanwhile
  });
  ExpectRemoveQuestion(exported, Answer::No);
  Save(exported, "older");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  QTest::qWait(600);
  ASSERT_TRUE(dlg_->Items().OnSave());
  EXPECT_EQ(StoredFile(store, "doc"), "newest bytes");
}

// The change goes only into the item's own store: when that store does not
// open (its password declined) nothing is written anywhere.
TEST_F(EmbeddedTest, NothingIsWrittenWhenTheItemsStoreDoesNotOpen) {
  const QString locked = OpenStore("locked.qly", "pw");
  Import("doc", Source("a.txt", "first"));
  ASSERT_TRUE(dlg_->Items().OnSave());
  const QString exported = WatchedExport("doc");
  const QString other = OpenStore("other.qly");
  ExpectChangeQuestion(exported, "doc", locked, Answer::Yes);
  prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, std::nullopt);
  Save(exported, "changed");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  QTest::qWait(300);
  EXPECT_NE(dlg_->GetDataFile(), locked);
  EXPECT_FALSE(dlg_->Front().Current().IsFile("doc"));
  EXPECT_EQ(StoredFile(other, "doc"), "<none>");
  EXPECT_EQ(StoredFile(locked, "doc", "pw"), "first");
  embedded::WatchEntry entry;
  ASSERT_TRUE(Files().Watcher().GetWatch(exported.toStdString(), entry));
  EXPECT_FALSE(entry.identity.IsRead());  // asked again at the next look
}

TEST_F(EmbeddedTest, CancellingTheSaveChooserExportsNothing) {
  OpenStore("notes.qly");
  Import("doc", Source("a.txt", "first"));
  Choose("doc", 9, [&] {
    prompts_->ExpectChoice(ScriptedPromptService::Kind::SaveFile, std::nullopt);
  });
  EXPECT_TRUE(DocsFiles().isEmpty());
  EXPECT_TRUE(opened_.isEmpty());
  EXPECT_EQ(Files().WatchedFileCount(), 0);
}

// A link planted at the chosen target is replaced; the file it named keeps
// its bytes.
TEST_F(EmbeddedTest, AnExportToAChosenTargetReplacesALinkThere) {
  OpenStore("notes.qly");
  Import("doc", Source("a.txt", "secret"));
  const QString victim = world_.Write("victim.txt", "untouched");
  const QString target = world_.Path("chosen.txt");
  ASSERT_TRUE(QFile::link(victim, target));
  prompts_->ExpectChoice(ScriptedPromptService::Kind::SaveFile, target);
  dlg_->RunCommand(ID_EXPORT_EMBEDDED);
  EXPECT_FALSE(QFileInfo(target).isSymLink());
  EXPECT_EQ(ReadAll(target), "secret");
  EXPECT_EQ(ReadAll(victim), "untouched");
  EXPECT_EQ(opened_, QStringList{target});
  EXPECT_EQ(Files().WatchedFileCount(), 0);
}

// A file exported where the user chose is an ordinary document: the umask
// decides a new one's mode, a replaced one keeps its own.
TEST_F(EmbeddedTest, AnExportToAChosenPlaceGetsTheUsualMode) {
  OpenStore("notes.qly");
  Import("doc", Source("a.txt", "shared"));
  const mode_t saved = umask(022);
  const QString fresh = world_.Path("fresh.txt");
  const QString kept = world_.Write("kept.txt", "old");
  chmod(kept.toLocal8Bit().constData(), 0640);
  for (const auto& [target, mode] : {std::pair{fresh, 0644u}, std::pair{kept, 0640u}}) {
    prompts_->ExpectChoice(ScriptedPromptService::Kind::SaveFile, target);
    dlg_->RunCommand(ID_EXPORT_EMBEDDED);
    struct stat st {};
    ASSERT_EQ(stat(target.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << target.toStdString();
    EXPECT_EQ(ReadAll(target), "shared");
  }
  umask(saved);
}

// With no handler for the type nothing opens: the user is told, the log
// says so and the window stays.
TEST_F(EmbeddedTest, AnExportNothingOpensIsToldAndTheWindowStays) {
  OpenStore("notes.qly");
  Import("doc", Source("a.txt", "text"));
  Files().SetOpener([](const QString&) { return false; });
  const QString target = world_.Path("out.txt");
  prompts_->ExpectChoice(ScriptedPromptService::Kind::SaveFile, target);
  prompts_->ExpectMessage(QStringLiteral("无法打开:%1").arg(target), Answer::Ok);
  dlg_->RunCommand(ID_EXPORT_EMBEDDED);
  EXPECT_TRUE(dlg_->isVisible());
  QFile log(world_.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("无法打开:%1").arg(target)));
}

TEST_F(EmbeddedTest, ImportingWithoutAnItemNameSaysWhatIsMissing) {
  OpenStore("notes.qly");
  Combo()->setEditText("");
  prompts_->ExpectMessage(QStringLiteral("没有条目名称:请先在上面输入要导入文件的条目名称"), Answer::Ok);
  dlg_->RunCommand(ID_IMPORT_EMBEDDED);
}

// Encoding a large file takes seconds: the window's events go on meanwhile
// and its progress reaches the whole.
TEST_F(EmbeddedTest, ImportingALargeFileKeepsTheWindowsEventsRunning) {
  OpenStore("notes.qly");
  const QString source = Source("big.bin", QByteArray(32 << 20, 'b'));
  auto* progress = dlg_->findChild<QProgressBar*>();
  ASSERT_NE(progress, nullptr);
  std::vector<int> shown;
  QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) { shown.push_back(value); });
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  Import("big", source);
  EXPECT_GT(ticks, 0);
  ASSERT_GT(shown.size(), 1u);
  EXPECT_EQ(shown.back(), 100);
  EXPECT_TRUE(dlg_->GetEditText().contains(QStringLiteral("文件大小为:33554432\r\n")));
}

// A second watched export of an item: Yes makes a new one and moves the
// watch to it; No opens the older one as it is, edits and watch kept;
// Cancel does nothing. The older export is never emptied.
TEST_F(EmbeddedTest, ASecondExportOfAWatchedItemFollowsTheAnswer) {
  struct Case {
    Answer answer;
    int files;
    bool newOpened;
  };
  for (const Case& c : {Case{Answer::Yes, 2, true}, Case{Answer::No, 1, false},
                        Case{Answer::Cancel, 1, false}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    QDir(world_.Path(".docs")).removeRecursively();
    const QString store = OpenStore("notes.qly");
    Import("doc", Source("a.txt", "stored"));
    const QString older = WatchedExport("doc");
    ExpectChangeQuestion(older, "doc", store, Answer::No);
    ExpectRemoveQuestion(older, Answer::No);
    Save(older, "edited in the export");
    ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
    opened_.clear();

    Choose("doc", 6, [&] { ExpectDuplicateQuestion(store, c.answer); });
    EXPECT_EQ(DocsFiles().size(), c.files);
    EXPECT_EQ(ReadAll(older), "edited in the export");
    std::string watched;
    ASSERT_TRUE(Files().Watcher().FindWatchByItem(u"doc", store.toStdU16String(), watched));
    EXPECT_EQ(QString::fromStdString(watched) == older, !c.newOpened);
    if (c.answer == Answer::Cancel)
      EXPECT_TRUE(opened_.isEmpty());
    else
      EXPECT_EQ(opened_, QStringList{QString::fromStdString(watched)});
    EXPECT_EQ(Files().WatchedFileCount(), 1);
    Files().Watcher().RemoveWatch(watched);
  }
}

TEST_F(EmbeddedTest, NoAnswerMakesAGoneOlderExportAgain) {
  const QString store = OpenStore("notes.qly");
  Import("doc", Source("a.txt", "stored"));
  const QString older = WatchedExport("doc");
  ASSERT_TRUE(QFile::remove(older));
  Choose("doc", 6, [&] { ExpectDuplicateQuestion(store, Answer::No); });
  EXPECT_EQ(ReadAll(older), "stored");
  EXPECT_EQ(opened_.last(), older);
  QTest::qWait(500);  // made again by the export itself: no change to ask about
}

// A save made while a helper program runs in the window's place is asked
// about once the program has ended and the window is back.
TEST_F(EmbeddedTest, AChangeDuringAHelperProgramIsAskedAfterItEnds) {
  const QString store = OpenStore("notes.qly");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  bool returned = false;
  ExpectChangeQuestion(exported, "doc", store, Answer::Yes, [&] {
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ProgramRunning());
  });
  ExpectRemoveQuestion(exported, Answer::Yes);
  QTimer::singleShot(100, [&] { Save(exported, "saved meanwhile"); });
  setenv("PROBE_SLEEP_MS", "1200", 1);
  EXPECT_TRUE(RunProgramAndWait(*dlg_, {QUILLERY_PROCESS_PROBE}));
  unsetenv("PROBE_SLEEP_MS");
  returned = true;
  EXPECT_EQ(prompts_->Shown().size(), 3);  // only what the export asked
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  ASSERT_TRUE(dlg_->Items().OnSave());
  EXPECT_EQ(StoredFile(store, "doc"), "saved meanwhile");
}

class ExportAllTest : public EmbeddedTest {
 protected:
  void SetUp() override {
    EmbeddedTest::SetUp();
    QDir().mkpath(world_.Path("home"));
    ASSERT_TRUE(QFile::link(QUILLERY_PROCESS_PROBE, world_.Path("home/Rowan_Panel")));
    app_->Settings().WriteProfileString("SystemConfig", "HomeDirectory", world_.Path("home") + '/');
  }
  void TearDown() override {
    unsetenv("PROBE_INI_SET");
    EmbeddedTest::TearDown();
  }
  std::string ListValue(const std::string& key) {
    return platform::ReadProfileString("EXPORT_ALL_FILE_SEG", key, "<none>",
                                       world_.Path(".docs/notes.exp_all_file.ini").toStdString());
  }
};

// Two items whose files share a base name get distinct targets; the rows
// the user edited are exported as edited, a failing row is told and the
// next one still follows.
TEST_F(ExportAllTest, EveryEmbeddedFileGoesWhereTheEditedListSays) {
  OpenStore("notes.qly");
  Import("a", Source("report_20240101_120000.txt", "A"));
  Import("b", Source("report.txt", "B"));
  const QString out = world_.Path("out");
  QDir().mkpath(out);
  const std::string edits = "EXPORT_ALL_FILE_NUM=3\nEXPORT_ALL_FILE_NAME_1=note\n"
                            "EXPORT_ALL_FILE_NAME_2=b\nEXPORT_ALL_FILE_NAME2_2=" +
                            (out + "/renamed.txt").toStdString();
  setenv("PROBE_INI_SET", edits.c_str(), 1);
  prompts_->ExpectChoice(ScriptedPromptService::Kind::ChooseFolder, out);
  prompts_->ExpectMessage(QStringLiteral("不是文件类型"), Answer::Ok);
  dlg_->RunCommand(ID_EXPORT_ALL_EMBEDDED);

  EXPECT_EQ(ListValue("EXPORT_ALL_FILE_NAME_0"), "a");
  EXPECT_EQ(ListValue("EXPORT_ALL_FILE_NAME2_0"), (out + "/report.txt").toStdString());
  EXPECT_EQ(ListValue("EXPORT_ALL_FILE_NAME2_1"), (out + "/report_1.txt").toStdString());
  EXPECT_EQ(ReadAll(out + "/report.txt"), "A");
  EXPECT_EQ(ReadAll(out + "/renamed.txt"), "B");
  struct stat st {};
  ASSERT_EQ(stat((out + "/report.txt").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~Umask());
  EXPECT_FALSE(QFile::exists(out + "/report_1.txt"));
  EXPECT_TRUE(opened_.isEmpty());
  EXPECT_EQ(Files().WatchedFileCount(), 0);
}

TEST_F(ExportAllTest, AStoreWithoutEmbeddedFilesAsksForNoFolder) {
  OpenStore("notes.qly");
  prompts_->ExpectMessage(QStringLiteral("没有内嵌文件"), Answer::Ok);
  dlg_->RunCommand(ID_EXPORT_ALL_EMBEDDED);
  EXPECT_EQ(ListValue("EXPORT_ALL_FILE_NUM"), "<none>");
}

// The delayed exit waits for the change question however long it stays up,
// then closes, and the store keeps what the answer read back.
TEST_F(EmbeddedTest, ClosingWhileAChangeQuestionIsUpSavesTheReload) {
  const QString store = OpenStore("notes.qly");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  prompts_->ExpectMessage(QStringLiteral("退出?(将会做一些收尾工作，在3秒后退出)"), Answer::Yes,
                          QStringLiteral("退出"));
  dlg_->close();
  ExpectChangeQuestion(exported, "doc", store, Answer::Yes, [] { QTest::qWait(3600); });
  ExpectRemoveQuestion(exported, Answer::No);
  Save(exported, "changed at the end");
  ASSERT_TRUE(finished_->wait(10000));
  EXPECT_TRUE(prompts_->Finished());
  EXPECT_EQ(StoredFile(store, "doc"), "changed at the end");
}

namespace {

// A protected store's watched export is a working copy: it goes when its
// watching ends, unless it holds a change that never went back.
TEST_F(EmbeddedTest, AProtectedStoresWorkingCopyGoesWhenItsWatchingEnds) {
  const QString store = OpenStore("secret.qly", "pw");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  ASSERT_TRUE(QFile::exists(exported));
  ExpectChangeQuestion(exported, "doc", store, Answer::Yes);
  ExpectRemoveQuestion(exported, Answer::Yes);
  Save(exported, "second");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  EXPECT_FALSE(QFile::exists(exported));

  // Declined: the copy holds what the store lacks, so the window's end
  // keeps it for the next start to name.
  const QString again = WatchedExport("doc");
  ExpectChangeQuestion(again, "doc", store, Answer::No);
  ExpectRemoveQuestion(again, Answer::No);
  Save(again, "declined");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  dlg_->EndSession();
  EXPECT_EQ(ReadAll(again), "declined");
  EXPECT_EQ(ListedCopies(), QStringList{again + "*"});
  EXPECT_EQ(StoredFile(store, "doc", "pw"), "second");
}

// The older copy may still be open in an editor: what is saved there still
// reaches the store after a second edit made a new copy.
TEST_F(EmbeddedTest, ASecondEditOfAProtectedStoresFileKeepsTheFirstCopyWatched) {
  const QString store = OpenStore("secret.qly", "pw");
  Import("doc", Source("a.txt", "first"));
  const QString older = WatchedExport("doc");
  Choose("doc", 6, [&] { ExpectDuplicateQuestion(store, Answer::Yes); });
  const QString newer = opened_.last();
  ASSERT_NE(newer, older);
  EXPECT_EQ(Files().WatchedFileCount(), 2);
  ExpectChangeQuestion(older, "doc", store, Answer::Yes);
  ExpectRemoveQuestion(older, Answer::Yes);
  Save(older, "saved in the first editor");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  EXPECT_FALSE(QFile::exists(older));
  ASSERT_TRUE(dlg_->Items().OnSave());
  EXPECT_EQ(StoredFile(store, "doc", "pw"), "saved in the first editor");
  dlg_->EndSession();
  EXPECT_TRUE(DocsFiles().isEmpty()) << DocsFiles().join(' ').toStdString();
  EXPECT_TRUE(ListedCopies().isEmpty());
}

// Stopping the watch of a copy whose edit was declined asks before the copy
// goes, saying what is lost; a copy kept is named at the next start.
TEST_F(EmbeddedTest, StoppingTheWatchOfADeclinedEditAsksBeforeItsCopyGoes) {
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    SCOPED_TRACE(static_cast<int>(answer));
    const QString store = OpenStore(answer == Answer::No ? "kept.qly" : "dropped.qly", "pw");
    Import("doc", Source("a.txt", "first"));
    const QString copy = WatchedExport("doc");
    ExpectChangeQuestion(copy, "doc", store, Answer::No);
    ExpectRemoveQuestion(copy, Answer::Yes);
    prompts_->ExpectMessage(
        QStringLiteral("内嵌文件的临时副本:%1 含有存储中没有的更改.\r\n删除它将丢失这些更改,是否删除?").arg(copy),
        answer, kChanged);
    Save(copy, "declined edit");
    ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
    EXPECT_EQ(Files().WatchedFileCount(), 0);
    EXPECT_EQ(ReadAll(copy), answer == Answer::No ? QByteArray("declined edit") : QByteArray("<none>"));
    EXPECT_EQ(ListedCopies(), answer == Answer::No ? QStringList{copy + "*"} : QStringList{});
    if (answer == Answer::No) QFile::remove(copy);
  }
}

TEST_F(EmbeddedTest, AWorkingCopyChangedSinceItsLastReadBackStaysAtSessionEndAndIsLogged) {
  OpenStore("secret.qly", "pw");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  Save(exported, "unsaved work");
  dlg_->EndSession();  // before the watcher reports the save
  EXPECT_EQ(ReadAll(exported), "unsaved work");
  EXPECT_EQ(ListedCopies(), QStringList{exported + "*"});
  QFile log(world_.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(exported));
}

TEST_F(EmbeddedTest, AnUnprotectedStoresExportIsTheUsersFileAndStays) {
  const QString store = OpenStore("notes.qly");
  Import("doc", Source("a.txt", "first"));
  const QString exported = WatchedExport("doc");
  ExpectChangeQuestion(exported, "doc", store, Answer::Yes);
  ExpectRemoveQuestion(exported, Answer::Yes);
  Save(exported, "second");
  ASSERT_TRUE(WaitUntil([&] { return prompts_->Finished(); }));
  const QString again = WatchedExport("doc");
  dlg_->EndSession();
  EXPECT_EQ(ReadAll(exported), "second");
  EXPECT_TRUE(QFile::exists(again));
}

// A run that ends without its close sequence (kill -9) leaves its working
// copies; every start names them, marking one that holds an edit the store
// lacks, and only Yes removes them: Enter on the real box keeps them.
TEST_F(EmbeddedTest, WorkingCopiesLeftOnDiskAreNamedAtEveryStartUntilRemoved) {
  const QString store = OpenStore("secret.qly", "pw");
  Import("doc", Source("a.txt", "first"));
  Import("sheet", Source("b.txt", "second"));
  ASSERT_TRUE(dlg_->Items().OnSave());
  // No answer: the list is shown in a real box and Enter is pressed.
  auto restart = [&](const QString& listed, std::optional<Answer> answer) {
    app_->SetMainWindow(nullptr);
    finished_.reset();
    dlg_.reset();  // no close sequence
    dlg_ = std::make_unique<CLedgerwellDlg>(*app_);
    dlg_->SetHotKeyService(std::make_unique<platform::ui::RecordingHotKeys>());
    app_->SetMainWindow(dlg_.get());
    finished_ = std::make_unique<QSignalSpy>(dlg_.get(), &QDialog::finished);
    const QString question =
        QStringLiteral("以下内嵌文件的临时副本仍在磁盘上:\n%1\n是否删除它们?").arg(listed);
    std::unique_ptr<platform::ui::PromptService> scripted;
    QString shown;
    QTimer enter;
    if (!answer) {
      scripted = platform::ui::InstallPrompts(std::make_unique<platform::ui::QtPromptService>());
      QObject::connect(&enter, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          shown = box->text();
          QTest::keyClick(box, Qt::Key_Return);
        }
      });
      enter.start(20);
    } else if (!listed.isEmpty()) {
      prompts_->ExpectMessage(question, *answer, QStringLiteral("内嵌文件"));
    }
    Start();
    if (scripted) {
      platform::ui::InstallPrompts(std::move(scripted));
      EXPECT_EQ(shown, question);
    }
    EXPECT_TRUE(prompts_->Finished());
    Files().SetOpener([this](const QString& path) {
      opened_ << path;
      return true;
    });
    prompts_->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
    dlg_->OpenDataFile(store);
  };
  const QString kept = WatchedExport("doc");
  const QString edited = WatchedExport("sheet");
  Save(edited, "edit never read back");
  const QString listed = kept + "\n" + edited + QStringLiteral(" [含有存储中没有的更改]");
  restart(listed, std::nullopt);
  EXPECT_TRUE(QFile::exists(kept));
  EXPECT_EQ(ReadAll(edited), "edit never read back");
  restart(listed, Answer::No);  // named again
  EXPECT_TRUE(QFile::exists(kept));
  EXPECT_TRUE(QFile::exists(edited));
  restart(listed, Answer::Yes);
  EXPECT_FALSE(QFile::exists(kept));
  EXPECT_FALSE(QFile::exists(edited));
  restart({}, Answer::No);
  EXPECT_EQ(StoredFile(store, "doc", "pw"), "first");
}

// The list of working copies is read at the next start, by this version or
// an older one, whatever the settings mode: it stays in the registry under
// the keys and value forms it always had.
TEST(WorkingCopyList, StaysInTheRegistryUnderItsKeys) {
  TempWorld world;
  CLedgerwellApp app("Quillery");
  app.SetConfigFile(world.Write("conf.ini", "; settings\n"));
  const platform::Registry registry("Quillery");
  const auto stored = [&](const std::string& key) {
    return registry.GetString("EMBEDDED_WORK_COPY", key, "<none>");
  };
  const auto count = [&] { return registry.GetInt("EMBEDDED_WORK_COPY", "WORK_COPY_NUM", -1); };
  const std::string copy = world.Write("副本 a.txt", "work").toStdString();
  embedded::FileTime now;
  ASSERT_TRUE(embedded::GetFileModificationTime(copy, now));
  const std::string state = std::to_string(now.identity.mtimeNs) + " " +
                            std::to_string(now.identity.size) + " " +
                            std::to_string(now.identity.inode);

  CWorkingCopies(app).Add(copy, now.identity);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(stored("WORK_COPY_0"), copy);
  EXPECT_EQ(stored("WORK_COPY_STATE_0"), state);
  EXPECT_EQ(platform::ReadProfileString("EMBEDDED_WORK_COPY", "WORK_COPY_NUM", "<none>",
                                        world.Path("conf.ini").toStdString()),
            "<none>");

  // A list as an older run left it: a copy gone meanwhile leaves it, one
  // without a state may hold changes.
  platform::Registry older("Quillery");
  older.SetInt("EMBEDDED_WORK_COPY", "WORK_COPY_NUM", 3);
  older.SetString("EMBEDDED_WORK_COPY", "WORK_COPY_0", world.Path("gone.txt").toStdString());
  older.SetString("EMBEDDED_WORK_COPY", "WORK_COPY_1", copy);
  older.SetString("EMBEDDED_WORK_COPY", "WORK_COPY_STATE_1", state);
  const std::string other = world.Write("b.txt", "other").toStdString();
  older.SetString("EMBEDDED_WORK_COPY", "WORK_COPY_2", other);
  older.SetString("EMBEDDED_WORK_COPY", "WORK_COPY_STATE_2", "");
  std::vector<std::pair<QString, bool>> left;
  for (const CWorkingCopies::LeftCopy& c : CWorkingCopies(app).LeftOver())
    left.emplace_back(c.path, c.changed);
  EXPECT_EQ(left, (std::vector<std::pair<QString, bool>>{{QString::fromStdString(copy), false},
                                                         {QString::fromStdString(other), true}}));
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(stored("WORK_COPY_0"), other);  // kept in path order
  EXPECT_EQ(stored("WORK_COPY_STATE_0"), "");
  EXPECT_EQ(stored("WORK_COPY_1"), copy);
  EXPECT_EQ(stored("WORK_COPY_STATE_1"), state);
}

}  // namespace
