/*
 * Owns the hidden dialog and passes the root on to it, and turns the dialog's signal into a
 * configuration load; until Start has made a dialog, a root is only remembered and showing does
 * nothing.
 */
#include "Ledgerwell/worksets/WorkSetBrowser.h"

#include "Ledgerwell/StoredPaths.h"
#include "Ledgerwell/config/Configuration.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/worksets/FileItemSelect.h"
#include "Ledgerwell/worksets/WorkSetFile.h"

CWorkSetBrowser::CWorkSetBrowser(WindowServices& window, CConfiguration& configuration)
    : window_(window), configuration_(configuration) {}

// Defined here because unique_ptr needs the complete dialog type to delete it.
CWorkSetBrowser::~CWorkSetBrowser() = default;

void CWorkSetBrowser::Start(const QString& root) {
  root_ = root;
  browser_ = std::make_unique<CFileItemSelect>(window_, configuration_, window_.Window());
  browser_->SetRoot(root_);
  QObject::connect(browser_.get(), &CFileItemSelect::workSetChosen, browser_.get(),
                   [this] { UseSelectedWorkSet(); });
  // On failure the pointer goes back to null, which the other methods test before using the
  // dialog.
  if (!browser_->OnInitDialog()) browser_.reset();
}

void CWorkSetBrowser::SetRoot(const QString& root) {
  root_ = root;
  if (browser_) browser_->SetRoot(root);
}

void CWorkSetBrowser::ShowWorkSetBrowser(bool refresh) {
  if (!browser_) return;
  browser_->SetRoot(root_);
  // Runs after SetRoot, so the tree is read from the current root.
  if (refresh) browser_->RefillTree();
  browser_->show();
  browser_->raise();
  browser_->activateWindow();
}

bool CWorkSetBrowser::UseSelectedWorkSet() {
  const QString path = browser_ ? browser_->ChosenWorkSet() : QString();
  if (!OpensForReading(path)) return false;
  return configuration_.LoadConfigFile(path);
}
