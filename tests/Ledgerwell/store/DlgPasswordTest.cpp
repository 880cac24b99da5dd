// The password dialog: what it hands over and when.

#include <QLineEdit>
#include <QPushButton>

#include "Ledgerwell/store/DlgPassword.h"
#include "tests/Ledgerwell/FrontSupport.h"

namespace {

// Each case types the same text into a new dialog and ends it one way; Password() must be empty
// after Esc although the field was filled.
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
    // Qt::Key(0) counts as false and so leads to the click on the button.
    if (c.key)
      QTest::keyClick(edit, c.key);
    else
      QTest::mouseClick(dialog.findChild<QPushButton*>("1016"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Accepted(), c.accepted) << c.key;
    EXPECT_EQ(dialog.result(), c.accepted ? CDlgPassword::kConfirmed : CDlgPassword::kCancelled);
    EXPECT_EQ(dialog.Password(), c.accepted ? "s3cret" : "");
  }
  // A title passed in is used as it stands, while the empty one above gave way to the default.
  CDlgPassword named(QStringLiteral("请输入密码[/a.qly]"));
  EXPECT_EQ(named.windowTitle(), "请输入密码[/a.qly]");
}

}  // namespace
