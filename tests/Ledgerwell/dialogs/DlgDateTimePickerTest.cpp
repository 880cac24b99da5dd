// The date-time picker: what each way through it hands back.

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <functional>
#include <optional>

#include "Ledgerwell/dialogs/DlgDateTimePicker.h"
#include "Ledgerwell/dialogs/PromptService.h"
#include "QtPrint.h"
#include "platform/Clock.h"

namespace {

using Picker = CDlgDateTimePicker;

// A missing control is reported with its id, but the null is still handed back: ASSERT cannot be
// used in a function that returns a value.
template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
  auto* widget = dialog.findChild<Widget*>(QString::number(id));
  EXPECT_NE(widget, nullptr) << id;
  return widget;
}

// Looking the control up as QAbstractButton lets one helper serve both the push buttons and the
// check boxes.
void Click(Picker& d, int id) { QTest::mouseClick(Control<QAbstractButton>(d, id), Qt::LeftButton); }

// Chooses a direction and types the days, then presses "设置为".
std::function<void(Picker&)> Shift(const char16_t* direction, const char* days) {
  // The capture copies the two pointers, not the characters, so pass string literals or other text
  // that outlives the returned step.
  return [=](Picker& d) {
    // The direction box is not editable, so this selects the entry with that text; a text not in
    // the list would leave the choice as it was.
    Control<QComboBox>(d, Picker::IDC_DIRECTION)->setCurrentText(QString::fromUtf16(direction));
    QLineEdit* edit = Control<QComboBox>(d, Picker::IDC_DAYS)->lineEdit();
    // The box opens with "1" in it, so typing without clearing would add digits to that instead of
    // replacing it.
    edit->clear();
    QTest::keyClicks(edit, days);
    Click(d, Picker::IDC_SHIFT);
  };
}

// Runs the steps in turn.
std::function<void(Picker&)> Then(std::initializer_list<std::function<void(Picker&)>> steps) {
  // The steps are copied into a vector because the array behind an initializer list is gone by the
  // time the returned function runs.
  std::vector<std::function<void(Picker&)>> all(steps);
  return [all](Picker& d) {
    for (const auto& step : all) step(d);
  };
}

std::function<void(Picker&)> Press(int id) {
  return [id](Picker& d) { Click(d, id); };
}

// A fixed "now" of 2030-06-01 08:00:00 local time.
class DlgDateTimePickerTest : public ::testing::Test {
 protected:
  // tm_year counts from 1900 and tm_mon from 0, so 130 and 5 give June 2030. With tm_isdst at -1,
  // mktime works out itself whether summer time applies, which keeps 08:00 local in any zone.
  void SetUp() override {
    std::tm now{};
    now.tm_year = 130;
    now.tm_mon = 5;
    now.tm_mday = 1;
    now.tm_hour = 8;
    now.tm_isdst = -1;
    const time_t t = mktime(&now);
    platform::SetTimeSource([t] { return t; });
  }
  // The time source is not part of the fixture and would outlive it, so it is cleared for the
  // tests that follow.
  void TearDown() override { platform::SetTimeSource(nullptr); }

  enum class End { Ok, Enter, Esc, Close };

  // The picker started at `start`, after `act` and the end: its result, or
  // kCancelled when it did not end with OK.
  static inline const QString kCancelled = QStringLiteral("(cancelled)");
  // Builds a new picker, applies the optional action, ends it in the chosen way and checks that
  // the window has closed. The start text doubles as the expected value after a cancel.
  static QString Run(const QString& start, const std::function<void(Picker&)>& act,
                                    End end) {
    Picker dialog(QStringLiteral("请输入工作集 a 的开始时间 "), start);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    if (act) act(dialog);
    switch (end) {
      case End::Ok: Click(dialog, Picker::IDC_OK); break;
      case End::Enter:
        // The key goes to whatever holds the focus, as a real key press would; this is what lets a
        // case test Enter inside the days box. The dialog gets it only when nothing has the focus.
        QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
        break;
      case End::Esc: QTest::keyClick(&dialog, Qt::Key_Escape); break;
      case End::Close: dialog.close(); break;
    }
    EXPECT_FALSE(dialog.isVisible());
    if (dialog.result() != QDialog::Accepted) {
      // A cancelled picker must still answer its start value, even after the action changed the
      // controls: the Esc case moves the date back 7 days first and still expects 2012-04-21
      // 10:30:15.
      EXPECT_EQ(dialog.Value(), start);
      return kCancelled;
    }
    return dialog.Value();
  }
};

// In these values the date 1970-01-01 stands for no date and the time 23-59-59, written with
// hyphens, for no time. A start that cannot be read, such as 30 February or hour 24, opens at the
// fixed now, while a date alone opens at midnight. Day counts that are zero, not a number, too
// large or past the year 9999 leave the date alone. A normal shift counts calendar days: 30 days
// on from 21 April is 9 to the month's end and 21 more, so 21 May.
TEST_F(DlgDateTimePickerTest, HandsBackWhatEachWayThroughItGives) {
  const QString start = QStringLiteral("2012-04-21 10:30:15");
  const struct {
    const char* label;
    QString start;
    std::function<void(Picker&)> act;
    End end;
    QString result;
  } cases[] = {
      {"unchanged", start, {}, End::Ok, start},
      {"Enter", start, {}, End::Enter, start},
      {"both boxes", start, Then({Press(Picker::IDC_NO_DATE), Press(Picker::IDC_NO_TIME)}),
       End::Ok, QStringLiteral("1970-01-01 23-59-59")},
      {"a week back", start, Shift(u"前", "7"), End::Ok, QStringLiteral("2012-04-14 10:30:15")},
      {"30 days on across a month", start, Shift(u"后", "30"), End::Ok,
       QStringLiteral("2012-05-21 10:30:15")},
      {"typed 0", start, Shift(u"前", "0"), End::Ok, start},
      {"typed abc", start, Shift(u"前", "abc"), End::Ok, start},
      {"days beyond any date", start, Shift(u"后", "99999999999"), End::Ok, start},
      {"days beyond 64 bits", start, Shift(u"前", "99999999999999999999999"), End::Ok, start},
      {"past the last date", QStringLiteral("9999-12-31 10:00:00"), Shift(u"后", "1"), End::Ok,
       QStringLiteral("9999-12-31 10:00:00")},
      {"Enter in the days box only ends", start,
       [](Picker& d) {
         // The shift button is not pressed here, so the typed 5 must have no effect: Enter accepts
         // the dialog with the start value.
         QLineEdit* edit = Control<QComboBox>(d, Picker::IDC_DAYS)->lineEdit();
         edit->setFocus();
         QTest::keyClicks(edit, "5");
       },
       End::Enter, start},
      {"no date ticked and cleared keeps the earlier date", start,
       Then({Press(Picker::IDC_NO_DATE), Press(Picker::IDC_NOW), Press(Picker::IDC_NO_DATE)}),
       End::Ok, QStringLiteral("2012-04-21 08:00:00")},
      {"now", start, Press(Picker::IDC_NOW), End::Ok, QStringLiteral("2030-06-01 08:00:00")},
      {"Esc", start, Shift(u"前", "7"), End::Esc, kCancelled},
      {"close", start, Press(Picker::IDC_NO_DATE), End::Close, kCancelled},
      {"both missing", QStringLiteral("1970-01-01 23-59-59"), {}, End::Ok,
       QStringLiteral("1970-01-01 23-59-59")},
      {"time missing", QStringLiteral("2012-04-21 23-59-59"), {}, End::Ok,
       QStringLiteral("2012-04-21 23-59-59")},
      {"time missing, then given", QStringLiteral("2012-04-21 23-59-59"),
       Press(Picker::IDC_NO_TIME), End::Ok, QStringLiteral("2012-04-21 23:00:00")},
      {"date only", QStringLiteral("2012-04-21"), {}, End::Ok,
       QStringLiteral("2012-04-21 00:00:00")},
      {"empty starts now", QString(), {}, End::Ok, QStringLiteral("2030-06-01 08:00:00")},
      {"garbage starts now", QStringLiteral("abc"), {}, End::Ok,
       QStringLiteral("2030-06-01 08:00:00")},
      {"no such day starts now", QStringLiteral("2012-02-30 10:00:00"), {}, End::Ok,
       QStringLiteral("2030-06-01 08:00:00")},
      {"no such hour starts now", QStringLiteral("2012-04-21 24:00:00"), {}, End::Ok,
       QStringLiteral("2030-06-01 08:00:00")},
  };
  // The label is printed on failure, as the table would otherwise not show which case went wrong.
  for (const auto& c : cases) EXPECT_EQ(Run(c.start, c.act, c.end), c.result) << c.label;
}

// Each half is judged on its own: 1970-01-01 10:30:15 ticks only the date box and hides only the
// date picker.
TEST_F(DlgDateTimePickerTest, OpensWithTheMissingHalvesTickedAndTheirPickersHidden) {
  const struct {
    QString start;
    bool noDate;
    bool noTime;
  } cases[] = {{QStringLiteral("1970-01-01 23-59-59"), true, true},
               {QStringLiteral("1970-01-01 10:30:15"), true, false},
               {QStringLiteral("2012-04-21 23-59-59"), false, true},
               {QStringLiteral("2012-04-21 10:30:15"), false, false}};
  for (const auto& c : cases) {
    Picker dialog(QStringLiteral("caption"), c.start);
    // The dialog must be shown first, because the visibility checks below are false for every
    // child of a hidden window.
    dialog.show();
    EXPECT_EQ(Control<QCheckBox>(dialog, Picker::IDC_NO_DATE)->isChecked(), c.noDate) << c.start.toStdString();
    EXPECT_EQ(Control<QCheckBox>(dialog, Picker::IDC_NO_TIME)->isChecked(), c.noTime) << c.start.toStdString();
    EXPECT_EQ(Control<QDateTimeEdit>(dialog, Picker::IDC_DATE)->isVisible(), !c.noDate);
    EXPECT_EQ(Control<QDateTimeEdit>(dialog, Picker::IDC_TIME)->isVisible(), !c.noTime);
  }
}

TEST_F(DlgDateTimePickerTest, ShowsCaptionPickersAndShiftChoicesAsAToolWindow) {
  Picker dialog(QStringLiteral("请输入工作集 a 的结束时间 "), QStringLiteral("2012-04-21 10:30:15"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请输入工作集 a 的结束时间 "));
  EXPECT_EQ(dialog.objectName(), QStringLiteral("147"));
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
  auto* date = Control<QDateTimeEdit>(dialog, Picker::IDC_DATE);
  auto* time = Control<QDateTimeEdit>(dialog, Picker::IDC_TIME);
  EXPECT_TRUE(date->calendarPopup());
  EXPECT_EQ(date->date(), QDate(2012, 4, 21));
  EXPECT_EQ(time->displayFormat(), QStringLiteral("HH:mm:ss"));
  EXPECT_EQ(time->text(), QStringLiteral("10:30:15"));
  auto* direction = Control<QComboBox>(dialog, Picker::IDC_DIRECTION);
  // The direction is a closed choice, whereas the days box also takes typed numbers outside its
  // list.
  EXPECT_FALSE(direction->isEditable());
  EXPECT_EQ(direction->currentText(), QStringLiteral("后"));
  auto* days = Control<QComboBox>(dialog, Picker::IDC_DAYS);
  EXPECT_TRUE(days->isEditable());
  EXPECT_EQ(days->currentText(), QStringLiteral("1"));
  QStringList items;
  for (int n = 0; n < days->count(); ++n) items << days->itemText(n);
  // Joining the items into one string checks their number, order and text in one comparison.
  EXPECT_EQ(items.join(u','), QStringLiteral("1,2,3,4,5,6,7,8,9,10,15,30"));
  EXPECT_EQ(Control<QPushButton>(dialog, Picker::IDC_OK)->text(), QStringLiteral("确定[&O]"));
}

// The interface is Chinese, so the date reads in Chinese under any locale.
TEST_F(DlgDateTimePickerTest, ShowsTheDateInChineseWhateverTheLocale) {
  const QLocale saved;
  // The default locale belongs to the whole process, so the guard puts it back even when the
  // ASSERT below leaves the test early.
  const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
    // This comes before the dialog is built, so that its widgets are created under the foreign
    // default.
    QLocale::setDefault(locale);
    Picker dialog(QStringLiteral("caption"), QStringLiteral("2024-03-10 10:30:15"));
    dialog.show();
    auto* date = Control<QDateTimeEdit>(dialog, Picker::IDC_DATE);
    EXPECT_EQ(date->text(), QStringLiteral("2024年3月10日星期日")) << locale.name().toStdString();
    QCalendarWidget* calendar = date->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    // Qt numbers the days from Monday as 1, so 7 is Sunday. The popup calendar is checked
    // separately from the text of the date field.
    EXPECT_EQ(calendar->locale().dayName(7, QLocale::ShortFormat), QStringLiteral("周日"));
  }
}

// A day on is the same clock time the next day, also when the clocks go
// forward in between.
TEST_F(DlgDateTimePickerTest, ShiftsByCalendarDaysAcrossADaylightSavingChange) {
  // A null value means the variable was not set at all, which the guard below tells apart from an
  // empty one, so that it can unset it again.
  const QByteArray savedTz = qgetenv("TZ");
  // Central European rules: summer time runs from the last Sunday of March to the last Sunday of
  // October, which in 2021 are 28 March and 31 October.
  qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  // The C library has to be told to read the changed variable again, here and after the restore.
  tzset();
  const auto restore = qScopeGuard([&] {
    if (savedTz.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", savedTz);
    tzset();
  });
  // Adding 24 hours instead of a day would give 11:30:15, since the clocks skip an hour that
  // night.
  EXPECT_EQ(Run(QStringLiteral("2021-03-27 10:30:15"), Shift(u"后", "1"), End::Ok),
            QStringLiteral("2021-03-28 10:30:15"));
  // In the other direction, the night of 31 October has an extra hour, so going back 24 hours
  // would also land on 11:30:15.
  EXPECT_EQ(Run(QStringLiteral("2021-10-31 10:30:15"), Shift(u"前", "1"), End::Ok),
            QStringLiteral("2021-10-30 10:30:15"));
}

// Enter must hand back the value and Esc must give no value at all, so a caller can tell a cancel
// from an unchanged time.
TEST_F(DlgDateTimePickerTest, TheProgramsPromptServiceRunsThePicker) {
  LedgerwellPromptService prompts;
  const struct {
    Qt::Key key;
    std::optional<QString> result;
  } cases[] = {{Qt::Key_Return, QStringLiteral("2012-04-21 10:30:15")},
               {Qt::Key_Escape, std::nullopt}};
  for (const auto& c : cases) {
    QString title;
    // The call to DateTime below blocks until the picker ends, so the key press is queued first
    // and runs from the picker's own event loop.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      // The title is kept in a variable outside because it can only be read while the picker is
      // open.
      title = modal->windowTitle();
      QTest::keyClick(modal, c.key);
    });
    EXPECT_EQ(prompts.DateTime(nullptr, QStringLiteral("结束"), QStringLiteral("2012-04-21 10:30:15")),
              c.result)
        << c.key;
    EXPECT_EQ(title, QStringLiteral("结束"));
  }
}

}  // namespace
