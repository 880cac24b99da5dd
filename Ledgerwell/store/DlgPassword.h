// The password prompt (dialog 131): one password edit, OK and Cancel. It ends
// with code 0 when confirmed and sets its accepted flag; callers take the
// password only when both say so, so Esc never hands over typed text.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

class CDlgPassword : public QDialog {
  Q_OBJECT
 public:
  enum Control : int { IDC_PASSWORD = 1014, IDC_OK = 1016, IDC_CANCEL = 1017 };
  static constexpr int kConfirmed = 0;
  static constexpr int kCancelled = 2;

  // An empty caption shows "请输入密码".
  explicit CDlgPassword(const QString& caption, QWidget* parent = nullptr);

  QString Password() const { return password_; }
  bool Accepted() const { return accepted_; }

  // Shows the dialog modally; the password when it was confirmed.
  static std::optional<QString> Ask(QWidget* parent, const QString& caption);

 protected:
  void accept() override;
  void reject() override;

 private:
  QLineEdit* edit_ = nullptr;
  QString password_;
  bool accepted_ = false;
};
