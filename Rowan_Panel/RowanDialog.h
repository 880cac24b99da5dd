// What the list editor's dialogs share: controls named by their ids, the Enter
// key, and the message for a failed INI write.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ControlId.h"

class QKeyEvent;
class QHBoxLayout;
class QPushButton;

class CRowanDialog : public QDialog {
  Q_OBJECT

 public:
  using QDialog::QDialog;
  QWidget* Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

 protected:
  // Enter presses the focused push button; anywhere else it runs OnEnter.
  // Esc rejects, as in every QDialog.
  void keyPressEvent(QKeyEvent* event) override;
  virtual void OnEnter() = 0;
};

using IniPair = std::pair<std::string, std::string>;

// Writes the keys into one section of an INI file in one atomic replacement,
// in order, so the file is never left half written; texts in the system code
// page. A line break in any key or value would add lines to the file, so it
// refuses the whole write before anything is written. Answers the reason of a
// failure, empty on success.
QString WriteSection(const std::string& file, const std::string& section,
                     const std::vector<IniPair>& pairs);

// A push button named by its id that never takes Enter for itself: Enter
// presses only the button that has the focus.
QPushButton* MakeButton(QWidget* parent, int id, const QString& text);

// The "确定[&O]"/"取消[&C]" row at the right of a dialog: OK runs onOk, Cancel
// rejects the dialog.
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, int okId, int cancelId,
                             const std::function<void()>& onOk);

using platform::ui::Named;
