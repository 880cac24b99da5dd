// The main window's find command and its small dialogs: a find dialog per
// find command, the hot-key help, the About box, and the find-in-folder panel
// that is made hidden with the window.
#pragma once

#include <QPointer>

#include <vector>

#include "Ledgerwell/dialogs/ValueFindDlg.h"

class QPlainTextEdit;
class QShortcut;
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
  // Esc in the window closes the newest open find dialog before it asks to
  // quit: the keyboard is back in the window after a find, but the Esc is
  // meant for the find window in front of it.
  void CloseNewestFindDialog();
  void UpdateEscape();

  WindowServices& window_;
  QPlainTextEdit& edit_;
  // A closed dialog deletes itself; the pointer then reads null.
  QPointer<CValueFindDlg> find_;
  std::vector<QPointer<CValueFindDlg>> open_;
  QShortcut* escape_ = nullptr;
};
