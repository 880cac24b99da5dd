// The grid engine without a column model: layout, scrolling, the focus cell,
// font, colours, keys and the drawing operations, which GridPainter paints.
// It keeps no cell data: everything it shows is asked of its virtual
// operations, which a client overrides. It reaches its window only through
// the small GridOwner interface, so the algorithms stay plain code.
#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <Qt>

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/GridPainter.h"
#include "grid/GridTypes.h"

class QPainter;
class QWidget;

// The window the grid draws in and talks to.
class GridOwner {
 public:
  virtual ~GridOwner() = default;
  virtual uint32_t GridStyle() const = 0;
  virtual QWidget* OwnerWindow() = 0;
  // The client area as it is now, and as it would be without scroll bars.
  virtual QSize ClientSize() const = 0;
  virtual QSize TrueClientSize() const = 0;
  virtual int BarExtent() const = 0;
  virtual bool IsBarShown(Qt::Orientation bar) const = 0;
  virtual void ShowBars(bool horizontal, bool vertical) = 0;
  // A bar of the grid's scrolling model: positions 0 .. last, page as given.
  virtual void SetBarRange(Qt::Orientation bar, int last, int page) = 0;
  virtual void SetBarPos(Qt::Orientation bar, int pos) = 0;
  // Moves the pixels inside clip by (dx, dy); what is uncovered is repainted.
  virtual void ScrollContents(int dx, int dy, const GridRect& clip) = 0;
  // Marks r for painting at the next turn of the event loop, so that the
  // changes of one step (or of several queued keys) are drawn once.
  virtual void Invalidate(const GridRect& r) = 0;
  virtual void InvalidateAll() = 0;
  virtual void FocusGrid() = 0;
  virtual void NotifyFocusChanged() = 0;
  virtual void NotifyWidthChanged() = 0;
};

// The scrolling model's bar decision (pure).
struct BarLayout {
  bool needH = false;
  bool needV = false;
  QSize range;  // in bar units
  QPoint move;  // the pixel position to scroll to
};

// 1.0 while a total fits a bar's 16-bit range, else the divisor that makes it fit.
float ScrollFactor(int total);
// A pixel position or range in bar units (truncated).
int ToBar(int pixels, float factor);
BarLayout LayoutBars(QSize total, QSize client, QSize bars, QPoint pos, float factorX, float factorY);

// One ScrollWindow call: the pixels inside clip move by (dx, dy).
struct ScrollPiece {
  int dx = 0;
  int dy = 0;
  GridRect clip;
  bool operator==(const ScrollPiece&) const = default;
};
// Scrolls by (dx, dy) keeping the header rows (fh high) and the fixed
// columns (fw wide) in place.
std::vector<ScrollPiece> ScrollPieces(int dx, int dy, int fw, int fh, QSize client);

class CQGXCellCtrl;

class CQGXGridCore : private GridPaintSource {
 public:
  CQGXGridCore();
  CQGXGridCore(const CQGXGridCore&) = delete;
  CQGXGridCore& operator=(const CQGXGridCore&) = delete;
  virtual ~CQGXGridCore();

  // The virtual operations; all but the drawing ones take data coordinates.
  virtual void Draw(QPainter& dc);
  virtual void DrawRow(QPainter& dc, int row, int y, const GridRect& rect);
  virtual void DrawCell(QPainter& dc, int column, int row, int x, int y);
  virtual void DrawHeaderCell(QPainter& dc, int column, int row, int x, int y);
  virtual void DrawRowHeaderCell(QPainter& dc, int column, int row, int x, int y);
  virtual int GetRowCount() const;
  virtual int GetColumnCount(int row = -1) const;
  virtual int GetColumnWidth(int column, int row) const = 0;
  virtual void SetColumnWidth(int column, int row, int width) = 0;
  virtual std::unique_ptr<CQGXCellCtrl> CreateCellCtrl(int column, int row, uint32_t style, int id);
  virtual void SetCellCtrl(int column, int row, std::unique_ptr<CQGXCellCtrl> ctrl);
  virtual void LoadCellCtrl(int column, int row, CQGXCellCtrl* ctrl);
  virtual CQGXCellCtrl* GetCellCtrl(int column, int row);
  virtual uint32_t GetCellCtrlStyle(int column, int row) const;
  virtual bool CommitCellEdit(int column, int row) = 0;
  virtual void OnCellCommitted(int column, int row) = 0;
  virtual GridColorScheme& GetColorScheme(int column, int row);
  virtual bool HasCellImage(int column, int row) const;
  virtual int GetCellImageKind(int column, int row) const;
  virtual bool GetCellImageSize(int column, int row, QSize& size) const;
  virtual CellImage GetCellImage(int column, int row, bool focus);
  virtual void GetCellImageList(int column, int row, ImageListDrawParams& params, bool focus);
  virtual void OnFocusCellChanged(int column, int row);
  virtual CellDrawInfo GetCellDrawInfo(int column, int row) const;
  virtual CellData GetCellData(int column, int row);
  virtual CellData GetHeaderData(int column, int headerRow) = 0;

  // The focus cell in data coordinates.
  int GetCurCol() const { return focusCol_ - fixedCols_; }
  int GetCurRow() const { return focusRow_ - fixedRows_; }
  bool SetCurCell(int column, int row);
  // Grid coordinates; false only when the cell is outside the data.
  bool SetFocusCell(int column, int row);
  // Ends the focus cell's edit: commits a modified, valid value. Without
  // force a refused value stays open in its editor; with force it is dropped.
  bool EndEdit(bool force);
  void PlaceCellCtrl(int column, int row);
  void RecalcLayout();
  void UpdateBars();
  void ScrollTo(int x, int y);
  int ColumnAt(int x, int row = -1) const;
  int RowAt(int y) const;
  void EndColumnResize(int x);
  bool OnKeyDown(int key, int repeat, Qt::KeyboardModifiers modifiers);

  // Drawing (client coordinates).
  void PaintRect(QPainter& dc, const GridRect& rect);
  void RepaintCell(int column, int row);
  void RepaintRow(int row);
  void RedrawFocusFrame();
  void DrawCellImage(QPainter& dc, int column, int row, QPoint position, QSize size, bool focus);

  // Geometry, grid coordinates.
  int ColumnWidthAt(int column, int row = -1) const;
  int AbsoluteLeft(int column, int row = -1) const;
  int AbsoluteTop(int row) const;
  int ScreenLeft(int column, int row = -1) const;
  int ScreenTop(int row) const;
  // The rectangle a repaint of one cell covers: the cell without its right
  // and bottom lines (the next cells own them), scrolled cells kept out of
  // the fixed parts.
  GridRect CellRepaintRect(int column, int row) const;
  int HeaderHeight() const { return headerHeight_; }
  int RowHeight() const { return rowHeight_; }
  int FixedColumnWidth() const { return fixedColWidth_; }
  void SetFixedColumnWidth(int width) { fixedColWidth_ = width; }
  int TotalWidth() const { return totalWidth_; }
  QSize TotalSize() const { return totalSize_; }
  QPoint ScrollPosition() const { return {scrollX_, scrollY_}; }
  float ScrollFactorY() const { return factorY_; }
  const QFont& Font() const { return font_; }
  uint32_t Style() const;

 protected:
  void SetOwner(GridOwner* owner) { owner_ = owner; }
  GridOwner* Owner() const { return owner_; }
  void ReplaceFont(const QFont& font) { font_ = font; }
  int FixedWidth() const { return fixedCols_ > 0 ? fixedCols_ * fixedColWidth_ : 0; }
  int FixedHeight() const { return fixedRows_ > 0 ? fixedRows_ * headerHeight_ : 0; }
  // The data area of the client: right of the fixed columns, below the headers.
  GridRect DataArea() const;
  // Focus-cell inner rectangle and, with GRS_ROWSELECT, the focus-row frame.
  GridRect FocusCellFrameRect();
  GridRect FocusRowFrameRect() const;
  void ScrollIntoView(bool& scrolledX, bool& scrolledY);
  // Hands the focus cell's editor a click at `at`, a point in grid pixels
  // (client point plus scroll position, as the cell stood when clicked).
  void ForwardClick(QPoint at);
  CQGXCellCtrl* FocusCellCtrl();
  // Counts the row count's changes, so that a focus move notices a client
  // that re-listed its rows while it committed an edit.
  void NoteRowsChanged() { ++rowsSerial_; }

  GridOwner* owner_ = nullptr;
  // Column resizing and the pressed header cells (driven by the window's mouse).
  bool overBorder_ = false;
  bool resizing_ = false;
  int resizeColumn_ = -1;
  int resizeHeaderRow_ = 0;
  int headerHeight_ = 16;
  int rowHeight_ = 16;
  int totalWidth_ = 0;
  int focusCol_ = 1;
  int focusRow_ = 1;
  QFont font_;
  QSize totalSize_{0, 0};
  QSize pageSize_{0, 0};
  QSize lineSize_{0, 0};
  bool updatingBars_ = false;
  int scrollX_ = 0;
  int scrollY_ = 0;
  float factorY_ = 1.0f;
  float factorX_ = 1.0f;
  int fixedRows_ = 1;
  int fixedCols_ = 1;
  int fixedColWidth_ = 8;
  QPoint pressedHeader_{-1, -1};
  QPoint pressedRowHeader_{-1, -1};
  GridSystemColors colors_;
  GridColorScheme scheme_;
  std::unique_ptr<CQGXCellCtrl> ownCtrl_;
  unsigned focusSerial_ = 0;
  unsigned rowsSerial_ = 0;
  bool committing_ = false;

 private:
  GridPaintState PaintState() const override;
  int PageRows() const;
};
