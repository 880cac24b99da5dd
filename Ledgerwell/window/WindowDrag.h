// Any free part of the main window drags it, also without a caption. The
// drag starts only once the pointer moves with the button held: a window
// manager asked to move on a mere click may miss the release and keep the
// window stuck to the pointer, eating the next click.
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class CWindowDrag {
 public:
  explicit CWindowDrag(QWidget& window) : window_(window) {}

  // Each answers whether the event was taken for the drag; the window hands
  // on an event that was not.
  bool Press(const QMouseEvent& event);
  bool Move(const QMouseEvent& event);
  void Release();

 private:
  QWidget& window_;
  QPoint pressPosition_;
  QPoint dragOffset_;
  bool pending_ = false;
  bool dragging_ = false;
};
