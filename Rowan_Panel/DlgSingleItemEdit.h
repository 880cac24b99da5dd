// The single-value dialog: shows one INI value with its section and key and
// writes the edited value back on OK. Cancel, Esc and the close box write
// nothing.
#pragma once

#include <QString>

#include "Rowan_Panel/RowanDialog.h"

class QLineEdit;

class CDlgSingleItemEdit : public CRowanDialog {
  Q_OBJECT

 public:
  CDlgSingleItemEdit(const QString& caption, const QString& valueLabel, const QString& section,
                     const QString& key, const QString& iniFile, QWidget* parent = nullptr);

  void OnInitDialog();
  // Writes the value and ends the dialog; a failed write is shown and the
  // dialog stays open.
  void OnOK();

 protected:
  void OnEnter() override { OnOK(); }

 private:
  QString caption_;
  QString valueLabel_;
  QString section_;
  QString key_;
  QString iniFile_;
  QLineEdit* value_ = nullptr;
};

// GetPrivateProfileString with the usual 20480-character buffer.
QString ReadIniString(const QString& section, const QString& key, const QString& def,
                      const QString& file);
