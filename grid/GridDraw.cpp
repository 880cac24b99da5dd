#include "grid/GridDraw.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

#include "grid/CellCtrl.h"
#include "grid/GridCore.h"

namespace {

constexpr int kCheckSize = 13;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

void Fill(QPainter& dc, const GridRect& r, const QColor& color) {
  if (!r.IsEmpty()) dc.fillRect(r.ToQRect(), color);
}

QString ElideLines(const QString& text, const QFontMetrics& metrics, int width, bool singleLine) {
  if (singleLine) return metrics.elidedText(text, Qt::ElideRight, width);
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  return lines.join(QLatin1Char('\n'));
}

QStyleOption StyleOption(const GridRect& r, int state) {
  QStyleOption opt;
  opt.rect = r.ToQRect();
  opt.palette = QApplication::palette();
  opt.state = (state & DFCS_INACTIVE) ? QStyle::State_None : QStyle::State_Enabled;
  return opt;
}

void DrawButtonPanel(QPainter& dc, const GridRect& r, int state) {
  QStyleOptionButton opt;
  static_cast<QStyleOption&>(opt) = StyleOption(r, state);
  opt.state |= (state & DFCS_PUSHED) ? QStyle::State_Sunken : QStyle::State_Raised;
  QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &dc);
}

void DrawArrow(QPainter& dc, const GridRect& r, int state, QStyle::PrimitiveElement arrow) {
  DrawButtonPanel(dc, r, state);
  QStyleOption opt = StyleOption(r, state);
  QApplication::style()->drawPrimitive(arrow, &opt, &dc);
}

bool DrawButtonControl(QPainter& dc, const GridRect& r, int state) {
  if (state & DFCS_BUTTONPUSH) {
    DrawButtonPanel(dc, r, state);
    return true;
  }
  QStyleOptionButton opt;
  static_cast<QStyleOption&>(opt) = StyleOption(r, state);
  if (state & DFCS_PUSHED) opt.state |= QStyle::State_Sunken;
  if (!(state & DFCS_CHECKED)) opt.state |= QStyle::State_Off;
  else if (state & DFCS_BUTTON3STATE) opt.state |= QStyle::State_NoChange;
  else opt.state |= QStyle::State_On;
  const bool radio = (state & DFCS_BUTTONRADIO) && !(state & DFCS_BUTTON3STATE);
  QApplication::style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                                       &opt, &dc);
  return true;
}

bool DrawScrollControl(QPainter& dc, const GridRect& r, int state) {
  if (state & (DFCS_SCROLLSIZEGRIP | DFCS_SCROLLSPIN)) {
    QStyleOptionSizeGrip opt;
    static_cast<QStyleOption&>(opt) = StyleOption(r, state);
    opt.corner = (state & DFCS_SCROLLSPIN) ? Qt::BottomLeftCorner : Qt::BottomRightCorner;
    QApplication::style()->drawControl(QStyle::CE_SizeGrip, &opt, &dc);
    return true;
  }
  switch (state & 0x7) {
    case DFCS_SCROLLUP: DrawArrow(dc, r, state, QStyle::PE_IndicatorArrowUp); return true;
    case DFCS_SCROLLDOWN:
    case DFCS_SCROLLCOMBOBOX: DrawArrow(dc, r, state, QStyle::PE_IndicatorArrowDown); return true;
    case DFCS_SCROLLLEFT: DrawArrow(dc, r, state, QStyle::PE_IndicatorArrowLeft); return true;
    case DFCS_SCROLLRIGHT: DrawArrow(dc, r, state, QStyle::PE_IndicatorArrowRight); return true;
    default: return false;
  }
}

bool DrawMenuControl(QPainter& dc, const GridRect& r, int state) {
  QStyleOption opt = StyleOption(r, state);
  switch (state & 0x7) {
    case DFCS_MENUARROW: QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &opt, &dc); return true;
    case DFCS_MENUCHECK: QApplication::style()->drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, &opt, &dc); return true;
    case DFCS_MENUBULLET:
      opt.state |= QStyle::State_On;
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, &dc);
      return true;
    default: return false;
  }
}

bool DrawCaptionControl(QPainter& dc, const GridRect& r, int state) {
  QStyle::StandardPixmap icon;
  switch (state & 0xF) {
    case DFCS_CAPTIONCLOSE: icon = QStyle::SP_TitleBarCloseButton; break;
    case DFCS_CAPTIONMIN: icon = QStyle::SP_TitleBarMinButton; break;
    case DFCS_CAPTIONMAX: icon = QStyle::SP_TitleBarMaxButton; break;
    case DFCS_CAPTIONRESTORE: icon = QStyle::SP_TitleBarNormalButton; break;
    case DFCS_CAPTIONHELP: icon = QStyle::SP_TitleBarContextHelpButton; break;
    default: return false;
  }
  DrawButtonPanel(dc, r, state);
  QApplication::style()->standardIcon(icon).paint(&dc, r.ToQRect());
  return true;
}

// The check box's square: 13 x 13 at left, centred vertically, cut to r.
GridRect CheckSquare(const GridRect& r, int left) {
  const int top = std::max(r.top, r.top + (r.Height() - kCheckSize) / 2);
  return GridRect{left, top, left + kCheckSize, top + kCheckSize}.Intersected(r);
}

// The cell's check state applied to a check box's frame state.
int CheckState(int state, int value) {
  switch (value) {
    case 1: return (state | DFCS_CHECKED) & ~DFCS_BUTTON3STATE;
    case 2: return (state & DFCS_BUTTON3STATE) ? (state | DFCS_CHECKED) : (state & ~DFCS_CHECKED);
    default: return state & ~DFCS_CHECKED;
  }
}

}  // namespace

// ---- free routines ----

void DrawGridText(QPainter& dc, const GridRect& r, const QString& text, int format) {
  if (r.IsEmpty() || text.isEmpty()) return;
  const bool singleLine = format & DT_SINGLELINE;
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  if (singleLine) flags |= Qt::TextSingleLine | ((format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
  else flags |= Qt::AlignTop;
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (format & DT_END_ELLIPSIS) shown = ElideLines(shown, dc.fontMetrics(), r.Width(), singleLine);
  dc.drawText(r.ToQRect(), flags, shown);
}

bool DrawFrameControl(QPainter& dc, const GridRect& r, int type, int state) {
  if (r.IsEmpty()) return false;
  switch (type) {
    case DFC_BUTTON: return DrawButtonControl(dc, r, state);
    case DFC_SCROLL: return DrawScrollControl(dc, r, state);
    case DFC_MENU: return DrawMenuControl(dc, r, state);
    case DFC_CAPTION: return DrawCaptionControl(dc, r, state);
    default: return false;
  }
}

void FrameGridRect(QPainter& dc, const GridRect& r, const QColor& color) {
  if (r.IsEmpty()) return;
  Fill(dc, {r.left, r.top, r.right, r.top + 1}, color);
  Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, color);
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, color);
  Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, color);
}

void Draw3dGridRect(QPainter& dc, const GridRect& r, const QColor& topLeft, const QColor& bottomRight) {
  if (r.IsEmpty()) return;
  Fill(dc, {r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

CellContentLayout LayoutCellContent(const GridRect& r, const CellDrawInfo& info, const CellData& data,
                                    int spinWidth) {
  CellContentLayout out;
  out.glyph = r;
  out.text = r;
  out.shownText = data.text;
  out.state = info.frameState;
  const int state = info.frameState;
  switch (info.frameType) {
    case DFC_BUTTON:
      if (state & DFCS_BUTTONPUSH) {
        out.glyph = {r.left + 1, r.top, r.right, r.bottom - 1};
        out.frameFirst = true;
        break;
      }
      out.state = CheckState(state, data.value);
      if (!data.text.isEmpty()) {
        out.glyph = CheckSquare(r, r.left);
        out.text.left = std::min(r.right, r.left + 15);
        out.shownText = QLatin1Char(' ') + data.text;
      } else {
        out.glyph = CheckSquare(r, std::max(r.left, r.left + (r.Width() - kCheckSize) / 2));
        out.text = {};
        out.shownText.clear();
      }
      break;
    case DFC_SCROLL:
      if (state & DFCS_SCROLLSPIN) {
        const int left = std::max(r.left, r.right - spinWidth);
        const int middle = r.top + r.Height() / 2;
        out.spin = true;
        out.spinUp = {left, r.top, r.right, middle};
        out.spinDown = {left, middle, r.right, r.bottom};
        out.glyph = {left, r.top, r.right, r.bottom};
        out.text.right = left;
      } else if (state & DFCS_SCROLLSIZEGRIP) {
        out.text.right = std::max(r.left, r.right - r.Height() / 2 - 1);
        out.frameFirst = true;
      } else if ((state & DFCS_SCROLLCOMBOBOX) == DFCS_SCROLLCOMBOBOX) {
        out.glyph.left = std::max(r.left, r.right - r.Height());
        out.text.right = out.glyph.left;
      }
      break;
    case DFC_MENU:
      out.glyph.right = std::min(r.right, r.left + kCheckSize);
      out.text.left = std::min(r.right, out.glyph.right + 2);
      out.shownText = QLatin1Char(' ') + data.text;
      out.frameFirst = true;
      break;
    case DFC_CAPTION:
      out.glyph.left = std::max(r.left, r.right - r.Height());
      out.text.right = out.glyph.left;
      break;
    default:
      break;
  }
  return out;
}

bool DrawCellContent(QPainter& dc, const GridRect& r, const CellDrawInfo& info, const CellData& data) {
  const int spinWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const CellContentLayout layout = LayoutCellContent(r, info, data, spinWidth);
  if (layout.spin) {
    if (layout.spinUp.IsEmpty()) return false;
    DrawGridText(dc, layout.text, layout.shownText, info.format);
    const int others = info.frameState & ~(DFCS_SCROLLSPIN | 0x7);
    const bool up = DrawFrameControl(dc, layout.spinUp, DFC_SCROLL, others | DFCS_SCROLLUP);
    const bool down = DrawFrameControl(dc, layout.spinDown, DFC_SCROLL, others | DFCS_SCROLLDOWN);
    return up && down;
  }
  if (layout.glyph.IsEmpty()) return false;
  if (layout.frameFirst) {
    const bool drawn = DrawFrameControl(dc, layout.glyph, info.frameType, layout.state);
    DrawGridText(dc, layout.text, layout.shownText, info.format);
    return drawn;
  }
  DrawGridText(dc, layout.text, layout.shownText, info.format);
  return DrawFrameControl(dc, layout.glyph, info.frameType, layout.state);
}

// ---- lines and frames ----

void CellLines::Draw(QPainter& dc, const GridRect& r) const { Draw(dc, r, left, top, right, bottom, extension); }

void CellLines::Draw(QPainter& dc, GridRect r, const QColor& left, const QColor& top, const QColor& right,
                     const QColor& bottom, int extension) {
  r.right -= 1;
  r.bottom -= 1;
  // Each line leaves out its end point; the cells beside draw the shared ones.
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, left);
  Fill(dc, {r.right, r.top, r.right + 1, r.bottom}, right);
  Fill(dc, {r.left - extension, r.top, r.right + extension, r.top + 1}, top);
  Fill(dc, {r.left - extension, r.bottom, r.right + extension, r.bottom + 1}, bottom);
}

void FocusFrame::Draw(QPainter& dc, const GridRect& r) const {
  if (solid) {
    FrameGridRect(dc, r, frame);
    return;
  }
  FrameGridRect(dc, r, inner);
  // Every other pixel of the frame in the frame colour: a dotted focus rectangle.
  const QBrush dots(frame, Qt::Dense4Pattern);
  for (const GridRect& side : {GridRect{r.left, r.top, r.right, r.top + 1}, GridRect{r.left, r.bottom - 1, r.right, r.bottom},
                               GridRect{r.left, r.top, r.left + 1, r.bottom}, GridRect{r.right - 1, r.top, r.right, r.bottom}})
    if (!side.IsEmpty()) dc.fillRect(side.ToQRect(), dots);
}

// ---- the grid's painting ----

void CQGXGridCore::Draw(QPainter& dc) {
  QRect clip = dc.clipBoundingRect().toAlignedRect();
  if (!dc.hasClipping() && owner_) clip = QRect(QPoint(0, 0), owner_->ClientSize());
  if (!clip.isEmpty()) PaintRect(dc, GridRect::From(clip));
}

void CQGXGridCore::PaintRect(QPainter& dc, const GridRect& rect) {
  const int fh = FixedHeight();
  const int fw = FixedWidth();
  dc.save();
  dc.setFont(font_);
  dc.setPen(colors_.windowText);
  dc.setBackgroundMode(Qt::TransparentMode);
  const bool belowHeaders = rect.top >= fh;
  const bool rightOfFixed = rect.left >= fw;
  if (belowHeaders && rightOfFixed) {
    PaintDataCells(dc, rect);
  } else if (belowHeaders) {
    PaintDataCells(dc, {fw, rect.top, rect.right, rect.bottom});
    PaintRowHeaders(dc, {rect.left, rect.top, fw, rect.bottom});
  } else if (rightOfFixed) {
    PaintDataCells(dc, {rect.left, fh - 1, rect.right, rect.bottom});
    PaintHeaderRows(dc, {rect.left, rect.top, rect.right, fh});
  } else {
    PaintDataCells(dc, {fw, fh - 1, rect.right, rect.bottom});
    PaintRowHeaders(dc, {rect.left, fh, fw, rect.bottom});
    PaintHeaderRows(dc, {fw, rect.top, rect.right, fh});
    PaintCorner(dc);
  }
  PaintBlankAreas(dc, rect);
  dc.restore();
}

std::pair<int, int> CQGXGridCore::RowsCovered(const GridRect& rect) const {
  const int rows = GetRowCount();
  if (rows <= 0 || rect.IsEmpty()) return {0, 0};
  const int fh = FixedHeight();
  // Data-row offsets (from the first data row's top) that rect covers.
  const int a = rect.top - fh + scrollY_ + 1;
  const int b = rect.bottom - fh + scrollY_ + 1;
  int first = std::max(0, FloorDiv(a, rowHeight_));
  if (first == rows && a == rows * rowHeight_) first = rows - 1;  // the last row's bottom line
  const int last = std::min(rows, std::max(CeilDiv(b, rowHeight_), first + 1));
  return {first, last};
}

void CQGXGridCore::PaintDataCells(QPainter& dc, const GridRect& rect) {
  const auto [first, last] = RowsCovered(rect);
  if (first >= last) return;
  dc.save();
  dc.setClipRect(DataArea().ToQRect(), Qt::IntersectClip);
  const GridRect moved = rect.Moved(scrollX_, scrollY_);
  for (int r = first; r < last; ++r) {
    const int row = r + fixedRows_;
    DrawRow(dc, row, ScreenTop(row), moved);
  }
  dc.restore();
}

void CQGXGridCore::VisibleColumns(int left, int right, int row, int& first, int& last) const {
  const int count = GetColumnCount(row) + fixedCols_;
  first = count;
  last = count;
  int x = AbsoluteLeft(fixedCols_, row) - 1;
  for (int c = fixedCols_; c < count; ++c) {
    const int width = ColumnWidthAt(c, row);
    if (x < right && x + width > left) {
      if (first == count) first = c;
      last = c + 1;
    } else if (x >= right) {
      break;
    }
    x += width;
  }
  if (first == count) last = count;
}

void CQGXGridCore::DrawRow(QPainter& dc, int row, int y, const GridRect& rect) {
  int first = 0;
  int last = 0;
  VisibleColumns(rect.left, rect.right, -1, first, last);
  int x = ScreenLeft(first);
  for (int c = first; c < last; ++c) {
    DrawCell(dc, c, row, x, y);
    x += ColumnWidthAt(c);
  }
  if (row == focusRow_ && (Style() & GRS_ROWSELECT)) scheme_.focusFrame.Draw(dc, FocusRowFrameRect());
}

GridRect CQGXGridCore::FocusRowFrameRect() const {
  const int x0 = ScreenLeft(fixedCols_);
  const int y = ScreenTop(focusRow_);
  return {x0 + 1, y + 1, x0 + totalWidth_ - FixedWidth(), y + rowHeight_};
}

void CQGXGridCore::DrawCell(QPainter& dc, int column, int row, int x, int y) {
  const int dataCol = column - fixedCols_;
  const int dataRow = row - fixedRows_;
  const GridColorScheme& scheme = GetColorScheme(dataCol, dataRow);
  const bool focus = column == focusCol_ && row == focusRow_;
  const bool inFocusRow = (Style() & GRS_ROWSELECT) && row == focusRow_;
  const QColor& back = focus ? scheme.focusBackground : inFocusRow ? scheme.rowBackground : scheme.cellBackground;
  const QColor& text = focus ? scheme.focusText : inFocusRow ? scheme.rowText : scheme.cellText;

  GridRect r{x, y, x + GetColumnWidth(dataCol, -1) + 1, y + rowHeight_ + 1};
  if (Style() & GRS_NOGRIDLINES) {
    const QColor& side = inFocusRow ? scheme.rowBackground : scheme.cellBackground;
    CellLines::Draw(dc, r, side, scheme.cellBackground, side, scheme.cellBackground, 1);
  } else {
    scheme.lines.Draw(dc, r);
  }
  r = r.Deflated(1);
  if (r.IsEmpty()) return;

  const CellDrawInfo info = GetCellDrawInfo(dataCol, dataRow);
  CQGXCellCtrl* ctrl = focus ? GetCellCtrl(dataCol, dataRow) : nullptr;
  const CellData data = ctrl ? ctrl->GetCellData() : GetCellData(dataCol, dataRow);
  Fill(dc, r, back);
  if (HasCellImage(dataCol, dataRow)) {
    QSize size;
    GetCellImageSize(dataCol, dataRow, size);
    size = size.boundedTo({r.Width(), r.Height()});
    DrawCellImage(dc, dataCol, dataRow, {r.left + 1, r.top + (r.Height() - size.height()) / 2}, size, focus);
    r.left = std::min(r.right, r.left + size.width() + 2);
  }
  if (focus && !r.IsEmpty()) scheme.focusFrame.Draw(dc, r);
  r = r.Deflated(1);

  const QPen priorPen = dc.pen();
  dc.setPen(text);
  const QFont* cellFont = focus ? scheme.focusFont : scheme.otherFont;
  const QFont priorFont = cellFont ? dc.font() : QFont();
  if (cellFont) dc.setFont(*cellFont);
  if (info.frameType != 0) DrawCellContent(dc, r, info, data);
  else DrawGridText(dc, r, data.text, info.format);
  if (cellFont) dc.setFont(priorFont);
  dc.setPen(priorPen);
}

void CQGXGridCore::DrawCellImage(QPainter& dc, int column, int row, QPoint position, QSize size, bool focus) {
  switch (GetCellImageKind(column, row)) {
    case 1: {
      const CellImage image = GetCellImage(column, row, focus);
      // A bitmap keeps its own size; what does not fit is cut.
      if (!image.pixmap.isNull()) dc.drawPixmap(position, image.pixmap, QRect(QPoint(0, 0), size));
      break;
    }
    case 2: {
      const CellImage image = GetCellImage(column, row, focus);
      if (!image.icon.isNull()) image.icon.paint(&dc, QRect(position, size));
      break;
    }
    case 4: {
      ImageListDrawParams params;
      params.position = position;
      params.size = size;
      GetCellImageList(column, row, params, focus);
      if (params.images && params.index >= 0 && params.index < params.images->size())
        dc.drawPixmap(params.position, params.images->at(params.index), QRect(QPoint(0, 0), params.size));
      break;
    }
    default:
      break;
  }
}

void CQGXGridCore::PaintRowHeaders(QPainter& dc, const GridRect& rect) {
  const auto [first, last] = RowsCovered(rect);
  for (int r = first; r < last; ++r) {
    const int row = r + fixedRows_;
    int x = -1;
    for (int c = 0; c < fixedCols_; ++c) {
      if (x < rect.right && x + fixedColWidth_ >= rect.left) DrawRowHeaderCell(dc, c, row, x, ScreenTop(row));
      x += fixedColWidth_;
    }
  }
}

void CQGXGridCore::PaintHeaderRows(QPainter& dc, const GridRect& rect) {
  if (rect.IsEmpty()) return;
  for (int row = 0; row < fixedRows_; ++row) {
    const int y = row * headerHeight_ - 1;
    if (y >= rect.bottom || y + headerHeight_ < rect.top) continue;
    int first = 0;
    int last = 0;
    VisibleColumns(rect.left + scrollX_, rect.right + scrollX_, row, first, last);
    int x = ScreenLeft(first, row);
    for (int c = first; c < last; ++c) {
      DrawHeaderCell(dc, c, row, x, y);
      x += ColumnWidthAt(c, row);
    }
  }
}

void CQGXGridCore::PaintCorner(QPainter& dc) {
  const int fw = FixedWidth();
  const int fh = FixedHeight();
  const bool thin = Style() & GRS_THINHEADER;
  FrameGridRect(dc, {-1, -1, fw, fh}, thin ? colors_.btnShadow : colors_.windowFrame);
  const GridRect inside{0, 0, fw, fh};
  if (inside.Width() <= 2 || inside.Height() <= 2) {
    Fill(dc, inside, colors_.btnFace);
  } else if (thin) {
    Draw3dGridRect(dc, inside, colors_.btnHighlight, colors_.btnShadow);
    Fill(dc, inside.Deflated(1), colors_.btnFace);
  } else {
    DrawFrameControl(dc, inside, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
}

void CQGXGridCore::PaintBlankAreas(QPainter& dc, const GridRect& rect) {
  const int below = std::max(FixedHeight(), ScreenTop(GetRowCount() + fixedRows_) + 1);
  const int beyond = totalWidth_ - scrollX_ - 1;
  if (rect.bottom > below) {
    Fill(dc, {rect.left, below, rect.right, rect.bottom}, colors_.window);
    if (rect.right > beyond) Fill(dc, {beyond, rect.top - 1, rect.right, rect.bottom}, colors_.window);
  } else if (rect.right > beyond) {
    Fill(dc, {beyond, rect.top, rect.right, rect.bottom}, colors_.window);
  }
}

void CQGXGridCore::DrawHeaderCell(QPainter& dc, int column, int row, int x, int y) {
  const bool thin = Style() & GRS_THINHEADER;
  GridRect r{x, y, x + ColumnWidthAt(column, row) + 1, y + headerHeight_ + 1};
  FrameGridRect(dc, r, thin ? colors_.btnShadow : colors_.windowFrame);
  GridRect text;
  if (r.Height() < 4 || r.Width() < 4 || pressedHeader_ == QPoint(column, row)) {
    r = r.Deflated(1);
    Fill(dc, r, colors_.btnFace);
    text = {r.left + 4, r.top + 2, r.right - 1, r.bottom};
  } else {
    r.left += 1;
    r.top += 1;
    if (thin) {
      Draw3dGridRect(dc, r, colors_.btnHighlight, colors_.btnShadow);
      r = r.Deflated(1);
      Fill(dc, r, colors_.btnFace);
      text = {r.left + 2, r.top, r.right - 2, r.bottom - 1};
    } else {
      DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONPUSH);
      text = {r.left + 3, r.top + 1, r.right - 3, r.bottom - 2};
    }
  }
  if (text.IsEmpty()) return;
  const CellData header = GetHeaderData(column - fixedCols_, row);
  DrawGridText(dc, text, header.text, header.value);
}

void CQGXGridCore::DrawRowHeaderCell(QPainter& dc, int column, int row, int x, int y) {
  const bool thin = Style() & GRS_THINHEADER;
  GridRect r{x, y, x + ColumnWidthAt(column) + 1, y + rowHeight_ + 1};
  FrameGridRect(dc, r, thin ? colors_.btnShadow : colors_.windowFrame);
  r.left += 1;
  r.top += 1;
  if (r.Height() <= 2 || r.Width() <= 2) {
    Fill(dc, {r.left, r.top, r.right - 1, r.bottom - 1}, colors_.btnFace);
    return;
  }
  if (pressedRowHeader_ == QPoint(column, row)) {
    r = {r.left, r.top, r.right - 1, r.bottom - 1};
    Fill(dc, r, colors_.btnFace);
    r.left += 2;
    r.top += 1;
  } else if (thin) {
    Draw3dGridRect(dc, r, colors_.btnHighlight, colors_.btnShadow);
    r = r.Deflated(1);
    Fill(dc, r, colors_.btnFace);
    r = r.Deflated(1);
  } else {
    DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONPUSH);
    r = r.Deflated(2);
  }
  // The focus row's marker, a small triangle pointing at the row.
  if (column != fixedCols_ - 1 || row != focusRow_ || row >= GetRowCount() + fixedRows_) return;
  const int x0 = r.left + (r.Width() - 4) / 2;
  const int y0 = r.top + (r.Height() - 7) / 2 - 1;
  const QPolygon marker({QPoint(x0, y0), QPoint(x0 + 4, y0 + 4), QPoint(x0, y0 + 8)});
  dc.save();
  dc.setPen(Qt::NoPen);
  dc.setBrush(colors_.windowFrame);
  dc.drawPolygon(marker, Qt::WindingFill);
  dc.restore();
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
    r.left = std::min(r.right, r.left + std::min(size.width(), r.Width()) + 2);
  }
  return r;
}

void CQGXGridCore::RedrawFocusFrame() {
  if (!owner_ || focusRow_ >= GetRowCount() + fixedRows_) return;
  const GridRect area = DataArea();
  const GridRect cell = FocusCellFrameRect().Intersected(area);
  if (!cell.IsEmpty()) owner_->Invalidate(cell);
  if (Style() & GRS_ROWSELECT) {
    const GridRect row = FocusRowFrameRect().Intersected(area);
    if (!row.IsEmpty()) owner_->Invalidate(row);
  }
}
