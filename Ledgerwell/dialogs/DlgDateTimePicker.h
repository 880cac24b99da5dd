// The date-time picker (dialog 147, a tool window): the begin or end time of a
// work set as "YYYY-MM-DD HH:MM:SS". Either half may be marked missing: the
// date as "1970-01-01", the time as "23-59-59" (dashes), the forms the work-set
// files keep. OK or Enter hands the text over; Esc and closing leave the
// caller's value alone.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTime>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;

class CDlgDateTimePicker : public QDialog {
  Q_OBJECT
 public:
  enum Control : int {
    IDC_OK = 1016,
    IDC_TIME = 1049,
    IDC_DATE = 1050,
    IDC_NO_DATE = 1051,
    IDC_NO_TIME = 1052,
    IDC_SHIFT = 1054,
    IDC_DIRECTION = 1055,
    IDC_DAYS = 1056,
    IDC_NOW = 1057,
  };

  // What the two missing halves are written as.
  static const QString kNoDate;
  static const QString kNoTime;

  // value: the time to start from, "YYYY-MM-DD HH:MM:SS".
  CDlgDateTimePicker(const QString& caption, const QString& value, QWidget* parent = nullptr);

  // The result; the start value until OK.
  QString Value() const { return value_; }

  // The date and time a value names ("%d-%d-%d %d:%d:%d", fields not found
  // are 0); nothing when that is no valid date and time the pickers accept.
  static std::optional<QDateTime> ReadValue(const QString& text);

  // Shows the picker modally; the result when it ended with OK.
  static std::optional<QString> Ask(QWidget* parent, const QString& caption, const QString& value);

 protected:
  void accept() override;

 private:
  void CreateControls();
  void Start(const QString& value);
  void SetPickers(const QDate& date, const QTime& time);
  void OnNoDate(bool ticked);
  void OnNoTime(bool ticked);
  void OnShift();
  void OnNow();
  QString ResultValue() const;

  QString value_;
  QDateTimeEdit* date_ = nullptr;
  QDateTimeEdit* time_ = nullptr;
  QCheckBox* noDate_ = nullptr;
  QCheckBox* noTime_ = nullptr;
  QComboBox* direction_ = nullptr;
  QComboBox* days_ = nullptr;
  // What the hidden pickers held when their box was ticked.
  QDate savedDate_;
  QTime savedTime_;
};
