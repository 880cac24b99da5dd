/*
 * Keeps a grid's column model: a vector of column descriptions, each with width, header, formats
 * and at most one editor, so cell queries ignore the row. A column is inserted, given a type by
 * SetColumnCellType, and then CreateCellCtrl builds its editor and SetCellCtrl stores it. Lookups
 * go through ColInfoAt, which throws for a column outside the model. Data and notification hooks
 * have only default bodies here.
 */
#include "grid/Grid.h"

#include <stdexcept>

#include "grid/CellCtrl.h"
#include "grid/CellEditors.h"

CQGXGrid::CQGXGrid() = default;

// Each editor's window goes before the editor object and the columns.
CQGXGrid::~CQGXGrid() {
  for (ColInfo& column : columns_) {
    if (!column.editor) continue;
    column.editor->DestroyCtrl();
    column.editor.reset();
  }
  columns_.clear();
}

const ColInfo& CQGXGrid::ColInfoAt(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size()))
    throw std::out_of_range("grid column " + std::to_string(column) + " outside the column model");
  return columns_[static_cast<size_t>(column)];
}

ColInfo& CQGXGrid::ColInfoAt(int column) {
  // The const overload holds the single range check; casting its result is allowed because this
  // object is not const.
  return const_cast<ColInfo&>(static_cast<const CQGXGrid*>(this)->ColInfoAt(column));
}

int CQGXGrid::GetRowCount() const { return rowCount_; }
int CQGXGrid::GetColumnCount(int) const { return static_cast<int>(columns_.size()); }
// A negative column has width 0, and SetColumnWidth ignores it; one past the end throws in both.
int CQGXGrid::GetColumnWidth(int column, int) const { return column < 0 ? 0 : ColInfoAt(column).width; }

void CQGXGrid::SetColumnWidth(int column, int, int width) {
  if (column < 0) return;
  ColInfoAt(column).width = width;
  if (owner_) owner_->InvalidateAll();
}

std::unique_ptr<CQGXCellCtrl> CQGXGrid::CreateCellCtrl(int column, int row, uint32_t style, int id) {
  ColInfo& info = ColInfoAt(column);
  // An id of 0 means the column's stored id; any other replaces it, even if the type then turns
  // out unknown and null is returned.
  if (id == 0) id = info.controlId;
  info.controlId = id;
  std::unique_ptr<CQGXCellCtrl> ctrl;
  switch (info.editorType) {
    case 0: ctrl = std::make_unique<CQGXCellCtrl>(); break;
    case 1: ctrl = std::make_unique<CQGXEditCtrl>(); break;
    // Low bits 00 make a push button, also with BS_FLAT. The check and 3-state styles 2, 3, 5 and
    // 6 give 2, 3, 1 and 2.
    case 2: ctrl = std::make_unique<CQGXButtonCtrl>((style & 0x3) == 0); break;
    case 3: ctrl = std::make_unique<CQGXComboBoxCtrl>(); break;
    default: return nullptr;
  }
  ctrl->Create(style, owner_ ? owner_->OwnerWindow() : nullptr, id);
  // The editor starts disabled; Show enables it.
  ctrl->Enable(false);
  // The editor keeps this pointer, so the colour scheme must stay in place as long as the editor
  // lives.
  ctrl->SetFocusFrame(&GetColorScheme(column, row).focusFrame);
  ctrl->SetFont(Font(), true);
  return ctrl;
}

void CQGXGrid::SetCellCtrl(int column, int, std::unique_ptr<CQGXCellCtrl> ctrl) {
  // The column takes ownership and any earlier editor is deleted at once; null removes the editor
  // and lets the type be changed again.
  ColInfoAt(column).editor = std::move(ctrl);
}

CQGXCellCtrl* CQGXGrid::GetCellCtrl(int column, int) { return ColInfoAt(column).editor.get(); }
uint32_t CQGXGrid::GetCellCtrlStyle(int column, int) const { return ColInfoAt(column).editorStyle; }

bool CQGXGrid::CommitCellEdit(int column, int row) {
  // The change is sent before the commit hook runs.
  SendCellChanged(column, row);
  OnCellCommitted(column, row);
  return true;
}

void CQGXGrid::OnCellCommitted(int, int) {}
void CQGXGrid::SendCellChanged(int, int) {}
void CQGXGrid::PostRowsChanged(int) {}

bool CQGXGrid::HasCellImage(int column, int) const { return ColInfoAt(column).imageKind != 0; }
int CQGXGrid::GetCellImageKind(int column, int) const { return ColInfoAt(column).imageKind; }

bool CQGXGrid::GetCellImageSize(int column, int, QSize& size) const {
  size = ColInfoAt(column).imageSize;
  return true;
}

CellDrawInfo CQGXGrid::GetCellDrawInfo(int column, int) const {
  const ColInfo& info = ColInfoAt(column);
  return {info.cellFormat, info.frameType, info.frameState, info.imageKind};
}

// Loaded into an editor, -1 leaves a button unchecked and a combo without a chosen item.
CellData CQGXGrid::GetCellData(int, int) { return {QString(), -1}; }

CellData CQGXGrid::GetHeaderData(int column, int) {
  const ColInfo& info = ColInfoAt(column);
  // The value slot carries the header's format here.
  return {info.headerText, info.headerFormat};
}

void CQGXGrid::OnHeaderClick(int, int) {}
void CQGXGrid::NotifyHeaderClick(int column, int headerRow) { OnHeaderClick(column, headerRow); }
int CQGXGrid::GetCellCtrlId(int column, int) const { return ColInfoAt(column).controlId; }

int CQGXGrid::InsertColumn(int index, int width, const QString& header, int cellFormat, int headerFormat,
                           int frameType, int frameState, int controlId) {
  if (index < 0) throw std::invalid_argument("grid column index " + std::to_string(index) + " is negative");
  ColInfo info;
  info.headerText = header;
  info.headerFormat = headerFormat;
  info.cellFormat = cellFormat;
  info.frameType = frameType;
  info.frameState = frameState;
  info.controlId = controlId;
  info.width = width;
  // An index past the end appends: with 3 columns, 10 becomes 3, and the caller gets 3 back.
  index = std::min(index, GetColumnCount());
  // Later columns move up by one, and references from ColInfoAt must not be kept across the
  // insertion.
  columns_.insert(columns_.begin() + index, std::move(info));
  return index;
}

int CQGXGrid::AddColumn(int width, const QString& header, int cellFormat, int headerFormat, int frameType,
                        int frameState, int controlId) {
  return InsertColumn(GetColumnCount(), width, header, cellFormat, headerFormat, frameType, frameState, controlId);
}

bool CQGXGrid::SetColumnCellType(int column, uint8_t type, uint32_t style, int controlId) {
  ColInfo& info = ColInfoAt(column);
  // An existing editor was built for the old type, so the type is fixed until it is removed.
  if (info.editor) return false;
  info.editorType = type;
  info.editorStyle = style;
  if (controlId != 0) info.controlId = controlId;
  else if (info.controlId == 0) info.controlId = 1900 + column;
  return true;
}

void CQGXGrid::SetRowCount(int rows, bool notify) {
  if (rows == rowCount_) return;
  rowCount_ = rows;
  NoteRowsChanged();
  // A pending edit of a row that is gone is dropped.
  if (GetCurRow() >= rows) {
    if (CQGXCellCtrl* ctrl = FocusCellCtrl()) {
      // Cleared before Hide, which can move the focus to the grid; whatever reacts to that finds
      // nothing to commit.
      ctrl->SetModified(false);
      ctrl->Hide();
    }
  }
  if (notify) PostRowsChanged(rows);
}

void CQGXGrid::SetFont(const QFont& font, bool redraw) {
  ReplaceFont(font);
  for (ColInfo& column : columns_)
    if (column.editor) column.editor->SetFont(Font(), true);
  // Without redraw the editors already have the new font, but layout and editor position stay as
  // they were.
  if (!redraw) return;
  RecalcLayout();
  // Placed after the layout is recalculated, so the editor follows its cell.
  PlaceCellCtrl(focusCol_, focusRow_);
}
