#include "Ledgerwell/worksets/WorkSets.h"

#include <QAction>
#include <QMenu>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "platform/Path.h"
#include "platform/ui/Text.h"

CWorkSets::CWorkSets(WindowServices& window) : window_(window) {}

QString CWorkSets::DefaultRoot() {
  return platform::ui::FromAnsi(platform::HomeDir()) +
         QStringLiteral("/日常工作/管理/记事/工作集");
}

void CWorkSets::Start() {
  CLedgerwellApp& app = window_.App();
  root_ = app.GetProfileString("WORK_FLOW", "WORK_FLOW_ROOT", DefaultRoot());
  const QString completed = CompleteDotPath(root_);
  if (completed != root_) {
    root_ = completed;
    app.WriteProfileString("WORK_FLOW", "WORK_FLOW_ROOT", root_);
  }
}

void CWorkSets::Close() {
  if (QMenu* speedUp = window_.SubMenu(res::MENU_SPEEDUP))
    if (QMenu* workSets = speedUp->actions().value(0)->menu()) workSets->clear();
  window_.App().WriteProfileString("WORK_FLOW", "WORK_FLOW_ROOT", root_);
}
