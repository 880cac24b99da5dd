/*
 * Turns a press into a window drag: Press notes the start, Move waits for the drag distance, then
 * hands the move to the window system or, failing that, moves the window itself.
 */
#include "Ledgerwell/window/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool CWindowDrag::Press(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton && event.button() != Qt::MiddleButton) return false;
  pending_ = true;
  pressPosition_ = event.globalPosition().toPoint();
  dragOffset_ = pressPosition_ - window_.frameGeometry().topLeft();
  return true;
}

bool CWindowDrag::Move(const QMouseEvent& event) {
  const QPoint position = event.globalPosition().toPoint();
  if (pending_ && (event.buttons() & (Qt::LeftButton | Qt::MiddleButton)) &&
      (position - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
    pending_ = false;
    QWindow* handle = window_.windowHandle();
    // The window system now leads the move; dragging_ stays false, so later events are not taken
    // here.
    if (handle && handle->startSystemMove()) return true;
    dragging_ = true;
  }
  if (!dragging_) return false;
  window_.move(position - dragOffset_);
  return true;
}

void CWindowDrag::Release() {
  pending_ = false;
  dragging_ = false;
}
