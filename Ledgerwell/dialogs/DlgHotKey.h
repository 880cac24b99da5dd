// The hot-key help (dialog 132): the keys of the main window in a read-only
// text, columns aligned in a fixed-width font. Esc or closing ends it.
#pragma once

#include <QDialog>
#include <QStringList>

class CDlgHotKey : public QDialog {
  Q_OBJECT
 public:
  enum Control : int { IDC_HOTKEY_TEXT = 1017 };

  explicit CDlgHotKey(QWidget* parent = nullptr);

  // The lines shown, blanks inside and at the end included.
  static const QStringList& Lines();
};
