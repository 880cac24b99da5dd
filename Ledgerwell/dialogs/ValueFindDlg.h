// The find dialog of the edit area: modeless, find only. Each dialog reports
// its own search text, case and direction with every find-next, so several
// open dialogs never read each other's settings.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CValueFindDlg : public QDialog {
  Q_OBJECT
 public:
  // The ids of the standard find dialog's controls.
  enum Control : int {
    IDC_FIND_NEXT = 1,
    IDC_CANCEL = 2,
    IDC_MATCH_CASE = 1040,
    IDC_UP = 1056,
    IDC_DOWN = 1057,
    IDC_FIND_WHAT = 1152,
  };

  explicit CValueFindDlg(const QString& findWhat, QWidget* owner = nullptr);

  // A new dialog holding the text, shown beside the owner; it deletes itself
  // when closed, so the owner keeps it only as a QPointer.
  static CValueFindDlg* Open(QWidget* owner, const QString& findWhat);

  QString FindWhat() const;
  bool MatchCase() const;
  bool SearchDown() const;

 signals:
  void FindNext(const QString& findWhat, bool matchCase, bool down);

 private:
  QLineEdit* findWhat_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QRadioButton* down_ = nullptr;
};
