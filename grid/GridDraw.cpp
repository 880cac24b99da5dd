/*
 * Draws cell content, frame controls, lines and focus frames through QPainter and the
 * application's style. DrawCellContent asks LayoutCellContent where glyph and text go, then paints
 * both with DrawFrameControl and DrawGridText; the layout step itself paints nothing.
 * DrawFrameControl picks a helper by control type, and the state bits have to be read together
 * with that type. Rectangles leave out their right and bottom edges, so a one pixel line runs from
 * r.top to r.top + 1. The drawing functions that return bool give false for an empty rectangle or
 * an unknown kind.
 */
#include "grid/GridDraw.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

constexpr int kCheckSize = 13;

QString ElideLines(const QString& text, const QFontMetrics& metrics, int width, bool singleLine) {
  if (singleLine) return metrics.elidedText(text, Qt::ElideRight, width);
  QStringList lines = text.split(QLatin1Char('\n'));
  // Each line is shortened on its own; eliding the whole text at once would measure all its lines
  // as one.
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  return lines.join(QLatin1Char('\n'));
}

QStyleOption StyleOption(const GridRect& r, int state) {
  QStyleOption opt;
  opt.rect = r.ToQRect();
  opt.palette = QApplication::palette();
  // An inactive control is drawn as disabled. Colours come from the application palette, as no
  // widget is involved here.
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
  // The checked bit decides first: without it the mark is off, even with the three-state bit set.
  // Both bits together give the undetermined mark.
  if (!(state & DFCS_CHECKED)) opt.state |= QStyle::State_Off;
  else if (state & DFCS_BUTTON3STATE) opt.state |= QStyle::State_NoChange;
  else opt.state |= QStyle::State_On;
  // The three-state bit overrules the radio bit, so such a control is drawn as a check box.
  const bool radio = (state & DFCS_BUTTONRADIO) && !(state & DFCS_BUTTON3STATE);
  QApplication::style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                                       &opt, &dc);
  return true;
}

bool DrawScrollControl(QPainter& dc, const GridRect& r, int state) {
  // These bits are tested before the kind in the low three bits. DrawCellContent removes the spin
  // bit for its two arrow halves, which would otherwise end up here as size grips.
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
      // The bullet is a radio mark that is switched on, whatever check bits the state carries.
      opt.state |= QStyle::State_On;
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, &dc);
      return true;
    default: return false;
  }
}

bool DrawCaptionControl(QPainter& dc, const GridRect& r, int state) {
  QStyle::StandardPixmap icon;
  // The icon is chosen before anything is painted, so an unknown kind leaves no empty button
  // behind.
  switch (state & 0xF) {
    case DFCS_CAPTIONCLOSE: icon = QStyle::SP_TitleBarCloseButton; break;
    case DFCS_CAPTIONMIN: icon = QStyle::SP_TitleBarMinButton; break;
    case DFCS_CAPTIONMAX: icon = QStyle::SP_TitleBarMaxButton; break;
    case DFCS_CAPTIONRESTORE: icon = QStyle::SP_TitleBarNormalButton; break;
    case DFCS_CAPTIONHELP: icon = QStyle::SP_TitleBarContextHelpButton; break;
    default: return false;
  }
  DrawButtonPanel(dc, r, state);
  // The icon is painted in its normal mode; pushed and inactive show in the panel alone.
  QApplication::style()->standardIcon(icon).paint(&dc, r.ToQRect());
  return true;
}

// The check box's square: 13 x 13 at left, centred vertically, cut to r.
GridRect CheckSquare(const GridRect& r, int left) {
  // In a row from 10 to 30 the square starts at 10 + (20 - 13) / 2 = 13. In a row lower than 13
  // the max keeps it at the top and the intersection cuts it.
  const int top = std::max(r.top, r.top + (r.Height() - kCheckSize) / 2);
  return GridRect{left, top, left + kCheckSize, top + kCheckSize}.Intersected(r);
}

// The cell's check state applied to a check box's frame state.
int CheckState(int state, int value) {
  // Value 1 also drops the three-state bit, because DrawButtonControl would show both bits as
  // undetermined. Value 2 is undetermined when the frame has three states and plain unchecked when
  // it has not.
  switch (value) {
    case 1: return (state | DFCS_CHECKED) & ~DFCS_BUTTON3STATE;
    case 2: return (state & DFCS_BUTTON3STATE) ? (state | DFCS_CHECKED) : (state & ~DFCS_CHECKED);
    default: return state & ~DFCS_CHECKED;
  }
}

}  // namespace

void FillGridRect(QPainter& dc, const GridRect& r, const QColor& color) {
  if (!r.IsEmpty()) dc.fillRect(r.ToQRect(), color);
}

// ---- free routines ----

void DrawGridText(QPainter& dc, const GridRect& r, const QString& text, int format) {
  if (r.IsEmpty() || text.isEmpty()) return;
  const bool singleLine = format & DT_SINGLELINE;
  // Centre wins when both the centre and right bits are set.
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  // Vertical centring works for single lines only; text of several lines starts at the top.
  if (singleLine) flags |= Qt::TextSingleLine | ((format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
  else flags |= Qt::AlignTop;
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // Measured with the painter's current font, so the caller has to set the font first. Line ends
  // are already plain \n here, which ElideLines splits on.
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
  FillGridRect(dc, {r.left, r.top, r.right, r.top + 1}, color);
  FillGridRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, color);
  FillGridRect(dc, {r.left, r.top, r.left + 1, r.bottom}, color);
  FillGridRect(dc, {r.right - 1, r.top, r.right, r.bottom}, color);
}

void Draw3dGridRect(QPainter& dc, const GridRect& r, const QColor& topLeft, const QColor& bottomRight) {
  if (r.IsEmpty()) return;
  // The top and left lines stop one pixel short, which gives the top right and bottom left corners
  // to the other colour: in a 10 x 10 rectangle the top line covers x 0 .. 8.
  FillGridRect(dc, {r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  FillGridRect(dc, {r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  FillGridRect(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  FillGridRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

CellContentLayout LayoutCellContent(const GridRect& r, const CellDrawInfo& info, const CellData& data,
                                    int spinWidth) {
  CellContentLayout out;
  // Both start as the whole cell and each case narrows what it needs; an unlisted frame type keeps
  // them as they are.
  out.glyph = r;
  out.text = r;
  out.shownText = data.text;
  out.state = info.frameState;
  const int state = info.frameState;
  switch (info.frameType) {
    case DFC_BUTTON:
      if (state & DFCS_BUTTONPUSH) {
        out.glyph = {r.left + 1, r.top, r.right, r.bottom - 1};
        // The panel fills nearly the whole cell, so it has to be painted before the text or it
        // would cover it.
        out.frameFirst = true;
        break;
      }
      out.state = CheckState(state, data.value);
      if (!data.text.isEmpty()) {
        out.glyph = CheckSquare(r, r.left);
        // 13 for the square and 2 for the gap: with r.left at 100 the box spans 100 .. 113 and the
        // text starts at 115, or at the right edge in a narrower cell.
        out.text.left = std::min(r.right, r.left + 15);
        out.shownText = QLatin1Char(' ') + data.text;
      } else {
        // Alone in the cell the box is centred: 40 wide from 100 gives 100 + 27 / 2 = 113. The max
        // keeps it inside a cell narrower than the box.
        out.glyph = CheckSquare(r, std::max(r.left, r.left + (r.Width() - kCheckSize) / 2));
        out.text = {};
        out.shownText.clear();
      }
      break;
    case DFC_SCROLL:
      if (state & DFCS_SCROLLSPIN) {
        // For an 80 x 21 cell at 0, 0 and a spin width of 17, the buttons start at 63 and split at
        // 10, so the lower one gets the odd pixel. In a cell narrower than that they take all of
        // it and no text is left.
        const int left = std::max(r.left, r.right - spinWidth);
        const int middle = r.top + r.Height() / 2;
        out.spin = true;
        out.spinUp = {left, r.top, r.right, middle};
        out.spinDown = {left, middle, r.right, r.bottom};
        out.glyph = {left, r.top, r.right, r.bottom};
        out.text.right = left;
      } else if (state & DFCS_SCROLLSIZEGRIP) {
        // The glyph stays the whole cell, and the text keeps clear of the grip: with right 80 and
        // height 20 it ends at 69.
        out.text.right = std::max(r.left, r.right - r.Height() / 2 - 1);
        out.frameFirst = true;
      } else if ((state & DFCS_SCROLLCOMBOBOX) == DFCS_SCROLLCOMBOBOX) {
        // The drop button is a square as wide as the cell is high, cut to the cell's width, and
        // the text ends where it begins.
        out.glyph.left = std::max(r.left, r.right - r.Height());
        out.text.right = out.glyph.left;
      }
      break;
    case DFC_MENU:
      // The mark takes up to 13 pixels at the left and the text follows 2 further on, both held to
      // the cell's right edge.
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
    // A cell one pixel high has its middle at the top, so the upper half is empty; then nothing is
    // drawn, not even the text.
    if (layout.spinUp.IsEmpty()) return false;
    DrawGridText(dc, layout.text, layout.shownText, info.format);
    // Takes out the spin bit and the kind, keeping bits such as inactive, so each half can be
    // given its own arrow.
    const int others = info.frameState & ~(DFCS_SCROLLSPIN | 0x7);
    // Both results are stored before they are combined, so the lower arrow is drawn even when the
    // upper one failed.
    const bool up = DrawFrameControl(dc, layout.spinUp, DFC_SCROLL, others | DFCS_SCROLLUP);
    const bool down = DrawFrameControl(dc, layout.spinDown, DFC_SCROLL, others | DFCS_SCROLLDOWN);
    return up && down;
  }
  // Without room for the glyph the text is left out as well.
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
  // From here right and bottom name the last pixel column and row: in a 50 x 20 cell the right
  // line is at x 49 and the bottom line at y 19.
  r.right -= 1;
  r.bottom -= 1;
  // Each line leaves out its end point; the cells beside draw the shared ones.
  FillGridRect(dc, {r.left, r.top, r.left + 1, r.bottom}, left);
  FillGridRect(dc, {r.right, r.top, r.right + 1, r.bottom}, right);
  // Drawn after the vertical lines, so the top colour wins in the top left corner. The extension
  // lengthens the horizontal lines at both ends and leaves the vertical ones as they are.
  FillGridRect(dc, {r.left - extension, r.top, r.right + extension, r.top + 1}, top);
  FillGridRect(dc, {r.left - extension, r.bottom, r.right + extension, r.bottom + 1}, bottom);
}

void FocusFrame::Draw(QPainter& dc, const GridRect& r) const {
  if (solid) {
    FrameGridRect(dc, r, frame);
    return;
  }
  // The solid inner colour goes first as a ground; the pattern brush leaves gaps, and it shows
  // through them.
  FrameGridRect(dc, r, inner);
  // Every other pixel of the frame in the frame colour: a dotted focus rectangle.
  const QBrush dots(frame, Qt::Dense4Pattern);
  // The pattern is tied to the painter's brush origin, not to the side being filled, so the dots
  // stay in step from one side to the next.
  for (const GridRect& side : {GridRect{r.left, r.top, r.right, r.top + 1}, GridRect{r.left, r.bottom - 1, r.right, r.bottom},
                               GridRect{r.left, r.top, r.left + 1, r.bottom}, GridRect{r.right - 1, r.top, r.right, r.bottom}})
    if (!side.IsEmpty()) dc.fillRect(side.ToQRect(), dots);
}
