// Closing the main window: the question, the delayed exit while files are
// watched, the session's end, and stores that cannot be written.

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Ledgerwell/embedded/EmbeddedFiles.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "tests/Ledgerwell/DialogSupport.h"
#include "tests/Ledgerwell/FrontSupport.h"

using namespace res;
using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

namespace {

// Closes the main window by key, by close() and by EndSession(), and checks the questions asked,
// the finished signal and what ends up on disk. Answers are queued on prompts_ in the order the
// questions must come, before the call that raises them. Stores are then read back through a
// separate CLedgerwellStand, so the checks see the file and not the window's memory. This shared
// list collects what the event scripts mark, which shows whether the start and close events ran,
// and how often.
std::vector<std::string> g_events;

// Called from the event scripts: Mark('closed') appends "closed". It is a plain function with no
// access to the fixture, hence the global list.
bool Mark(ScriptCall& call) {
  g_events.push_back(call.StringBytes(0));
  return true;
}

const QString kQuestion = QStringLiteral("退出?");
// Asked in place of kQuestion while embedded files are being watched.
const QString kDelayedQuestion = QStringLiteral("退出?(将会做一些收尾工作，在3秒后退出)");
const QString kExit = QStringLiteral("退出");

// Starts the window with one script on the start event and one on the close event, so a test
// begins with "started" already in g_events and a proper close adds exactly one "closed".
class CloseTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The list outlives a single test, so marks from the test before have to go.
    g_events.clear();
    // Mark and the settings below must be in place before Start(), since the start event fires
    // during it and its script calls Mark.
    ASSERT_TRUE(app_->GetParamer().DefineNative("Mark", Mark, 1));
    const QString started = world_.Write("started.js", "Mark('started');");
    const QString closed = world_.Write("closed.js", "Mark('closed');");
    app_->WriteSettingInt("EventScript", "EventScriptNumber", 2);
    app_->WriteSetting("EventScript", "EventScriptName_0", kEventStarted);
    app_->WriteSetting("EventScript", "EventScriptFile_0", started);
    app_->WriteSetting("EventScript", "EventScriptName_1", kEventClosed);
    app_->WriteSetting("EventScript", "EventScriptFile_1", closed);
    Start();
  }
};

}  // namespace

TEST_F(CloseTest, NoLeavesEverythingRunning) {
  prompts_->ExpectMessage(kQuestion, Answer::No, kExit);
  // Escape takes the same path as close(): it asks first, and No leaves the hot keys registered
  // and the close event unfired.
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_TRUE(keys_->IsRegistered(HK_SHOW_HIDE));
  EXPECT_EQ(g_events, std::vector<std::string>{"started"});
}

TEST_F(CloseTest, YesFiresTheEventAndReleasesEverything) {
  prompts_->ExpectMessage(kQuestion, Answer::Yes, kExit);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_FALSE(dlg_->isVisible());
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
  // Walks the ids as one range, so a hot key whose id lies outside it would not be checked here.
  for (int id = HK_SHOW_HIDE; id <= HK_QUICK_LIST; ++id) EXPECT_FALSE(keys_->IsRegistered(id));
  // The default is empty, so any other result means that a value is stored.
  EXPECT_NE(platform::Registry("Quillery").GetString("WORK_FLOW", "WORK_FLOW_ROOT", ""), "");
  dlg_->close();  // closed already: nothing is asked again
  EXPECT_EQ(finished_->count(), 1);
}

TEST_F(CloseTest, WatchedFilesDelayTheExitByThreeSecondsAndAskOnce) {
  // The watch alone is what delays the exit; the test never creates the file.
  dlg_->Embedded().Watcher().AddWatch(world_.Path("exported.txt").toStdString(), u"item", u"");
  prompts_->ExpectMessage(kDelayedQuestion, Answer::Yes, kExit);
  QElapsedTimer clock;
  clock.start();
  dlg_->close();
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_TRUE(dlg_->TimerActive(TIMER_DELAYED_EXIT));
  QTest::keyClick(dlg_.get(), Qt::Key_Escape);  // a second request asks nothing and waits too
  EXPECT_EQ(finished_->count(), 0);

  EXPECT_TRUE(finished_->wait(5000));
  // The limit is 100 ms below the promised three seconds, to allow for a timer that fires a little
  // early; the wait above gives up after five.
  EXPECT_GE(clock.elapsed(), 2900);
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
}

TEST_F(CloseTest, SessionEndingWhileTheQuestionIsOpenClosesOnce) {
  // The callback runs while the question is open, so the window closes inside it. When close()
  // then gets its Yes, it must not finish or fire the event a second time.
  prompts_->ExpectMessage(kQuestion, Answer::Yes, kExit, [&] { dlg_->EndSession(); });
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
}

TEST_F(CloseTest, EnterNeverClosesTheWindow) {
  auto* combo = static_cast<QComboBox*>(dlg_->Control(IDC_ITEM_NAME));
  combo->setFocus();
  // A dialog normally takes Enter as a press of its default button. Return and the keypad's Enter
  // are separate keys in Qt, so both are sent, one to the name box and one to the window.
  QTest::keyClick(combo, Qt::Key_Return);
  QTest::keyClick(dlg_.get(), Qt::Key_Enter);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(finished_->count(), 0);
}

TEST_F(CloseTest, SessionEndClosesWithoutAsking) {
  // With a watched file an ordinary close would wait three seconds. The session's end may not:
  // finished is checked right after the call, with no event loop run in between.
  dlg_->Embedded().Watcher().AddWatch(world_.Path("exported.txt").toStdString(), u"item", u"");
  dlg_->EndSession();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"started", "closed"}));
}

namespace {

const QString kQuitUnsaved = QStringLiteral("当前存储未能保存,退出将丢失没有保存的条目.仍要退出吗?");

// The main window closing with items that have no store yet.
class UnsavedCloseTest : public DialogTest {
 protected:
  // Unlike a full edit, this ends without saving: the text stays pending in the edit area, and the
  // close or the save that follows has to pick it up.
  void AddItem(const QString& name, const QString& value) {
    auto* combo = static_cast<QComboBox*>(dlg_->Control(res::IDC_ITEM_NAME));
    auto* edit = static_cast<QPlainTextEdit*>(dlg_->Control(res::IDC_VALUE));
    combo->setEditText(name);
    dlg_->RunCommand(res::ID_ITEM_EDIT);
    edit->setFocus();
    QTest::keyClicks(edit, value);
  }
  // Types text at the end of an item's value.
  void AppendTo(const QString& name, const QString& text) {
    auto* edit = static_cast<QPlainTextEdit*>(dlg_->Control(res::IDC_VALUE));
    // An empty value types nothing, so this just selects the item and opens it for editing.
    AddItem(name, QString());
    // Without this move the text could land in front of the stored value: "v" and " mine" must
    // give "v mine".
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, text);
  }
};

TEST_F(UnsavedCloseTest, NoStoreChosenAsksBeforeQuittingAndNoKeepsTheWindow) {
  Start();
  // No data file was set, so the item lives in memory only and the close has to ask for a place to
  // store it.
  AddItem("server", "ssh me@host");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  // nullopt stands for a file dialog that was cancelled. Only then does the warning about losing
  // items follow.
  prompts_->ExpectChoice(ScriptedPromptService::Kind::OpenFile, std::nullopt);
  prompts_->ExpectMessage(kQuitUnsaved, Answer::No);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 0);
  EXPECT_TRUE(dlg_->isVisible());

  // The next close starts from its first question; a store chosen now keeps
  // the items and is the store of the next start.
  const QString path = world_.Path("first.qly");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectChoice(ScriptedPromptService::Kind::OpenFile, path);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  EXPECT_EQ(dlg_->GetDataFile(), path);
  // The item typed before the refused close must be in the file chosen at the second one.
  CLedgerwellStand stored;
  std::string error, value;
  ASSERT_EQ(stored.Open(path.toStdString(), error), STAND_OK) << error;
  stored.GetValue("server", value, false, false);
  EXPECT_EQ(value, "ssh me@host");
}

TEST_F(UnsavedCloseTest, AStoreThatCannotBeWrittenAsksAndYesQuits) {
  QDir(world_.Path()).mkdir("gone");
  dlg_->SetDataFile(world_.Path("gone/store.qly"));
  Start();
  AddItem("note", "n");
  // The folder is there while the store is set up and disappears only now, so it is the closing
  // save that fails and not the opening.
  QDir(world_.Path("gone")).removeRecursively();
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(
      QStringLiteral("写入文件出错:%1 文件夹不存在").arg(world_.Path("gone/store.qly")), Answer::Ok);
  // The failed write is reported first and the decision to quit comes after it; Yes gives up the
  // item.
  prompts_->ExpectMessage(kQuitUnsaved, Answer::Yes);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
}

// Another loaded store whose save fails at the end is named before the
// window goes; No keeps everything, a later close writes it.
TEST_F(UnsavedCloseTest, AnotherStoreThatCannotBeWrittenIsNamedBeforeQuitting) {
  QDir(world_.Path()).mkdir("gone");
  const QString other = world_.Path("gone/other.qly");
  const QString current = world_.Path("current.qly");
  dlg_->SetDataFile(other);
  Start();
  AddItem("kept", "typed");
  dlg_->OpenDataFile(current);
  // Removed after the switch to the other store, so the save that fails is that of a loaded store
  // which is no longer shown.
  QDir(world_.Path("gone")).removeRecursively();
  const QString question =
      QStringLiteral("以下存储未能保存,退出将丢失其中没有保存的条目.仍要退出吗?\n%1").arg(other);
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(question, Answer::No);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 0);

  // With the folder back both stores can be written, so this close asks its first question and
  // nothing more.
  QDir(world_.Path()).mkdir("gone");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  CLedgerwellStand stored;
  std::string error, value;
  ASSERT_EQ(stored.Open(other.toStdString(), error), STAND_OK) << error;
  stored.GetValue("kept", value, false, false);
  // The item had to survive in memory through the refused close to be written now.
  EXPECT_EQ(value, "typed");
}

// A socket file at a path, bound by a listener that lives as long as this.
class BoundSocket {
 public:
  // If socket() fails, fd_ is -1 and bind() fails as well, so Bound() covers both. A bound socket
  // already has its file on disk; listen() is not needed for that.
  explicit BoundSocket(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // Copies at most one byte less than the array holds, so the zero left by the initialization
    // above still ends the path.
    std::copy_n(name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1),
                address.sun_path);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Closing the descriptor does not remove the socket file; it stays in the test's folder.
  ~BoundSocket() { ::close(fd_); }
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// What sits at a store path but cannot be read as a store file (a folder,
// a socket, a FIFO) is reported and left exactly as it is, whatever the user
// types, saves or closes; the store shown before stays the one written.
TEST_F(UnsavedCloseTest, AStorePathThatCannotBeReadIsNeverWritten) {
  const QString kept = world_.Path("kept.qly");
  dlg_->SetDataFile(kept);
  Start();
  const QString folder = world_.Path("folder.qly");
  const QString socket = world_.Path("socket.qly");
  const QString fifo = world_.Path("fifo.qly");
  ASSERT_TRUE(QDir(world_.Path()).mkdir("folder.qly"));
  BoundSocket listener(socket);
  ASSERT_TRUE(listener.Bound());
  // A plain blocking open of a FIFO that nobody writes to would hang, so this path also shows that
  // the window does not get stuck on one.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // The inode number shows whether the entry was replaced by a new one, the mode whether its type
  // or permissions changed. lstat looks at the entry itself and does not follow a link.
  auto identity = [](const QString& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    return std::make_pair(st.st_ino, st.st_mode);
  };
  const QStringList unreadable = {folder, socket, fifo};
  std::vector<std::pair<ino_t, mode_t>> before;
  for (const QString& path : unreadable) before.push_back(identity(path));

  int n = 0;
  for (const QString& path : unreadable) {
    SCOPED_TRACE(path.toStdString());
    prompts_->ExpectMessage(QStringLiteral("读取文件出错:%1 打开文件失败").arg(path), Answer::Ok);
    dlg_->OpenDataFile(path);
    // The failed open must leave no trace: not in the current path, the title or the recent list.
    EXPECT_EQ(dlg_->GetDataFile(), kept);
    EXPECT_FALSE(dlg_->windowTitle().contains(path));
    EXPECT_FALSE(Captions(res::MENU_RECENT).join('\n').contains(path));
    // Each round types and saves a new item, item1 to item3, and all three must end up in the
    // store shown before.
    AddItem(QStringLiteral("item%1").arg(++n), "typed");
    dlg_->RunCommand(res::IDC_SAVE);
  }
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);

  for (int i = 0; i < unreadable.size(); ++i)
    EXPECT_EQ(identity(unreadable[i]), before[i]) << unreadable[i].toStdString();
  // The folder's own inode would not reveal a file created inside it.
  EXPECT_TRUE(QDir(folder).isEmpty());
  CLedgerwellStand stored;
  std::string error;
  ASSERT_EQ(stored.Open(kept.toStdString(), error), STAND_OK) << error;
  for (const char* name : {"item1", "item2", "item3"}) {
    std::string value;
    stored.GetValue(name, value, false, false);
    EXPECT_EQ(value, "typed") << name;
  }
}

// The closing save asks about an item both the file and memory changed; the
// session's end asks nothing and keeps both.
TEST_F(UnsavedCloseTest, ClosingMergesWhatAnotherProgramWroteToTheStoreFile) {
  const QString path = MakeStore("work.qly", {{"k", "v"}});
  dlg_->SetDataFile(path);
  Start();
  AppendTo("k", " mine");
  // Now there are three versions of k: "v" as loaded, "v mine" in memory and "v file" on disk.
  // 外部新增 exists on one side only, so it is merged without a question.
  world_.ReplaceStore("work.qly", {{"k", "v file"}, {"外部新增", "outside"}});
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(
      QStringLiteral("条目[k]在文件%1和内存中都被修改了.\n是:保留我的\n否:采用文件的\n"
                     "取消:都保留(文件中的一份名为[k(磁盘)])")
          .arg(path),
      Answer::Yes);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  CLedgerwellStand stored;
  std::string error;
  ASSERT_EQ(stored.Open(path.toStdString(), error), STAND_OK) << error;
  std::vector<std::string> names;
  stored.GetNameList(names);
  // Sorted so that the check does not depend on the store's own order. Exactly two names also
  // means that Yes made no k(磁盘) copy.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"k", "外部新增"}));
  std::string value;
  stored.GetValue("k", value, false, false);
  EXPECT_EQ(value, "v mine");
}

TEST_F(UnsavedCloseTest, SessionEndKeepsBothSidesOfAnItemBothChanged) {
  const QString path = MakeStore("work.qly", {{"k", "v"}});
  dlg_->SetDataFile(path);
  Start();
  AppendTo("k", " mine");
  world_.ReplaceStore("work.qly", {{"k", "v file"}, {"外部新增", "outside"}});
  // No answer is queued, so the conflict must be settled without the user: "v mine" stays under k,
  // and the file's "v file" moves to k(磁盘).
  dlg_->EndSession();
  EXPECT_EQ(finished_->count(), 1);
  CLedgerwellStand stored;
  std::string error;
  ASSERT_EQ(stored.Open(path.toStdString(), error), STAND_OK) << error;
  for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
           {"k", "v mine"}, {"k(磁盘)", "v file"}, {"外部新增", "outside"}}) {
    std::string value;
    stored.GetValue(name, value, false, false);
    EXPECT_EQ(value, expected) << name;
  }
  // Since nobody was asked, the log is where the merge is reported.
  QFile log(world_.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("已按条目合并:%1").arg(path)));
}

TEST_F(UnsavedCloseTest, SessionEndAsksNothingAndLogsWhatWasNotSaved) {
  Start();
  AddItem("note", "n");
  // No store was ever chosen, and at the session's end no file dialog may open to ask for one; the
  // log records that the item was not saved.
  dlg_->EndSession();
  EXPECT_EQ(finished_->count(), 1);
  QFile log(world_.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("退出时当前存储未能保存")));
}

}  // namespace

// The session ends while a save of the current store waits for the user:
// the question is answered the safe way, the window ends in order at once,
// and every version of the edited item is on disk.
enum class SaveQuestion { kBothChanged, kWrittenBeside, kOtherWriter };

// Runs one scenario for each kind of question a save can raise. The time is fixed at kNow, so the
// name of a file written beside the store can be worked out before the save happens.
class SessionEndWhileSavingTest : public UnsavedCloseTest,
                                  public ::testing::WithParamInterface<SaveQuestion> {
 protected:
  static std::string Stored(const QString& path, const std::string& name) {
    CLedgerwellStand store;
    std::string error, value;
    EXPECT_EQ(store.Open(path.toStdString(), error), STAND_OK) << error;
    store.GetValue(name, value, false, false);
    return value;
  }
  // Builds the name that a save uses when it must not overwrite the store: work, the local date
  // and time, then qly. It matches only while the time source returns kNow.
  QString Beside() const {
    char when[32];
    const std::tm local = platform::LocalTime(kNow);
    std::strftime(when, sizeof when, "%Y%m%d_%H%M%S", &local);
    return world_.Path(QStringLiteral("work.%1.qly").arg(when));
  }
  static constexpr time_t kNow = 1797000000;
};

TEST_P(SessionEndWhileSavingTest, EndsAtOnceWithEveryVersionOnDisk) {
  platform::SetTimeSource([] { return kNow; });
  const QString path = MakeStore("work.qly", {{"alpha", "A"}, {"beta", "B1"}, {"gamma", "G"}});
  dlg_->SetDataFile(path);
  Start();
  AppendTo("beta", "+mine");
  // Declared outside the switch so that a lock taken in one case is still held when the save runs.
  platform::WriterLock otherWriter;
  QString asked;
  switch (GetParam()) {
    case SaveQuestion::kBothChanged:
      // The file's beta is now "B1-disk" against "B1+mine" in memory, while delta is new on disk
      // and conflicts with nothing.
      world_.ReplaceStore("work.qly", {{"alpha", "A"}, {"beta", "B1-disk"}, {"gamma", "G"}, {"delta", "D"}});
      asked = QStringLiteral(
                  "条目[beta]在文件%1和内存中都被修改了.\n"
                  "是:保留我的\n否:采用文件的\n取消:都保留(文件中的一份名为[beta(磁盘)])")
                  .arg(path);
      break;
    case SaveQuestion::kWrittenBeside:
      // No longer readable as a store, so there is nothing to merge with and the save must go to
      // another file.
      world_.ReplaceFile("work.qly", "PNG junk");
      asked = QStringLiteral("存储文件%1已被其他程序改变,不能再作为本存储读取(密码不同或已不是存储文件),"
                             "没有覆盖它.\n存储已写入:%2")
                  .arg(path, Beside());
      break;
    case SaveQuestion::kOtherWriter:
      // With a wait of zero the lock is either taken at once or the test stops here.
      ASSERT_TRUE(otherWriter.Take(path.toStdString(), std::chrono::milliseconds(0)));
      asked = QStringLiteral("文件正被其他程序保存:%1").arg(path);
      break;
  }
  // Answered Yes (keep mine) if anybody were there; the session's end answers first.
  prompts_->ExpectMessage(asked, Answer::Yes, {}, [&] {
    // Released before the session ends; otherwise the final save would meet the same lock again.
    // In the other two cases nothing was taken.
    otherWriter.Release();
    dlg_->EndSession();
  });
  QElapsedTimer clock;
  clock.start();
  dlg_->RunCommand(IDC_SAVE);
  EXPECT_LT(clock.elapsed(), 8000);
  // The window was closed from inside its own save command, and still finishes just once.
  EXPECT_EQ(finished_->count(), 1);
  // The time source is shared by the whole process, so the real clock must be back for the tests
  // that follow.
  platform::SetTimeSource(nullptr);

  switch (GetParam()) {
    case SaveQuestion::kBothChanged:
      EXPECT_EQ(Stored(path, "beta"), "B1+mine");
      // The queued Yes would have kept only the typed version. This copy shows that the session's
      // end answered first and kept both.
      EXPECT_EQ(Stored(path, "beta(磁盘)"), "B1-disk");
      EXPECT_EQ(Stored(path, "delta"), "D");
      break;
    case SaveQuestion::kWrittenBeside: {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      // The foreign content is untouched, and the edit sits in the file beside it.
      EXPECT_EQ(file.readAll(), "PNG junk");
      EXPECT_EQ(Stored(Beside(), "beta"), "B1+mine");
      break;
    }
    case SaveQuestion::kOtherWriter:
      EXPECT_EQ(Stored(path, "beta"), "B1+mine");
      break;
  }
}

// A new kind of question has to be added here as well as to both switches; without its value in
// this list it would never run.
INSTANTIATE_TEST_SUITE_P(EverySaveQuestion, SessionEndWhileSavingTest,
                         ::testing::Values(SaveQuestion::kBothChanged, SaveQuestion::kWrittenBeside,
                                           SaveQuestion::kOtherWriter));
