/*
 * Draws a status change at once or holds it for one timer; both ways end in Draw, which restarts
 * the interval.
 */
#include "Ledgerwell/window/StatusPace.h"

#include <utility>

CStatusPace::CStatusPace(std::function<void(const QString&, int)> draw) : draw_(std::move(draw)) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Draw(heldText_, heldPercent_); });
}

void CStatusPace::Show(const QString& text, int percent) {
  const qint64 since = drawn_.isValid() ? drawn_.elapsed() : kIntervalMs;
  if (percent >= 100 || since >= kIntervalMs) {
    Draw(text, percent);
    return;
  }
  heldText_ = text;
  heldPercent_ = percent;
  // Held 10 ms after a drawing, a change waits 23 ms; newer ones replace the text, not the
  // deadline.
  if (!timer_.isActive()) timer_.start(static_cast<int>(kIntervalMs - since));
}

void CStatusPace::Draw(const QString& text, int percent) {
  timer_.stop();
  drawn_.start();
  draw_(text, percent);
}
