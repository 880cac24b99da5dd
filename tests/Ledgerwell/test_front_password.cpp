// The password dialog and the progress shown in the status area.
#include <QLineEdit>
#include <QPushButton>

#include "Ledgerwell/store/DlgPassword.h"
#include "tests/Ledgerwell/FrontSupport.h"

namespace {

// Each way of closing gets a fresh dialog, so no text or result carries over from the case before.
// All three type the same text, and only after Escape must Password() come back empty.
TEST(PasswordDialogTest, ConfirmEndsWithZeroAndEscNeverHandsOverTypedText) {
  const struct {
    Qt::Key key;  // 0: the OK button
    bool accepted;
  } cases[] = {{Qt::Key_Return, true}, {Qt::Key(0), true}, {Qt::Key_Escape, false}};
  for (const auto& c : cases) {
    CDlgPassword dialog(QString{});
    EXPECT_EQ(dialog.windowTitle(), "请输入密码");
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>("1014");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit, "s3cret");
    // The zero key stands for no key press: that case clicks the button found by its object name
    // instead.
    if (c.key)
      QTest::keyClick(edit, c.key);
    else
      QTest::mouseClick(dialog.findChild<QPushButton*>("1016"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Accepted(), c.accepted) << c.key;
    EXPECT_EQ(dialog.result(), c.accepted ? CDlgPassword::kConfirmed : CDlgPassword::kCancelled);
    EXPECT_EQ(dialog.Password(), c.accepted ? "s3cret" : "");
  }
  CDlgPassword named(QStringLiteral("请输入密码[/a.qly]"));
  EXPECT_EQ(named.windowTitle(), "请输入密码[/a.qly]");
}

using ProgressTest = FrontTest;

// The percentage is cut off, not rounded: 2 of 3 is 66.67 and shows as 66. A total of 0 shows 0%,
// so it must not be used as a divisor.
TEST_F(ProgressTest, PercentOfDoneInTheStatusText) {
  const struct {
    int64_t done, total;
    const char* text;
    int percent;
  } cases[] = {{45, 90, "读取 50%", 50}, {2, 3, "读取 66%", 66}, {5, 0, "读取 0%", 0},
               {90, 90, "读取 100%", 100}};
  const std::string caption = platform::ui::ToAnsi(QStringLiteral("读取"));
  for (const auto& c : cases) {
    ReportProgress(caption.c_str(), c.done, c.total, nullptr);
    EXPECT_TRUE(host->statusShown);
    EXPECT_EQ(host->status->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(host->progress->value(), c.percent);
  }
  view.reset();
  front.reset();  // no window any more: nothing is reported
  // The loop left this flag true. Clearing it by hand means a later true could only come from the
  // report made without a window.
  host->statusShown = false;
  ReportProgress(caption.c_str(), 1, 2, nullptr);
  EXPECT_FALSE(host->statusShown);
}

}  // namespace
