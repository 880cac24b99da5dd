#include "Ledgerwell/quicklist/QuickListPart.h"

#include <QWidget>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/ItemView.h"
#include "Ledgerwell/store/StoreFront.h"
#include "platform/Path.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

CQuickListPart::CQuickListPart(WindowServices& window, CStoreFront& front, CItemView& view,
                               CHistoryPart& history)
    : window_(window), front_(front), view_(view), history_(history) {
  window_.Router().Add(res::ID_SHOW_QUICK_LIST, [this] { ToggleQuickList(); });
  window_.Router().Add(res::ID_WORKSET_SHOW, [this] { ToggleQuickList(); });
  // Another configuration has its own pinned entries; a list made later
  // reads them then.
  window_.FollowConfiguration([this] {
    if (dialog_) Reload();
  });
}

CQuickListPart::~CQuickListPart() = default;

CDialogWorkFlow& CQuickListPart::Dialog() {
  if (dialog_) return *dialog_;
  dialog_ = std::make_unique<CDialogWorkFlow>(window_, history_);
  connect(dialog_.get(), &CDialogWorkFlow::hiddenByUser, this, [this] { shown_ = false; });
  connect(dialog_.get(), &CDialogWorkFlow::chosen, this, &CQuickListPart::OnChosen);
  connect(dialog_.get(), &CDialogWorkFlow::workSetBrowserRequested, this,
          &CQuickListPart::workSetBrowserRequested);
  Reload();
  return *dialog_;
}

void CQuickListPart::Reload() {
  dialog_->LoadFixedFlow();
  dialog_->RebuildList();
  dialog_->Layout();
}

void CQuickListPart::ToggleQuickList() {
  const bool made = dialog_ != nullptr;
  CDialogWorkFlow& dialog = Dialog();
  if (shown_) {
    dialog.hide();
    shown_ = false;
    return;
  }
  // A script or the list editor may have changed the entries since the list
  // was made; a list made just now has read them.
  if (made) {
    dialog.LoadFixedFlow();
    dialog.RebuildList();
  }
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  dialog.FocusList();
  shown_ = true;
}

void CQuickListPart::Layout() {
  if (dialog_) dialog_->Layout();
}

QString CQuickListPart::OnConfigDrive(const QString& file, const QString& configFile) {
  platform::PathParts parts = platform::SplitPath(ToAnsi(file));
  if (parts.drive.empty()) return {};
  parts.drive = platform::SplitPath(ToAnsi(configFile)).drive;
  QString path = FromAnsi(platform::MakePath(parts));
  path.replace('\\', '/');
  return path;
}

QString CQuickListPart::ChooseStoreFile(const QString& file, const QString& configFile) {
  if (OpensForReading(file)) return file;
  const QString retry = OnConfigDrive(file, configFile);
  return OpensForReading(retry) ? retry : QString();
}

void CQuickListPart::OnChosen(const QString& file, const QString& item) {
  if (file.isEmpty() && item.isEmpty()) return;  // an empty list only hides
  const QString store = ChooseStoreFile(file, window_.App().GetConfigFile());
  if (store.isEmpty()) {
    platform::ui::MessageBox(window_.Window(), QStringLiteral("文件不存在，可能已经被删除"));
    return;
  }
  view_.CommitEdit();
  view_.GoTo(struOperation{store.toStdU16String(), item.toStdU16String()});
  if (!window_.Window()->isVisible()) CopyIfShown(store, item);
}

// The edit area may still hold another item's value (the chosen one was
// missing, or its store did not open): only the chosen value is copied.
void CQuickListPart::CopyIfShown(const QString& file, const QString& item) {
  if (front_.StorePath() == file && view_.ItemName() == item) view_.CopyToClipboard();
}
