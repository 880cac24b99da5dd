// The window: creation, clicks, header presses and column resizing.
#include <QSignalSpy>

#include "tests/grid/GridTestSupport.h"

namespace {

using namespace gridtest;

// Gives the focus cell as (column, row) in data coordinates, counted from 0. ScreenLeft and
// ScreenTop count the fixed column and the header as 0, so ScreenLeft(2) belongs to data column 1.
QPoint Focus(const CQGXGridCore& grid) { return {grid.GetCurCol(), grid.GetCurRow()}; }

TEST(GridWindow, CreateNamesTheGridByItsIdAndGivesItItsEdge) {
  PinLook();
  QWidget parent;
  struct Case {
    uint32_t exStyle;
    int frame;
  };
  // An extended style of 0 gives the same sunken frame as WS_EX_CLIENTEDGE; a grid without a frame
  // has to ask for it with kNoEdge.
  for (const Case& c : {Case{0, QFrame::StyledPanel | QFrame::Sunken},
                        Case{WS_EX_CLIENTEDGE, QFrame::StyledPanel | QFrame::Sunken},
                        Case{WS_EX_STATICEDGE, QFrame::Panel | QFrame::Sunken}, Case{kNoEdge, QFrame::NoFrame}}) {
    CQGXGridCtrl grid;
    EXPECT_TRUE(grid.Create(c.exStyle, GRS_ROWSELECT, QRect(5, 6, 120, 80), &parent, 1234));
    EXPECT_EQ(grid.objectName(), QStringLiteral("1234"));
    EXPECT_EQ(grid.parentWidget(), &parent);
    EXPECT_EQ(grid.geometry(), QRect(5, 6, 120, 80));
    EXPECT_EQ(grid.frameStyle(), c.frame) << c.exStyle;
    // Create adds WS_CHILD to the style it was given.
    EXPECT_EQ(grid.GetStyle(), WS_CHILD | GRS_ROWSELECT);
    // Qt::NoFocus stops Qt from handing over the focus on Tab or a click, but a call to setFocus
    // still works.
    EXPECT_EQ(grid.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(grid.viewport()->focusPolicy(), Qt::NoFocus);
    // The grid lives on the stack and the parent outlasts it, so it leaves the parent before the
    // round ends.
    grid.setParent(nullptr);
  }
}

TEST(GridMouse, AClickMovesTheFocusOnlyInsideTheData) {
  // The content takes 158 x 80 pixels of the 300 x 200 window, which leaves empty space to the
  // right and below for the clicks that must miss.
  Host host(3, 50, 4, 0, {300, 200});
  TestGrid& grid = *host.grid;
  grid.SetCurCell(0, 0);  // the grid holds the keyboard focus
  QSignalSpy focus(&grid, &CQGXGridCtrl::focusChanged);
  host.Click(CellPoint(grid, 2, 3));
  EXPECT_EQ(Focus(grid), QPoint(2, 3));
  // Column and row both change, yet one click gives one signal.
  EXPECT_EQ(focus.count(), 1);
  EXPECT_EQ(grid.focusChanges.back(), QPoint(2, 3));
  EXPECT_EQ(QApplication::focusWidget(), &grid);

  // Emptied so that the count below covers just the two clicks outside the data.
  focus.clear();
  const int right = grid.TotalWidth();             // beyond the last column
  const int below = grid.ScreenTop(5) + 4;         // below the last row
  host.Click({right + 3, CellPoint(grid, 0, 0).y()});
  host.Click({CellPoint(grid, 0, 0).x(), below});
  EXPECT_EQ(Focus(grid), QPoint(2, 3));
  EXPECT_EQ(focus.count(), 0);

  // A row header moves to that row in the focus column.
  host.Click({3, CellPoint(grid, 0, 1).y()});
  // The click at x = 3 falls in the fixed column, which names no data column, so column 2 is kept
  // and the row alone changes.
  EXPECT_EQ(Focus(grid), QPoint(2, 1));
}

TEST(GridMouse, AHeaderStaysPressedUntilReleaseAndMovesTheFocusColumn) {
  Host host(3, 50, 4, GRS_THINHEADER, {300, 200});
  TestGrid& grid = *host.grid;
  grid.SetCurCell(0, 2);
  const QPoint header(grid.ScreenLeft(2) + 10, 5);
  // The raised edge's light line sits one pixel inside the header's frame.
  const QPoint edge(grid.ScreenLeft(2) + 1, 1);
  // Checked before the press, so that the later change to kButton can be put down to the press.
  ASSERT_EQ(host.Shown().pixelColor(edge), kLight);

  host.Hover(header);
  host.Press(header);
  EXPECT_EQ(host.Shown().pixelColor(edge), kButton);  // flat while pressed
  // Reported on the press already, before any release, with the data column as x.
  EXPECT_EQ(grid.headerClicks, (std::vector<QPoint>{{1, 0}}));
  // Row 2 is kept: a header click changes the column alone.
  EXPECT_EQ(Focus(grid), QPoint(1, 2));
  host.Release(header);
  EXPECT_EQ(host.Shown().pixelColor(edge), kLight);

  // Moving off a pressed header lets it go at once.
  host.Press(header);
  // y = 40 is below the header, and the light edge must be back while the button is still down.
  host.Drag({header.x(), 40});
  EXPECT_EQ(host.Shown().pixelColor(edge), kLight);
  host.Release({header.x(), 40});
}

TEST(GridMouse, ADoubleClickOnAHeaderNotifiesTheClient) {
  Host host(3, 50, 4, 0, {300, 200});
  TestGrid& grid = *host.grid;
  const QPoint header(grid.ScreenLeft(3) + 10, 5);
  // Follows Qt's order of events: press, release, then a double-click event in place of the second
  // press, then the last release.
  const auto doubleClick = [&](QPoint at) {
    host.Click(at);
    host.Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    host.Release(at);
  };
  doubleClick(header);
  EXPECT_EQ(grid.notifiedHeaderClicks, 1);
  // The press before the double click clicked it too.
  EXPECT_EQ(grid.headerClicks, (std::vector<QPoint>{{2, 0}, {2, 0}}));
  EXPECT_EQ(grid.GetCurCol(), 2);

  doubleClick(CellPoint(grid, 1, 3));
  EXPECT_EQ(Focus(grid), QPoint(1, 3));
}

// Grabs a border in the header, moves once and lets go. The new width is measured from the
// column's left edge to the pointer, not from how far the pointer travelled: grabbed 2 pixels
// right of the border and dropped at 80, the column becomes 80 wide, not 78. A drop left of the
// column gives 0 rather than a negative width.
TEST(GridMouse, DraggingAColumnBorderResizesTheColumn) {
  struct Case {
    const char* name;
    uint32_t style;
    int column;    // grid column whose right border is grabbed
    int offset;    // pointer position from the border line
    int dropAt;    // pointer x at release, from the column's left edge
    int expected;  // width afterwards; -1: no resize
  };
  const Case cases[] = {
      {"two pixels right of a data column's border", 0, 1, 2, 80, 80},
      {"on a data column's border", 0, 2, 0, 30, 30},
      {"dragged past the column's left edge", 0, 1, 2, -40, 0},
      {"fixed column without the style", 0, 0, 1, 30, -1},
      {"fixed column with the style", GRS_SIZEFIXEDCOLS, 0, 1, 30, 30},
  };
  for (const Case& c : cases) {
    Host host(3, 50, 4, c.style, {300, 200});
    TestGrid& grid = *host.grid;
    QSignalSpy widths(&grid, &CQGXGridCtrl::widthChanged);
    const int before = grid.ColumnWidthAt(c.column);
    const int border = grid.ScreenLeft(c.column) + before;
    const QPoint grab(border + c.offset, 5);
    host.Hover(grab);
    // The cursor has to tell before the press whether this border can be dragged.
    EXPECT_EQ(grid.viewport()->cursor().shape(), c.expected < 0 ? Qt::ArrowCursor : Qt::SizeHorCursor) << c.name;
    host.Press(grab);
    const QPoint drop(grid.ScreenLeft(c.column) + c.dropAt, 5);
    host.Drag(drop);
    host.Release(drop);
    if (c.expected < 0) {
      EXPECT_EQ(grid.ColumnWidthAt(c.column), before) << c.name;
      EXPECT_EQ(widths.count(), 0) << c.name;
    } else {
      EXPECT_EQ(grid.ColumnWidthAt(c.column), c.expected) << c.name;
      // One signal for the press, the move and the release together.
      EXPECT_EQ(widths.count(), 1) << c.name;
      // The content starts at 8 + 150 = 158 and changes by as much as the column does: 50 to 80
      // gives 188, and the fixed column from 8 to 30 gives 180.
      EXPECT_EQ(grid.TotalWidth(), 8 + 150 - (c.column > 0 ? before - c.expected : 8 - c.expected)) << c.name;
    }
  }
}

TEST(GridMouse, TheResizeLineInvertsThePixelsUnderIt) {
  Host host(3, 50, 4, 0, {300, 200});
  TestGrid& grid = *host.grid;
  const int border = grid.ScreenLeft(1) + 50;
  // The data ends 80 pixels down, so a changed pixel at y = 150 also shows that the line runs on
  // below the last row.
  const QPoint blank(grid.TotalWidth() + 20, 150);  // Base, beyond the data
  host.Hover({border, 5});
  host.Press({border, 5});
  host.Drag({blank.x(), 5});
  EXPECT_EQ(host.Shown().pixelColor(blank), QColor(0, 0, 0));  // white inverted
  host.Drag({blank.x() + 4, 5});
  const QImage moved = host.Shown();
  // Inverting a pixel twice restores it, so the old line must be taken back before the next one is
  // drawn, or a trail would remain.
  EXPECT_EQ(moved.pixelColor(blank), kBase);
  EXPECT_EQ(moved.pixelColor(blank + QPoint(4, 0)), QColor(0, 0, 0));
  // Back on the border: the width stays, and the line is gone.
  host.Drag({border, 5});
  host.Release({border, 5});
  const QImage after = host.Shown();
  // The drop is 50 pixels from the column's left edge, which is the width it already had.
  EXPECT_EQ(grid.ColumnWidthAt(1), 50);
  EXPECT_EQ(after.pixelColor(blank), kBase);
  EXPECT_EQ(after.pixelColor(blank + QPoint(4, 0)), kBase);
}

TEST(GridWindow, AGridWithoutColumnsTakesInputQuietly) {
  // Static because qInstallMessageHandler takes a plain function pointer, so the lambda can't
  // capture a local. The reset below keeps a repeated run in the same process from starting with
  // the old count.
  static int warnings = 0;
  warnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtWarningMsg) ++warnings;
  });
  {
    // Lives in a block of its own so that it is destroyed while the counting handler is still
    // installed; warnings raised during teardown count too.
    Host host(0, 50, 0, GRS_SIZEFIXEDCOLS, {200, 150});
    TestGrid& grid = *host.grid;
    grid.SetFont(Font13(), true);
    host.Click({40, 40});
    QTest::keyClick(&grid, Qt::Key_Down);
    // x = 7 lies close to the border of the 8 pixel fixed column, which GRS_SIZEFIXEDCOLS makes
    // draggable even with no data columns.
    host.Hover({7, 5});
    host.Press({7, 5});
    host.Release({20, 5});
    EXPECT_EQ(grid.FixedColumnWidth(), 21);  // the pointer counts one pixel on
    grid.OnScroll((1 << 8) | 0xFF, 0, true);
    host.Shown();
  }
  // The handler is global to the process and has to be put back for the tests that follow. The
  // checks above are all EXPECTs, which don't leave the test early and so can't skip this line.
  qInstallMessageHandler(previous);
  EXPECT_EQ(warnings, 0);
}

}  // namespace
