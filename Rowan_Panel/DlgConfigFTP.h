// The FTP settings dialog: server, user, password, remote folder and local
// folder with which an outside tool mirrors a local folder to an FTP server,
// kept in one INI section. Enter saves and closes; Esc and the close box
// close without saving. The remote folder can be picked from a tree of the
// server's folders.
#pragma once

#include <QString>

#include "Rowan_Panel/NetworkTask.h"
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
  // Starts listing the server's folders, or stops the listing under way.
  void OnBrowseFtp();
  // While the listing runs: the button stops it, the dialog stays usable.
  bool IsBrowsing() const { return browse_.Busy(); }
  // Esc, and the close box through it.
  void reject() override;

 protected:
  void OnEnter() override { OnOK(); }
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* Edit(int id) const;
  struct Listing;
  void ShowListing(const Listing& listing);
  void StopBrowsing();

  QString iniFile_;
  QString section_;
  QTreeWidget* tree_ = nullptr;
  QPushButton* browseFtp_ = nullptr;
  CNetworkTask browse_{this};
};
