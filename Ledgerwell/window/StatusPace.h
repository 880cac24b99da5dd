// The pace of the status area: a person sees about 30 changes a second, and
// drawing each step of a long operation would cost more than the step.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

class CStatusPace {
 public:
  static constexpr int kIntervalMs = 33;

  // draw puts a text and a percent on the screen.
  explicit CStatusPace(std::function<void(const QString&, int)> draw);

  // Draws at once the first change, one that ends an operation (100 %) and
  // one that comes kIntervalMs after the last drawn; any other is held, and
  // the newest held one is drawn when the interval is over.
  void Show(const QString& text, int percent);
  // What is held is dropped (the status area goes away).
  void Drop() { timer_.stop(); }

 private:
  void Draw(const QString& text, int percent);

  std::function<void(const QString&, int)> draw_;
  QElapsedTimer drawn_;
  QTimer timer_;
  QString heldText_;
  int heldPercent_ = 0;
};
