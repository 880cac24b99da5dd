/*
 * Connects the grid model to Qt: widget events are turned into model steps, and the model scrolls
 * and repaints through the GridOwner callbacks. Mouse events pass TestResizeBorder, whose
 * overBorder_ decides in OnLButtonDown between a column resize and a click for ClickCell. Key
 * presses reach PreTranslateMessage through an event filter on the grid, the viewport and the
 * editors, before the target widget sees them. Bar and wheel requests become a packed code for
 * OnScroll, which works out positions and leaves the move to OnScrollBy; scrollX_ and scrollY_
 * hold the real offsets and the bars are set from them.
 */
#include "grid/GridCtrl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QtDebug>

#include <exception>

#include "grid/CellCtrl.h"
#include "grid/CellEditors.h"

namespace {

// Marks a direction without a request: ScrollStep keeps its current position there, though it
// still clamps it.
constexpr int kNoScroll = 0xFF;
constexpr int kLinesPerNotch = 3;

// A caller error inside an event handler must not unwind through Qt.
template <typename F>
void Guarded(const char* where, F&& body) {
  // A throw ends body where it stands and what it changed before stays changed, so a caller that
  // needs a result sets a default first, as eventFilter does with eaten.
  try {
    body();
  } catch (const std::exception& e) {
    qWarning("grid: %s: %s", where, e.what());
  }
}

// Turns a slider action into a code for OnScroll. An action without one, such as SliderNoAction,
// gives -1 and OnBarAction drops it.
int ScrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return 0;
    case QAbstractSlider::SliderSingleStepAdd: return 1;
    case QAbstractSlider::SliderPageStepSub: return 2;
    case QAbstractSlider::SliderPageStepAdd: return 3;
    case QAbstractSlider::SliderMove: return 5;
    case QAbstractSlider::SliderToMinimum: return 6;
    case QAbstractSlider::SliderToMaximum: return 7;
    default: return -1;
  }
}

// The new position for one direction of a scroll request; last is the
// position that shows the end of the grid.
int ScrollStep(int code, int current, int line, int page, int last, int thumb, float factor) {
  int pos = current;
  switch (code) {
    case 0: pos -= line; break;
    case 1: pos += line; break;
    case 2: pos -= page; break;
    case 3: pos += page; break;
    // Scales a bar position up to grid units: thumb 50 with factor 2.0 gives 100. The other codes
    // ignore thumb, so the wheel can pass 0.
    case 5: pos = static_cast<int>(static_cast<float>(thumb) * factor); break;
    case 6: pos = 0; break;
    case 7: pos = last; break;
    default: break;
  }
  // The outer max must come last: a grid of 95 on a page of 100 has last = 95 - 100 + 1 = -4, and
  // the result is then 0, not -4.
  return std::max(0, std::min(pos, last));
}

// A modifier going down on its own (before Ctrl+A, say) is no key of the
// grid: it passes on and leaves a pending edit alone.
bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
  }
}

}  // namespace

CQGXGridCtrl::CQGXGridCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  SetOwner(this);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  // Qt does not clear the viewport before a paint, so Draw has to cover the whole of each
  // rectangle it is given.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves must arrive with no button down too, or the resize cursor would not appear while
  // hovering over a column border.
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Editors live in the viewport; focus given to it goes to the grid.
  viewport()->setFocusProxy(this);
  // The viewport's filter sees ChildAdded and so adopts new editors; the one on the grid itself
  // brings keys typed into it to PreTranslateMessage.
  viewport()->installEventFilter(this);
  installEventFilter(this);
  // The signal comes before the bar takes over its new value, which lets OnBarAction put the
  // model's position in its place.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnBarAction(Qt::Horizontal, action); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnBarAction(Qt::Vertical, action); });
}

CQGXGridCtrl::~CQGXGridCtrl() {
  // The edit has to end while the owner is still set. The owner is then cleared before the base
  // classes go, since GridOwner, the last base, is destroyed ahead of CQGXGrid.
  DestroyWindow();
  SetOwner(nullptr);
}

void CQGXGridCtrl::DestroyWindow() {
  if (destroyed_) return;
  // The flag is set after the edit has ended, and also when ending it threw. From then on keys
  // pass through unhandled and a returning focus no longer sets the current cell.
  Guarded("destroy", [&] { EndEdit(true); });
  destroyed_ = true;
}

void CQGXGridCtrl::OnCommand(int id) {
  CQGXCellCtrl* ctrl = FocusCellCtrl();
  // The four edit ids stop here even when the focus cell has no control; they do nothing then and
  // are not emitted as a command.
  switch (id) {
    case ID_EDIT_COPY: if (ctrl) ctrl->Copy(); return;
    case ID_EDIT_CUT: if (ctrl) ctrl->Cut(); return;
    case ID_EDIT_PASTE: if (ctrl) ctrl->Paste(); return;
    case ID_EDIT_UNDO: if (ctrl) ctrl->Undo(); return;
    default: emit command(id);
  }
}

bool CQGXGridCtrl::IsCommandEnabled(int id) {
  CQGXCellCtrl* ctrl = FocusCellCtrl();
  if (!ctrl) return false;
  switch (id) {
    case ID_EDIT_COPY: return ctrl->CanCopy();
    case ID_EDIT_CUT: return ctrl->CanCut();
    case ID_EDIT_PASTE: return ctrl->CanPaste();
    case ID_EDIT_UNDO: return ctrl->CanUndo();
    default: return false;
  }
}

void CQGXGridCtrl::AdoptEditor(QWidget* editor) {
  // Runs as the editor is added to the viewport and covers the inner controls it has at that
  // moment, so a control added to it later gets no key filter from here.
  editor->installEventFilter(this);
  // Inner controls only: a dropped list is a window of its own and keeps its keys.
  for (QWidget* child : editor->findChildren<QWidget*>())
    if (!child->isWindow() && child->window() == editor->window()) child->installEventFilter(this);
  if (auto* button = qobject_cast<QAbstractButton*>(editor)) {
    // The object name is the control id as decimal text; a name that is not a number gives id 0.
    connect(button, &QAbstractButton::clicked, this, [this, button] {
      Guarded("command", [&] { OnCommand(button->objectName().toInt()); });
    });
  }
}

bool CQGXGridCtrl::Create(uint32_t exStyle, uint32_t style, const QRect& rect, QWidget* parent, int id) {
  style_ = style | WS_CHILD;
  // A caller who wants no frame must therefore pass a nonzero style with neither edge bit. With
  // both bits set the client edge wins.
  if (exStyle == 0) exStyle = WS_EX_CLIENTEDGE;
  if (exStyle & WS_EX_CLIENTEDGE) setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  else if (exStyle & WS_EX_STATICEDGE) setFrameStyle(QFrame::Panel | QFrame::Sunken);
  else setFrameStyle(QFrame::NoFrame);
  setParent(parent);
  setObjectName(QString::number(id));
  setGeometry(rect);
  // Showing comes last because setParent hides a widget, even one that was visible before.
  if (style & WS_VISIBLE) show();
  return true;
}

// ---- the owner side ----

QSize CQGXGridCtrl::ClientSize() const { return viewport()->size(); }

// The size the client area would have with both bars off: a 283 x 200 viewport beside a 17 pixel
// vertical bar gives 300 x 200.
QSize CQGXGridCtrl::TrueClientSize() const {
  QSize size = ClientSize();
  if (IsBarShown(Qt::Vertical)) size.rwidth() += BarExtent();
  if (IsBarShown(Qt::Horizontal)) size.rheight() += BarExtent();
  return size;
}

int CQGXGridCtrl::BarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

// Reads the policy, not the bar widget's visibility, so the answer also holds while the grid
// itself is hidden.
bool CQGXGridCtrl::IsBarShown(Qt::Orientation bar) const {
  return (bar == Qt::Vertical ? verticalScrollBarPolicy() : horizontalScrollBarPolicy()) == Qt::ScrollBarAlwaysOn;
}

void CQGXGridCtrl::ShowBars(bool horizontal, bool vertical) {
  setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// The model's bar runs 0 .. last with a page; QScrollBar's value stops one
// page before the end.
void CQGXGridCtrl::SetBarRange(Qt::Orientation bar, int last, int page) {
  QScrollBar* scroll = bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  // With last 999 and page 100 the maximum is 900, where the page covers 900 .. 999. Signals are
  // blocked so that a value cut by the new range does not come back as a scroll.
  const QSignalBlocker block(scroll);
  scroll->setRange(0, std::max(0, last - page + 1));
  scroll->setPageStep(page);
  scroll->setSingleStep(1);
}

// QScrollBar clamps the value to its range, so when the range grows SetBarRange has to be called
// before this.
void CQGXGridCtrl::SetBarPos(Qt::Orientation bar, int pos) {
  QScrollBar* scroll = bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  const QSignalBlocker block(scroll);
  scroll->setValue(pos);
}

// Qt moves the pixels and marks what they uncovered (and any part still to
// be painted) for the next paint.
void CQGXGridCtrl::ScrollContents(int dx, int dy, const GridRect& clip) { viewport()->scroll(dx, dy, clip.ToQRect()); }

void CQGXGridCtrl::Invalidate(const GridRect& r) { viewport()->update(r.ToQRect()); }
void CQGXGridCtrl::InvalidateAll() { viewport()->update(); }
void CQGXGridCtrl::FocusGrid() { setFocus(Qt::OtherFocusReason); }

void CQGXGridCtrl::NotifyFocusChanged() {
  if (parentWidget()) emit focusChanged();
}

void CQGXGridCtrl::NotifyWidthChanged() {
  if (parentWidget()) emit widthChanged();
}

void CQGXGridCtrl::SendCellChanged(int column, int row) {
  if (parentWidget()) emit cellChanged(column, row);
}

void CQGXGridCtrl::PostRowsChanged(int rows) {
  if (!parentWidget()) return;
  // Queued, so listeners run from the event loop after the current change is complete. They get
  // the count as it was when posted, and nothing if the grid is deleted first.
  QMetaObject::invokeMethod(this, [this, rows] { emit rowsChanged(rows); }, Qt::QueuedConnection);
}

// ---- scrolling ----

void CQGXGridCtrl::scrollContentsBy(int, int) {}

void CQGXGridCtrl::OnBarAction(Qt::Orientation bar, int action) {
  const int code = ScrollCode(action);
  if (code < 0) return;
  QScrollBar* scroll = bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  // During the action the slider position already has the requested place while value() is still
  // the old one, so a thumb drag must be read from here.
  const int position = scroll->sliderPosition();
  Guarded("scroll bar", [&] {
    // A line down on the vertical bar becomes 0x01FF, a line right on the horizontal one 0xFF01;
    // the 0xFF half leaves the other direction alone.
    OnScroll(bar == Qt::Vertical ? (code << 8) | kNoScroll : (kNoScroll << 8) | code, position, true);
  });
  // The bar shows the model, also where the request moved nothing.
  SetBarPos(bar, bar == Qt::Vertical ? ToBar(scrollY_, factorY_) : ToBar(scrollX_, factorX_));
}

bool CQGXGridCtrl::OnScroll(int code, int position, bool doScroll) {
  const int x = ScrollStep(code & 0xFF, scrollX_, lineSize_.width(), pageSize_.width(),
                           totalSize_.width() - pageSize_.width() + 1, position, factorX_);
  // A vertical page covers the data rows that fit below the headers.
  const int y = ScrollStep((code >> 8) & 0xFF, scrollY_, lineSize_.height(), pageSize_.height() - FixedHeight(),
                           totalSize_.height() - pageSize_.height() + 1, position, factorY_);
  // Passes differences, since OnScrollBy drops a direction whose bar is off. With doScroll false
  // the result only tells whether the grid would move.
  const bool scrolled = OnScrollBy(x - scrollX_, y - scrollY_, doScroll);
  if (scrolled && doScroll) {
    // Scrolling a rectangle of the viewport does not move child widgets, so the editor would stay
    // behind at its old place. It is hidden and the grid takes the keyboard back.
    if (CQGXCellCtrl* ctrl = FocusCellCtrl()) {
      ctrl->Hide();
      FocusGrid();
    }
    if (GetRowCount() > 0) RedrawFocusFrame();
  }
  return scrolled;
}

bool CQGXGridCtrl::OnScrollBy(int dx, int dy, bool doScroll) {
  if (!IsBarShown(Qt::Vertical)) dy = 0;
  if (!IsBarShown(Qt::Horizontal)) dx = 0;
  // The limit here is the full size, looser than the last position OnScroll uses, so a direct
  // caller can go further than a bar request.
  const int x = std::max(0, std::min(scrollX_ + dx, totalSize_.width()));
  const int y = std::max(0, std::min(scrollY_ + dy, totalSize_.height()));
  if (x == scrollX_ && y == scrollY_) return false;
  if (!doScroll) return true;
  // Pixels move against the offset: going from scrollY_ 40 to 60 asks for -20, which shifts the
  // rows up. The header sizes are passed so the pieces can treat the fixed cells apart.
  for (const ScrollPiece& piece : ScrollPieces(scrollX_ - x, scrollY_ - y, FixedWidth(), FixedHeight(), ClientSize()))
    ScrollContents(piece.dx, piece.dy, piece.clip);
  if (x != scrollX_) SetBarPos(Qt::Horizontal, ToBar(x, factorX_));
  if (y != scrollY_) SetBarPos(Qt::Vertical, ToBar(y, factorY_));
  // Stored last, because the pieces and the two bar tests above compare with the old offsets.
  scrollX_ = x;
  scrollY_ = y;
  return true;
}

void CQGXGridCtrl::wheelEvent(QWheelEvent* event) {
  // Three line steps per notch (120 units), kept across small deltas.
  wheelRemainder_ += event->angleDelta().y();
  // 120 / 3 = 40 units per line. A delta of -100 scrolls two lines down and leaves -20; another
  // -20 then completes a third line.
  constexpr int kUnitsPerLine = 120 / kLinesPerNotch;
  Guarded("wheel", [&] {
    while (wheelRemainder_ >= kUnitsPerLine || wheelRemainder_ <= -kUnitsPerLine) {
      const bool up = wheelRemainder_ > 0;
      // Taken off before the scroll, so a step that throws is not repeated by the next wheel
      // event.
      wheelRemainder_ += up ? -kUnitsPerLine : kUnitsPerLine;
      OnScroll(((up ? 0 : 1) << 8) | kNoScroll, 0, true);
    }
  });
  event->accept();
}

// ---- window events ----

void CQGXGridCtrl::paintEvent(QPaintEvent* event) {
  // Each changed rectangle is drawn on its own: the old and the new focus
  // cell of a key step are two small rectangles, not their bounding box.
  QPainter dc(viewport());
  Guarded("paint", [&] {
    for (const QRect& r : event->region()) {
      dc.setClipRect(r);
      Draw(dc);
    }
  });
  if (resizeLineX_ >= 0) {
    // The clip of the last rectangle would cut the line. Qt still limits painting to the region of
    // this event, which Draw has just refreshed, so a pixel of the line is inverted once and not
    // turned back.
    dc.setClipping(false);
    dc.setCompositionMode(QPainter::RasterOp_NotDestination);
    dc.fillRect(QRect(resizeLineX_, 0, 1, viewport()->height()), Qt::black);
  }
}

void CQGXGridCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Guarded("resize", [&] {
    RecalcLayout();
    // The new layout may have moved the focus cell, so it is set again to bring its control along.
    if (FocusCellCtrl()) SetCurCell(GetCurCol(), GetCurRow());
  });
}

// The focus coming back from outside shows the focus cell's editor again;
// coming from that editor itself (the grid took it) it changes nothing.
void CQGXGridCtrl::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  hasFocus_ = true;
  if (destroyed_) return;
  Guarded("focus", [&] {
    CQGXCellCtrl* ctrl = FocusCellCtrl();
    auto* editor = dynamic_cast<CQGXWindowCellCtrl*>(ctrl);
    // The current cell is left alone when the control is a window control that reports the handed
    // focus; otherwise FocusGrid in OnScroll would bring back the editor just hidden.
    if (!ctrl || !editor || !editor->TakeHandedFocus()) SetCurCell(GetCurCol(), GetCurRow());
  });
}

void CQGXGridCtrl::focusOutEvent(QFocusEvent* event) {
  hasFocus_ = false;
  QAbstractScrollArea::focusOutEvent(event);
}

// The grid handles no key itself: its keys go through PreTranslateMessage,
// and whatever that passes on belongs to the parent.
void CQGXGridCtrl::keyPressEvent(QKeyEvent* event) { event->ignore(); }

bool CQGXGridCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::ChildAdded) {
    if (auto* editor = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) AdoptEditor(editor);
    return false;
  }
  if (event->type() != QEvent::KeyPress || destroyed_) return QAbstractScrollArea::eventFilter(watched, event);
  // Stays false if the handler throws, and the key then goes on to its target.
  bool eaten = false;
  Guarded("key", [&] { eaten = PreTranslateMessage(watched, static_cast<QKeyEvent*>(event)); });
  return eaten;
}

bool CQGXGridCtrl::PreTranslateMessage(QObject* target, QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (IsModifierKey(key)) return false;
  if (modifiers & Qt::ControlModifier) {
    // Other Ctrl combinations, such as Ctrl+C, stay with the widget that has the focus.
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
    // Ctrl+Tab goes on as Ctrl+Down, Ctrl+Shift+Tab as Ctrl+Up.
    const bool up = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
    // The replacement passes this filter too, but as Ctrl with an arrow it is let through to the
    // target. The original Tab counts as eaten whatever the target does with it.
    QKeyEvent moved(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down, modifiers, QString(), event->isAutoRepeat(),
                    static_cast<ushort>(event->count()));
    QCoreApplication::sendEvent(target, &moved);
    return true;
  }
  const bool navigation =
      key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter;
  // Inside an editor Tab and Enter still move the grid, while arrows and letters belong to the
  // editor. A key the editor ignores climbs to the grid and arrives here again with the grid as
  // target.
  if (target != this && !navigation) return false;
  return OnKeyDown(key, event->count(), modifiers);
}

// ---- mouse ----

void CQGXGridCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  Guarded("mouse", [&] {
    // Tested again at the press, since OnLButtonDown relies on overBorder_ and the last move may
    // have been at another point.
    TestResizeBorder(point);
    OnLButtonDown(event->buttons(), event->modifiers(), point);
  });
}

void CQGXGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Guarded("mouse", [&] { OnLButtonUp(event->buttons(), event->modifiers(), event->position().toPoint()); });
}

void CQGXGridCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends this in place of the second press, so OnLButtonDown does not run for it; the release
  // that follows clears the pressed header.
  Guarded("mouse", [&] { OnLButtonDblClk(event->buttons(), event->modifiers(), event->position().toPoint()); });
}

void CQGXGridCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  Guarded("mouse", [&] {
    // Like a captured mouse, a running resize or header press keeps its cursor.
    if (!resizing_ && pressedHeader_.x() < 0 && pressedRowHeader_.x() < 0) TestResizeBorder(point);
    OnMouseMove(event->buttons(), event->modifiers(), point);
  });
}

// Finds the column whose right border is within 2 of x. With a column from 100 to 150, 102 means
// the column before it, 149 this one, and 120 no border. The left side is tested first, so it wins
// in a very narrow column.
bool CQGXGridCtrl::BorderTest(int x, int& column) const {
  const int ax = x + scrollX_;
  const int at = ColumnAt(ax);
  const int left = AbsoluteLeft(at);
  if (ax - left <= 2) column = at - 1;
  else if (left + ColumnWidthAt(at) - ax <= 2) column = at;
  else return false;
  // The left edge of column 0 gives -1, which has no column to resize. Fixed columns count only
  // with GRS_SIZEFIXEDCOLS.
  return column >= 0 && (column >= fixedCols_ || (style_ & GRS_SIZEFIXEDCOLS));
}

void CQGXGridCtrl::TestResizeBorder(const QPoint& point) {
  overBorder_ = false;
  const int x = point.x() + 1;
  const int y = point.y() + 1;
  int column = resizeColumn_;
  // The border must lie in the header rows, at most 2 left of the fixed columns' edge and 4 past
  // the last column. While resizing, BorderTest is skipped and the column stays the same.
  if (x >= FixedWidth() - 2 && y <= FixedHeight() && x + scrollX_ <= totalWidth_ + 4 &&
      (resizing_ || BorderTest(x, column))) {
    resizeColumn_ = column;
    resizeHeaderRow_ = y / headerHeight_;
    overBorder_ = true;
  }
  if (overBorder_) viewport()->setCursor(Qt::SizeHorCursor);
  else viewport()->unsetCursor();
}

void CQGXGridCtrl::MoveResizeLine(int x) {
  const int height = viewport()->height();
  const int old = resizeLineX_;
  // Set before the repaints, so the old place is drawn without the line. An x of -1 just removes
  // it.
  resizeLineX_ = x;
  if (old >= 0) viewport()->repaint(old, 0, 1, height);
  if (x >= 0) viewport()->repaint(x, 0, 1, height);
}

void CQGXGridCtrl::OnLButtonDown(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& point) {
  if (overBorder_) {
    resizing_ = true;
    MoveResizeLine(point.x());
    return;
  }
  const int x = point.x() + 1;
  const int y = point.y() + 1;
  // Becoming the focus cell scrolls a partly shown cell into view; its
  // editor gets the point of the cell the user clicked, taken before that.
  // A header click is on no cell and presses nothing.
  const bool onCell = x > FixedWidth() && y > FixedHeight();
  const QPoint clicked(x + scrollX_, y + scrollY_);
  // ClickCell stands first because it must also run for header clicks, which forward nothing.
  if (ClickCell(x, y, false) && onCell) ForwardClick(clicked);
}

void CQGXGridCtrl::OnLButtonDblClk(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& point) {
  ClickCell(point.x() + 1, point.y() + 1, true);
}

bool CQGXGridCtrl::ClickCell(int x, int y, bool doubleClick) {
  // Space past the last column or row is no cell: with a total width of 500 scrolled by 100, x
  // above 400 is ignored.
  if (x > totalWidth_ - scrollX_ || y > FixedHeight() + GetRowCount() * rowHeight_ - scrollY_) return false;
  const int fw = FixedWidth();
  const int fh = FixedHeight();
  if (y <= fh && x > fw) {
    // Header rows do not scroll vertically, so only x gets the offset. The pressed column counts
    // the fixed columns, while the click handlers get it without them.
    pressedHeader_ = {ColumnAt(x + scrollX_), RowAt(y)};
    RepaintCell(pressedHeader_.x(), pressedHeader_.y());
    if (doubleClick) NotifyHeaderClick(pressedHeader_.x() - fixedCols_, pressedHeader_.y());
    else OnHeaderClick(pressedHeader_.x() - fixedCols_, pressedHeader_.y());
  } else if (x <= fw && y > fh) {
    pressedRowHeader_ = {ColumnAt(x), RowAt(y + scrollY_)};
    RepaintCell(pressedRowHeader_.x(), pressedRowHeader_.y());
  }
  // A header click moves the focus in one direction only: on a column header the row stays, on a
  // row header the column, and in the corner both.
  return SetFocusCell(x > fw ? ColumnAt(x + scrollX_) : focusCol_, y > fh ? RowAt(y + scrollY_) : focusRow_);
}

void CQGXGridCtrl::OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& point) {
  const int x = point.x() + 1;
  const int y = point.y() + 1;
  if (resizing_) {
    if (buttons == Qt::LeftButton && modifiers == Qt::NoModifier && overBorder_) {
      MoveResizeLine(point.x());
    } else {
      // The button went up (or another key is held): the resize ends here.
      resizing_ = false;
      EndColumnResize(x);
      MoveResizeLine(-1);
    }
  }
  if (pressedHeader_.x() >= 0 && QPoint(ColumnAt(x + scrollX_), RowAt(y)) != pressedHeader_) {
    const QPoint cell = pressedHeader_;
    // Cleared before the repaint so that the header is no longer drawn as pressed. Moving back
    // over it does not press it again.
    pressedHeader_ = {-1, -1};
    RepaintCell(cell.x(), cell.y());
  }
  if (pressedRowHeader_.x() >= 0 && QPoint(ColumnAt(x), RowAt(y + scrollY_)) != pressedRowHeader_) {
    const QPoint cell = pressedRowHeader_;
    pressedRowHeader_ = {-1, -1};
    RepaintCell(cell.x(), cell.y());
  }
}

void CQGXGridCtrl::OnLButtonUp(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& point) {
  // OnMouseMove may already have ended the resize; the flag keeps it from ending twice.
  if (resizing_) {
    resizing_ = false;
    EndColumnResize(point.x() + 1);
    MoveResizeLine(-1);
  }
  ClearPressedCells();
}

void CQGXGridCtrl::ClearPressedCells() {
  for (QPoint* cell : {&pressedHeader_, &pressedRowHeader_}) {
    if (cell->x() < 0) continue;
    const QPoint old = *cell;
    *cell = {-1, -1};
    RepaintCell(old.x(), old.y());
  }
}
