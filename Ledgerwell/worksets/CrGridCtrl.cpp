#include "Ledgerwell/worksets/CrGridCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/worksets/WorkSetFile.h"
#include "grid/CellEditors.h"
#include "platform/Clock.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Text.h"

namespace {

struct ColumnSpec {
  int width;
  const char* header;
  int cellFormat;
  int headerFormat;
  int frameType;
  int frameState;
  uint8_t editor;  // 0 window-less, 1 edit, 2 button, 3 combo box
  uint32_t style;
  int controlId;   // 0: the grid chooses
};

constexpr ColumnSpec kColumns[] = {
    {40, "使用", 0x5, 0x5, 0x4000, 0, 2, WS_CHILD, CCrGridCtrl::ID_TASK_USE},
    {150, "工作集", 0x4, 0x4, 0, 0, 1, WS_CHILD | ES_AUTOHSCROLL, 0},
    {200, "描述", 0x4, 0x4, 0, 0, 1, WS_CHILD | ES_AUTOHSCROLL, 0},
    {90, "完成", 0x4, 0x4, DFC_BUTTON, 0, 2, WS_CHILD | BS_FLAT | BS_AUTOCHECKBOX, 0},
    {130, "完成比例%", 0x4, 0x4, DFC_SCROLL, DFCS_SCROLLCOMBOBOX, 3,
     WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, 0},
    {200, "开始时间", 0x5, 0x5, 0, 0, 2, WS_CHILD, CCrGridCtrl::IDC_TIME_BEGIN},
    {200, "结束时间", 0x5, 0x5, 0, 0, 2, WS_CHILD, CCrGridCtrl::IDC_TIME_END},
    {500, "路径", 0x4, 0x8024, 0, 0, 0, WS_CHILD | ES_AUTOHSCROLL | ES_RIGHT, 0},
};

// The picker's text for "no time".
const QString kNoTime = QStringLiteral("23-59-59");

QDateTime LocalNow() {
  const std::tm now = platform::LocalTime(platform::Now());
  return {QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday),
          QTime(now.tm_hour, now.tm_min, now.tm_sec)};
}

// Where the picker starts for a cell's text: the time it names (fields that
// are missing count as 0), or now when it names none. A "no time" part is
// handed on as it is, so the picker opens with its box ticked and OK gives
// the same text back.
QString PickerStart(const QString& text) {
  int f[6] = {0, 0, 0, 0, 0, 0};
  std::sscanf(text.toUtf8().constData(), "%d-%d-%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4],
              &f[5]);
  const QDate date(f[0], f[1], f[2]);
  const QTime time(f[3], f[4], f[5]);
  if (!date.isValid() || !time.isValid())
    return LocalNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  const QString timePart = text.section(' ', 1, 1) == kNoTime
                               ? kNoTime
                               : time.toString(QStringLiteral("HH:mm:ss"));
  return date.toString(QStringLiteral("yyyy-MM-dd")) + ' ' + timePart;
}

int ClampToInt(long value) { return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX)); }

}  // namespace

CCrGridCtrl::CCrGridCtrl(QWidget* parent) : CQGXGridCtrl(parent), reveal_(platform::ui::RevealFile) {
  for (const ColumnSpec& spec : kColumns) {
    const int column = AddColumn(spec.width, QString::fromUtf8(spec.header), spec.cellFormat,
                                 spec.headerFormat, spec.frameType, spec.frameState, spec.controlId);
    SetColumnCellType(column, spec.editor, spec.style, spec.controlId);
  }
}

namespace {

// The text of a column in a row, for a row and for a const row alike.
template <typename Row>
auto* Field(Row& row, int column) {
  using Text = decltype(&row.title);
  switch (column) {
    case CCrGridCtrl::COL_TITLE: return &row.title;
    case CCrGridCtrl::COL_DESC: return &row.description;
    case CCrGridCtrl::COL_FINISHED: return &row.finished;
    case CCrGridCtrl::COL_PROGRESS: return &row.progress;
    case CCrGridCtrl::COL_BEGIN: return &row.begin;
    case CCrGridCtrl::COL_END: return &row.end;
    case CCrGridCtrl::COL_PATH: return &row.path;
    default: return static_cast<Text>(nullptr);
  }
}

}  // namespace

WorkSetRow* CCrGridCtrl::RowAt(int row) {
  return const_cast<WorkSetRow*>(static_cast<const CCrGridCtrl*>(this)->RowAt(row));
}

const WorkSetRow* CCrGridCtrl::RowAt(int row) const {
  if (row < 0) return nullptr;
  const auto index = static_cast<size_t>(row);
  if (index < inProgress_.size()) return &inProgress_[index];
  if (index - inProgress_.size() < finished_.size()) return &finished_[index - inProgress_.size()];
  return nullptr;
}

QString CCrGridCtrl::CellText(int column, int row) const {
  const WorkSetRow* cells = RowAt(row);
  const QString* text = cells ? Field(*cells, column) : nullptr;
  return text ? *text : QString();
}

void CCrGridCtrl::SetCellText(int column, int row, const QString& text) {
  WorkSetRow* cells = RowAt(row);
  if (QString* field = cells ? Field(*cells, column) : nullptr) *field = text;
}

void CCrGridCtrl::ReloadCell(int column, int row) {
  if (row == GetCurRow() && column == GetCurCol())
    if (CQGXCellCtrl* ctrl = GetCellCtrl(column, row)) ctrl->SetCellData(GetCellData(column, row));
  viewport()->update();
}

int CCrGridCtrl::RowOfPath(const QString& path) const {
  const int rows = std::min(GetRowCount(), static_cast<int>(inProgress_.size() + finished_.size()));
  for (int row = 0; row < rows; ++row)
    if (RowAt(row)->path == path) return row;
  return -1;
}

int CCrGridCtrl::RowAtPoint(const QPoint& point) const {
  const int y = point.y() + 1;
  if (y <= FixedHeight()) return -1;
  const int row = CQGXGridCtrl::RowAt(y + ScrollPosition().y()) - fixedRows_;
  return row >= 0 && row < GetRowCount() ? row : -1;
}

QString CCrGridCtrl::FocusPath() const {
  const int row = GetCurRow();
  if (row < 0 || row >= GetRowCount()) return {};
  return CellText(COL_PATH, row);
}

void CCrGridCtrl::SetMark(const QString& path, int kind) {
  markedPath_ = path;
  markKind_ = kind;
}

// ---- filling ----

void CCrGridCtrl::ClearRows() {
  inProgress_.clear();
  finished_.clear();
  SetRowCount(0, true);
  userMovedFocus_ = false;
  RecalcLayout();
  viewport()->update();
}

// A fill never takes the keyboard from where the user is (the folder tree).
void CCrGridCtrl::PlaceFocus(int column, int row) {
  QWidget* had = QApplication::focusWidget();
  const bool inGrid = had && (had == this || isAncestorOf(had));
  placingFocus_ = true;
  SetCurCell(column, row);
  placingFocus_ = false;
  if (had && !inGrid && QApplication::focusWidget() != had) had->setFocus(Qt::OtherFocusReason);
}

void CCrGridCtrl::OnFocusCellChanged(int, int) {
  if (!placingFocus_) userMovedFocus_ = true;
}

void CCrGridCtrl::AddRows(const std::vector<WorkSetRow>& rows) {
  if (rows.empty()) return;
  const bool first = GetRowCount() == 0;
  const QString focusPath = first ? QString() : FocusPath();
  for (const WorkSetRow& row : rows) (row.isFinished ? finished_ : inProgress_).push_back(row);
  SetRowCount(static_cast<int>(inProgress_.size() + finished_.size()), true);
  // The bars follow the new row count, so every row can be scrolled to.
  RecalcLayout();
  viewport()->update();
  if (first) {
    PlaceFocus(COL_TITLE, 0);
    PlaceFocus(COL_USE, 0);
    return;
  }
  // In-progress rows went in before a finished focus row: it moves with its file.
  const int focus = RowOfPath(focusPath);
  if (focus < 0 || focus == GetCurRow()) return;
  focusRow_ = focus + fixedRows_;
  if (CQGXCellCtrl* ctrl = GetCellCtrl(GetCurCol(), focus); ctrl && ctrl->IsEnabled())
    PlaceCellCtrl(focusCol_, focusRow_);
}

void CCrGridCtrl::FinishRows() {
  const QString config = configFile_ ? configFile_() : QString();
  const int focus = config.isEmpty() ? -1 : RowOfPath(config);
  if (focus >= 0 && !userMovedFocus_) {
    PlaceFocus(COL_TITLE, focus);
    PlaceFocus(COL_USE, focus);
  }
  if (parentWidget()) emit rowChanged(-1, -1);
}

// ---- the grid's questions ----

std::unique_ptr<CQGXCellCtrl> CCrGridCtrl::CreateCellCtrl(int column, int row, uint32_t style,
                                                          int id) {
  std::unique_ptr<CQGXCellCtrl> ctrl = CQGXGridCtrl::CreateCellCtrl(column, row, style, id);
  if (auto* combo = dynamic_cast<QComboBox*>(ctrl.get()); combo && column == COL_PROGRESS)
    for (int percent = 0; percent <= 100; percent += 5)
      combo->addItem(QString::asprintf("%d%%", percent), percent);
  return ctrl;
}

CellData CCrGridCtrl::GetCellData(int column, int row) {
  CellData data{CellText(column, row), -1};
  if (column == COL_PROGRESS) {
    data.value = ClampToInt(worksetfile::LeadingNumber(data.text));
  } else if (column == COL_FINISHED) {
    // Any number but 0 is finished; the check box shows it ticked.
    const bool finished = worksetfile::LeadingNumber(data.text) != 0;
    data.value = finished ? 1 : 0;
    data.text = finished ? QStringLiteral("完成") : QStringLiteral("进行中");
  }
  if (parentWidget()) emit rowChanged(column, row);
  return data;
}

bool CCrGridCtrl::CommitCellEdit(int column, int row) {
  if (CQGXCellCtrl* ctrl = GetCellCtrl(column, row)) {
    const CellData data = ctrl->GetCellData();
    SetCellText(column, row, column == COL_FINISHED ? QString::number(data.value) : data.text);
  }
  if (parentWidget()) emit cellCommitted(column, row);
  return true;
}

CellImage CCrGridCtrl::GetCellImage(int, int, bool) { return {}; }

// ---- commands and the mouse ----

// The browser hears every command first; the grid then serves its own.
void CCrGridCtrl::OnCommand(int id) {
  emit command(id);
  switch (id) {
    case IDC_TIME_BEGIN:
    case IDC_TIME_END: EditTimeCell(id); return;
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
    case ID_EDIT_UNDO: CQGXGridCtrl::OnCommand(id); return;
    default: return;
  }
}

// The picker runs after the click has been handled, for the file the row
// named at the click; its answer goes to that file and to whichever row
// holds the file by then.
void CCrGridCtrl::EditTimeCell(int id) {
  const QString path = FocusPath();
  if (path.isEmpty()) return;
  const int column = id == IDC_TIME_BEGIN ? COL_BEGIN : COL_END;
  const int row = GetCurRow();
  const QString title = CellText(COL_TITLE, row);
  const QString text = CellText(column, row);
  QMetaObject::invokeMethod(
      this, [this, column, path, title, text] { PickTime(column, path, title, text); },
      Qt::QueuedConnection);
}

void CCrGridCtrl::PickTime(int column, const QString& path, const QString& title,
                           const QString& text) {
  const QString caption = column == COL_BEGIN ? QStringLiteral("请输入工作集 %1 的开始时间 ")
                                              : QStringLiteral("请输入工作集 %1 的结束时间 ");
  const std::optional<QString> picked =
      platform::ui::Prompts().DateTime(window(), caption.arg(title), PickerStart(text));
  if (!picked) return;
  worksetfile::Write(path, column == COL_BEGIN ? worksetfile::kBegin : worksetfile::kEnd, *picked);
  const int row = RowOfPath(path);
  if (row < 0) return;
  SetCellText(column, row, *picked);
  ReloadCell(column, row);
}

void CCrGridCtrl::OnLButtonDblClk(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                  const QPoint& point) {
  CQGXGridCtrl::OnLButtonDblClk(buttons, modifiers, point);
  Reveal();
}

// The file manager takes over: the browser and the windows that own it go.
// When nothing can show the file they stay, so the user sees why.
void CCrGridCtrl::Reveal() {
  const QString path = FocusPath();
  if (path.isEmpty()) return;
  if (!reveal_ || !reveal_(path)) {
    const QString text = QStringLiteral("无法打开:%1").arg(path);
    WriteLog("%s\n", platform::ui::ToAnsi(text).c_str());
    platform::ui::MessageBox(window(), text, platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    return;
  }
  for (QWidget* shown = window(); shown;) {
    QWidget* owner = shown->parentWidget();
    shown->hide();
    shown = owner ? owner->window() : nullptr;
  }
}
