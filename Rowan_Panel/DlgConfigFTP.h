// The FTP settings dialog: server, user, password, remote folder and local
// folder with which an outside tool mirrors a local folder to an FTP server,
// kept in one INI section. Enter saves and closes; Esc and the close box
// close without saving. The remote folder can be picked from a tree of the
// server's folders.
#pragma once

#include <QString>

#include "Rowan_Panel/RowanDialog.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgConfigFTP : public CRowanDialog {
  Q_OBJECT

 public:
  CDlgConfigFTP(const QString& iniFile, const QString& section, QWidget* parent = nullptr);

  void OnInitDialog();
  // Writes the five keys in one update; false (after its message) when the
  // file could not be written.
  bool SaveSettings();
  void OnOK();
  void OnCancel();
  void OnBrowseLocalFolder();
  void OnTreeSelChanged();
  void OnBrowseFtp();
  // Esc, and the close box through it.
  void reject() override;

 protected:
  void OnEnter() override { OnOK(); }
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* Edit(int id) const;

  QString iniFile_;
  QString section_;
  QTreeWidget* tree_ = nullptr;
  QPushButton* browseFtp_ = nullptr;
};
