// The item view: the combo and its similarity order, the listing and its
// masking, view and edit mode, commit, save and delete, time stamps, the
// clipboard, going to an item and opening a value.
#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

#include <utility>

#include "tests/Ledgerwell/FrontSupport.h"
#include "common/DirectoryFiles.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"

using platform::ui::Answer;

namespace {

// The combo entry that shows the items together as one text in place of a single item.
const QString kListing = QStringLiteral("所有信息");

// The length of the value picks the layout and masking does not change it: 32 bytes stay on the
// line of the name, 33 move to a line of their own below a heading, both masked and unmasked. One
// star stands for one byte.
TEST(ListingEntryTest, LineUpTo32BytesBlockBeyondMaskedPerByte) {
  const std::string v32(32, 'x'), v33(33, 'y');
  const struct {
    std::string value;
    bool masked;
    std::string entry;
  } cases[] = {
      {v32, false, "[n]=" + v32 + "\r\n"},
      {v33, false, ">>>>>>>>>>>>>>>>>>[n]\r\n" + v33 + "\r\n"},
      {"abc", true, "[n]=***\r\n"},
      {v33, true, ">>>>>>>>>>>>>>>>>>[n]\r\n" + std::string(33, '*') + "\r\n"},
      {"", false, "[n]=\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CItemView::ListingEntry("n", c.value, c.masked), c.entry);
}

// Equal distances are listed from the back: entries 5 and 1 both match exactly and 5 comes first,
// and 4, 2 and 0 follow in that order at distance 2.
TEST(DistanceOrderTest, AscendingDistanceLaterEntriesFirstAmongEquals) {
  const std::vector<std::string> entries = {"abcd", "ab", "xx", "abd", "yy", "ab"};
  const std::vector<int> order = CItemView::DistanceOrder("ab", entries);
  // distances: 2, 0, 2, 1, 2, 0
  EXPECT_EQ(order, (std::vector<int>{5, 1, 3, 4, 2, 0}));
  EXPECT_TRUE(CItemView::DistanceOrder("x", {}).empty());
}

// The match is exact, so a trailing blank or another case makes an ordinary name.
TEST(ReservedNameTest, TheStoresOwnNamesAndTheListing) {
  for (const char* name : {"所有信息", "current_name_list", "password_is_setted", "protected_data"})
    EXPECT_TRUE(CItemView::IsReservedName(QString::fromUtf8(name))) << name;
  for (const char* name : {"所有信息 ", "Current_name_list", "note", ""})
    EXPECT_FALSE(CItemView::IsReservedName(QString::fromUtf8(name))) << name;
}

// Blanks around the text are trimmed before it is judged, and a file must exist to count. The
// address comes back as QUrl writes it, with the scheme in lower case.
TEST(ValueTargetTest, WebAddressesAndExistingFilesOnly) {
  TempWorld world;
  const QString file = world.Write("readme.txt", "x");
  const struct {
    QString text;
    QString target;
  } cases[] = {
      {"  https://example.org/a b  ", ""},  // a blank inside is no address
      {"HTTP://example.org/", "http://example.org/"},
      {" https://example.org/x?q=1 ", "https://example.org/x?q=1"},
      {"httpfoo", ""},
      {file, QUrl::fromLocalFile(file).toString()},
      {world.Path("missing.txt"), ""},
      {"rm -rf /", ""},
      {"", ""},
      // More than one line is never a path or an address.
      {file + "\nsecond line", ""},
      {"https://example.org/\r\nhttps://example.com/", ""},
      {file + QChar(QChar::ParagraphSeparator) + "x", ""},  // as a selection gives it
      {"/" + QString(5000, 'd'), ""},
  };
  for (const auto& c : cases) {
    // An absent result is mapped to an empty text, so the rejected cases can share the table with
    // the accepted ones.
    const std::optional<QUrl> url = CItemView::ValueTarget(c.text);
    EXPECT_EQ(url ? url->toString() : QString(), c.target) << c.text.left(80).toStdString();
  }
}

// The limit is 64 characters: 64 pass unchanged, while 100 are cut to 64 and get the ellipsis. A
// dropped second line is marked the same way, and the CR before its break goes with it.
TEST(ShortValueTest, FirstLineCutToAFewDozenCharacters) {
  const QString longLine(100, 'x');
  const struct {
    QString value;
    QString shown;
  } cases[] = {
      {"short", "short"},
      {QString(64, 'y'), QString(64, 'y')},
      {longLine, longLine.left(64) + QStringLiteral("…")},
      {"first\nsecond", QStringLiteral("first…")},
      {"first\r\nsecond", QStringLiteral("first…")},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CItemView::ShortValue(c.value), c.shown) << c.value.toStdString();
}

class ItemTest : public FrontTest {
 protected:
  // With a password the answer is queued first, because opening the store already asks for it. The
  // path is kept for later checks of the file.
  void Open(const std::vector<std::pair<std::string, std::string>>& items,
            const std::string& password = {}) {
    if (!password.empty()) prompts->ExpectChoice(platform::ui::ScriptedPromptService::Kind::Password, QString::fromStdString(password));
    path = MakeStore("items.qly", items, password);
    front->OpenDataFile(path);
  }
  // Asks the store that is open, so a committed edit shows here before it is saved; tests use
  // StoredValue with the path to see what a save left in the file.
  std::string Value(const std::string& name) {
    std::string value;
    front->Current().GetValue(name, value, false, false);
    return value;
  }
  QString path;
};

TEST_F(ItemTest, ListingShowsEveryItemWithPasswordsMaskedPerByte) {
  // In this code page each of these Chinese characters takes two bytes, so the six-character
  // password is 12 bytes long. That is why the listing shows 12 stars and the item on its own
  // shows 6.
  platform::PinSystemCodePage("GB18030");
  const std::string pw = platform::ui::ToAnsi(QStringLiteral("六个汉字密码"));  // 12 bytes
  Open({{"short", std::string(32, 's')},
        {"long", std::string(33, 'l')},
        {platform::ui::ToAnsi(QStringLiteral("邮箱密码")), pw}});
  Select(kListing);
  const QString text = host->edit->toPlainText();
  EXPECT_TRUE(text.contains("[short]=" + QString(32, 's') + "\n"));
  EXPECT_TRUE(text.contains(">>>>>>>>>>>>>>>>>>[long]\n" + QString(33, 'l') + "\n"));
  EXPECT_TRUE(text.contains(QStringLiteral("[邮箱密码]=") + QString(12, '*') + "\n"));
  EXPECT_TRUE(host->edit->isReadOnly());
  EXPECT_TRUE(view->ViewMode());

  Select(QStringLiteral("邮箱密码"));  // alone: one star per character
  EXPECT_EQ(host->edit->toPlainText(), QString(6, '*'));
  platform::PinSystemCodePage("");
}

// The listing stays on top and the names follow by distance to the typed text: alps at 0, then
// alpha at 2. Five entries are the four items and the listing.
TEST_F(ItemTest, TypingReordersByDistanceAndShowsAnExactName) {
  Open({{"alpha", "A"}, {"beta", "B"}, {"alps", "P"}, {"gamma", "G"}});
  host->combo->setEditText("");
  host->combo->lineEdit()->setFocus();
  QTest::keyClicks(host->combo->lineEdit(), "al");
  QTest::keyClicks(QApplication::focusWidget(), "ps");  // the dropped-down list forwards keys
  EXPECT_EQ(host->combo->currentText(), "alps");
  QStringList entries = ComboEntries();
  ASSERT_EQ(entries.size(), 5);
  EXPECT_EQ(entries[0], kListing);
  EXPECT_EQ(entries[1], "alps");
  EXPECT_EQ(entries[2], "alpha");
  EXPECT_EQ(host->edit->toPlainText(), "P");  // the exact name is shown
  EXPECT_EQ(view->ItemName(), "alps");
  host->combo->hidePopup();
}

// The start fills the combo for the opened store and once more for the
// window: the second fill leaves an unchanged list alone but selects and
// shows as a fresh fill does; names added between (by the loaded-data
// script, say) are listed.
TEST_F(ItemTest, FillingAgainRebuildsTheListOnlyWhenTheNamesChanged) {
  Open({{"alpha", "A"}, {"beta", "B"}});
  const QStringList opened = ComboEntries();
  // A reset of the combo's model is taken as the sign of a rebuilt list, so zero resets means the
  // list was left alone.
  int resets = 0;
  QObject::connect(host->combo->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  const struct {
    const char* shown;  // in the combo before the fill
    const char* selected;
    const char* value;
  } cases[] = {
      {"alpha", "alpha", "A"},
      {"half typed", "alpha", "A"},  // no name: the first item, as a fresh fill
      {"", "alpha", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    host->combo->setEditText(c.shown);
    view->FillItemCombo(true);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(ComboEntries(), opened);
    EXPECT_EQ(host->combo->currentText(), c.selected);
    EXPECT_EQ(host->edit->toPlainText(), c.value);
  }

  // Shown at the top, beta moves to the front of the store's list.
  host->combo->setEditText("beta");
  view->FillItemCombo(true);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(host->edit->toPlainText(), "B");
  // The previous fill compared the names before showing beta moved it to the front, so this one is
  // the first to find another order and rebuild. std::exchange reads the counter and clears it for
  // the next check.
  view->FillItemCombo(true);
  EXPECT_GT(std::exchange(resets, 0), 0);
  EXPECT_EQ(ComboEntries(), (QStringList{kListing, "beta", "alpha"}));

  // The item is put into the store past the view, so the combo learns of it at the next fill:
  // three items and the listing make 4.
  front->Current().SetValue("gamma", "G");
  view->FillItemCombo(true);
  EXPECT_GT(resets, 0);
  EXPECT_EQ(ComboEntries().size(), 4);
  EXPECT_TRUE(ComboEntries().contains("gamma"));
}

// Typing goes to the end of the shown value, so "1" and "1 more" give "11 more". Selecting another
// item commits that text to the open store and hides the save button again, yet the file is
// written by OnSave, which is why both items are looked up there at the end.
TEST_F(ItemTest, EditTypeSelectAnotherCommitsAndSaveWritesTheFile) {
  Open({{"one", "1"}, {"two", "2"}});
  Select("one");
  EXPECT_TRUE(host->edit->isReadOnly());
  view->OnEditItem();
  EXPECT_FALSE(host->edit->isReadOnly());
  TypeValue("1 more");
  EXPECT_FALSE(host->save->isHidden());
  Select("two");
  EXPECT_EQ(Value("one"), "11 more");
  EXPECT_EQ(host->edit->toPlainText(), "2");
  EXPECT_TRUE(host->save->isHidden());

  view->OnEditItem();
  TypeValue("!");
  view->OnSave();
  EXPECT_TRUE(view->ViewMode());
  EXPECT_EQ(StoredValue(path, "one"), "11 more");
  EXPECT_EQ(StoredValue(path, "two"), "2!");
}

TEST_F(ItemTest, NewItemIsMadeFromTheTypedNameAndStartsEmpty) {
  Open({{"one", "1"}});
  Select("one");
  view->OnEditItem();
  TypeValue(" pending");
  // A new name: the edit starts from the new item's own (empty) value, the
  // pending text stays with the item it was typed for.
  host->combo->setEditText("fresh");
  // This second call finds a name unlike the item being edited: it commits "1 pending" to one
  // first and then starts fresh with an empty text.
  view->OnEditItem();
  EXPECT_EQ(host->edit->toPlainText(), "");
  EXPECT_FALSE(host->edit->isReadOnly());
  TypeValue("new value");
  view->OnSave();
  EXPECT_EQ(StoredValue(path, "fresh"), "new value");
  EXPECT_EQ(StoredValue(path, "one"), "1 pending");
  EXPECT_TRUE(ComboEntries().contains("fresh"));
}

TEST_F(ItemTest, DeleteAsksAndRemovesAndAnEmptyNameAsksNothing) {
  Open({{"keep", "k"}, {"gone", "g"}});
  Select("gone");
  // An answer of No must leave the value in the open store as it was.
  prompts->ExpectMessage("确实要删除:[gone] 吗?", Answer::No, "删除确认");
  view->OnDeleteItem();
  EXPECT_EQ(Value("gone"), "g");
  prompts->ExpectMessage("确实要删除:[gone] 吗?", Answer::Yes, "删除确认");
  view->OnDeleteItem();
  EXPECT_FALSE(ComboEntries().contains("gone"));
  // No save is called here, so deleting has to write the file itself, and it must leave the other
  // item in place.
  EXPECT_EQ(StoredValue(path, "gone"), "");
  EXPECT_EQ(StoredValue(path, "keep"), "k");
  host->combo->setEditText("");
  view->OnDeleteItem();  // nothing is asked
}

TEST_F(ItemTest, TimeStampGoesToTheTopOrTheEndAndIsCommitted) {
  Open({{"log", "li\xc2\xa0ne"}});  // a no-break space stays one
  Select("log");
  view->OnEditItem();
  platform::SetTimeSource([] { return time_t{1700000000}; });
  // The expected stamp is built from the local time of the fixed moment, so the test does not
  // depend on the time zone it runs in.
  const std::tm local = platform::LocalTime(1700000000);
  char expected[64];
  std::strftime(expected, sizeof expected, "修改时间为:%Y-%m-%d %H:%M:%S\n", &local);
  const QString stamp = QString::fromUtf8(expected);
  host->atTop->setChecked(true);
  view->OnTimeStamp();
  const QString line = QStringLiteral("li\u00a0ne");
  // The edit area's own text uses CR LF, while the expected stamp was built with LF and is
  // converted.
  EXPECT_EQ(host->edit->Text(), QString(stamp + line).replace("\n", "\r\n"));
  host->atTop->setChecked(false);
  view->OnTimeStamp();
  // The stamp at the end follows the text directly, with no break put between them, so the last
  // line begins with the old text.
  EXPECT_EQ(host->edit->Text(), QString(stamp + line + stamp).replace("\n", "\r\n"));
  platform::SetTimeSource(nullptr);
  // Choosing the listing leaves the item, and that commits the pending text to it.
  Select(kListing);
  // Stored with the stamp's own line ends.
  EXPECT_EQ(Value("log"), QString(stamp + line + stamp).replace("\n", "\r\n").toStdString());
}

// The item's name marks it as a password and the store has one of its own, so editing asks first.
// No keeps view mode and the six stars; Yes enters edit mode with the value in the clear.
TEST_F(ItemTest, PasswordItemOfAProtectedStoreAsksBeforeShowingIt) {
  Open({{"邮箱密码", "secret"}}, "pw");
  Select("邮箱密码");
  EXPECT_EQ(host->edit->toPlainText(), "******");
  prompts->ExpectMessage("当前密码受系统保护,编辑将会显示密码内容,是否继续?", Answer::No, "编辑密码");
  view->OnEditItem();
  EXPECT_TRUE(view->ViewMode());
  EXPECT_EQ(host->edit->toPlainText(), "******");
  prompts->ExpectMessage("当前密码受系统保护,编辑将会显示密码内容,是否继续?", Answer::Yes, "编辑密码");
  view->OnEditItem();
  EXPECT_FALSE(view->ViewMode());
  EXPECT_EQ(host->edit->toPlainText(), "secret");
}

// The delay before the clipboard is cleared depends on two things: a password item in a protected
// store gives 3000 ms, one of the two alone gives 10000, and neither gives 0.
TEST_F(ItemTest, ClipboardCopiesTheRealValueAndClearsByTheseRules) {
  const struct {
    bool protectedStore;
    const char* name;
    int clearMs;
  } cases[] = {{true, "网银密码", 3000}, {true, "note", 10000}, {false, "网银密码", 10000},
               {false, "note", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.protectedStore ? " protected" : ""));
    // Each round writes items.qly anew, so the store of the round before is closed first;
    // otherwise its values could still be the ones in use.
    front->Current().CloseAll();
    Open({{c.name, "value!"}}, c.protectedStore ? "pw" : "");
    Select(QString::fromUtf8(c.name));
    // The password items show stars at this point, yet the copy must hold the value itself.
    view->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "value!");
    EXPECT_EQ(host->copied, "value!");
    EXPECT_EQ(host->clearAfterMs, c.clearMs);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const bool password = QString::fromUtf8(c.name).contains(QStringLiteral("密码"));
    // This entry tells KDE's clipboard history to leave the text out. It goes by the item's name,
    // in protected and open stores alike.
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), password ? QByteArray("secret") : QByteArray());
  }
  // A selection is copied as it is; the listing copies nothing unselected.
  host->edit->selectAll();
  // The last round left note on screen, so the first five characters of "value!" are selected.
  QTextCursor cursor = host->edit->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  host->edit->setTextCursor(cursor);
  view->CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "value");
  Select(kListing);
  // Cleared first, so the text from the selection copy is not mistaken for a new one.
  host->copied.clear();
  view->CopyToClipboard();
  EXPECT_EQ(host->copied, "");
}

// An empty store path means the store already open. Going to an item that is missing or has no
// value changes nothing, so here stays selected in both cases.
TEST_F(ItemTest, GoToOpensTheStoreAndSkipsMissingItems) {
  const QString other = MakeStore("other.qly", {{"there", "T"}});
  Open({{"here", "H"}, {"empty", ""}});
  view->GoTo({other.toStdU16String(), u"there"});
  EXPECT_EQ(front->StorePath(), other);
  EXPECT_EQ(host->edit->toPlainText(), "T");
  view->GoTo({path.toStdU16String(), u"here"});
  EXPECT_EQ(front->StorePath(), path);
  EXPECT_EQ(host->combo->currentText(), "here");
  EXPECT_EQ(host->edit->toPlainText(), "H");
  for (const char* item : {"missing", "empty"}) {
    view->GoTo({u"", QString(item).toStdU16String()});
    EXPECT_EQ(host->combo->currentText(), "here") << item;
  }
  EXPECT_TRUE(view->HasValue("here"));
  EXPECT_FALSE(view->HasValue("empty"));
}

TEST_F(ItemTest, OpeningAValueThatNamesAStoreOpensIt) {
  const QString other = MakeStore("linked.qly", {{"inside", "I"}});
  Open({{"link", "see:\n " + other.toStdString() + " \n"}});
  Select("link");
  QTextCursor cursor = host->edit->textCursor();
  // Position 5 is just behind the line break after "see:", so the selection holds the path
  // together with a blank before it, one after it and a line break.
  cursor.setPosition(5);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  host->edit->setTextCursor(cursor);  // the selection, blanks trimmed
  view->OnOpenValue();
  EXPECT_EQ(front->StorePath(), other);
  // Opening a store happens in this window, so the window must not be hidden as it is for a value
  // handed to another program.
  EXPECT_EQ(host->hidden, 0);
}

// A value nothing could open (no handler, or it failed) is told and the
// window stays; the log names addresses and files only.
TEST_F(ItemTest, AValueNothingOpensIsToldAndTheWindowStays) {
  // Keeps the PATH variable for the end of the test; within this test the name hides the fixture's
  // store path.
  const QByteArray path = qgetenv("PATH");
  const QString bin = world.Path("bin");
  QDir().mkpath(bin);
  // With the search path reduced to this folder, the test's own xdg-open is the one that can be
  // found, or none at all.
  qputenv("PATH", bin.toLocal8Bit());
  const QString handler = bin + "/xdg-open";
  // Replaces the handler for a round: the old one is removed first, so a null script leaves no
  // handler behind. A failed ASSERT in here returns from the lambda while the test goes on.
  const auto useHandler = [&](const char* script) {
    QFile::remove(handler);
    if (!script) return;
    QFile file(handler);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    // Without the execute permission the script could not be started, and the round meant to
    // succeed would fail like the others.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  // A handler that ends with a code other than 0 counts as a failure, the same as a missing one.
  // The last value is no address and no file, so it is refused even though a working handler is
  // present.
  const struct {
    std::string value;
    const char* script;  // the handler; none when null
    bool opened;
    std::string logged;
  } cases[] = {
      {"https://example.org/", nullptr, false, "无法打开:https://example.org/"},
      {"https://example.org/", "#!/bin/sh\nexit 3\n", false, "无法打开:https://example.org/"},
      {"https://example.org/", "#!/bin/sh\nexit 0\n", true, ""},
      {"my secret words", "#!/bin/sh\nexit 0\n", false, "无法打开:不是网址"},
  };
  Open({{"x", "1"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value + (c.script ? c.script : " no handler"));
    front->Current().SetValue("v", c.value);
    // The value was set past the view, so the combo has to be filled before the name can be
    // selected.
    view->FillItemCombo(false);
    Select("v");
    useHandler(c.script);
    host->hidden = 0;
    if (!c.opened) prompts->ExpectMessage(QStringLiteral("无法打开:%1").arg(QString::fromStdString(c.value)), Answer::Ok);
    view->OnOpenValue();
    // The window hides itself after a successful open alone; on failure the user must still see
    // the text the message is about.
    EXPECT_EQ(host->hidden, c.opened ? 1 : 0);
    QFile log(world.Path("test.log"));
    log.open(QIODevice::ReadOnly);
    const QString written = QString::fromUtf8(log.readAll());
    if (!c.logged.empty()) {
      EXPECT_TRUE(written.contains(QString::fromStdString(c.logged)));
    }
    // For a value that is no address the log gives a reason and not the text, since the text may
    // be private.
    EXPECT_FALSE(written.contains("secret"));
  }
  // The environment belongs to the whole test process, so later tests need the search path back.
  qputenv("PATH", path);
}

// The message names a short part of a long value, and nothing of a password.
TEST_F(ItemTest, AValueNothingOpensIsNamedShortAndAPasswordNotAtAll) {
  // More than 20000 characters in short lines check that the message is cut at the first line, the
  // 2000 letters in the next item that it is cut at 64 characters.
  std::string lines;
  while (lines.size() < 20000) lines += "a line of some notes\n";
  Open({{"lines", lines},
        {"one line", std::string(2000, 'b')},
        {"邮箱密码", "not an address but a secret"}});
  const struct {
    const char* item;
    QString told;
  } cases[] = {
      {"lines", QStringLiteral("无法打开:a line of some notes…")},
      {"one line", QStringLiteral("无法打开:") + QString(64, 'b') + QStringLiteral("…")},
      {"邮箱密码", QStringLiteral("无法打开:[邮箱密码]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Select(QString::fromUtf8(c.item));
    // Edit mode puts the password into the edit area unmasked, so the message has to go by the
    // item's name and use none of the shown text.
    view->OnEditItem();  // the password in the clear
    prompts->ExpectMessage(c.told, Answer::Ok);
    view->OnOpenValue();
    // An expected message that did not appear would otherwise go unnoticed.
    EXPECT_TRUE(prompts->Finished());
  }
}

// The list dropped open by typing a name keeps the keyboard: entering edit
// mode, or a click into the edit area, gives it to the edit area.
TEST_F(ItemTest, EditModeAndAClickIntoTheTextTakeTheKeyboardFromTheList) {
  Open({{"one", "1"}});
  // Keyboard focus can be checked only in an active window, hence the wait before the first key.
  host->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
  host->combo->setEditText("");
  host->combo->lineEdit()->setFocus();
  QTest::keyClicks(host->combo->lineEdit(), "newitem");
  ASSERT_TRUE(host->combo->view()->isVisible());
  view->OnEditItem();
  EXPECT_FALSE(host->combo->view()->isVisible());
  // The keys go to whichever widget has the focus, so a list still holding the keyboard would put
  // them into the name and fail the next check.
  QTest::keyClicks(QApplication::focusWidget(), "my value");
  EXPECT_EQ(host->combo->currentText(), "newitem");
  EXPECT_EQ(host->edit->toPlainText(), "my value");

  host->combo->showPopup();
  ASSERT_TRUE(host->combo->view()->isVisible());
  QWidget* list = host->combo->view()->parentWidget();
  QWidget* area = host->edit->viewport();
  // Below the text, clear of the list: the caret goes to the end.
  const QPoint below = area->rect().bottomLeft() + QPoint(10, -5);
  ASSERT_FALSE(list->geometry().contains(area->mapToGlobal(below)));
  // An open popup receives clicks made outside it. The event is therefore sent to the list, with
  // the point in the text area converted to the list's coordinates.
  QTest::mouseClick(list, Qt::LeftButton, {}, list->mapFromGlobal(area->mapToGlobal(below)));
  EXPECT_FALSE(host->combo->view()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), host->edit);
  // The mark ends up behind "my value", which proves that the click set the caret at the end and
  // was not merely used up by closing the list.
  QTest::keyClicks(QApplication::focusWidget(), "!");
  EXPECT_EQ(host->combo->currentText(), "newitem");
  view->OnSave();
  EXPECT_EQ(StoredValue(path, "newitem"), "my value!");
}

// Ctrl+E right after typing a name, its list still open, enters edit mode at
// once with the keyboard in the text: for an item's name, for a name that
// differs from one only in case, and for a new name.
TEST_F(ItemTest, EditModeRightAfterTypingANameWithItsListOpen) {
  Open({{"code", "int x;"}, {"other", "o"}});
  host->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
  // Edit mode starts with the caret at the front, so a mark typed into code gives "!int x;". CODE
  // is a different item and starts empty, which leaves the mark alone.
  const struct {
    const char* typed;
    std::string stored;
  } cases[] = {{"code", "!int x;"}, {"CODE", "!"}, {"newer", "!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Leaving from another item makes each typed name a real change of the shown item.
    Select("other");
    host->combo->setEditText("");
    host->combo->lineEdit()->setFocus();
    QTest::keyClicks(host->combo->lineEdit(), c.typed);
    ASSERT_TRUE(host->combo->view()->isVisible());
    view->ToggleViewEdit();  // what the hot key does
    EXPECT_FALSE(host->combo->view()->isVisible());
    EXPECT_FALSE(view->ViewMode());
    EXPECT_FALSE(host->edit->isReadOnly());
    EXPECT_EQ(QApplication::focusWidget(), host->edit);
    QTest::keyClicks(QApplication::focusWidget(), "!");
    EXPECT_EQ(host->combo->currentText(), c.typed);
    view->OnSave();
    EXPECT_EQ(StoredValue(path, c.typed), c.stored);
  }
  // Saving CODE must not have touched code, whose name differs in case alone.
  EXPECT_EQ(StoredValue(path, "code"), "!int x;");
}

// A store written for a second or more leaves the window's events running.
TEST_F(ItemTest, SavingALargeStoreKeepsTheWindowsEventsRunning) {
  Open({{"small", "s"}});
  // 32 << 20 is 33554432 bytes, enough for the save to last longer than the 5 ms between two
  // ticks.
  front->Current().SetValue("big", std::string(32 << 20, 'x'));  // never shown
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  ASSERT_TRUE(view->OnSave());
  // The test itself runs no event loop after the timer starts, so a tick can come only from events
  // handled inside the save.
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(StoredValue(path, "small"), "s");
}

// ---------------------------------------------------------------------------
// Unsaved text is never thrown away, stand-ins are never written.

TEST_F(ItemTest, TypingTheExactNameOfAnotherItemCommitsThePendingEdit) {
  Open({{"first", "f"}, {"second", "s"}});
  Select("first");
  view->OnEditItem();
  TypeValue("+");
  host->combo->setEditText("");
  QTest::keyClicks(host->combo->lineEdit(), "second");
  host->combo->hidePopup();
  EXPECT_EQ(host->edit->toPlainText(), "s");
  EXPECT_EQ(Value("first"), "f+");
  EXPECT_EQ(Value("secon"), "");  // no item was made from the half-typed name
}

TEST_F(ItemTest, PendingEditGoesToItsItemWhileANameIsHalfTyped) {
  Open({{"first", "f"}, {"second", "s"}});
  Select("first");
  view->OnEditItem();
  TypeValue("+");
  host->combo->setEditText("");
  QTest::keyClicks(host->combo->lineEdit(), "sec");
  host->combo->hidePopup();
  Select("second");  // chosen from the list after a half-typed name
  EXPECT_EQ(Value("first"), "f+");
  EXPECT_EQ(host->edit->toPlainText(), "s");

  view->OnEditItem();
  TypeValue("!");
  host->combo->setEditText("");
  QTest::keyClicks(host->combo->lineEdit(), "fir");
  host->combo->hidePopup();
  // A refresh while "fir" stands in the combo must not take that text for the item being edited:
  // the pending mark belongs to second.
  view->RefreshItem();  // a background refresh meanwhile
  EXPECT_EQ(Value("second"), "s!");
  for (const char* half : {"sec", "fir"}) EXPECT_FALSE(view->HasValue(half)) << half;
}

TEST_F(ItemTest, OpeningAnotherStoreCommitsAndClosingSavesEveryModifiedStore) {
  const QString second = MakeStore("second.qly", {{"b", "2"}});
  Open({{"a", "1"}});
  Select("a");
  view->OnEditItem();
  TypeValue("1");
  // Opening the other store is what commits the first edit. The second store is still open when
  // the test ends, so its edit is committed by hand before the stores are saved.
  front->OpenDataFile(second);
  Select("b");
  view->OnEditItem();
  TypeValue("2");
  view->CommitEdit();
  front->SaveModifiedStores();
  EXPECT_EQ(StoredValue(path, "a"), "11");
  EXPECT_EQ(StoredValue(second, "b"), "22");
}

TEST_F(ItemTest, MaskedStarsAndDownloadStateAreNeverWritten) {
  // This text stands in for a value that has not arrived yet, so writing it back as an edit would
  // replace the item with a status message.
  const std::string placeholder = platform::ui::ToAnsi(
      QStringLiteral("网络下载状态:LOAD_STATUS_WAITING 网络下载进度:0%,请稍候网络下载完成后显示."));
  Open({{"银行密码", "real"}, {"remote", placeholder}, {"other", "o"}});
  // Edit mode, then back to view mode by the hot key: stars, never stored.
  Select("银行密码");
  view->OnEditItem();
  view->ToggleViewEdit();
  EXPECT_EQ(host->edit->toPlainText(), "****");
  // The text is marked as changed on purpose: the modified flag alone would now allow a commit, so
  // the stars must be held back because they are a mask.
  host->edit->document()->setModified(true);
  Select("other");
  EXPECT_EQ(Value("银行密码"), "real");

  Select("remote");
  view->OnEditItem();
  view->OnSave();
  EXPECT_EQ(Value("remote"), placeholder);  // unchanged, not rewritten
  EXPECT_EQ(StoredValue(path, "银行密码"), "real");
}

TEST_F(ItemTest, ReservedNamesAreRefusedAsItemNames) {
  Open({{"x", "1"}});
  // Each name is refused with a message before edit mode starts, so no item of that name is begun.
  for (const char* name : {"current_name_list", "password_is_setted", "protected_data"}) {
    host->combo->setEditText(name);
    prompts->ExpectMessage(QStringLiteral("[%1]是系统保留的名称,不能作为条目名称").arg(name), Answer::Ok);
    view->OnEditItem();
    EXPECT_TRUE(view->ViewMode()) << name;
  }
  // An edit that ends up under a reserved name is not written either.
  Select("x");
  view->OnEditItem();
  TypeValue("2");
  // The name is changed after editing began, which gets past the check at the start; saving has to
  // check it again.
  host->combo->setEditText("protected_data");
  prompts->ExpectMessage("[protected_data]是系统保留的名称,不能作为条目名称", Answer::Ok);
  view->OnSave();
  EXPECT_EQ(StoredValue(path, "protected_data"), "");
}

// A status text of the download counts as no value, just like a missing item, so a jump to such a
// name does not treat it as content.
TEST_F(ItemTest, DownloadStateIsNoValueForTheEditArea) {
  const std::string placeholder = platform::ui::ToAnsi(QStringLiteral("读取网络数据失败"));
  Open({{"remote", placeholder}, {"other", "o"}});
  EXPECT_FALSE(view->HasValue("remote"));
  EXPECT_TRUE(view->HasValue("other"));
  EXPECT_FALSE(view->HasValue("missing"));
}

// The dialog's answer is given as a code: 7 removes the file and opens an empty text for editing,
// while 2, 6 and 9 leave the file and view mode as they are.
TEST_F(ItemTest, EditingAnEmbeddedFileAsksHowAndOnlyReplacingByTextGoesOn) {
  const QString source = world.Write("a.txt", "hello");
  const struct {
    int code;
    bool replaced;
  } cases[] = {{2, false}, {6, false}, {9, false}, {7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    {
      // The store is built directly and goes out of scope before the window opens the same file.
      // Each code gets a file of its own, so a replaced item does not carry over to the next
      // round.
      CLedgerwellStand store;
      std::string error;
      path = world.Path(QStringLiteral("files%1.qly").arg(c.code));
      store.Open(path.toStdString(), error);
      ASSERT_TRUE(store.AddFile("doc", source.toStdString(), "2024-01-02 03:04:05"));
      ASSERT_EQ(store.Save(path.toStdString(), error), 0) << error;
    }
    front->OpenDataFile(path);
    Select("doc");
    const QString summary = host->edit->toPlainText();
    ASSERT_TRUE(summary.contains(source)) << summary.toStdString();
    // The question names the item and, in brackets, the path the file was added from.
    prompts->ExpectFileOperation(c.code, QStringLiteral("doc[%1]").arg(source));
    view->OnEditItem();
    EXPECT_TRUE(prompts->Failures().isEmpty()) << prompts->Failures().join('\n').toStdString();
    EXPECT_EQ(front->Current().IsFile("doc"), !c.replaced);
    EXPECT_EQ(host->edit->isReadOnly(), !c.replaced);
    // After replacing, the edit area must be empty; in the other cases the summary of the file
    // stays on screen.
    EXPECT_EQ(host->edit->toPlainText().isEmpty(), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(Value("doc"), "");
      TypeValue("now text");
      view->OnSave();
      EXPECT_EQ(StoredValue(path, "doc"), "now text");
    }
  }
}

}  // namespace

TEST_F(ItemTest, OnlyANonEmptyShownTextIsRecordedForGoingBack) {
  Open({{"here", "H"}, {"empty", ""}});
  // Opening the store has already shown something, so the record is cleared to count just the
  // steps below.
  host->history.clear();
  const QString listing = QString::fromUtf8(kListingName);
  view->GoTo({u"", listing.toStdU16String()});
  view->GoTo({u"", u"here"});
  // The empty item is reached through the combo and ShowItem because GoTo skips items without a
  // value. It really is shown here and still leaves no record.
  host->combo->setEditText("empty");
  view->ShowItem();
  EXPECT_EQ(host->history, (QStringList{path + '|' + listing, path + "|here"}));
}
