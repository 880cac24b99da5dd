// A copied value is cleared from the clipboard after a while.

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
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/Ledgerwell/DialogSupport.h"

using namespace res;
using platform::ui::Answer;

// Runs the timed clearing for two clipboard contents against the same copied value. Each round
// sets the clipboard, emits valueCopied with "密码123" and waits until the clearing timer has
// stopped: the same text is gone afterwards, while "别的" is still there.
TEST_F(DialogTest, ClipboardIsClearedOnlyWhileItHoldsTheCopiedText) {
  Start();
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const auto& [held, kept] : {std::pair<QString, bool>{"密码123", false}, {"别的", true}}) {
    clipboard->setText(held);
    emit dlg_->Items().valueCopied("密码123", 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg_->TimerActive(TIMER_CLEAR_CLIPBOARD); }));
    EXPECT_EQ(clipboard->text(), kept ? held : QString()) << held.toStdString();
  }
}
