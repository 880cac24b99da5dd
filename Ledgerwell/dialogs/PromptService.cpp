/*
 * Forwards three kinds of prompt to the static Ask of the matching dialog and returns its answer
 * unchanged. It keeps no state.
 */
#include "Ledgerwell/dialogs/PromptService.h"

#include "Ledgerwell/dialogs/DlgDateTimePicker.h"
#include "Ledgerwell/dialogs/FileValueOpertionDlg.h"
#include "Ledgerwell/store/DlgPassword.h"

// The label goes unused: CDlgPassword::Ask is given just the parent and the title.
std::optional<QString> LedgerwellPromptService::Password(QWidget* parent, const QString& title,
                                                         const QString&) {
  return CDlgPassword::Ask(parent, title);
}

int LedgerwellPromptService::FileOperation(QWidget* parent, const QString& title,
                                           const QString& information) {
  return CFileValueOpertionDlg::Ask(parent, title, information);
}

std::optional<QString> LedgerwellPromptService::DateTime(QWidget* parent, const QString& caption,
                                                         const QString& value) {
  return CDlgDateTimePicker::Ask(parent, caption, value);
}
