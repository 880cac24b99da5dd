// The real main window with its quick list: stores to look at, pinned
// entries written into the settings, and the list's rows as texts.
#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "Ledgerwell/history/HistoryPart.h"
#include "Ledgerwell/quicklist/ListWorkFlow.h"
#include "Ledgerwell/quicklist/QuickListPart.h"
#include "common/LedgerwellStand.h"
#include "tests/Ledgerwell/DialogSupport.h"
#include "tests/Ledgerwell/QtPrint.h"

class QuickListTest : public DialogTest {
 protected:
  using Pairs = std::vector<std::pair<QString, QString>>;

  // The section as a script or the list editor leaves it.
  void WritePinned(const Pairs& pairs) {
    // Pairs left by an earlier, longer call stay in the settings behind the new count; they are
    // not removed.
    app_->Settings().WriteSettingInt("fixed_work_flow", "fixed_work_flow_num", static_cast<int>(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i) {
      app_->Settings().WriteSetting("fixed_work_flow", QString("fixed_work_flow_name_%1").arg(i),
                         pairs[i].first);
      app_->Settings().WriteSetting("fixed_work_flow", QString("fixed_work_flow_item_%1").arg(i),
                         pairs[i].second);
    }
  }
  Pairs Pinned() const {
    Pairs pairs;
    const int count = app_->Settings().ReadSettingInt("fixed_work_flow", "fixed_work_flow_num", 0);
    for (int i = 0; i < count; ++i)
      pairs.emplace_back(
          app_->Settings().ReadSetting("fixed_work_flow", QString("fixed_work_flow_name_%1").arg(i), "<none>"),
          app_->Settings().ReadSetting("fixed_work_flow", QString("fixed_work_flow_item_%1").arg(i),
                            "<none>"));
    return pairs;
  }

  CQuickListPart& Part() { return dlg_->QuickList(); }
  CDialogWorkFlow& List() { return Part().Dialog(); }
  CListWorkFlow& Rows() { return List().List(); }
  template <typename Widget>
  Widget* Control(int id) {
    // Controls carry their numeric id as object name; an id the list does not have gives a null
    // pointer.
    return List().findChild<Widget*>(QString::number(id));
  }
  // "F item" / "D item" per row.
  QStringList RowTexts() {
    QStringList rows;
    for (int row = 0; row < Rows().rowCount(); ++row)
      rows << Rows().Text(row, CListWorkFlow::COL_KIND) + ' ' +
                  Rows().Text(row, CListWorkFlow::COL_ITEM);
    return rows;
  }
  // Picks the first row with exactly this text. A failed ASSERT ends this helper but not the
  // calling test, which goes on with the old selection.
  void SelectRow(const QString& text) {
    const int row = RowTexts().indexOf(text);
    ASSERT_GE(row, 0) << text.toStdString() << " in " << RowTexts().join(", ").toStdString();
    Rows().selectRow(row);
  }
  void ShowList() {
    // The command toggles, so running it on a list already shown would hide it.
    if (!Part().Shown()) dlg_->RunCommand(res::ID_SHOW_QUICK_LIST);
    ASSERT_TRUE(List().isVisible());
  }
  // This is the text in the main window's value area, not to be confused with Part().Shown(),
  // which tells whether the list is visible.
  QString Shown() const {
    return dlg_->findChild<QPlainTextEdit*>(QString::number(res::IDC_VALUE))->toPlainText();
  }
};
