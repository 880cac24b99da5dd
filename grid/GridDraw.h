// The grid's drawing routines that need no grid: text in a cell format,
// frame-control glyphs, and the layout of a cell's text beside its glyph.
#pragma once

#include <QString>

#include "grid/GridTypes.h"

class QPainter;

// Draws text clipped to r in a cell format (DT_CENTER, DT_RIGHT, DT_VCENTER
// with DT_SINGLELINE, DT_END_ELLIPSIS). The text is literal: "&" stays "&".
void DrawGridText(QPainter& dc, const GridRect& r, const QString& text, int format);

// A frame-control glyph drawn by the style in r; false (nothing drawn) for a
// type or state it does not know.
bool DrawFrameControl(QPainter& dc, const GridRect& r, int type, int state);

// r filled with color (nothing for an empty r); a 1-pixel rectangle on the
// border of r; the raised 3-D edge.
void FillGridRect(QPainter& dc, const GridRect& r, const QColor& color);
void FrameGridRect(QPainter& dc, const GridRect& r, const QColor& color);
void Draw3dGridRect(QPainter& dc, const GridRect& r, const QColor& topLeft, const QColor& bottomRight);

// Where a cell's text and its frame-control glyph go.
struct CellContentLayout {
  GridRect glyph;
  GridRect text;
  QString shownText;
  int state = 0;  // the frame state with the cell's check state applied
  bool frameFirst = false;
  bool spin = false;  // two glyphs: spinUp and spinDown in place of glyph
  GridRect spinUp;
  GridRect spinDown;
};

// spinWidth is the width of a vertical scroll bar.
CellContentLayout LayoutCellContent(const GridRect& r, const CellDrawInfo& info, const CellData& data,
                                    int spinWidth);
bool DrawCellContent(QPainter& dc, const GridRect& r, const CellDrawInfo& info, const CellData& data);
