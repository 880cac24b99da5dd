// Layout, the scrolling model with its bars, and key navigation.
#include <QScrollBar>
#include <QSignalSpy>

#include "tests/grid/GridTestSupport.h"

namespace {

using namespace gridtest;

// Tries the DejaVu Sans pixel sizes from 6 to 30 and returns the smallest one whose QFontMetrics
// height matches. Tests ask for a text height because the grid's row height follows from it, as in
// 14 giving rows of 17.
QFont FontWithHeight(int height) {
  for (int pixels = 6; pixels <= 30; ++pixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() == height) return font;
  }
  // A non-fatal failure: the caller still gets a default font and runs on, so its later size
  // checks may fail as well.
  ADD_FAILURE() << "no font with a text height of " << height;
  return QFont();
}

// In the expected numbers a row is the text height plus 3, and the fixed column is half a row,
// rounded down: text height 20 gives rows of 23 and a fixed column of 11. GRS_FIXEDHEADERHEIGHT
// leaves the header at 16, and GRS_SIZEFIXEDCOLS leaves the fixed column at the width set by hand.
TEST(GridLayout, RowHeightsAndFixedColumnFollowTheFontUnlessTheStyleKeepsThem) {
  PinLook();
  const QFont big = FontWithHeight(20);
  struct Case {
    uint32_t style;
    QFont font;
    int row;
    int header;
    int fixed;
  };
  const Case cases[] = {
      {0, Font13(), 16, 16, 8},
      {0, big, 23, 23, 11},
      {GRS_FIXEDHEADERHEIGHT, big, 23, 16, 11},
      {GRS_SIZEFIXEDCOLS, big, 23, 23, 30},
  };
  for (const Case& c : cases) {
    // Declared before the grid so that it is destroyed after it. A QWidget deletes the children it
    // still has, which must not happen to a grid on the stack.
    QWidget parent;
    CQGXGridCtrl grid;
    grid.AddColumn(50, QString(), 0, 0, 0, 0, 0);
    grid.Create(0, c.style, QRect(0, 0, 200, 200), &parent, 1);
    // Has to come before SetFont: the cases show the font replacing this 30 with 8 or 11 unless
    // GRS_SIZEFIXEDCOLS is set.
    grid.SetFixedColumnWidth(30);
    grid.SetFont(c.font, true);
    EXPECT_EQ(grid.RowHeight(), c.row) << c.style;
    EXPECT_EQ(grid.HeaderHeight(), c.header) << c.style;
    EXPECT_EQ(grid.FixedColumnWidth(), c.fixed) << c.style;
    EXPECT_EQ(grid.TotalWidth(), c.fixed + 50) << c.style;
  }
}

TEST(GridLayout, ColumnAtAndRowAtIncludeBothEdgesAndAnswerOnePastTheEnd) {
  PinLook();
  QWidget parent;
  CQGXGridCtrl grid;
  grid.AddColumn(50, QString(), 0, 0, 0, 0, 0);
  grid.AddColumn(60, QString(), 0, 0, 0, 0, 0);
  grid.Create(0, 0, QRect(0, 0, 300, 300), &parent, 1);
  grid.SetFont(Font13(), true);  // fixed column 8, rows 16
  // The fixed column answers for x from 0 to 8, its width included, so column 1 covers 9 to 58 and
  // column 2 covers 59 to 118. From 119 on the answer stays at 3, however far right the point
  // lies.
  const std::pair<int, int> columns[] = {{0, 0}, {8, 0}, {9, 1}, {58, 1}, {59, 2}, {118, 2}, {119, 3}, {5000, 3}};
  for (auto [x, column] : columns) EXPECT_EQ(grid.ColumnAt(x), column) << x;
  // Rows split evenly, 0 to 15 and then 16 to 31. RowAt isn't limited by a row count: no rows are
  // added here, yet y = 656 gives 656 / 16 = 41.
  const std::pair<int, int> rows[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {16 + 16 * 40, 41}};
  for (auto [y, row] : rows) EXPECT_EQ(grid.RowAt(y), row) << y;
}

TEST(GridScrollModel, LargeTotalsAreScaledIntoTheBarsRange) {
  EXPECT_EQ(ScrollFactor(32766), 1.0f);
  // The expected factor matches 1 + 40000 / 32767. EXPECT_EQ compares floats exactly, so a change
  // in the precision or order of the calculation can break this line.
  EXPECT_EQ(ScrollFactor(40000), 2.2207403f);
  EXPECT_EQ(ToBar(40000, ScrollFactor(40000)), 18012);
  EXPECT_EQ(ToBar(10000, ScrollFactor(40000)), 4503);
}

// The range is total - client + 1 on each axis, where a bar on one axis first takes 14 pixels from
// the client on the other. For 195 x 1000 the vertical bar leaves a width of 186, so a horizontal
// bar is needed too, and the ranges are 195 - 186 + 1 = 10 and 1000 - 186 + 1 = 815.
TEST(GridScrollModel, EachBarMayBringTheOtherAlong) {
  const QSize client(200, 200);
  const QSize bars(14, 14);
  struct Case {
    QSize total;
    bool needH;
    bool needV;
    // The last scroll position on each axis. It stays negative where the content fits with room to
    // spare: 150 - 200 + 1 = -49.
    QSize range;
  };
  const Case cases[] = {
      {{150, 150}, false, false, {-49, -49}},
      {{150, 1000}, false, true, {-35, 801}},
      {{1000, 150}, true, false, {801, -35}},
      // The vertical bar narrows the client: now the width needs a bar too.
      {{195, 1000}, true, true, {10, 815}},
      {{1000, 190}, true, true, {815, 5}},
  };
  for (const Case& c : cases) {
    const BarLayout layout = LayoutBars(c.total, client, bars, {0, 0}, 1.0f, 1.0f);
    EXPECT_EQ(layout.needH, c.needH) << c.total.width() << "x" << c.total.height();
    EXPECT_EQ(layout.needV, c.needV) << c.total.width() << "x" << c.total.height();
    EXPECT_EQ(layout.range, c.range) << c.total.width() << "x" << c.total.height();
  }
  // A position beyond the range is pulled back to it.
  EXPECT_EQ(LayoutBars({150, 1000}, client, bars, {0, 5000}, 1.0f, 1.0f).move, QPoint(0, 801));
  // With a range of -49 the position must end at 0, so the lower limit wins over the negative
  // range.
  EXPECT_EQ(LayoutBars({150, 150}, client, bars, {30, 40}, 1.0f, 1.0f).move, QPoint(0, 0));
}

// The arguments are the two shifts, the fixed column's width, the header's height and the client
// size. Each expected piece holds its own shift and the area it applies to.
TEST(GridScrollModel, ScrollingKeepsHeadersAndFixedColumnsInPlace) {
  const QSize client(100, 80);
  using Pieces = std::vector<ScrollPiece>;
  // The area starts at x = 0 but y = 16: the row headers travel with their rows while the column
  // header stays.
  EXPECT_EQ(ScrollPieces(0, -16, 8, 16, client), (Pieces{{0, -16, {0, 16, 100, 80}}}));
  // Sideways it is the reverse: the area starts at x = 8 and y = 0, so the column headers move
  // along and the fixed column stays.
  EXPECT_EQ(ScrollPieces(-10, 0, 8, 16, client), (Pieces{{-10, 0, {8, 0, 100, 80}}}));
  // A diagonal move needs two pieces, the horizontal one first. A single shift would either drag
  // the column header down or pull the fixed column sideways.
  EXPECT_EQ(ScrollPieces(-10, 16, 8, 16, client), (Pieces{{-10, 0, {8, 0, 100, 80}}, {0, 16, {0, 16, 100, 80}}}));
  // With nothing fixed on either side, one diagonal shift of the whole client is enough.
  EXPECT_EQ(ScrollPieces(-10, 16, 0, 0, client), (Pieces{{-10, 16, {0, 0, 100, 80}}}));
}

TEST(GridScrollModel, ABarShowsTheModelOfAFortyThousandPixelGrid) {
  // Rows of 17 pixels: a header and 2352 rows make 40 000 pixels.
  Host host(3, 50, 2352, 0, {200, 200}, FontWithHeight(14));
  CQGXGridCtrl& grid = *host.grid;
  // The pixel sums below hold just for rows of 17, so another height ends the test here.
  ASSERT_EQ(grid.RowHeight(), 17);
  // Header and rows take 2353 * 17 = 40001 pixels; the total height is one less.
  EXPECT_EQ(grid.TotalSize().height(), 40000);
  EXPECT_EQ(grid.ScrollFactorY(), 2.2207403f);
  const QScrollBar* bar = grid.verticalScrollBar();
  ASSERT_TRUE(grid.verticalScrollBar()->isVisible());
  // The page is scaled like a position: a client 200 pixels high comes to about 90 bar units.
  const int page = ToBar(grid.viewport()->height(), grid.ScrollFactorY());
  EXPECT_EQ(bar->pageStep(), page);
  // The same total - client + 1 rule as in LayoutBars, here in bar units.
  EXPECT_EQ(bar->maximum(), 18012 - page + 1);
  grid.ScrollTo(0, 10000);
  EXPECT_EQ(bar->value(), 4503);
  // The bar's own step goes through the model: one row, shown as row / factor.
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The step is added to the unscaled position. One bar unit stands for more than two pixels, so a
  // position read back from the bar could not hit 10017 exactly.
  EXPECT_EQ(grid.ScrollPosition().y(), 10017);
  EXPECT_EQ(bar->value(), ToBar(10017, grid.ScrollFactorY()));
}

TEST(GridScrollModel, EveryScrollCodeMovesAndClamps) {
  // The content is 8 + 3 * 50 = 158 pixels wide and fits beside the vertical bar. The client
  // therefore keeps its full height of 200, which the numbers below rely on.
  Host host(3, 50, 100, 0, {200, 200});
  CQGXGridCtrl& grid = *host.grid;
  ASSERT_EQ(grid.viewport()->size(), QSize(200 - grid.verticalScrollBar()->width(), 200));
  ASSERT_FALSE(grid.horizontalScrollBar()->isVisible());
  const int last = 16 + 100 * 16 - 1 - 200 + 1;  // 1416
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), last);
  struct Case {
    int from;
    // As the results show, 0 and 1 step a row up and down, 2 and 3 a page, 5 goes to the given
    // position, and 6 and 7 go to the two ends. Code 4 moves nothing.
    int code;
    int position;
    int to;
    bool moved;
  };
  // A page is the client without its header, 200 - 16 = 184: from 100 code 3 gives 284, while code
  // 2 would reach -84 and stops at 0. Code 5 lands on 50, so positions aren't rounded to whole
  // rows.
  const Case cases[] = {
      {0, 1, 0, 16, true},          {0, 0, 0, 0, false},          {100, 3, 0, 284, true},
      {100, 2, 0, 0, true},         {0, 5, 50, 50, true},         {500, 6, 0, 0, true},
      {0, 7, 0, last, true},        {last, 1, 0, last, false},    {last, 3, 0, last, false},
      {300, 4, 77, 300, false},
  };
  for (const Case& c : cases) {
    grid.ScrollTo(0, c.from);
    // The vertical code sits in the high byte and the horizontal one in the low byte; 0xFF in
    // either leaves that axis alone.
    EXPECT_EQ(grid.OnScroll((c.code << 8) | 0xFF, c.position, true), c.moved) << c.code << " from " << c.from;
    EXPECT_EQ(grid.ScrollPosition().y(), c.to) << c.code << " from " << c.from;
    EXPECT_EQ(grid.verticalScrollBar()->value(), c.to) << c.code << " from " << c.from;
  }
  // Without a horizontal bar nothing moves sideways.
  EXPECT_FALSE(grid.OnScroll(0xFF00 | 1, 0, true));
  EXPECT_EQ(grid.ScrollPosition().x(), 0);
  // The bar's own actions reach the model.
  grid.ScrollTo(0, 0);
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid.ScrollPosition().y(), 184);
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(grid.ScrollPosition().y(), last);
  EXPECT_EQ(grid.verticalScrollBar()->value(), last);
}

TEST(GridScrollModel, TheWheelStepsThreeLinesPerNotch) {
  Host host(3, 50, 100, 0, {200, 200});
  QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(host.grid->viewport(), &wheel);
  // An angle delta of -120 is one notch towards the user: three rows of 16 pixels make 48.
  EXPECT_EQ(host.grid->ScrollPosition().y(), 48);
}

// Keys typed into the grid: (key, modifiers, start cell, end cell), data coordinates.
TEST(GridKeys, NavigationKeysMoveTheFocusCell) {
  // Eight columns of 20 pixels and the fixed 8 make 168, narrow enough to do without a horizontal
  // bar, which would shorten the page.
  Host host(8, 20, 100, 0, {200, 200});
  CQGXGridCtrl& grid = *host.grid;
  ASSERT_FALSE(grid.horizontalScrollBar()->isVisible());
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QPoint start;
    QPoint end;
  };
  // Page Down moves by the whole rows that fit below the header, 184 / 16 = 11, and stops at the
  // last row, 99. No key wraps: Tab in column 7 and Enter on row 99 stay where they are.
  const Case cases[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, {0, 0}, {1, 0}},
      {"Tab at the last column", Qt::Key_Tab, Qt::NoModifier, {7, 0}, {7, 0}},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, {3, 2}, {2, 2}},
      {"Enter", Qt::Key_Return, Qt::NoModifier, {2, 3}, {2, 4}},
      {"Enter on the last row", Qt::Key_Enter, Qt::NoModifier, {2, 99}, {2, 99}},
      {"Page Down", Qt::Key_PageDown, Qt::NoModifier, {0, 0}, {0, 11}},
      {"Page Down near the end", Qt::Key_PageDown, Qt::NoModifier, {0, 95}, {0, 99}},
      {"Page Up", Qt::Key_PageUp, Qt::NoModifier, {0, 5}, {0, 0}},
      {"Ctrl+Page Up typed", Qt::Key_PageUp, Qt::ControlModifier, {0, 5}, {0, 5}},
      {"Home", Qt::Key_Home, Qt::NoModifier, {5, 3}, {0, 3}},
      {"End", Qt::Key_End, Qt::NoModifier, {2, 3}, {7, 3}},
      {"Left at the left edge", Qt::Key_Left, Qt::NoModifier, {0, 3}, {0, 3}},
      {"Up at the top", Qt::Key_Up, Qt::NoModifier, {1, 0}, {1, 0}},
      {"Down", Qt::Key_Down, Qt::NoModifier, {1, 0}, {1, 1}},
      {"Right", Qt::Key_Right, Qt::NoModifier, {1, 0}, {2, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(grid.SetCurCell(c.start.x(), c.start.y())) << c.name;
    QTest::keyClick(&grid, c.key, c.modifiers);
    EXPECT_EQ(QPoint(grid.GetCurCol(), grid.GetCurRow()), c.end) << c.name;
  }
  // Called directly, Ctrl+Page Up goes to the first row.
  grid.SetCurCell(0, 5);
  // The typed Ctrl+Page Up in the table left the focus at row 5, so this direct call is what
  // covers the jump to the first row.
  EXPECT_TRUE(grid.OnKeyDown(Qt::Key_PageUp, 1, Qt::ControlModifier));
  EXPECT_EQ(grid.GetCurRow(), 0);
  EXPECT_TRUE(grid.OnKeyDown(Qt::Key_PageDown, 1, Qt::ControlModifier));
  EXPECT_EQ(grid.GetCurRow(), 99);
  EXPECT_FALSE(grid.OnKeyDown(Qt::Key_A, 1, Qt::NoModifier));
}

TEST(GridKeys, PageDownWhenAllRowsFitMovesDown) {
  // Five rows and no vertical bar: a page is what the client shows.
  Host host(3, 20, 5, 0, {200, 200});
  ASSERT_FALSE(host.grid->verticalScrollBar()->isVisible());
  host.grid->SetCurCell(0, 1);
  QTest::keyClick(host.grid, Qt::Key_PageDown);
  EXPECT_EQ(host.grid->GetCurRow(), 4);
  QTest::keyClick(host.grid, Qt::Key_PageUp);
  EXPECT_EQ(host.grid->GetCurRow(), 0);
}

TEST(GridKeys, CtrlTabGoesOnAsCtrlDownAndOtherKeysReachTheParent) {
  Host host(3, 20, 10, 0, {200, 200});
  // Records the key presses that reach the window. Returning false lets each event continue as if
  // no filter were there.
  struct Watcher : QObject {
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::KeyPress) return false;
      const int key = static_cast<QKeyEvent*>(event)->key();
      // QTest::keyClick sends presses for the held modifiers as well, and these would otherwise
      // mix with the keys under test.
      if (key != Qt::Key_Control && key != Qt::Key_Shift) keys.push_back(key);
      return false;
    }
  } watcher;
  host.window.installEventFilter(&watcher);
  host.grid->SetCurCell(1, 1);
  QTest::keyClick(host.grid, Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(host.grid, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(host.grid, Qt::Key_X);
  // The Down and Up made from Ctrl+Tab are meant for the parent; the grid's own focus cell must
  // not follow them.
  EXPECT_EQ(QPoint(host.grid->GetCurCol(), host.grid->GetCurRow()), QPoint(1, 1));
  EXPECT_EQ(watcher.keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_X}));
}

TEST(GridKeys, TheFocusCellIsScrolledIntoView) {
  Host host(8, 60, 100, 0, {200, 200});
  CQGXGridCtrl& grid = *host.grid;
  grid.SetCurCell(0, 0);
  // Created after SetCurCell, so the signals counted at the end come from the five key clicks
  // alone.
  QSignalSpy focus(&grid, &CQGXGridCtrl::focusChanged);
  QTest::keyClick(&grid, Qt::Key_PageDown);
  // The new row's bottom line sits on the client's last pixel row.
  const int client = grid.viewport()->height();
  const int row = grid.GetCurRow();
  ASSERT_GT(row, 5);
  // Data rows count from 0, so a row ends at 16 + (row + 1) * 16. Subtracting the client height
  // gives the smallest scroll that shows the row whole.
  EXPECT_EQ(grid.ScrollPosition().y(), 16 + (row + 1) * 16 - client);
  EXPECT_EQ(grid.verticalScrollBar()->value(), grid.ScrollPosition().y());
  QTest::keyClick(&grid, Qt::Key_End);  // last column lies right of the client
  const int width = grid.viewport()->width();
  // The same rule sideways: the content is 8 + 8 * 60 = 488 pixels wide, and its right end meets
  // the client's right edge.
  EXPECT_EQ(grid.ScrollPosition().x(), 8 + 8 * 60 - width);
  QTest::keyClick(&grid, Qt::Key_Home);
  EXPECT_EQ(grid.ScrollPosition().x(), 0);
  QTest::keyClick(&grid, Qt::Key_PageUp);
  QTest::keyClick(&grid, Qt::Key_PageUp);
  EXPECT_EQ(grid.ScrollPosition().y(), 0);
  EXPECT_EQ(focus.count(), 5);
}

}  // namespace
