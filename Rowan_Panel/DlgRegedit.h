// The network login dialog: asks for a server, a user and a password, asks
// that server's login page for the user's store address and writes it into
// the .inet file (INTERNET_URL_ITEM / INTERNET_URL_URL). The main program
// starts it when a network store has no address, then opens the store again.
#pragma once

#include <QString>

#include "Rowan_Panel/RowanDialog.h"

class QComboBox;
class QLineEdit;

class CDlgRegedit : public CRowanDialog {
  Q_OBJECT

 public:
  CDlgRegedit(const QString& caption, const QString& inetFile, QWidget* parent = nullptr);

  void OnInitDialog();
  // One login: true when the address was written and the dialog ended. Any
  // failure is shown, writes nothing and keeps the dialog open.
  bool OnLoadConfig();
  // Enter: one login, then the dialog closes whatever happened.
  void OnOK();

 protected:
  void OnEnter() override { OnOK(); }

 private:
  // The reply's address, or a message why there is none.
  bool ReadReply(const std::string& reply, QString& url, QString& failure) const;

  QString caption_;
  QString inetFile_;
  QComboBox* server_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
};
