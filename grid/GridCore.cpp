/*
 * Keeps a grid's layout, scroll position, focus cell and edit in step with its window.
 * RecalcLayout derives row heights, total size and scroll factors, then UpdateBars decides on the
 * bars and ScrollTo moves the pixels. A key goes through SetCurCell to SetFocusCell, which ends
 * the running edit, moves the focus, scrolls it into view and places the editor. Two coordinate
 * systems meet here: grid columns and rows count the fixed ones, data coordinates do not, and the
 * difference is fixedCols_ and fixedRows_. Painting goes to GridPainter; the rest only marks
 * rectangles for the owner to repaint.
 */
#include "grid/GridCore.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <algorithm>

#include "grid/CellCtrl.h"

// Rectangles that do not overlap give one whose left lies beyond its right, or top beyond bottom,
// so callers test IsEmpty before using the result.
GridRect GridRect::Intersected(const GridRect& o) const {
  return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
}

ColInfo::ColInfo() = default;
// The moves are noexcept so that a std::vector of records can move them, editors and all, when it
// grows.
ColInfo::ColInfo(ColInfo&&) noexcept = default;
ColInfo& ColInfo::operator=(ColInfo&&) noexcept = default;
ColInfo::~ColInfo() = default;

GridSystemColors GridSystemColors::FromPalette() {
  const QPalette palette = QApplication::palette();
  // The initialiser is positional: the order here must match the order of the fields. The Active
  // group is named explicitly, so the colours do not depend on whether a window has the focus.
  return {palette.color(QPalette::Active, QPalette::Base),
          palette.color(QPalette::Active, QPalette::Text),
          palette.color(QPalette::Active, QPalette::Highlight),
          palette.color(QPalette::Active, QPalette::HighlightedText),
          palette.color(QPalette::Active, QPalette::Button),
          palette.color(QPalette::Active, QPalette::Light),
          palette.color(QPalette::Active, QPalette::Dark),
          palette.color(QPalette::Active, QPalette::Shadow)};
}

float ScrollFactor(int total) {
  // The added 1 keeps the quotient below 32767 however large the total is: 65534 gives a factor of
  // 3.0 and 21844 bar units. A total of 32766 still maps one to one.
  return total < 32767 ? 1.0f : static_cast<float>(total) / 32767.0f + 1.0f;
}

int ToBar(int pixels, float factor) { return static_cast<int>(static_cast<float>(pixels) / factor); }

// A bar takes room from the other direction, so one bar can make the second necessary. With
// factors of 1, a total of 190x300, a client of 200x100 and bars of 16x16, rangeX starts at -9 and
// rangeY at 201. The vertical bar is needed and raises rangeX to 7, which brings in the horizontal
// bar and raises rangeY to 217.
BarLayout LayoutBars(QSize total, QSize client, QSize bars, QPoint pos, float factorX, float factorY) {
  BarLayout out;
  out.move = pos;
  // The 1 added makes a total exactly as large as the client count as needing a bar.
  int rangeX = ToBar(total.width() - client.width() + 1, factorX);
  int rangeY = ToBar(total.height() - client.height() + 1, factorY);
  out.needH = rangeX > 0;
  if (!out.needH) out.move.setX(0);
  else rangeY += bars.height();
  out.needV = rangeY > 0;
  if (!out.needV) out.move.setY(0);
  else rangeX += bars.width();
  // Only this case is left over: the horizontal bar was ruled out before the vertical one took its
  // width. Its height must now be added to rangeY, as line by line above for the other order.
  if (out.needV && !out.needH && rangeX > 0) {
    out.needH = true;
    rangeY += bars.height();
  }
  // A position at or past the range is pulled back to it, converted to pixels again. In the
  // example above a y of 250 becomes 217.
  if (rangeX > 0 && ToBar(out.move.x(), factorX) >= rangeX) out.move.setX(static_cast<int>(rangeX * factorX));
  if (rangeY > 0 && ToBar(out.move.y(), factorY) >= rangeY) out.move.setY(static_cast<int>(rangeY * factorY));
  out.range = {rangeX, rangeY};
  return out;
}

// With fixed parts a diagonal scroll becomes two moves. The horizontal one clips only the fixed
// columns away, so the headers travel sideways with their columns; the vertical one clips only the
// header rows away, so the row headers travel with their rows. Without fixed parts one move does
// both.
std::vector<ScrollPiece> ScrollPieces(int dx, int dy, int fw, int fh, QSize client) {
  const GridRect all{0, 0, client.width(), client.height()};
  if (fw <= 0 && fh <= 0) return {{dx, dy, all}};
  std::vector<ScrollPiece> pieces;
  if (dx != 0) pieces.push_back({dx, 0, {fw, 0, all.right, all.bottom}});
  if (dy != 0) pieces.push_back({0, dy, {0, fh, all.right, all.bottom}});
  return pieces;
}

CQGXGridCore::CQGXGridCore() {
  font_ = QFont(QStringLiteral("sans-serif"));
  font_.setPixelSize(12);
  // The scheme below is filled from this snapshot of the palette, so replacing colors_ later does
  // not change scheme_ by itself.
  colors_ = GridSystemColors::FromPalette();
  scheme_.cellBackground = colors_.window;
  scheme_.cellText = colors_.windowText;
  scheme_.focusBackground = colors_.window;
  scheme_.focusText = colors_.windowText;
  scheme_.rowBackground = colors_.highlight;
  scheme_.rowText = colors_.highlightText;
  scheme_.lines = {colors_.btnFace, colors_.btnFace, colors_.btnFace, colors_.btnFace, 0};
  scheme_.focusFrame = {colors_.window, QColor(0, 100, 200), 1};
}

// Defined here because ownCtrl_ deletes a CQGXCellCtrl, which the header only declares; the
// deletion needs the complete type.
CQGXGridCore::~CQGXGridCore() = default;

uint32_t CQGXGridCore::Style() const { return owner_ ? owner_->GridStyle() : 0; }

int CQGXGridCore::GetRowCount() const { return 0; }
int CQGXGridCore::GetColumnCount(int) const { return 0; }

// The editor starts disabled and is not yet placed; SetFocusCell stores it, loads it and then has
// PlaceCellCtrl show it. The id argument is ignored here.
std::unique_ptr<CQGXCellCtrl> CQGXGridCore::CreateCellCtrl(int column, int, uint32_t style, int) {
  auto ctrl = std::make_unique<CQGXCellCtrl>();
  ctrl->Create(style, owner_ ? owner_->OwnerWindow() : nullptr, 1900 + column);
  ctrl->Enable(false);
  ctrl->SetFont(font_, true);
  return ctrl;
}

// The core has a single editor of its own.
void CQGXGridCore::SetCellCtrl(int, int, std::unique_ptr<CQGXCellCtrl> ctrl) { ownCtrl_ = std::move(ctrl); }

void CQGXGridCore::LoadCellCtrl(int column, int row, CQGXCellCtrl* ctrl) {
  ctrl->SetCellData(GetCellData(column, row));
}

// Null until SetCellCtrl has stored an editor. The same editor serves whichever cell has the
// focus, which is why SetFocusCell reloads it after a move.
CQGXCellCtrl* CQGXGridCore::GetCellCtrl(int, int) { return ownCtrl_.get(); }
uint32_t CQGXGridCore::GetCellCtrlStyle(int, int) const { return WS_CHILD; }
GridColorScheme& CQGXGridCore::GetColorScheme(int, int) { return scheme_; }
bool CQGXGridCore::HasCellImage(int, int) const { return false; }
int CQGXGridCore::GetCellImageKind(int, int) const { return 0; }

// The size must be set even when the answer is false: PlaceCellCtrl and FocusCellFrameRect use it
// without looking at the return value.
bool CQGXGridCore::GetCellImageSize(int, int, QSize& size) const {
  size = {0, 0};
  return false;
}

CellImage CQGXGridCore::GetCellImage(int, int, bool) { return {}; }
void CQGXGridCore::GetCellImageList(int, int, ImageListDrawParams&, bool) {}
void CQGXGridCore::OnFocusCellChanged(int, int) {}

CellDrawInfo CQGXGridCore::GetCellDrawInfo(int, int) const { return {DT_CENTER | DT_VCENTER, 0, 0, 0}; }

CellData CQGXGridCore::GetCellData(int column, int row) {
  return {QStringLiteral("%1 - %2").arg(static_cast<unsigned>(column)).arg(static_cast<unsigned>(row)), -1};
}

// ---- geometry ----

int CQGXGridCore::ColumnWidthAt(int column, int row) const {
  // Takes a grid column. The fixed columns share one width; the others are asked of the client
  // under their data index.
  if (column < 0) return 0;
  if (column < fixedCols_) return fixedColWidth_;
  return GetColumnWidth(column - fixedCols_, row);
}

// Adds up the widths to the left, so the cost grows with the column. Passing the column count
// gives the total width, which RecalcLayout relies on.
int CQGXGridCore::AbsoluteLeft(int column, int row) const {
  int x = 0;
  for (int c = 0; c < column; ++c) x += ColumnWidthAt(c, row);
  return x;
}

// Needs no loop because header rows share one height and data rows another. With one header row of
// 20 and rows of 16, row 5 starts at 20 + 4 * 16 = 84.
int CQGXGridCore::AbsoluteTop(int row) const {
  if (row <= fixedRows_) return row * headerHeight_;
  return fixedRows_ * headerHeight_ + (row - fixedRows_) * rowHeight_;
}

int CQGXGridCore::ScreenLeft(int column, int row) const {
  // The 1 taken off puts the cell's origin on the line that closes the cell before it. Fixed
  // columns ignore the scroll position.
  const int left = AbsoluteLeft(column, row) - 1;
  return column < fixedCols_ ? left : left - scrollX_;
}

int CQGXGridCore::ScreenTop(int row) const {
  const int top = AbsoluteTop(row) - 1;
  return row < fixedRows_ ? top : top - scrollY_;
}

GridRect CQGXGridCore::CellRepaintRect(int column, int row) const {
  // Widths are asked for the header row only when the cell is a header; data rows pass -1.
  const int headerRow = row < fixedRows_ ? row : -1;
  GridRect r;
  if (column < fixedCols_) {
    // Column -1, which SetFocusCell passes when there are no fixed columns, ends at -1 here, and
    // RepaintCell then skips it. Row -1 works the same way below.
    r.left = column * fixedColWidth_ - 1;
    r.right = (column + 1) * fixedColWidth_ - 1;
  } else {
    // A scrolled cell never shows left of the fixed columns.
    r.left = std::max(FixedWidth(), ScreenLeft(column, headerRow));
    r.right = ScreenLeft(column, headerRow) + ColumnWidthAt(column, headerRow);
  }
  if (row < fixedRows_) {
    r.top = row * headerHeight_ - 1;
    r.bottom = (row + 1) * headerHeight_ - 1;
  } else {
    r.top = std::max(FixedHeight(), ScreenTop(row));
    r.bottom = ScreenTop(row) + rowHeight_;
  }
  return r;
}

// Takes x in grid pixels, that is with the scroll position already added. Both edges count, so a
// point on a border belongs to the column on its left. A point outside the columns yields the
// count, which is no valid column.
int CQGXGridCore::ColumnAt(int x, int row) const {
  const int count = GetColumnCount(row) + fixedCols_;
  int left = 0;
  for (int c = 0; c < count; ++c) {
    const int right = left + ColumnWidthAt(c, row);
    if (x >= left && x <= right) return c;
    left = right;
  }
  return count;
}

// Takes y in grid pixels. The result is not limited to the existing rows, so the caller must
// compare it with the row count. With a header of 20 and rows of 16, y = 50 gives 30 / 16 + 1 = 2.
int CQGXGridCore::RowAt(int y) const {
  const int fh = fixedRows_ * headerHeight_;
  if (y < fh) return y / headerHeight_;
  return (y - fh) / rowHeight_ + fixedRows_;
}

GridRect CQGXGridCore::DataArea() const {
  // Without an owner the default QSize is -1 by -1, so the area comes out empty.
  const QSize client = owner_ ? owner_->ClientSize() : QSize();
  return {FixedWidth(), FixedHeight(), client.width(), client.height()};
}

// ---- layout and scrolling ----

void CQGXGridCore::RecalcLayout() {
  const uint32_t style = Style();
  // The row height comes first because the header height and the fixed column width may derive
  // from it. A font 15 high gives rows of 18 and fixed columns of 9.
  rowHeight_ = QFontMetrics(font_).height() + 3;
  if (!(style & GRS_FIXEDHEADERHEIGHT)) headerHeight_ = rowHeight_;
  if (fixedCols_ > 0 && !(style & GRS_SIZEFIXEDCOLS)) fixedColWidth_ = rowHeight_ / 2;
  totalWidth_ = AbsoluteLeft(GetColumnCount() + fixedCols_);
  totalSize_ = {std::max(0, totalWidth_ - 1),
                std::max(0, fixedRows_ * headerHeight_ + GetRowCount() * rowHeight_ - 1)};
  // The factors must be known before UpdateBars, which converts pixels to bar units with them.
  factorX_ = ScrollFactor(totalSize_.width());
  factorY_ = ScrollFactor(totalSize_.height());
  if (owner_) UpdateBars();
  // Rows or columns may have gone, so the position is pulled back until the page ends at the last
  // pixel. With a total of 300 and a page of 84, a position of 250 becomes 217, and 217 stays as
  // it is.
  if (scrollY_ + pageSize_.height() > totalSize_.height())
    scrollY_ = std::max(0, totalSize_.height() - pageSize_.height() + 1);
  if (scrollX_ + pageSize_.width() > totalSize_.width())
    scrollX_ = std::max(0, totalSize_.width() - pageSize_.width() + 1);
}

void CQGXGridCore::UpdateBars() {
  // Showing or hiding a bar changes the client size and can lead back here; the flag ends such a
  // nested call at once. Both exits below must clear it, or the bars would stop updating.
  if (updatingBars_ || !owner_) return;
  updatingBars_ = true;
  const int extent = owner_->BarExtent();
  const QSize bars(extent, extent);
  const QSize trueClient = owner_->TrueClientSize();
  // A window no larger than the bars in both directions gets none.
  if (bars.width() >= trueClient.width() && bars.height() >= trueClient.height()) {
    if (!owner_->ClientSize().isEmpty()) owner_->ShowBars(false, false);
    updatingBars_ = false;
    return;
  }
  // The decision uses the client size without bars, so it does not depend on which bars happen to
  // be shown now.
  const BarLayout bl = LayoutBars(totalSize_, trueClient, bars, {scrollX_, scrollY_}, factorX_, factorY_);
  ScrollTo(bl.move.x(), bl.move.y());
  owner_->ShowBars(bl.needH, bl.needV);
  // Read again after ShowBars, because the bars just shown or hidden have changed the room left
  // for the page.
  const QSize client = owner_->ClientSize();
  if (bl.needH) {
    pageSize_.setWidth(client.width());
    lineSize_.setWidth(client.width() / 10);
    owner_->SetBarRange(Qt::Horizontal, ToBar(totalSize_.width(), factorX_),
                        std::max(1, ToBar(client.width(), factorX_)));
  }
  if (bl.needV) {
    pageSize_.setHeight(client.height());
    lineSize_.setHeight(rowHeight_);
    owner_->SetBarRange(Qt::Vertical, ToBar(totalSize_.height(), factorY_),
                        std::max(1, ToBar(client.height(), factorY_)));
  }
  // ScrollTo has set the positions while the old ranges still stood, so they are set again under
  // the new ones.
  owner_->SetBarPos(Qt::Horizontal, ToBar(scrollX_, factorX_));
  owner_->SetBarPos(Qt::Vertical, ToBar(scrollY_, factorY_));
  updatingBars_ = false;
}

// Takes a pixel position and does not limit it; the callers do. The old position is needed for the
// distance, so the members are written last: going from y = 0 to 20 moves the content by -20.
void CQGXGridCore::ScrollTo(int x, int y) {
  if (owner_) {
    owner_->SetBarPos(Qt::Horizontal, ToBar(x, factorX_));
    owner_->SetBarPos(Qt::Vertical, ToBar(y, factorY_));
    const QSize client = owner_->ClientSize();
    for (const ScrollPiece& piece : ScrollPieces(scrollX_ - x, scrollY_ - y, FixedWidth(), FixedHeight(), client))
      owner_->ScrollContents(piece.dx, piece.dy, piece.clip);
  }
  scrollX_ = x;
  scrollY_ = y;
}

void CQGXGridCore::EndColumnResize(int x) {
  // Turns the client point into grid pixels and measures from the column's left edge: x = 150, a
  // scroll of 40 and a left edge of 108 give 82. Dragging past the left edge gives 0, not a
  // negative width.
  const int width = std::max(0, x + scrollX_ - AbsoluteLeft(resizeColumn_, resizeHeaderRow_));
  const bool fixed = resizeColumn_ < fixedCols_;
  if (fixed) fixedColWidth_ = width;
  else SetColumnWidth(resizeColumn_ - fixedCols_, resizeHeaderRow_, width);
  CQGXCellCtrl* ctrl = FocusCellCtrl();
  // Read before the editor is hidden, so that only an editor in use is placed again, at the new
  // width, once the layout is recalculated.
  const bool wasEnabled = ctrl && ctrl->IsEnabled();
  if (ctrl) ctrl->Hide();
  RecalcLayout();
  if (owner_) {
    owner_->NotifyWidthChanged();
    owner_->FocusGrid();
    if (fixed) owner_->InvalidateAll();
  }
  if (wasEnabled) PlaceCellCtrl(focusCol_, focusRow_);
}

// ---- focus cell ----

bool CQGXGridCore::SetCurCell(int column, int row) { return SetFocusCell(column + fixedCols_, row + fixedRows_); }

// A refused edit does not make this fail: the focus stays on the old cell, whose editor is
// scrolled into view and placed again, and the result is still true. False comes back for a cell
// outside the data, before the edit is touched, or when the client moved on during the commit.
bool CQGXGridCore::SetFocusCell(int column, int row) {
  if (column < fixedCols_ || row < fixedRows_ || column >= GetColumnCount() + fixedCols_ ||
      row >= GetRowCount() + fixedRows_)
    return false;
  const int oldCol = focusCol_;
  const int oldRow = focusRow_;
  const unsigned focusSerial = focusSerial_;
  const unsigned rowsSerial = rowsSerial_;
  const bool ended = EndEdit(false);
  // A client that re-listed its rows or set the focus itself while it
  // committed has moved on: the clicked or keyed cell may name another row now.
  if (focusSerial != focusSerial_ || rowsSerial != rowsSerial_) return false;
  // Lets an outer call, waiting in EndEdit while the client commits, see that the focus was set in
  // the meantime.
  ++focusSerial_;
  if (ended) {
    focusCol_ = column;
    focusRow_ = row;
  }
  OnFocusCellChanged(GetCurCol(), GetCurRow());
  if (owner_) owner_->FocusGrid();

  const bool rowSelect = Style() & GRS_ROWSELECT;
  // The old cell is marked before the scrolling and the new one after it, since the repaint
  // rectangles depend on the scroll position.
  if (oldRow != focusRow_) RepaintCell(fixedCols_ - 1, oldRow);
  if (rowSelect && oldRow != focusRow_) {
    RepaintRow(oldRow);
  } else {
    RepaintCell(oldCol, oldRow);
    if (oldCol != focusCol_) RepaintCell(oldCol, fixedRows_ - 1);
  }

  bool scrolledX = false;
  bool scrolledY = false;
  ScrollIntoView(scrolledX, scrolledY);

  const int dataCol = GetCurCol();
  const int dataRow = GetCurRow();
  if (CQGXCellCtrl* ctrl = GetCellCtrl(dataCol, dataRow)) {
    // Staying on the same cell must not reload the editor, or text that was refused or is still
    // being typed would be lost.
    if (focusCol_ != oldCol || focusRow_ != oldRow) LoadCellCtrl(dataCol, dataRow, ctrl);
  } else if (auto made = CreateCellCtrl(dataCol, dataRow, GetCellCtrlStyle(dataCol, dataRow), 0)) {
    // The move below empties made, so the pointer is taken first. It stays valid only if
    // SetCellCtrl keeps the editor.
    CQGXCellCtrl* created = made.get();
    SetCellCtrl(dataCol, dataRow, std::move(made));
    LoadCellCtrl(dataCol, dataRow, created);
  }

  // A row header that keeps its look and merely moved with the vertical scroll needs no repaint of
  // its own; ScrollContents has carried it along. The column header below follows the same rule.
  if (!(oldRow == focusRow_ && scrolledY)) RepaintCell(fixedCols_ - 1, focusRow_);
  if (rowSelect && oldRow != focusRow_) {
    RepaintRow(focusRow_);
  } else {
    RepaintCell(focusCol_, focusRow_);
    if (!(oldCol == focusCol_ && scrolledX)) RepaintCell(focusCol_, fixedRows_ - 1);
  }
  if (owner_) owner_->NotifyFocusChanged();
  // Comes last so that the editor lands at the final scroll position.
  PlaceCellCtrl(focusCol_, focusRow_);
  return true;
}

// True means that the focus may leave the cell: nothing was open, nothing was changed, or the
// client took the value. A refused value gives false even with force, although the edit is then
// dropped.
bool CQGXGridCore::EndEdit(bool force) {
  CQGXCellCtrl* ctrl = FocusCellCtrl();
  // An edit ended while the client commits (it moves the focus itself) has
  // nothing more to commit, but its editor still leaves the cell: one left
  // shown would sit over the grid while the focus is elsewhere.
  if (committing_) {
    if (ctrl) ctrl->Hide();
    return true;
  }
  if (!ctrl) return true;
  const auto drop = [ctrl] {
    ctrl->SetModified(false);
    ctrl->Hide();
  };
  // A row that is gone takes no text: it would land in another row's data.
  if (!ctrl->IsModified() || GetCurRow() >= GetRowCount()) {
    drop();
    return true;
  }
  if (!ctrl->Validate()) {
    if (force) drop();
    return false;
  }
  // Compared after the commit to tell whether the client moved the focus from inside
  // CommitCellEdit.
  const unsigned focusSerial = focusSerial_;
  bool accepted = false;
  {
    // The destructor clears the flag even if the commit throws; left set, it would make later
    // edits end without being committed.
    struct Committing {
      bool& flag;
      explicit Committing(bool& f) : flag(f) { flag = true; }
      ~Committing() { flag = false; }
    } committing(committing_);
    accepted = CommitCellEdit(GetCurCol(), GetCurRow());
  }
  if (accepted) {
    ctrl->SetModified(false);
    // The client may have moved the focus and shown the editor elsewhere.
    if (focusSerial == focusSerial_) ctrl->Hide();
    return true;
  }
  if (force) drop();
  return false;
}

void CQGXGridCore::ScrollIntoView(bool& scrolledX, bool& scrolledY) {
  if (!owner_) return;
  const QSize client = owner_->ClientSize();
  const int fw = FixedWidth();
  const int fh = FixedHeight();
  int x = scrollX_;
  const int left = AbsoluteLeft(focusCol_);
  const int nextLeft = left + ColumnWidthAt(focusCol_);
  // A cell partly under the fixed columns is scrolled until it starts right beside them.
  if (left - scrollX_ - 1 < fw - 1) x = left - fw;
  else if (nextLeft - scrollX_ - 1 >= client.width()) x = std::min(left - fw, nextLeft - client.width());
  int y = scrollY_;
  const int top = AbsoluteTop(focusRow_);
  const int nextTop = AbsoluteTop(focusRow_ + 1);
  if (top - scrollY_ - 1 < fh - 1) y = top - fh;
  else if (nextTop - scrollY_ - 1 >= client.height()) y = std::min(top - fh, nextTop - client.height());
  scrolledX = x != scrollX_;
  scrolledY = y != scrollY_;
  if (scrolledX || scrolledY) ScrollTo(x, y);
}

void CQGXGridCore::PlaceCellCtrl(int column, int row) {
  if (row < fixedRows_ || column < fixedCols_ || column >= GetColumnCount() + fixedCols_) return;
  const int dataCol = column - fixedCols_;
  const int dataRow = row - fixedRows_;
  CQGXCellCtrl* ctrl = GetCellCtrl(dataCol, dataRow);
  if (!ctrl) return;
  // The editor covers the cell apart from its image and a gap of 2: an image 16 wide in a column
  // of 80 leaves 62 for the editor.
  int x = ScreenLeft(column);
  int width = ColumnWidthAt(column);
  if (HasCellImage(dataCol, dataRow)) {
    QSize size;
    GetCellImageSize(dataCol, dataRow, size);
    x += size.width() + 2;
    width -= size.width() + 2;
  }
  ctrl->Show(x, ScreenTop(row), width, rowHeight_);
}

void CQGXGridCore::ForwardClick(QPoint at) {
  // Both points are in grid pixels, so a scroll made by the focus change in between does not shift
  // the offset. A point left of or above the cell is dropped.
  const int dx = at.x() - AbsoluteLeft(focusCol_);
  const int dy = at.y() - AbsoluteTop(focusRow_);
  if (dx < 0 || dy < 0) return;
  if (CQGXCellCtrl* ctrl = FocusCellCtrl()) ctrl->ClickAt(dx, dy);
}

// The focus cell's editor; none while the focus column lies outside the model.
CQGXCellCtrl* CQGXGridCore::FocusCellCtrl() {
  const int column = GetCurCol();
  return column >= 0 && column < GetColumnCount() ? GetCellCtrl(column, GetCurRow()) : nullptr;
}

// Rows that one page step moves: the data rows that fit below the headers.
// Without a vertical bar the page is the visible client height.
int CQGXGridCore::PageRows() const {
  // UpdateBars refreshes the page height only when a vertical bar is needed, so without one the
  // stored value may be stale. A height of 200 with rows of 16 and one header row gives 12 - 1 =
  // 11 rows.
  int visible = pageSize_.height();
  if (!owner_ || !owner_->IsBarShown(Qt::Vertical)) visible = owner_ ? owner_->ClientSize().height() : 0;
  return std::max(1, visible / rowHeight_ - fixedRows_);
}

// Targets outside the data are left to SetFocusCell to refuse, so the focus does not wrap around.
// A handled key returns true even if the focus could not move.
bool CQGXGridCore::OnKeyDown(int key, int, Qt::KeyboardModifiers modifiers) {
  const int col = GetCurCol();
  const int row = GetCurRow();
  const bool ctrl = modifiers & Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Tab:
      SetCurCell((modifiers & Qt::ShiftModifier) ? col - 1 : col + 1, row);
      return true;
    case Qt::Key_Backtab:
      SetCurCell(col - 1, row);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // On the last row the step down is refused before the edit is ended, so the same cell is set
      // again to commit it.
      if (!SetCurCell(col, row + 1)) SetCurCell(col, row);
      return true;
    case Qt::Key_PageUp:
      SetCurCell(col, ctrl ? 0 : std::max(0, row - PageRows()));
      return true;
    case Qt::Key_PageDown:
      // Stops at the last row: from row 5 of 10 with a page of 11 the target is 9. With no rows
      // the target is -1, which is refused.
      SetCurCell(col, ctrl ? GetRowCount() - 1 : std::min(GetRowCount() - 1, row + PageRows()));
      return true;
    case Qt::Key_End:
      SetCurCell(GetColumnCount() - 1, row);
      return true;
    case Qt::Key_Home:
      SetCurCell(0, row);
      return true;
    case Qt::Key_Left:
      SetCurCell(col - 1, row);
      return true;
    case Qt::Key_Up:
      SetCurCell(col, row - 1);
      return true;
    case Qt::Key_Right:
      SetCurCell(col + 1, row);
      return true;
    case Qt::Key_Down:
      SetCurCell(col, row + 1);
      return true;
    default:
      // Another key brings the focus cell back into view and shows its editor; false tells the
      // caller that the key itself is still unhandled.
      SetCurCell(col, row);
      return false;
  }
}

// ---- painting, done by GridPainter through the grid's own operations ----

GridPaintState CQGXGridCore::PaintState() const {
  GridPaintState s;
  s.style = Style();
  // Font, colours and scheme are passed as pointers into the grid, so the state must not outlive
  // it; the numbers are copies and do not follow later changes.
  s.font = &font_;
  s.colors = &colors_;
  s.scheme = &scheme_;
  s.owned = owner_ != nullptr;
  if (owner_) s.client = owner_->ClientSize();
  s.fixedRows = fixedRows_;
  s.fixedCols = fixedCols_;
  s.fixedColWidth = fixedColWidth_;
  s.headerHeight = headerHeight_;
  s.rowHeight = rowHeight_;
  s.totalWidth = totalWidth_;
  s.scrollX = scrollX_;
  s.scrollY = scrollY_;
  s.focusCol = focusCol_;
  s.focusRow = focusRow_;
  s.pressedHeader = pressedHeader_;
  s.pressedRowHeader = pressedRowHeader_;
  return s;
}

// A painter is built for this one call, as in the drawing operations below, so nothing is carried
// over from an earlier one.
void CQGXGridCore::Draw(QPainter& dc) { GridPainter(*this).Draw(dc); }

void CQGXGridCore::PaintRect(QPainter& dc, const GridRect& rect) { GridPainter(*this).PaintRect(dc, rect); }

void CQGXGridCore::DrawRow(QPainter& dc, int row, int y, const GridRect& rect) {
  GridPainter(*this).DrawRow(dc, row, y, rect);
}

void CQGXGridCore::DrawCell(QPainter& dc, int column, int row, int x, int y) {
  GridPainter(*this).DrawCell(dc, column, row, x, y);
}

void CQGXGridCore::DrawCellImage(QPainter& dc, int column, int row, QPoint position, QSize size, bool focus) {
  GridPainter(*this).DrawCellImage(dc, column, row, position, size, focus);
}

void CQGXGridCore::DrawHeaderCell(QPainter& dc, int column, int row, int x, int y) {
  GridPainter(*this).DrawHeaderCell(dc, column, row, x, y);
}

void CQGXGridCore::DrawRowHeaderCell(QPainter& dc, int column, int row, int x, int y) {
  GridPainter(*this).DrawRowHeaderCell(dc, column, row, x, y);
}

GridRect CQGXGridCore::FocusRowFrameRect() const {
  const int x0 = ScreenLeft(fixedCols_);
  const int y = ScreenTop(focusRow_);
  // Spans the data columns at their scrolled position and may reach beyond the client;
  // RedrawFocusFrame cuts it to the data area.
  return {x0 + 1, y + 1, x0 + totalWidth_ - FixedWidth(), y + rowHeight_};
}

// ---- partial repaints ----

void CQGXGridCore::RepaintCell(int column, int row) {
  const GridRect r = CellRepaintRect(column, row);
  if (owner_ && r.right > 0 && r.bottom > 0) owner_->Invalidate(r);
}

void CQGXGridCore::RepaintRow(int row) {
  if (!owner_) return;
  const bool header = row < fixedRows_;
  const int top = header ? row * headerHeight_ - 1 : ScreenTop(row);
  // Covers the full client width, row headers included. A data row scrolled partly under the
  // headers is cut at their lower edge.
  const GridRect r{0, header ? top : std::max(FixedHeight(), top), owner_->ClientSize().width(),
                   top + (header ? headerHeight_ : rowHeight_)};
  if (r.right > 0 && r.bottom > 0) owner_->Invalidate(r);
}

GridRect CQGXGridCore::FocusCellFrameRect() {
  const int dataCol = GetCurCol();
  const int dataRow = GetCurRow();
  const int x = ScreenLeft(focusCol_);
  const int y = ScreenTop(focusRow_);
  GridRect r{x + 1, y + 1, x + ColumnWidthAt(focusCol_), y + rowHeight_};
  if (HasCellImage(dataCol, dataRow)) {
    QSize size;
    GetCellImageSize(dataCol, dataRow, size);
    // Moves the frame past the image but never beyond its right edge. For a frame from 101 to 150,
    // an image 16 wide gives a left of 119, while one 60 wide gives 150 and so an empty frame.
    r.left = std::min(r.right, r.left + std::min(size.width(), r.Width()) + 2);
  }
  return r;
}

void CQGXGridCore::RedrawFocusFrame() {
  // The row count may have shrunk below the focus row; there is then no frame to redraw.
  if (!owner_ || focusRow_ >= GetRowCount() + fixedRows_) return;
  const GridRect area = DataArea();
  const GridRect cell = FocusCellFrameRect().Intersected(area);
  if (!cell.IsEmpty()) owner_->Invalidate(cell);
  if (Style() & GRS_ROWSELECT) {
    const GridRect row = FocusRowFrameRect().Intersected(area);
    if (!row.IsEmpty()) owner_->Invalidate(row);
  }
}
