#include "Ledgerwell/window/FileMenus.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/StoreFront.h"
#include "common/SettingsTable.h"
#include "platform/Path.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

constexpr int kRecentLimit = 100;  // a longer list loses its last entry first

// The parent folder named in a file menu's caption: the last non-empty piece
// of the entry's folder.
QString ParentFolderName(const QString& path) {
  const platform::PathParts parts = platform::SplitPath(ToAnsi(path));
  const QStringList pieces =
      FromAnsi(parts.dir).split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? QString() : pieces.last();
}

}  // namespace

// Each menu holds at most as many entries as its id range: a longer list
// would give its last entries the ids of the next range (a tool, a root).
static_assert(settings::kRecentFiles.cap <= ID_RECENT_LAST - ID_RECENT_FIRST + 1);
static_assert(settings::kMainFiles.cap <= ID_MAIN_LAST - ID_MAIN_FIRST + 1);

CFileMenus::CFileMenus(WindowServices& window, CStoreFront& front)
    : window_(window), front_(front) {
  const auto open = [this](int id) { OnFileMenuCommand(id); };
  window_.Router().AddRange(ID_RECENT_FIRST, ID_RECENT_LAST, open);
  window_.Router().AddRange(ID_MAIN_FIRST, ID_MAIN_LAST, open);
}

int CFileMenus::RoomOf(int firstId) {
  return firstId == ID_RECENT_FIRST ? ID_RECENT_LAST - ID_RECENT_FIRST + 1
                                    : ID_MAIN_LAST - ID_MAIN_FIRST + 1;
}

QString CFileMenus::MenuAccelerator(int n) {
  if (n >= 0 && n <= 9) return QString(QChar('0' + n));
  if (n >= 10 && n <= 34) return QString(QChar('a' + n - 10));
  if (n >= 35 && n <= 59) return QString(QChar('A' + n - 35));
  return {};
}

void CFileMenus::BuildFileMenu(int firstId, QMenu* submenu, const QStringList& list) {
  submenu->clear();
  const QString open = front_.StorePath();
  const int room = RoomOf(firstId);
  int count = 0;
  for (const QString& entry : list) {
    if (count == room) break;
    if (entry == open) continue;
    const int id = firstId + count;
    const QString name = FromAnsi(platform::SplitPath(ToAnsi(entry)).name);
    const QString parent = ParentFolderName(entry);
    const QString caption =
        parent.isEmpty() ? QStringLiteral("[&%1] %2").arg(MenuAccelerator(count), name)
                         : QStringLiteral("[&%1] %2 [%3]").arg(MenuAccelerator(count), name, parent);
    window_.AddCommand(submenu, caption, id)->setData(entry);
    ++count;
  }
  // An empty menu opened from the menu bar leaves the bar waiting for a popup
  // that never shows, and the menu stops opening for the rest of the run: a
  // menu without entries cannot be opened.
  submenu->menuAction()->setEnabled(count > 0);
}

void CFileMenus::AddRecent(QStringList& list, const QString& path) {
  if (list.size() > kRecentLimit) list.removeLast();
  list.removeOne(path);
  list.prepend(path);
}

void CFileMenus::StoreOpened(const QString& path) {
  AddRecent(recentFiles_, path);
  Rebuild();
}

// A compact window has no menu bar to build them in; they are built again
// at the next change.
void CFileMenus::Rebuild() {
  if (window_.IsCompactMode()) return;
  BuildFileMenu(ID_RECENT_FIRST, window_.SubMenu(MENU_RECENT), recentFiles_);
  BuildFileMenu(ID_MAIN_FIRST, window_.SubMenu(MENU_MAIN), mainFiles_);
}

void CFileMenus::Empty() {
  window_.SubMenu(MENU_RECENT)->clear();
  window_.SubMenu(MENU_MAIN)->clear();
}

QString CFileMenus::GetLastErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

void CFileMenus::OnFileMenuCommand(int id) {
  const bool recent = id < ID_MAIN_FIRST;
  QMenu* submenu = window_.SubMenu(recent ? MENU_RECENT : MENU_MAIN);
  const int position = id - (recent ? ID_RECENT_FIRST : ID_MAIN_FIRST);
  const QList<QAction*> items = submenu->actions();
  if (position >= items.size()) {
    errno = ENOENT;
    platform::ui::MessageBox(window_.Window(), GetLastErrorText());
    return;
  }
  const QAction* item = items[position];
  const QString path = item->data().isValid() ? item->data().toString() : item->text();
  front_.OpenDataFile(path);
}
