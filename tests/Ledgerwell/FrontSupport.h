// A small window that shows a store the way the main window does: the item
// controls, a status area, a recent list, and the store front and item view
// over them, with scripted prompts and a private settings world.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

#include "Ledgerwell/store/ItemView.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/store/StoreFront.h"
#include "Ledgerwell/window/FileMenus.h"
#include "tests/Ledgerwell/TestSupport.h"
#include "common/LedgerwellStand.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

// Stands in for the main window. The calls of StoreWindow and the signals of the front and the
// view end up in plain public fields, which a test reads afterwards. The widgets have this window
// as parent and are deleted with it.
class FrontHost : public QWidget, public StoreWindow {
 public:
  FrontHost() {
    auto* layout = new QVBoxLayout(this);
    combo = new QComboBox(this);
    combo->setEditable(true);
    // Text typed into the combo must not become an entry by itself: the list is to hold just what
    // the code under test puts there.
    combo->setInsertPolicy(QComboBox::NoInsert);
    atTop = new QCheckBox(this);
    atTop->setChecked(true);
    save = new QPushButton(this);
    remove = new QPushButton(this);
    timeStamp = new QPushButton(this);
    status = new QLabel(this);
    progress = new QProgressBar(this);
    for (QWidget* w : std::initializer_list<QWidget*>{combo, atTop, save, remove, timeStamp,
                                                      status, progress})
      layout->addWidget(w);
  }
  // The edit area is missing here because the item view makes it; TakeEdit adds it once the view
  // exists, and until then edit is null.
  ItemControls Controls() {
    return {.combo = combo, .atTop = atTop, .save = save, .remove = remove, .timeStamp = timeStamp};
  }
  // The item view made the edit area.
  void TakeEdit(CEditCodeList* made) {
    edit = made;
    layout()->addWidget(edit);
  }

  QWidget* Window() override { return this; }
  void ShowStorePath(const QString& path) override { shownPath = path; }
  void ShowStatus(const QString& text, int percent) override {
    status->setText(text);
    progress->setValue(percent);
    statusShown = true;
  }
  // Only the flag changes. The label and the bar keep their last text and value, so a test can
  // still read them after the progress is hidden.
  void HideProgress() override { statusShown = false; }
  bool IsCompactMode() const override { return false; }
  // What the main window connects to the front's and the view's signals.
  void Listen(CStoreFront& front, CItemView& view) {
    QObject::connect(&front, &CStoreFront::storeOpened, this, [this](const QString& path) {
      CFileMenus::AddRecent(recent, path);
      ++menuBuilds;
    });
    QObject::connect(&view, &CItemView::valueCopied, this, [this](const QString& text, int ms) {
      copied = text;
      clearAfterMs = ms;
    });
    QObject::connect(&view, &CItemView::valueOpened, this, [this] { ++hidden; });
    QObject::connect(&view, &CItemView::itemShown, this,
                     [this](const QString& file, const QString& item) { history << file + '|' + item; });
  }

  QComboBox* combo;
  CEditCodeList* edit = nullptr;
  QCheckBox* atTop;
  QPushButton *save, *remove, *timeStamp;
  QLabel* status;
  QProgressBar* progress;
  QStringList recent, history;
  QString shownPath, copied;
  // -1 tells that no value has been copied yet, apart from a copy that reports 0 ms.
  int clearAfterMs = -1, menuBuilds = 0, hidden = 0;
  bool statusShown = false;
};

// Wires a front and a view to a FrontHost the way SetUp shows; a test then acts through the host's
// controls and checks its fields or the file on disk.
class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto scripted = std::make_unique<platform::ui::ScriptedPromptService>();
    prompts = scripted.get();
    previous_ = platform::ui::InstallPrompts(std::move(scripted));
    app = std::make_unique<CLedgerwellApp>("Quillery");
    app->Log().SetFile(world.Path("test.log").toStdString());
    host = std::make_unique<FrontHost>();
    // The order is fixed by what each part needs: the front takes the app and the host, the view
    // takes the front and the host's controls, and the host can take the edit area only from a
    // finished view. Listen comes before any test opens a store, so the first signal is recorded
    // too.
    front = std::make_unique<CStoreFront>(*app, *host);
    view = std::make_unique<CItemView>(*front, *host, host->Controls());
    host->TakeEdit(view->Edit());
    host->Listen(*front, *view);
    front->SetItemView(view.get());
    host->show();
  }
  // Destroys in the reverse order of SetUp, so the view never outlives the front, nor either of
  // them the host and the app they were given.
  void TearDown() override {
    EXPECT_TRUE(prompts->Failures().isEmpty()) << prompts->Failures().join('\n').toStdString();
    EXPECT_TRUE(prompts->Finished()) << prompts->Shown().join('\n').toStdString();
    view.reset();
    front.reset();
    host.reset();
    app.reset();
    platform::ui::InstallPrompts(std::move(previous_));
  }

  QString MakeStore(const QString& name,
                    const std::vector<std::pair<std::string, std::string>>& items,
                    const std::string& password = {}) {
    return world.Store(name, items, password);
  }
  // One item as the file on disk holds it now.
  static std::string StoredValue(const QString& path, const std::string& name,
                                 const std::string& password = {}) {
    CLedgerwellStand store;
    std::string error, value;
    store.SetStorePath(path.toStdString());
    if (!password.empty()) store.SetPassword(password);
    EXPECT_EQ(store.Open(path.toStdString(), error), 0) << error;
    store.GetValue(name, value, false, false);
    return value;
  }
  QStringList ComboEntries() const {
    QStringList entries;
    for (int i = 0; i < host->combo->count(); ++i) entries << host->combo->itemText(i);
    return entries;
  }
  // Changing the index from code does not emit activated, which Qt keeps for a choice made by the
  // user, so the signal is emitted by hand. The name must match exactly, case included; a missing
  // one fails the test here.
  void Select(const QString& name) {
    const int index = host->combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(index, 0) << name.toStdString();
    host->combo->setCurrentIndex(index);
    emit host->combo->activated(index);
  }
  // Sends real key events at the end of the text, so the typed text is appended to the value.
  void TypeValue(const QString& text) {
    host->edit->setFocus();
    host->edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(host->edit, text);
  }

  TempWorld world;
  platform::ui::ScriptedPromptService* prompts = nullptr;
  std::unique_ptr<CLedgerwellApp> app;
  std::unique_ptr<FrontHost> host;
  std::unique_ptr<CStoreFront> front;
  std::unique_ptr<CItemView> view;

 private:
  std::unique_ptr<platform::ui::PromptService> previous_;
};
