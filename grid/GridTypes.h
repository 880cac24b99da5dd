// Records, style bits and drawing values shared by the grid control and its
// clients. Rectangles inside the grid are kept the way the grid's geometry
// is defined (right and bottom exclusive); they become QRect only to paint.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;
class CQGXCellCtrl;

// Grid style bits: the low bits of the grid window's style.
inline constexpr uint32_t GRS_NOGRIDLINES = 0x1;
inline constexpr uint32_t GRS_ROWSELECT = 0x2;
inline constexpr uint32_t GRS_THINHEADER = 0x4;
inline constexpr uint32_t GRS_FIXEDHEADERHEIGHT = 0x8;
inline constexpr uint32_t GRS_SIZEFIXEDCOLS = 0x10;

// Window style and extended style bits a client hands to Create.
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_EX_CLIENTEDGE = 0x200;
inline constexpr uint32_t WS_EX_STATICEDGE = 0x20000;

// What the grid tells its parent (as signals; the numbers name them).
inline constexpr int WM_GRIDCTRL_FOCUS_CHANGED = 0x785;
inline constexpr int WM_GRIDCTRL_WIDTH_CHANGED = 0x786;
inline constexpr int WM_GRIDCTRL_CELL_CHANGED = 0x787;
inline constexpr int WM_GRIDCTRL_ROWS_CHANGED = 0x788;

// Frame-control types and states drawn with a cell's text.
inline constexpr int DFC_CAPTION = 1;
inline constexpr int DFC_MENU = 2;
inline constexpr int DFC_SCROLL = 3;
inline constexpr int DFC_BUTTON = 4;
inline constexpr int DFCS_CAPTIONCLOSE = 0;
inline constexpr int DFCS_CAPTIONMIN = 1;
inline constexpr int DFCS_CAPTIONMAX = 2;
inline constexpr int DFCS_CAPTIONRESTORE = 3;
inline constexpr int DFCS_CAPTIONHELP = 4;
inline constexpr int DFCS_MENUARROW = 0;
inline constexpr int DFCS_MENUCHECK = 1;
inline constexpr int DFCS_MENUBULLET = 2;
inline constexpr int DFCS_SCROLLUP = 0;
inline constexpr int DFCS_SCROLLDOWN = 1;
inline constexpr int DFCS_SCROLLLEFT = 2;
inline constexpr int DFCS_SCROLLRIGHT = 3;
inline constexpr int DFCS_SCROLLCOMBOBOX = 5;
inline constexpr int DFCS_SCROLLSIZEGRIP = 8;
inline constexpr int DFCS_SCROLLSPIN = 0x10;  // the grid's spin-arrow flag
inline constexpr int DFCS_BUTTONRADIO = 4;
inline constexpr int DFCS_BUTTON3STATE = 8;
inline constexpr int DFCS_BUTTONPUSH = 0x10;
inline constexpr int DFCS_INACTIVE = 0x100;
inline constexpr int DFCS_PUSHED = 0x200;
inline constexpr int DFCS_CHECKED = 0x400;

// Text formats of cells and headers.
inline constexpr int DT_LEFT = 0;
inline constexpr int DT_CENTER = 0x1;
inline constexpr int DT_RIGHT = 0x2;
inline constexpr int DT_VCENTER = 0x4;
inline constexpr int DT_SINGLELINE = 0x20;
inline constexpr int DT_END_ELLIPSIS = 0x8000;

// A rectangle as the grid's geometry counts it: right and bottom exclusive.
struct GridRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
  static GridRect From(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
  GridRect Deflated(int by) const { return {left + by, top + by, right - by, bottom - by}; }
  GridRect Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  GridRect Intersected(const GridRect& o) const;
  bool operator==(const GridRect&) const = default;
};

// The text and value of a cell or header. For a header the value is its
// text format; for a button its check state (0, 1, 2); for a combo box the
// item data of the chosen item, -1 when the cell is given by its text.
struct CellData {
  QString text;
  int value = -1;

  bool operator==(const CellData&) const = default;
};

// One data column of the column model.
struct ColInfo {
  QString headerText;
  int headerFormat = 0;
  int cellFormat = 0;
  int frameType = 0;
  int frameState = 0;
  int imageKind = 0;   // 0 none, 1 bitmap, 2 icon, 4 image list
  QSize imageSize{0, 0};
  uint8_t editorType = 1;  // 0 window-less, 1 edit, 2 button, 3 combo box
  uint32_t editorStyle = WS_CHILD;
  int controlId = 0;
  std::unique_ptr<CQGXCellCtrl> editor;  // made when a cell first takes the focus
  int width = 0;

  ColInfo();
  ColInfo(ColInfo&&) noexcept;
  ColInfo& operator=(ColInfo&&) noexcept;
  ~ColInfo();
};

// The four lines around a cell.
struct CellLines {
  QColor left;
  QColor top;
  QColor right;
  QColor bottom;
  uint8_t extension = 0;  // pixels the horizontal lines reach beyond the cell

  void Draw(QPainter& dc, const GridRect& r) const;
  static void Draw(QPainter& dc, GridRect r, const QColor& left, const QColor& top, const QColor& right,
                   const QColor& bottom, int extension);
};

// The frame around the focus cell (and around the focus row).
struct FocusFrame {
  QColor inner;
  QColor frame{0, 100, 200};
  int solid = 1;

  void Draw(QPainter& dc, const GridRect& r) const;
};

struct GridColorScheme {
  QColor cellBackground;
  QColor cellText;
  QColor focusBackground;
  QColor focusText;
  QColor rowBackground;  // the focus row with GRS_ROWSELECT
  QColor rowText;
  CellLines lines;
  FocusFrame focusFrame;
  const QFont* focusFont = nullptr;  // not owned
  const QFont* otherFont = nullptr;  // not owned
};

struct CellDrawInfo {
  int format = 0;
  int frameType = 0;
  int frameState = 0;
  int imageKind = 0;
};

// The picture of an image cell: a bitmap (kind 1) or an icon (kind 2).
struct CellImage {
  QPixmap pixmap;
  QIcon icon;
};

// What a client fills in for an image-list cell (kind 4).
struct ImageListDrawParams {
  const QList<QPixmap>* images = nullptr;
  int index = -1;
  QPoint position;
  QSize size;
};

// The system colours the grid paints with, read from the palette once.
struct GridSystemColors {
  QColor window;         // Base
  QColor windowText;     // Text
  QColor highlight;      // Highlight
  QColor highlightText;  // HighlightedText
  QColor btnFace;        // Button
  QColor btnHighlight;   // Light
  QColor btnShadow;      // Dark
  QColor windowFrame;    // Shadow

  static GridSystemColors FromPalette();
};
