// The painting of a grid: its data cells, header rows, row headers and the
// blank areas around them. The painter reads the grid through GridPaintSource,
// which the grid core implements, so the core's virtual drawing operations can
// stay thin calls into it without the painter depending on the core.
#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <utility>

#include "grid/GridTypes.h"

class QPainter;
class CQGXCellCtrl;

// The layout and look of the grid as it stands when a paint starts.
struct GridPaintState {
  uint32_t style = 0;
  const QFont* font = nullptr;
  const GridSystemColors* colors = nullptr;
  const GridColorScheme* scheme = nullptr;
  bool owned = false;  // drawn in a window, whose client area is client
  QSize client;
  int fixedRows = 1;
  int fixedCols = 1;
  int fixedColWidth = 8;
  int headerHeight = 16;
  int rowHeight = 16;
  int totalWidth = 0;
  int scrollX = 0;
  int scrollY = 0;
  int focusCol = 1;
  int focusRow = 1;
  QPoint pressedHeader{-1, -1};
  QPoint pressedRowHeader{-1, -1};

  int FixedWidth() const { return fixedCols > 0 ? fixedCols * fixedColWidth : 0; }
  int FixedHeight() const { return fixedRows > 0 ? fixedRows * headerHeight : 0; }
};

// What the painter asks of the grid. The drawing operations are the grid's
// own (a client may override them); the rest are its queries, with the same
// coordinates as the grid's.
class GridPaintSource {
 public:
  virtual GridPaintState PaintState() const = 0;
  virtual void DrawRow(QPainter& dc, int row, int y, const GridRect& rect) = 0;
  virtual void DrawCell(QPainter& dc, int column, int row, int x, int y) = 0;
  virtual void DrawHeaderCell(QPainter& dc, int column, int row, int x, int y) = 0;
  virtual void DrawRowHeaderCell(QPainter& dc, int column, int row, int x, int y) = 0;
  virtual int GetRowCount() const = 0;
  virtual int GetColumnCount(int row) const = 0;
  virtual int GetColumnWidth(int column, int row) const = 0;
  virtual CQGXCellCtrl* GetCellCtrl(int column, int row) = 0;
  virtual GridColorScheme& GetColorScheme(int column, int row) = 0;
  virtual bool HasCellImage(int column, int row) const = 0;
  virtual int GetCellImageKind(int column, int row) const = 0;
  virtual bool GetCellImageSize(int column, int row, QSize& size) const = 0;
  virtual CellImage GetCellImage(int column, int row, bool focus) = 0;
  virtual void GetCellImageList(int column, int row, ImageListDrawParams& params, bool focus) = 0;
  virtual CellDrawInfo GetCellDrawInfo(int column, int row) const = 0;
  virtual CellData GetCellData(int column, int row) = 0;
  virtual CellData GetHeaderData(int column, int headerRow) = 0;
  virtual int ColumnWidthAt(int column, int row) const = 0;
  virtual int AbsoluteLeft(int column, int row) const = 0;
  virtual int ScreenLeft(int column, int row) const = 0;
  virtual int ScreenTop(int row) const = 0;
  virtual GridRect DataArea() const = 0;
  virtual GridRect FocusRowFrameRect() const = 0;

 protected:
  ~GridPaintSource() = default;
};

// One paint's worth of work on a grid; made for each call, it keeps the
// state it was made with.
class GridPainter {
 public:
  explicit GridPainter(GridPaintSource& grid) : grid_(grid), s_(grid.PaintState()) {}

  void Draw(QPainter& dc);
  void PaintRect(QPainter& dc, const GridRect& rect);
  void DrawRow(QPainter& dc, int row, int y, const GridRect& rect);
  void DrawCell(QPainter& dc, int column, int row, int x, int y);
  void DrawCellImage(QPainter& dc, int column, int row, QPoint position, QSize size, bool focus);
  void DrawHeaderCell(QPainter& dc, int column, int row, int x, int y);
  void DrawRowHeaderCell(QPainter& dc, int column, int row, int x, int y);

 private:
  // The data rows [first, last) whose cells rect touches; empty when none.
  std::pair<int, int> RowsCovered(const GridRect& rect) const;
  void PaintDataCells(QPainter& dc, const GridRect& rect);
  void PaintRowHeaders(QPainter& dc, const GridRect& rect);
  void PaintHeaderRows(QPainter& dc, const GridRect& rect);
  void PaintCorner(QPainter& dc);
  void PaintBlankAreas(QPainter& dc, const GridRect& rect);
  // Grid columns from F on whose extent meets [left, right) (scrolled pixels).
  void VisibleColumns(int left, int right, int row, int& first, int& last) const;

  GridPaintSource& grid_;
  const GridPaintState s_;
};
