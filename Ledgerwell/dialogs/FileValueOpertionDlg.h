// The chooser for an embedded-file item (dialog 133, a tool window): edit the
// file, replace it by text, view it, or cancel. The answer is the end code.
#pragma once

#include <QDialog>
#include <QString>

#include "Ledgerwell/store/FileOperation.h"

class CFileValueOpertionDlg : public QDialog {
  Q_OBJECT
 public:
  enum Control : int {
    IDC_EDIT_FILE = 1018,
    IDC_REPLACE_BY_TEXT = 1019,
    IDC_CANCEL = 1020,
    IDC_VIEW_FILE = 1021,
    IDC_INFORMATION = 1027,
  };
  // End codes, as the callers know them.
  static constexpr int kEditFile = file_operation::kEditFile;
  static constexpr int kReplaceByText = file_operation::kReplaceByText;
  static constexpr int kViewFile = file_operation::kViewFile;
  static constexpr int kCancel = file_operation::kCancel;

  // An empty caption shows "选择如何编辑内嵌文件?".
  CFileValueOpertionDlg(const QString& caption, const QString& information,
                        QWidget* parent = nullptr);

  // Shows the chooser modally and answers its end code.
  static int Ask(QWidget* parent, const QString& caption, const QString& information);

 protected:
  // Esc and closing cancel.
  void reject() override;
};
