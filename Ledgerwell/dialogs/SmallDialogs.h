// The main window's find command and its small dialogs: a find dialog per
// find command, the hot-key help, the About box, and the find-in-folder panel
// that is made hidden with the window.
#pragma once

#include <QPointer>

#include "Ledgerwell/dialogs/ValueFindDlg.h"

class QPlainTextEdit;
class WindowServices;

class CSmallDialogs {
 public:
  // Registers its commands with the window's router and makes the hidden
  // find-in-folder panel (the window owns it); finds in `edit`.
  CSmallDialogs(WindowServices& window, QPlainTextEdit& edit);

  // A new find dialog holding the selected text (its first line).
  void OnFind();
  void ShowHotKeys();
  void ShowAbout();

  // The find dialog made last, while it is open.
  CValueFindDlg* LastFindDialog() const { return find_; }

 private:
  WindowServices& window_;
  QPlainTextEdit& edit_;
  // A closed dialog deletes itself; the pointer then reads null.
  QPointer<CValueFindDlg> find_;
};
