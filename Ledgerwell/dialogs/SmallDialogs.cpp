#include "Ledgerwell/dialogs/SmallDialogs.h"

#include <QPlainTextEdit>
#include <QShortcut>
#include <QWidget>
#include <QTextCursor>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/dialogs/AboutDlg.h"
#include "Ledgerwell/dialogs/DlgFindInDirectory.h"
#include "Ledgerwell/dialogs/DlgHotKey.h"
#include "Ledgerwell/dialogs/ValueFindDlg.h"
#include "Ledgerwell/store/ValueFind.h"

CSmallDialogs::CSmallDialogs(WindowServices& window, QPlainTextEdit& edit)
    : window_(window), edit_(edit) {
  new CDlgFindInDirectory(window_.Window());
  CommandRouter& router = window_.Router();
  router.Add(res::ID_EDIT_FIND, [this] { OnFind(); });
  router.Add(res::ID_HOTKEY_LIST, [this] { ShowHotKeys(); });
  router.Add(res::ID_HELP_ABOUT, [this] { ShowAbout(); });
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), window_.Window());
  escape_->setEnabled(false);
  QObject::connect(escape_, &QShortcut::activated, escape_, [this] { CloseNewestFindDialog(); });
}

// Each dialog reports its own text, case and direction, so a find never reads
// another dialog's settings or one that is gone.
void CSmallDialogs::OnFind() {
  QString selected = edit_.textCursor().selectedText();
  // A search text is one line: a selection over several lines gives its first.
  if (const qsizetype end = selected.indexOf(QChar::ParagraphSeparator); end >= 0)
    selected.truncate(end);
  find_ = CValueFindDlg::Open(window_.Window(), selected);
  QObject::connect(find_, &CValueFindDlg::FindNext, find_,
                   [this](const QString& what, bool matchCase, bool down) {
                     valuefind::FindNext(edit_, what, matchCase, down, window_.Window());
                   });
  open_.emplace_back(find_);
  // Queued: the pointers read null only once the dialog is gone.
  QObject::connect(find_, &QObject::destroyed, escape_, [this] { UpdateEscape(); },
                   Qt::QueuedConnection);
  UpdateEscape();
}

void CSmallDialogs::CloseNewestFindDialog() {
  UpdateEscape();
  if (open_.empty())
    window_.Window()->close();  // what Esc does without a find window
  else
    open_.back()->close();
}

void CSmallDialogs::UpdateEscape() {
  std::erase_if(open_, [](const QPointer<CValueFindDlg>& dialog) {
    return dialog.isNull() || !dialog->isVisible();
  });
  escape_->setEnabled(!open_.empty());
}

// Modal to the window without waiting for it.
void CSmallDialogs::ShowHotKeys() {
  auto* dialog = new CDlgHotKey(window_.Window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void CSmallDialogs::ShowAbout() {
  auto* dialog = new CAboutDlg(window_.Window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}
