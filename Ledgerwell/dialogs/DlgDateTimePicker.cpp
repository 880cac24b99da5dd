/*
 * Asks for a date and a time in a modal dialog and returns them as text, with a fixed marker in
 * place of either half the user ticks as not valid. The caller's text is parsed leniently into a
 * start value for the two pickers, with the current time as the fallback. From there the buttons
 * and tick boxes work on the pickers, which are turned back into text on OK. The controls and
 * their connections must exist before the start value is set, because ticking a box then runs its
 * handler.
 */
#include "Ledgerwell/dialogs/DlgDateTimePicker.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <array>
#include <climits>

#include "platform/Clock.h"
#include "platform/ui/ControlId.h"

using platform::ui::Named;

// The date marker is also a real date, so a value of 1970-01-01 opens with its box ticked. The
// time marker has hyphens where a picked time has colons, so a real 23:59:59 stays distinct from
// it.
const QString CDlgDateTimePicker::kNoDate = QStringLiteral("1970-01-01");
const QString CDlgDateTimePicker::kNoTime = QStringLiteral("23-59-59");

namespace {

// The span both pickers accept; a shift that would leave it changes nothing.
const QDate kFirstDate(1601, 1, 1);
const QDate kLastDate(9999, 12, 31);

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// The interface is Chinese whatever the process locale says, so the date
// picker and its calendar name days and months in Chinese too.
QLocale Chinese() { return QLocale(QLocale::Chinese, QLocale::China); }

// A decimal number as C's %d reads it: blanks, a sign, digits. Too large a
// value saturates, which no date accepts.
bool ReadNumber(const QString& text, qsizetype& at, long long& number) {
  while (at < text.size() && text[at].isSpace()) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  const qsizetype first = at;
  unsigned long long value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
    value = value > ULLONG_MAX / 10 ? ULLONG_MAX : value * 10 + (text[at].unicode() - u'0');
  if (at == first) return false;
  const unsigned long long limit = LLONG_MAX;
  const long long magnitude = static_cast<long long>(value > limit ? limit : value);
  number = negative ? -magnitude : magnitude;
  return true;
}

// The fields of "%d-%d-%d %d:%d:%d" in that order; reading stops at the first
// field or separator that does not match, and the fields not found stay 0.
std::array<long long, 6> ReadFields(const QString& text) {
  // Indexed by the field just read: "2024-3-5 14:30" gives 2024, 3, 5, 14 and 30, then stops for
  // want of a second ":" and leaves the seconds 0.
  static constexpr char16_t kSeparators[] = u"-- ::";
  std::array<long long, 6> fields{};
  qsizetype at = 0;
  for (size_t n = 0; n < fields.size(); ++n) {
    if (!ReadNumber(text, at, fields[n]) || n + 1 == fields.size()) break;
    const char16_t separator = kSeparators[n];
    if (separator == u' ') {
      while (at < text.size() && text[at].isSpace()) ++at;
    } else if (at < text.size() && text[at] == separator) {
      ++at;
    } else {
      break;
    }
  }
  return fields;
}

// A value outside int becomes INT_MIN, which ReadValue rejects in whichever field it lands; a bare
// cast could turn the year 4294969320 into 2024.
int Field(long long value) {
  return value < INT_MIN || value > INT_MAX ? INT_MIN : static_cast<int>(value);
}

QDateTime Now() {
  const std::tm now = platform::LocalTime(platform::Now());
  // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
  return QDateTime(QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday),
                   QTime(now.tm_hour, now.tm_min, now.tm_sec));
}

}  // namespace

std::optional<QDateTime> CDlgDateTimePicker::ReadValue(const QString& text) {
  const auto f = ReadFields(text);
  const QDate date(Field(f[0]), Field(f[1]), Field(f[2]));
  const QTime time(Field(f[3]), Field(f[4]), Field(f[5]));
  // Fields not found are 0, so "2024-03" fails on day 0, while "2024-03-05" alone passes and means
  // midnight.
  if (!date.isValid() || !time.isValid() || date < kFirstDate || date > kLastDate)
    return std::nullopt;
  return QDateTime(date, time);
}

CDlgDateTimePicker::CDlgDateTimePicker(const QString& caption, const QString& value,
                                       QWidget* parent)
    : QDialog(parent, Qt::Tool), value_(value) {
  setObjectName(QStringLiteral("147"));
  setWindowTitle(QStringLiteral("请输入日期时间"));
  setModal(true);
  CreateControls();
  Start(value);
  setWindowTitle(caption);
}

void CDlgDateTimePicker::CreateControls() {
  date_ = Named(new QDateTimeEdit(this), IDC_DATE);
  date_->setLocale(Chinese());
  date_->setDisplayFormat(Chinese().dateFormat(QLocale::LongFormat));
  date_->setCalendarPopup(true);
  // Qt hands out a calendar widget only while the popup is enabled and the format shows a date, so
  // both settings above have to come first.
  date_->calendarWidget()->setLocale(Chinese());
  date_->setDateRange(kFirstDate, kLastDate);
  time_ = Named(new QDateTimeEdit(this), IDC_TIME);
  time_->setDisplayFormat(kTimeFormat);
  for (QDateTimeEdit* picker : {date_, time_}) picker->setAlignment(Qt::AlignRight);
  noDate_ = Named(new QCheckBox(QStringLiteral("日期无效"), this), IDC_NO_DATE);
  noTime_ = Named(new QCheckBox(QStringLiteral("时间无效"), this), IDC_NO_TIME);
  auto* shift = Named(new QPushButton(QStringLiteral("设置为"), this), IDC_SHIFT);
  direction_ = Named(new QComboBox(this), IDC_DIRECTION);
  direction_->addItems({QStringLiteral("前"), QStringLiteral("后")});
  days_ = Named(new QComboBox(this), IDC_DAYS);
  days_->setEditable(true);
  // The user may type a count that is not listed; NoInsert keeps Enter from adding it to the list.
  days_->setInsertPolicy(QComboBox::NoInsert);
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 30}) days_->addItem(QString::number(n));
  auto* now = Named(new QPushButton(QStringLiteral("设置为当前时间"), this), IDC_NOW);
  auto* ok = Named(new QPushButton(QStringLiteral("确定[&O]"), this), IDC_OK);
  ok->setDefault(true);

  connect(noDate_, &QCheckBox::toggled, this, &CDlgDateTimePicker::OnNoDate);
  connect(noTime_, &QCheckBox::toggled, this, &CDlgDateTimePicker::OnNoTime);
  connect(shift, &QPushButton::clicked, this, &CDlgDateTimePicker::OnShift);
  connect(now, &QPushButton::clicked, this, &CDlgDateTimePicker::OnNow);
  connect(ok, &QPushButton::clicked, this, &CDlgDateTimePicker::accept);

  auto* layout = new QGridLayout(this);
  layout->addWidget(date_, 0, 0, 1, 3);
  layout->addWidget(noDate_, 0, 3);
  layout->addWidget(time_, 1, 0, 1, 3);
  layout->addWidget(noTime_, 1, 3);
  layout->addWidget(shift, 2, 0);
  layout->addWidget(direction_, 2, 1);
  layout->addWidget(days_, 2, 2);
  layout->addWidget(new QLabel(QStringLiteral("天"), this), 2, 3);
  layout->addWidget(now, 3, 0, 1, 2);
  layout->addWidget(ok, 3, 2, 1, 2);
}

// A start value that names no date and time in the pickers' span starts from
// now. A missing half opens with its box ticked, so OK without changes gives
// the caller's text back.
void CDlgDateTimePicker::Start(const QString& value) {
  const QDateTime start = ReadValue(value).value_or(Now());
  // The pickers are filled before the boxes are ticked, because ticking saves what the picker
  // holds. For "2024-03-05 23-59-59" parsing stops at the hyphen after 23, so the time saved
  // behind the ticked box is 23:00:00.
  SetPickers(start.date(), start.time());
  direction_->setCurrentIndex(1);
  days_->setCurrentIndex(0);
  const QString trimmed = value.trimmed();
  noDate_->setChecked(trimmed.section(u' ', 0, 0) == kNoDate);
  // Skipping empty sections lets several blanks stand between the halves, as ReadFields does.
  noTime_->setChecked(trimmed.section(u' ', 1, -1, QString::SectionSkipEmpty) == kNoTime);
}

void CDlgDateTimePicker::SetPickers(const QDate& date, const QTime& time) {
  date_->setDate(date);
  time_->setTime(time);
}

// The box starts unticked and toggled fires only on a change, so a tick has filled savedDate_
// before any untick reads it. Unticking brings back the date held at the tick, even if the hidden
// picker was set since.
void CDlgDateTimePicker::OnNoDate(bool ticked) {
  if (ticked) {
    savedDate_ = date_->date();
  } else {
    date_->setDate(savedDate_);
  }
  date_->setVisible(!ticked);
}

void CDlgDateTimePicker::OnNoTime(bool ticked) {
  if (ticked) {
    savedTime_ = time_->time();
  } else {
    time_->setTime(savedTime_);
  }
  time_->setVisible(!ticked);
}

// Days are calendar days: the clock time stays as it is, also across a change
// to or from daylight-saving time.
void CDlgDateTimePicker::OnShift() {
  const QString direction = direction_->currentText();
  if (direction != QStringLiteral("前") && direction != QStringLiteral("后")) return;
  qsizetype at = 0;
  long long days = 0;
  // A typed sign counts too: "-3" with "前" moves three days forward. Text after the digits is
  // ignored.
  if (!ReadNumber(days_->currentText(), at, days) || days == 0) return;
  const long long span = kFirstDate.daysTo(kLastDate);
  // Bounding the count first keeps the date arithmetic below from overflowing on a huge typed
  // number.
  if (days > span || days < -span) return;
  const QDate shifted = date_->date().addDays(direction == QStringLiteral("前") ? -days : days);
  if (shifted < kFirstDate || shifted > kLastDate) return;
  date_->setDate(shifted);
}

void CDlgDateTimePicker::OnNow() {
  const QDateTime now = Now();
  SetPickers(now.date(), now.time());
}

// With only the time box ticked, 5 March 2024 gives "2024-03-05 23-59-59", a text that Start
// recognises when it is passed in again.
QString CDlgDateTimePicker::ResultValue() const {
  const QString date = noDate_->isChecked() ? kNoDate : date_->date().toString(kDateFormat);
  const QString time = noTime_->isChecked() ? kNoTime : time_->time().toString(kTimeFormat);
  return date + u' ' + time;
}

void CDlgDateTimePicker::accept() {
  // The text is taken before the base class ends exec(), so it is in place when Ask goes on.
  value_ = ResultValue();
  QDialog::accept();
}

std::optional<QString> CDlgDateTimePicker::Ask(QWidget* parent, const QString& caption,
                                               const QString& value) {
  CDlgDateTimePicker dialog(caption, value, parent);
  // Closing without OK gives nullopt; OK with both boxes ticked still gives a text, made of the
  // two markers.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Value();
}
