// A second start of the program hands its store to the running window.

#include <QMenuBar>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/Registry.h"
#include "platform/ui/SingleInstance.h"
#include "tests/Ledgerwell/config/ConfigSupport.h"

using namespace res;

namespace {

// A second start hands path over from another thread and returns once it has
// finished, while the window's event loop goes on.
void HandOverFromASecondStart(const std::string& path) {
  std::atomic<bool> done = false;
  std::thread second([&] {
    platform::ui::SingleInstance("Quillery").Send(
        platform::ui::InstanceMessage::HandOver, 3000,
        [&] { platform::Registry("Quillery").SetString("LastOperator", "FileNameDDE", path); });
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  second.join();
}

}  // namespace

TEST_F(DialogTest, HandOverOpensTheStoreAndShowsTheWindow) {
  platform::ui::SingleInstance guard("Quillery");
  ASSERT_TRUE(guard.TryBecomeFirst());
  dlg_->SetInstanceGuard(&guard);
  Start();
  dlg_->hide();

  HandOverFromASecondStart("/data/h.qly");
  EXPECT_EQ(dlg_->GetDataFile(), "/data/h.qly");
  EXPECT_EQ(dlg_->windowTitle(), "Quillery[/data/h.qly][]");
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(app_->Settings().GetProfileString("LastOperator", "FileNameDDE", ""), "/data/h.qly");
}

TEST_F(DialogTest, HandOverWaitsWhileTheWindowAsksAQuestion) {
  platform::ui::SingleInstance guard("Quillery");
  ASSERT_TRUE(guard.TryBecomeFirst());
  dlg_->SetInstanceGuard(&guard);
  Start();
  // A question such as a store's password prompt is open.
  QDialog question(dlg_.get());
  question.setModal(true);
  question.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &question);

  HandOverFromASecondStart("/data/h.qly");
  QTest::qWait(300);
  EXPECT_EQ(dlg_->GetDataFile(), "");  // nothing opened in the middle of the question

  question.accept();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg_->GetDataFile() == "/data/h.qly"; }, 3000))
      << dlg_->GetDataFile().toStdString();
}

// A hand-over while the list editor runs in the window's place waits for the
// editor's end: the window stays hidden and opens nothing meanwhile.
TEST_F(ConfigWindowTest, HandOverWaitsWhileAHelperProgramRuns) {
  UseProbeAsListEditor();
  platform::ui::SingleInstance guard("Quillery");
  ASSERT_TRUE(guard.TryBecomeFirst());
  dlg_->SetInstanceGuard(&guard);
  Start();
  const QString handed = MakeStore("handed.qly");
  ScopedEnv runs("PROBE_SLEEP_MS", "1500");
  bool hiddenAndUnopened = false;
  QTimer::singleShot(200, dlg_.get(), [&] {
    HandOverFromASecondStart(handed.toStdString());
    QTest::qWait(300);
    hiddenAndUnopened = !dlg_->isVisible() && dlg_->GetDataFile().isEmpty();
  });
  dlg_->RunCommand(ID_CONFIG_EVENT_SCRIPTS);
  EXPECT_TRUE(hiddenAndUnopened);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg_->GetDataFile() == handed; }, 3000));
  EXPECT_TRUE(dlg_->isVisible());
}
