/*
 * Shows pinned and recent entries in one list and turns the user's choice into signals.
 * RebuildList takes a snapshot of the pinned entries and a collected copy of the recent ones, then
 * hands the list a function that answers rows from both. Button presses, choosing and closing
 * first call ReadSelection, so selected_ holds the entry they act on. The constructor builds the
 * rows without reading the settings: pinned entries appear only after LoadFixedFlow followed by
 * RebuildList.
 */
#include "Ledgerwell/quicklist/DialogWorkFlow.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <memory>
#include <optional>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/history/HistoryPart.h"
#include "Ledgerwell/quicklist/ListWorkFlow.h"
#include "common/SettingsTable.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompt.h"

using platform::ui::Named;

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 260;
// Normal mode: the buttons and boxes take the top row.
constexpr int kListTop = 30;
// Compact mode: the list keeps a margin a drag can start on.
constexpr int kCompactMargin = 5;

// The last row holding the entry, else row 0: the pinned rows (when shown)
// come first, and a pinned entry is never a recent row.
int RowOf(const struOperation& entry, const CFixedFlow* pinned, size_t pinnedRows,
          const std::vector<struOperation>& recent) {
  // The distance to rend() is the forward index plus one, hence the - 1. With 3 pinned rows and 4
  // recent entries, a match at recent[1] has distance 2 and gives row 3 + 2 - 1 = 4.
  if (const auto at = std::find(recent.rbegin(), recent.rend(), entry); at != recent.rend())
    return static_cast<int>(pinnedRows + static_cast<size_t>(recent.rend() - at) - 1);
  const std::optional<size_t> place = pinned ? pinned->IndexOf(entry) : std::nullopt;
  return place ? static_cast<int>(*place) : 0;
}

}  // namespace

CDialogWorkFlow::CDialogWorkFlow(WindowServices& window, CHistoryPart& history)
    : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint),
      window_(window),
      history_(history),
      drag_(*this) {
  setObjectName(QString::number(IDD));
  setModal(false);
  // The controls come first: RebuildList reads both boxes and fills list_.
  CreateControls();
  resize(kWidth, kHeight);
  RebuildList();
  FocusList();
}

void CDialogWorkFlow::CreateControls() {
  list_ = Named(new CListWorkFlow(this), IDC_LIST);
  connect(list_, &CListWorkFlow::chooseRequested, this, &CDialogWorkFlow::accept);
  connect(list_, &CListWorkFlow::selectedRowChanged, this, &CDialogWorkFlow::UpdateButtons);

  const auto button = [this](int id, const QString& text, void (CDialogWorkFlow::*action)()) {
    auto* made = Named(new QPushButton(text, this), id);
    made->setAutoDefault(false);  // Enter chooses, whatever has the focus
    connect(made, &QPushButton::clicked, this, action);
    return made;
  };
  pin_ = button(IDC_PIN, QStringLiteral("添加"), &CDialogWorkFlow::OnPin);
  unpin_ = button(IDC_UNPIN, QStringLiteral("删除"), &CDialogWorkFlow::OnUnpin);

  const auto box = [this](int id, const QString& text) {
    auto* made = Named(new QCheckBox(text, this), id);
    // Checked before the signal is connected, so that toggled does not call RebuildList while the
    // other box is still null.
    made->setChecked(true);
    connect(made, &QCheckBox::toggled, this, &CDialogWorkFlow::RebuildList);
    return made;
  };
  showPinned_ = box(IDC_SHOW_PINNED, QStringLiteral("显示固定"));
  showRecent_ = box(IDC_SHOW_RECENT, QStringLiteral("显示动态"));

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &CDialogWorkFlow::workSetBrowserRequested);
}

void CDialogWorkFlow::LoadFixedFlow() { fixed_.Load(window_.App().Settings()); }

void CDialogWorkFlow::SaveFixedFlow() { fixed_.Save(window_.App().Settings()); }

void CDialogWorkFlow::RebuildList() {
  setWindowTitle(window_.App().GetConfigFile());
  struOperation current;
  history_.GetCurrentHistoryEntry(current);
  const CFixedFlow::Snapshot pinned =
      showPinned_->isChecked() ? fixed_.Now() : CFixedFlow::Snapshot();
  // Shared because the row function below outlives this call; its copies all read the same vector.
  auto recent = std::make_shared<std::vector<struOperation>>();
  if (showRecent_->isChecked()) {
    history_.Model().CollectRecentEntries(*recent);
    // Pinned entries are left out even while the pinned rows are hidden, so such an entry then
    // shows in neither group.
    std::erase_if(*recent, [this](const struOperation& entry) { return fixed_.IsPinned(entry); });
  }
  const int count = static_cast<int>(pinned.size() + recent->size());
  // With 2 pinned and 3 recent entries, row 1 is pinned[1] and row 4 is recent[2].
  list_->SetRows(count, [pinned, recent](int row) -> CListWorkFlow::Row {
    const size_t n = static_cast<size_t>(row);
    if (n < pinned.size()) return {QStringLiteral("F"), pinned[n]};
    return {QStringLiteral("D"), (*recent)[n - pinned.size()]};
  });
  // An empty list has no row 0 to fall back on. While the pinned rows are hidden RowOf gets no
  // pinned list, since a place in it would point at an unrelated recent row.
  if (count > 0)
    list_->SelectRow(RowOf(current, showPinned_->isChecked() ? &fixed_ : nullptr, pinned.size(), *recent));
  // ReadSelection keeps the old entry when nothing is selected, so without this an emptied list
  // would leave the buttons acting on an entry no longer shown.
  selected_ = {};
  // Called directly, since the model reset in SetRows clears a selection without a
  // selectionChanged signal.
  UpdateButtons();
}

void CDialogWorkFlow::ReadSelection() {
  if (const int row = list_->SelectedRow(); row >= 0) selected_ = list_->EntryAt(row);
}

void CDialogWorkFlow::UpdateButtons() {
  ReadSelection();
  if (window_.IsCompactMode()) {
    pin_->hide();
    unpin_->hide();
    return;
  }
  // An empty entry counts as not pinned, so the pin button shows for an empty list; OnPin then
  // returns at its check for empty fields.
  const bool pinned = fixed_.IsPinned(selected_);
  unpin_->setVisible(pinned);
  pin_->setVisible(!pinned);
}

// The section is read again first: what a script or the list editor wrote
// since the list was shown stays in it.
void CDialogWorkFlow::OnPin() {
  ReadSelection();
  if (selected_.file.empty() || selected_.item.empty()) return;
  // A configuration file takes no line break: such a pair is refused here,
  // not shown as pinned and then left out of the file.
  const std::u16string section = settings::Wide(settings::kPinned.section);
  const SettingsAccess& store = window_.App().Settings();
  if (!store.TakesValue(section, selected_.item) || !store.TakesValue(section, selected_.file)) {
    platform::ui::Prompts().Message(
        this,
        QStringLiteral("无法固定:%1\n名称中有换行符,本地配置文件无法保存.")
            .arg(QString::fromStdU16String(selected_.item)),
        {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return;
  }
  LoadFixedFlow();
  if (!fixed_.Pin(selected_)) return;
  if (!fixed_.Save(window_.App().Settings())) {
    fixed_.Unpin(selected_);  // the row shows what the settings hold
    platform::ui::Prompts().Message(
        this, QStringLiteral("无法保存固定列表:%1").arg(window_.App().GetConfigFile()), {},
        platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
  }
  RebuildList();
}

void CDialogWorkFlow::OnUnpin() {
  // The rows answer from their own snapshot, so this is still the entry the user sees, whatever
  // the reload below brings in.
  ReadSelection();
  LoadFixedFlow();
  if (!fixed_.Unpin(selected_)) return;
  RebuildList();
  SaveFixedFlow();
}

// Replaces QDialog::accept without calling it, so accepted and finished are not emitted. The order
// matters to listeners: hiddenByUser goes out first, and the window is already hidden when chosen
// arrives.
void CDialogWorkFlow::accept() {
  ReadSelection();
  HideByUser();
  emit chosen(QString::fromStdU16String(selected_.file),
              QString::fromStdU16String(selected_.item));
}

// QDialog routes both Esc and its close event here, so hiding is all that closing does and the
// rows remain for the next showing.
void CDialogWorkFlow::reject() {
  ReadSelection();
  HideByUser();
}

// Other code that calls hide() itself leaves hiddenByUser silent; the signal tells the two cases
// apart.
void CDialogWorkFlow::HideByUser() {
  hide();
  emit hiddenByUser();
}

void CDialogWorkFlow::keyPressEvent(QKeyEvent* event) {
  // The Enter key of the number pad carries KeypadModifier by itself and still counts as plain.
  // Ctrl+Enter and the like go on to QDialog.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Runs on each resize and sets the places by the mode of that moment, so a change of mode without
// a resize needs its own call. In normal mode a 560 by 260 window gives the list 560 by 230,
// starting at y = 30.
void CDialogWorkFlow::Layout() {
  const bool compact = window_.IsCompactMode();
  if (compact)
    list_->setGeometry(kCompactMargin, kCompactMargin, width() - kCompactMargin,
                       height() - kCompactMargin);
  else
    list_->setGeometry(0, kListTop, width(), height() - kListTop);
  list_->horizontalHeader()->setVisible(!compact);
  showPinned_->setVisible(!compact);
  showRecent_->setVisible(!compact);
  if (!compact) {
    // One of the two buttons shows at a time, in the same place.
    pin_->setGeometry(5, 3, 60, 24);
    unpin_->setGeometry(5, 3, 60, 24);
    showPinned_->setGeometry(75, 3, 100, 24);
    showRecent_->setGeometry(180, 3, 100, 24);
  }
  // Decides which of the two buttons placed above is visible, and hides both in compact mode.
  UpdateButtons();
}

void CDialogWorkFlow::FocusList() { list_->setFocus(); }

void CDialogWorkFlow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

// The drag gets presses and moves first, and QDialog sees only those it does not take. A release
// goes to both, so that a drag ends in any case.
void CDialogWorkFlow::mousePressEvent(QMouseEvent* event) {
  if (!drag_.Press(*event)) QDialog::mousePressEvent(event);
}

void CDialogWorkFlow::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_.Move(*event)) QDialog::mouseMoveEvent(event);
}

void CDialogWorkFlow::mouseReleaseEvent(QMouseEvent* event) {
  drag_.Release();
  QDialog::mouseReleaseEvent(event);
}
