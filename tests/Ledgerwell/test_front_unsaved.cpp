// Items typed while no store is open: a save asks for a store with the store
// chooser and writes them there; when none is given they stay in memory, and
// closing asks before anything that could not be saved is dropped.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/Ledgerwell/DialogSupport.h"
#include "tests/Ledgerwell/FrontSupport.h"

using platform::ui::Answer;
using platform::ui::ScriptedPromptService;

namespace {

// The first text follows a save that ended without a store. The second is asked on closing, where
// No keeps the window and Yes gives up the items.
const QString kNotSaved = QStringLiteral("没有保存:还没有打开存储文件,输入的条目仍只在内存中");
const QString kQuitUnsaved = QStringLiteral("当前存储未能保存,退出将丢失没有保存的条目.仍要退出吗?");

// No store is opened before the tests, so items added here live only in memory until a save finds
// a place for them.
class UnsavedItemsTest : public FrontTest {
 protected:
  // The name has to be in the combo box before editing starts, since the text typed afterwards is
  // stored under it.
  void AddItem(const QString& name, const QString& value) {
    host->combo->setEditText(name);
    view->OnEditItem();
    TypeValue(value);
  }
  // Reads the value from memory, where StoredValue looks at the store file. An item that is not
  // there leaves the string empty.
  std::string HeldValue(const std::string& name) {
    std::string value;
    front->Current().GetValue(name, value, false, false);
    return value;
  }
};

// The first save is cancelled at the chooser and returns false, with the item still in memory. The
// second names a file that does not exist yet, and both items must end up there, including the one
// left from the failed attempt.
TEST_F(UnsavedItemsTest, SaveAsksForAStoreAndWritesTheItemsThere) {
  AddItem("server", "ssh me@host");
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, std::nullopt);
  prompts->ExpectMessage(kNotSaved, Answer::Ok);
  EXPECT_FALSE(view->OnSave());
  EXPECT_EQ(HeldValue("server"), "ssh me@host");
  EXPECT_TRUE(front->StorePath().isEmpty());

  // A password given before there is a store protects the new one.
  prompts->ExpectChoice(ScriptedPromptService::Kind::Password, QString("pw"));
  front->OnSetPassword();
  AddItem("notes", "buy milk");
  const QString path = world.Path("first.qly");
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, path);
  EXPECT_TRUE(view->OnSave());
  EXPECT_EQ(front->StorePath(), path);
  EXPECT_EQ(host->shownPath, path);
  EXPECT_EQ(StoredValue(path, "server", "pw"), "ssh me@host");
  EXPECT_EQ(StoredValue(path, "notes", "pw"), "buy milk");
  // Taking on the new store must not move the view away from the item being edited.
  EXPECT_EQ(host->combo->currentText(), "notes");
  EXPECT_EQ(host->edit->toPlainText(), "buy milk");
  EXPECT_EQ(host->recent.first(), path);
}

// The chosen store is merged with the items in memory: "old" exists only in the file and stays,
// while for "same" the typed value wins over "before".
TEST_F(UnsavedItemsTest, AnExistingStoreKeepsItsOwnItemsBesideTheNewOnes) {
  const QString path = MakeStore("old.qly", {{"old", "kept"}, {"same", "before"}});
  AddItem("same", "typed");
  prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, path);
  EXPECT_TRUE(view->OnSave());
  EXPECT_EQ(StoredValue(path, "old"), "kept");
  EXPECT_EQ(StoredValue(path, "same"), "typed");
}

// Each failed choice shows two messages in turn, the reason the store did not open and then that
// nothing was saved. Neither may attach the chosen path to the window.
TEST_F(UnsavedItemsTest, AStoreThatDoesNotOpenIsNotWrittenAndTheItemsStayInMemory) {
  const QString secret = MakeStore("secret.qly", {{"mine", "theirs"}}, "pw");
  QDir(world.Path()).mkdir("broken.qly");
  const struct {
    QString chosen;
    std::optional<QString> password;
    QString failure;
  } cases[] = {
      {secret, QString("wrong"), QStringLiteral("密码错误")},
      {world.Path("broken.qly"), std::nullopt, QStringLiteral("读取文件出错:打开文件失败")},
  };
  // The item is added once, before the loop, so the second case also shows that it outlived the
  // first failure.
  AddItem("mine", "typed");
  for (const auto& c : cases) {
    prompts->ExpectChoice(ScriptedPromptService::Kind::OpenFile, c.chosen);
    // The folder fails before any password could matter, so no password prompt is expected for it.
    if (c.password) prompts->ExpectChoice(ScriptedPromptService::Kind::Password, c.password);
    prompts->ExpectMessage(c.failure, Answer::Ok);
    prompts->ExpectMessage(kNotSaved, Answer::Ok);
    EXPECT_FALSE(view->OnSave());
    EXPECT_TRUE(front->StorePath().isEmpty());
    EXPECT_TRUE(host->shownPath.isEmpty());
    EXPECT_EQ(HeldValue("mine"), "typed");
    EXPECT_TRUE(ComboEntries().contains("mine"));
  }
  // The protected store has an item of the same name. Its own value must remain, since a store
  // that was not opened may not be merged into.
  EXPECT_EQ(StoredValue(secret, "mine", "pw"), "theirs");
}

// The main window closing with items that have no store yet.
class UnsavedCloseTest : public DialogTest {
 protected:
  // These are the steps of the fixture above, driven through the dialog's controls and its edit
  // command. The focus is set first so that the keys reach the value box.
  void AddItem(const QString& name, const QString& value) {
    auto* combo = static_cast<QComboBox*>(dlg_->Control(res::IDC_ITEM_NAME));
    auto* edit = static_cast<QPlainTextEdit*>(dlg_->Control(res::IDC_VALUE));
    combo->setEditText(name);
    dlg_->RunCommand(res::ID_ITEM_EDIT);
    edit->setFocus();
    QTest::keyClicks(edit, value);
  }
};

// Closing runs in a fixed order: the quit question, the attempt to save with its chooser, and the
// question about losing items only if that attempt failed.
TEST_F(UnsavedCloseTest, NoStoreChosenAsksBeforeQuittingAndNoKeepsTheWindow) {
  Start();
  AddItem("server", "ssh me@host");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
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
  // A separate store object reads the file, so the value found is what was written and not what
  // the dialog still holds in memory.
  CLedgerwellStand stored;
  std::string error, value;
  ASSERT_EQ(stored.Open(path.toStdString(), error), STAND_OK) << error;
  stored.GetValue("server", value, false, false);
  EXPECT_EQ(value, "ssh me@host");
}

// Here the store has a path, so no chooser appears; the write itself fails. The message about the
// missing folder comes before the question, and Yes closes the window although the item is lost.
TEST_F(UnsavedCloseTest, AStoreThatCannotBeWrittenAsksAndYesQuits) {
  QDir(world_.Path()).mkdir("gone");
  dlg_->SetDataFile(world_.Path("gone/store.qly"));
  Start();
  AddItem("note", "n");
  // The folder is there at the start and goes only after the item is typed, so the failure first
  // shows up when the close tries to save.
  QDir(world_.Path("gone")).removeRecursively();
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(
      QStringLiteral("写入文件出错:%1 文件夹不存在").arg(world_.Path("gone/store.qly")), Answer::Ok);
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
  // Switching stores leaves the first one loaded with its item. Its folder is removed afterwards,
  // so at closing the current store is fine and only the other one fails.
  dlg_->OpenDataFile(current);
  QDir(world_.Path("gone")).removeRecursively();
  const QString question =
      QStringLiteral("以下存储未能保存,退出将丢失其中没有保存的条目.仍要退出吗?\n%1").arg(other);
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  prompts_->ExpectMessage(question, Answer::No);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 0);

  // With the folder back, the same close has nothing left to ask beyond the quit question. The
  // item then found in the file shows that answering No kept it in memory.
  QDir(world_.Path()).mkdir("gone");
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);
  CLedgerwellStand stored;
  std::string error, value;
  ASSERT_EQ(stored.Open(other.toStdString(), error), STAND_OK) << error;
  stored.GetValue("kept", value, false, false);
  EXPECT_EQ(value, "typed");
}

// A socket file at a path, bound by a listener that lives as long as this.
class BoundSocket {
 public:
  explicit BoundSocket(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // The address starts zeroed and at most one byte less than the array is copied, so the name
    // cannot overrun it and a terminating zero remains.
    std::copy_n(name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1),
                address.sun_path);
    // Binding is what creates the socket file. The constructor cannot return a failure, so the
    // result is kept for the test to check before it relies on the file.
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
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
  // A plain blocking open of a FIFO for reading waits for a writer, and there is none here. This
  // path therefore also shows that opening it comes back with an error instead of hanging.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // Taken before and after, the inode number and mode reveal a replaced file: a regular file
  // written over a folder, socket or FIFO would have another type in its mode. lstat looks at the
  // path itself and does not follow a link.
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
    prompts_->ExpectMessage(QStringLiteral("读取文件出错:打开文件失败"), Answer::Ok);
    dlg_->OpenDataFile(path);
    EXPECT_EQ(dlg_->GetDataFile(), kept);
    EXPECT_FALSE(dlg_->windowTitle().contains(path));
    EXPECT_FALSE(Captions(res::MENU_RECENT).join('\n').contains(path));
    // Every pass adds an item of its own, item1 to item3, so the check at the end can tell that
    // the save after each failed open went to kept.qly.
    AddItem(QStringLiteral("item%1").arg(++n), "typed");
    dlg_->RunCommand(res::IDC_SAVE);
  }
  prompts_->ExpectMessage(QStringLiteral("退出?"), Answer::Yes);
  dlg_->close();
  EXPECT_EQ(finished_->count(), 1);

  // The comparison waits until the window has closed, because closing saves as well.
  for (int i = 0; i < unreadable.size(); ++i)
    EXPECT_EQ(identity(unreadable[i]), before[i]) << unreadable[i].toStdString();
  // A file created inside the folder would change neither the folder's inode number nor its mode,
  // so its content is checked separately.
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

// The item has no store, which in a normal close would bring up the chooser and a question.
// EndSession must finish without any prompt, so none is scripted, and the loss is recorded in the
// log instead.
TEST_F(UnsavedCloseTest, SessionEndAsksNothingAndLogsWhatWasNotSaved) {
  Start();
  AddItem("note", "n");
  dlg_->EndSession();
  EXPECT_EQ(finished_->count(), 1);
  QFile log(world_.Path("test.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("退出时当前存储未能保存")));
}

}  // namespace
