// The network login dialog: asks for a server, a user and a password, asks
// that server's login page for the user's store address and writes it into
// the .inet file (its address key). The main program
// starts it when a network store has no address, then opens the store again.
#pragma once

#include <QString>

#include <string>

#include "Rowan_Panel/NetworkTask.h"
#include "Rowan_Panel/RowanDialog.h"

class QComboBox;
class QLineEdit;

class CDlgRegedit : public CRowanDialog {
  Q_OBJECT

 public:
  CDlgRegedit(const QString& caption, const QString& inetFile, QWidget* parent = nullptr);

  void OnInitDialog();
  // Starts one login on a thread of its own; the dialog stays usable and
  // 取消 stops the login. When the address is written the dialog ends; any
  // failure is shown, writes nothing and keeps the dialog open.
  void OnLoadConfig();
  // Enter: one login, then the dialog closes whatever happened.
  void OnOK();
  // While a login runs.
  bool IsLoggingIn() const { return login_.Busy(); }
  // 取消, Esc and the close box: a running login stops and the dialog
  // stays; otherwise the dialog closes.
  void reject() override;

 protected:
  void OnEnter() override { OnOK(); }

 private:
  struct Exchange;
  void ShowReply(const Exchange& exchange);
  void StopLogin();
  // The reply's address, or a message why there is none.
  bool ReadReply(const std::string& reply, QString& url, QString& failure) const;

  QString caption_;
  QString inetFile_;
  QComboBox* server_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QWidget* ok_ = nullptr;
  bool closeAfterLogin_ = false;
  CNetworkTask login_{this};
};
