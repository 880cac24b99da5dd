/*
 * Connects the navigation history to the window's commands, edit menu and item view. The saved
 * list is read late: LoadHistory just takes frozen settings, and the methods that need the list
 * call FinishLoad first, which reads it once and refreshes the menu. A move checks that there is a
 * target, commits the pending edit, steps the model and then shows the entry with recording
 * paused.
 */
#include "Ledgerwell/history/HistoryPart.h"

#include <QAction>
#include <QMenu>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/ItemView.h"
#include "Ledgerwell/store/StoreFront.h"
#include "platform/Path.h"
#include "platform/ui/Text.h"

using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

// A name inside a menu text: "&" would mark an accelerator, a tab would
// start the shortcut column.
QString MenuName(const QString& name) {
  QString shown = name;
  shown.replace('&', QLatin1String("&&"));
  shown.replace('\t', ' ');
  return shown;
}

}  // namespace

CHistoryPart::CHistoryPart(WindowServices& window, CItemView& view, CStoreFront& front)
    : window_(window), view_(view), front_(front) {
  // Both handlers capture this, so the part has to live as long as the router may call them.
  window_.Router().Add(res::ID_NAV_BACK, [this] { GoBack(); });
  window_.Router().Add(res::ID_NAV_FORWARD, [this] { GoForward(); });
}

void CHistoryPart::AddHistory(const QString& file, const QString& item) {
  // Loading clears the model's list, so an entry recorded before it would be lost.
  FinishLoad();
  history_.AddHistory({file.toStdU16String(), item.toStdU16String()});
}

QString CHistoryPart::MenuText(const QString& format, const struOperation& entry) {
  const std::string path = ToAnsi(QString::fromStdU16String(entry.file));
  const QString file = FromAnsi(platform::SplitPath(path).name);
  // The two-argument arg fills both places in one pass. With two chained calls, an item named "%2"
  // would have the file name put into it.
  return format.arg(MenuName(QString::fromStdU16String(entry.item)), MenuName(file));
}

CNavigationHistory& CHistoryPart::Model() {
  FinishLoad();
  return history_;
}

bool CHistoryPart::GetCurrentHistoryEntry(struOperation& out) {
  FinishLoad();
  const std::optional<struOperation> current = history_.Current();
  if (!current) return false;
  out = *current;
  return true;
}

void CHistoryPart::UpdateHistoryMenu() {
  if (unread_) {
    FinishLoad();  // shows the list it reads
    return;
  }
  QMenu* edit = window_.SubMenu(res::MENU_EDIT);
  if (!edit) return;
  // actions() returns a list of its own, so removing actions from the menu does not disturb the
  // loop.
  const QList<QAction*> actions = edit->actions();
  for (qsizetype i = res::kHistoryItemsPosition; i < actions.size(); ++i) {
    edit->removeAction(actions[i]);
    // removeAction takes the action out of the menu but does not delete it.
    delete actions[i];
  }
  const CNavigationHistory::Presence present = Present();
  if (const std::optional<struOperation> previous = history_.Previous(present))
    window_.AddCommand(edit, MenuText(QStringLiteral("回退[&B] %1 %2"), *previous),
                       res::ID_NAV_BACK);
  if (const std::optional<struOperation> next = history_.Next(present))
    window_.AddCommand(edit, MenuText(QStringLiteral("前进[&G] %1 %2"), *next),
                       res::ID_NAV_FORWARD);
}

CNavigationHistory::Presence CHistoryPart::Present() const {
  return [this](const struOperation& entry) { return view_.Holds(entry); };
}

void CHistoryPart::GoBack() {
  FinishLoad();
  Move(&CNavigationHistory::GoBack, history_.Previous(Present()).has_value());
}

void CHistoryPart::GoForward() {
  FinishLoad();
  Move(&CNavigationHistory::GoForward, history_.Next(Present()).has_value());
}

void CHistoryPart::Move(Step step, bool possible) {
  if (!possible) return;  // at either end nothing happens, not even a commit
  view_.CommitEdit();
  const std::optional<struOperation> entry = (history_.*step)(Present());
  {
    // The step has already made this entry current. Something recorded while GoTo runs could drop
    // the entries ahead of it, and with them the way forward. The block ends the pause before the
    // menu is rebuilt.
    CNavigationHistory::RecordingPause pause(history_);
    view_.GoTo(*entry);
  }
  UpdateHistoryMenu();
}

void CHistoryPart::SaveHistory() {
  if (unread_) return;
  history_.SaveHistory(window_.App().Settings(), front_.Progress());
  window_.HideProgress();
}

void CHistoryPart::LoadHistory() { unread_ = window_.App().Settings().Frozen(); }

void CHistoryPart::FinishLoad() {
  if (!unread_) return;
  // Emptied before UpdateHistoryMenu runs, because that calls FinishLoad while unread_ is set; the
  // two would otherwise call each other without end.
  const std::unique_ptr<const SettingsAccess> settings = std::move(unread_);
  history_.LoadHistory(*settings);
  UpdateHistoryMenu();
}
