// Shared set-up for the grid tests: the Fusion style and a fixed palette
// (set before any grid reads its colours), a host window, a client grid that
// counts its drawing, and a way to read what the window really shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

#include "grid/CellCtrl.h"
#include "grid/GridCtrl.h"

namespace gridtest {

inline const QColor kBase(255, 255, 255);
inline const QColor kText(0, 0, 0);
inline const QColor kHighlight(0, 0, 160);
inline const QColor kHighlightText(255, 255, 240);
inline const QColor kButton(200, 200, 200);
inline const QColor kLight(250, 250, 250);
inline const QColor kDark(120, 120, 120);
inline const QColor kShadow(10, 10, 10);
inline const QColor kFocusFrame(0, 100, 200);

inline void PinLook() {
  static const bool pinned = [] {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = QApplication::style()->standardPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, QPalette::Base, kBase);
      palette.setColor(group, QPalette::Text, kText);
      palette.setColor(group, QPalette::Highlight, kHighlight);
      palette.setColor(group, QPalette::HighlightedText, kHighlightText);
      palette.setColor(group, QPalette::Button, kButton);
      palette.setColor(group, QPalette::Light, kLight);
      palette.setColor(group, QPalette::Dark, kDark);
      palette.setColor(group, QPalette::Shadow, kShadow);
    }
    QApplication::setPalette(palette);
    return true;
  }();
  (void)pinned;
}

// A font whose text height is 13, so rows are 16 pixels high.
inline QFont Font13() {
  for (int pixels = 8; pixels <= 16; ++pixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() == 13) return font;
  }
  ADD_FAILURE() << "no font with a text height of 13";
  return QFont();
}

// A client: cell texts from a function, drawing counted, header clicks kept.
class TestGrid : public CQGXGridCtrl {
 public:
  std::function<CellData(int, int)> cells = [](int, int) { return CellData{}; };
  int drawnCells = 0;
  int drawnHeaders = 0;
  int drawnRowHeaders = 0;
  std::vector<QPoint> headerClicks;
  int notifiedHeaderClicks = 0;
  std::vector<QPoint> focusChanges;

  CellData GetCellData(int column, int row) override { return cells(column, row); }
  void DrawCell(QPainter& dc, int column, int row, int x, int y) override {
    ++drawnCells;
    CQGXGridCtrl::DrawCell(dc, column, row, x, y);
  }
  void DrawHeaderCell(QPainter& dc, int column, int row, int x, int y) override {
    ++drawnHeaders;
    CQGXGridCtrl::DrawHeaderCell(dc, column, row, x, y);
  }
  void DrawRowHeaderCell(QPainter& dc, int column, int row, int x, int y) override {
    ++drawnRowHeaders;
    CQGXGridCtrl::DrawRowHeaderCell(dc, column, row, x, y);
  }
  void OnHeaderClick(int column, int row) override { headerClicks.emplace_back(column, row); }
  void NotifyHeaderClick(int column, int row) override {
    ++notifiedHeaderClicks;
    CQGXGridCtrl::NotifyHeaderClick(column, row);
  }
  void OnFocusCellChanged(int column, int row) override { focusChanges.emplace_back(column, row); }
  void ResetCounts() {
    drawnCells = drawnHeaders = drawnRowHeaders = 0;
  }
};

// What the grid's window shows of its client area: its backing store, with
// whatever scrolling left there, not a fresh painting of the grid.
inline QImage ShownClientArea(CQGXGridCtrl& grid) {
  QWidget* viewport = grid.viewport();
  QWidget* window = viewport->window();
  const QPoint origin = viewport->mapTo(window, QPoint(0, 0));
  return window->screen()
      ->grabWindow(window->winId(), origin.x(), origin.y(), viewport->width(), viewport->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Whether the window shows what a full repaint of the grid draws: nothing
// that scrolling copied or left behind.
inline bool ShowsAFullRepaint(CQGXGridCtrl& grid) {
  const QImage shown = ShownClientArea(grid);
  grid.viewport()->repaint();
  return shown == ShownClientArea(grid);
}

// The editor windows shown over the grid.
inline QList<QWidget*> ShownEditors(CQGXGridCtrl& grid) {
  QList<QWidget*> shown;
  for (QWidget* child : grid.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isVisible()) shown << child;
  return shown;
}

// The horizontal bar's left arrow, one step at a time (each drawn), until
// the grid is back at its left edge.
inline void ArrowBackToTheLeft(CQGXGridCtrl& grid) {
  for (int step = 0; step < 100 && grid.ScrollPosition().x() > 0; ++step) {
    grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCoreApplication::processEvents();
  }
}

// An extended style without an edge: the viewport is the whole grid.
inline constexpr uint32_t kNoEdge = 0x4;

// A shown host window holding one grid of `columns` display columns `width` wide.
struct Host {
  QWidget window;
  TestGrid* grid = nullptr;

  Host(int columns, int width, int rows, uint32_t style, QSize size, const QFont& font = Font13()) {
    PinLook();
    window.resize(size.width() + 20, size.height() + 20);
    grid = new TestGrid;
    // Cells that show text only: no editor window comes between the grid and its input.
    for (int c = 0; c < columns; ++c) {
      grid->AddColumn(width, QStringLiteral("H%1").arg(c), DT_LEFT, DT_LEFT, 0, 0, 0);
      grid->SetColumnCellType(c, 0, WS_CHILD, 0);
    }
    grid->SetRowCount(rows, false);
    grid->SetFont(font, false);
    grid->Create(kNoEdge, style | WS_VISIBLE, QRect(QPoint(0, 0), size), &window, 4001);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->RecalcLayout();
    Flush();
  }

  void Flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  // What the window shows of the grid's client area.
  QImage Shown() {
    Flush();
    return ShownClientArea(*grid);
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* viewport = grid->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  void Press(QPoint at) { Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void Drag(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  void Hover(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
  void Click(QPoint at) {
    Hover(at);
    Press(at);
    Release(at);
  }
};

// A point inside a data cell (data coordinates), away from its lines.
inline QPoint CellPoint(const CQGXGridCore& grid, int column, int row) {
  return {grid.ScreenLeft(column + 1) + 3, grid.ScreenTop(row + 1) + 3};
}

inline int CountColor(const QImage& image, const QRect& area, const QColor& color) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == color) ++count;
  return count;
}

}  // namespace gridtest
