/*
 * Gives the dialogs their shared Enter handling, INI section writing and button building. Enter
 * clicks a focused button and otherwise goes to the dialog's OnEnter. WriteSection checks its
 * texts, then hands the pairs over in one call and returns an empty text for success.
 */
#include "Rowan_Panel/RowanDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include <cerrno>

#include "platform/Profile.h"
#include "platform/ui/FailureText.h"
#include "platform/ui/Text.h"

void CRowanDialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, which is ignored; Ctrl+Enter, for example, goes to
  // QDialog.
  if (!enter || (event->modifiers() & ~Qt::KeypadModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
    button->click();
    return;
  }
  OnEnter();
}

namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

QString WriteSection(const std::string& file, const std::string& section,
                     const std::vector<IniPair>& pairs) {
  using platform::ui::FromAnsi;
  // A line break would split an entry, so "a\nb" is refused before anything is written.
  if (HasLineBreak(section)) return QStringLiteral("节名含有换行符");
  for (const IniPair& pair : pairs) {
    if (HasLineBreak(pair.first) || HasLineBreak(pair.second))
      return QStringLiteral("%1 的值含有换行符").arg(FromAnsi(pair.first));
  }
  std::vector<platform::ProfileWrite> writes;
  writes.reserve(pairs.size());
  for (const IniPair& pair : pairs) writes.push_back({section, pair.first, pair.second});
  // Cleared so that an older error is not reported; a failure that sets no errno is shown as EIO.
  errno = 0;
  const bool written = platform::WritePrivateProfileStrings(writes, file);
  if (written) return {};
  return platform::ui::FileFailureText(errno != 0 ? errno : EIO);
}

QPushButton* MakeButton(QWidget* parent, int id, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::number(id));
  // Keeps QDialog from choosing this button as the default for Enter.
  button->setAutoDefault(false);
  return button;
}

QHBoxLayout* MakeOkCancelRow(QDialog* dialog, int okId, int cancelId,
                             const std::function<void()>& onOk) {
  QPushButton* ok = MakeButton(dialog, okId, QStringLiteral("确定[&O]"));
  QPushButton* cancel = MakeButton(dialog, cancelId, QStringLiteral("取消[&C]"));
  QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
  // reject is virtual, so a dialog's own override runs.
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}
