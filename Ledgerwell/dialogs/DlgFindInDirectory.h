// The find-in-folder panel (dialog 139, a tool window). It is made hidden with
// the main window and never shown; none of its controls acts yet.
#pragma once

#include <QDialog>

class CDlgFindInDirectory : public QDialog {
  Q_OBJECT
 public:
  enum Control : int {
    IDC_FIND_TEXT = 1028,
    IDC_FIND_FOLDER = 1029,
    IDC_FIND = 1030,
    IDC_RESULTS = 1031,
    IDC_PROGRESS = 1032,
    IDC_SCOPE = 1033,
  };

  explicit CDlgFindInDirectory(QWidget* parent = nullptr);
};
