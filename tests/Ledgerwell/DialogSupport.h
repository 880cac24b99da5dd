// The main window under test: its own settings world, scripted prompts and
// recorded hot keys, initialised and shown offscreen.
#pragma once

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/LedgerwellDlg.h"
#include "tests/Ledgerwell/TestSupport.h"
#include "platform/ui/HotKeys.h"
#include "platform/ui/Prompt.h"

// SetUp builds the window but does not initialise it, so a test can write settings and make stores
// first and then call Start. The raw pointers prompts_ and keys_ look into objects whose ownership
// has moved on, to InstallPrompts and to the dialog.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto scripted = std::make_unique<platform::ui::ScriptedPromptService>();
    prompts_ = scripted.get();
    previous_ = platform::ui::InstallPrompts(std::move(scripted));
    app_ = std::make_unique<CLedgerwellApp>("Quillery");
    app_->Log().SetFile(world_.Path("test.log").toStdString());
    dlg_ = std::make_unique<CLedgerwellDlg>(*app_);
    auto keys = std::make_unique<platform::ui::RecordingHotKeys>();
    keys_ = keys.get();
    dlg_->SetHotKeyService(std::move(keys));
    app_->SetMainWindow(dlg_.get());
    finished_ = std::make_unique<QSignalSpy>(dlg_.get(), &QDialog::finished);
  }
  // A failed assert ends this function only, not the test that called it.
  void Start() {
    ASSERT_TRUE(dlg_->OnInitDialog());
    dlg_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    // The start finishes once the window is drawn: the hot keys are its sign.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg_->HotKeySetRegistered(); }));
  }
  // The prompts are checked while the scripted service is still installed, since prompts_ does not
  // own it. The app then drops its window pointer before the dialog is destroyed, and the dialog
  // goes before the app it was built on. The previous prompt service returns last.
  void TearDown() override {
    EXPECT_TRUE(prompts_->Failures().isEmpty()) << prompts_->Failures().join('\n').toStdString();
    EXPECT_TRUE(prompts_->Finished());
    app_->SetMainWindow(nullptr);
    finished_.reset();
    dlg_.reset();
    app_.reset();
    platform::ui::InstallPrompts(std::move(previous_));
  }
  static platform::ui::HotKey Ctrl(int key, bool keypad = false) {
    return {Qt::ControlModifier, key, keypad};
  }
  // A store without items is not written: by default it holds one.
  QString MakeStore(const QString& name,
                    const std::vector<std::pair<std::string, std::string>>& items = {{"x", "1"}},
                    const std::string& password = {}) {
    return world_.Store(name, items, password);
  }
  QStringList Captions(int menu) const {
    QStringList captions;
    for (QAction* action : dlg_->SubMenu(menu)->actions()) captions << action->text();
    return captions;
  }

  // Declared first and so destroyed last, after the members that use files in it.
  TempWorld world_;
  platform::ui::ScriptedPromptService* prompts_ = nullptr;
  std::unique_ptr<platform::ui::PromptService> previous_;
  std::unique_ptr<CLedgerwellApp> app_;
  std::unique_ptr<CLedgerwellDlg> dlg_;
  platform::ui::RecordingHotKeys* keys_ = nullptr;
  std::unique_ptr<QSignalSpy> finished_;
};
