// What the grid paints: text beside frame glyphs, literal texts, its own
// fills, partial repaints and scrolling that leaves the same picture as a
// full repaint.
#include <QDir>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>

#include "tests/grid/GridTestSupport.h"
#include "grid/CellEditors.h"
#include "grid/GridDraw.h"

namespace {

using namespace gridtest;

// A paint device that keeps the texts handed to it instead of pixels.
class TextRecorder : public QPaintDevice {
 public:
  // One entry per text item the engine receives, in the order painted. A text that breaks into two
  // lines therefore leaves two entries.
  QStringList texts;

  // QPainter asks for the engine through this const method but needs to write to it, which is why
  // engine_ is mutable.
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  // The sizes agree with each other: 400 pixels at 96 dpi are 400 / 96 * 25.4 = 106 mm, and 300
  // pixels are 79 mm. Font and layout code reads these values, so change them together.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return 400;
      case PdmHeight: return 300;
      case PdmWidthMM: return 106;
      case PdmHeightMM: return 79;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return 0x7fffffff;
      case PdmDevicePixelRatio: return 1;
      // Qt divides this metric by the same scale to get the fractional ratio, so the scale itself
      // means 1.0. A plain 1 here would come out as a ratio close to zero.
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    // Claiming all features keeps QPainter from emulating what an engine lacks, so texts arrive as
    // text items. The engine keeps a reference to its recorder and must not outlive it.
    explicit Engine(TextRecorder& owner) : QPaintEngine(AllFeatures), owner_(owner) {}
    // QPainter refuses to paint on a device whose engine answers false here.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // The one drawing call that leaves a trace; the other overrides swallow their shapes, so
    // frames and fills cannot disturb the list of texts.
    void drawTextItem(const QPointF&, const QTextItem& item) override { owner_.texts << item.text(); }
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    Type type() const override { return User; }

   private:
    TextRecorder& owner_;
  };
  mutable Engine engine_{*this};
};

// Checks the geometry alone, without a painter. Rectangles are left, top, right, bottom with the
// right and bottom edges outside, so a width is right minus left.
TEST(GridDrawing, CellContentPlacesTextAndGlyph) {
  const GridRect r{10, 20, 110, 40};  // 100 x 20
  struct Case {
    const char* name;
    int type;
    int state;
    CellData data;
    GridRect glyph;
    GridRect text;
    QString shown;
    int drawnState;
    bool frameFirst;
  };
  // A check box is 13 x 13. Alone it is centred: 10 + (100 - 13) / 2 = 53 and 20 + (20 - 13) / 2 =
  // 23. With text it moves to the left edge, and the text starts 2 pixels after it, at 25, with a
  // blank put before it. The check mark follows the cell's number, not the column's state: 1
  // checks, 2 counts only with DFCS_BUTTON3STATE, and the other numbers tried here clear it.
  const Case cases[] = {
      {"push button", DFC_BUTTON, DFCS_BUTTONPUSH, {"使用", 0}, {11, 20, 110, 39}, r, "使用", DFCS_BUTTONPUSH, true},
      {"check box with text", DFC_BUTTON, 0, {"on", 1}, {10, 23, 23, 36}, {25, 20, 110, 40}, " on", DFCS_CHECKED,
       false},
      {"check box alone", DFC_BUTTON, 0, {"", 1}, {53, 23, 66, 36}, {}, "", DFCS_CHECKED, false},
      {"unchecked", DFC_BUTTON, DFCS_CHECKED, {"", 0}, {53, 23, 66, 36}, {}, "", 0, false},
      {"indeterminate without 3-state", DFC_BUTTON, 0, {"", 2}, {53, 23, 66, 36}, {}, "", 0, false},
      {"indeterminate", DFC_BUTTON, DFCS_BUTTON3STATE, {"", 2}, {53, 23, 66, 36}, {}, "",
       DFCS_BUTTON3STATE | DFCS_CHECKED, false},
      {"checked 3-state box", DFC_BUTTON, DFCS_BUTTON3STATE, {"", 1}, {53, 23, 66, 36}, {}, "", DFCS_CHECKED, false},
      {"unknown check value", DFC_BUTTON, DFCS_CHECKED, {"", 7}, {53, 23, 66, 36}, {}, "", 0, false},
      {"size grip", DFC_SCROLL, DFCS_SCROLLSIZEGRIP, {"g", 0}, r, {10, 20, 99, 40}, "g", DFCS_SCROLLSIZEGRIP, true},
      {"combo", DFC_SCROLL, DFCS_SCROLLCOMBOBOX, {"c", 0}, {90, 20, 110, 40}, {10, 20, 90, 40}, "c",
       DFCS_SCROLLCOMBOBOX, false},
      {"other scroll glyph", DFC_SCROLL, DFCS_SCROLLDOWN, {"s", 0}, r, r, "s", DFCS_SCROLLDOWN, false},
      {"menu", DFC_MENU, DFCS_MENUCHECK, {"m", 0}, {10, 20, 23, 40}, {25, 20, 110, 40}, " m", DFCS_MENUCHECK, true},
      {"caption", DFC_CAPTION, DFCS_CAPTIONCLOSE, {"t", 0}, {90, 20, 110, 40}, {10, 20, 90, 40}, "t", 0, false},
      {"unknown type", 0x4000, 0, {"plain", 0}, r, r, "plain", 0, false},
  };
  for (const Case& c : cases) {
    const CellContentLayout layout = LayoutCellContent(r, {DT_LEFT, c.type, c.state, 0}, c.data, 14);
    EXPECT_EQ(layout.glyph, c.glyph) << c.name;
    // An empty expected rectangle stands for any empty one, since its coordinates do not matter
    // when there is no text to place.
    if (!c.text.IsEmpty()) {
      EXPECT_EQ(layout.text, c.text) << c.name;
    } else {
      EXPECT_TRUE(layout.text.IsEmpty()) << c.name;
    }
    EXPECT_EQ(layout.shownText, c.shown) << c.name;
    EXPECT_EQ(layout.state, c.drawnState) << c.name;
    EXPECT_EQ(layout.frameFirst, c.frameFirst) << c.name;
    EXPECT_FALSE(layout.spin) << c.name;
  }
  // The spin stands outside the table because it yields two button rectangles instead of one
  // glyph. Both are 14 wide, from 96 to 110, and split the height of 20 at 30; the text gets what
  // remains on the left.
  const CellContentLayout spin = LayoutCellContent(r, {DT_LEFT, DFC_SCROLL, DFCS_SCROLLSPIN, 0}, {"5", 0}, 14);
  EXPECT_TRUE(spin.spin);
  EXPECT_EQ(spin.spinUp, (GridRect{96, 20, 110, 30}));
  EXPECT_EQ(spin.spinDown, (GridRect{96, 30, 110, 40}));
  EXPECT_EQ(spin.text, (GridRect{10, 20, 96, 40}));
  // A check square never leaves a low cell.
  const GridRect low{0, 0, 50, 9};
  // The width still centres, (50 - 13) / 2 = 18, but 13 rows do not fit into 9, so the square is
  // cut to the cell's top and bottom instead of starting at -2.
  EXPECT_EQ(LayoutCellContent(low, {0, DFC_BUTTON, 0, 0}, {"", 1}, 14).glyph, (GridRect{18, 0, 31, 9}));
}

// The result speaks of the glyph and not of the text: the unknown type below has a text and still
// answers false.
TEST(GridDrawing, CellContentAnswersWhetherTheGlyphWasDrawn) {
  PinLook();
  QImage image(200, 50, QImage::Format_RGB32);
  QPainter dc(&image);
  const GridRect r{0, 0, 100, 20};
  EXPECT_TRUE(DrawCellContent(dc, r, {0, DFC_BUTTON, 0, 0}, {"", 1}));
  EXPECT_TRUE(DrawCellContent(dc, r, {0, DFC_SCROLL, DFCS_SCROLLSPIN, 0}, {"1", 0}));
  EXPECT_TRUE(DrawCellContent(dc, r, {0, DFC_CAPTION, DFCS_CAPTIONMAX, 0}, {"", 0}));
  EXPECT_FALSE(DrawCellContent(dc, r, {0, 0x4000, 0, 0}, {"t", 0}));
  // A cell without width has no room for a glyph, even for a type that is otherwise drawn.
  EXPECT_FALSE(DrawCellContent(dc, {0, 0, 0, 20}, {0, DFC_BUTTON, 0, 0}, {"", 1}));
  // Halving a height of 1 leaves at least one of the two spin buttons without any rows, and the
  // answer is false.
  EXPECT_FALSE(DrawCellContent(dc, {0, 0, 100, 1}, {0, DFC_SCROLL, DFCS_SCROLLSPIN, 0}, {"1", 0}));
}

// An ampersand must survive as a character and not turn into a mnemonic underline. Line breaks
// split the text unless DT_SINGLELINE is set.
TEST(GridDrawing, TextsAreDrawnLiterallyInTheirFormat) {
  PinLook();
  struct Case {
    const char* name;
    QString text;
    int format;
    int width;
    QStringList expected;
  };
  // An empty expected list means exactly one text item with unchecked wording. This suits the
  // single line, where only the missing split matters, and the ellipsis, whose cut depends on the
  // font.
  const Case cases[] = {
      {"ampersand", "R&D", DT_LEFT, 200, {"R&D"}},
      {"lines kept", "one\ntwo", DT_LEFT, 200, {"one", "two"}},
      {"single line", "one\ntwo", DT_SINGLELINE | DT_VCENTER, 200, {}},
      {"ellipsis", "a rather long text", DT_SINGLELINE | DT_END_ELLIPSIS, 40, {}},
  };
  for (const Case& c : cases) {
    TextRecorder device;
    {
      // The painter lives in its own block so that painting has ended before the recorded texts
      // are read.
      QPainter dc(&device);
      dc.setFont(Font13());
      DrawGridText(dc, {0, 0, c.width, 60}, c.text, c.format);
    }
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(device.texts, c.expected) << c.name;
    } else {
      EXPECT_EQ(device.texts.size(), 1) << c.name;
    }
  }
  TextRecorder elided;
  {
    QPainter dc(&elided);
    dc.setFont(Font13());
    DrawGridText(dc, {0, 0, 40, 20}, QStringLiteral("a rather long text"), DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  // Must stop the test on failure, because the next line reads the first entry.
  ASSERT_EQ(elided.texts.size(), 1);
  // The cut is marked by the single character U+2026, not by three dots.
  EXPECT_TRUE(elided.texts[0].endsWith(QChar(0x2026))) << elided.texts[0].toStdString();
}

TEST(GridDrawing, HeaderAndCellTextsKeepTheirAmpersands) {
  // Three columns of 80 after the insertion below and three rows fit into 300 x 200, so each
  // header and cell is within the painted area.
  Host host(2, 80, 3, 0, {300, 200});
  TestGrid& grid = *host.grid;
  // Inserted at 0, this column pushes H0 and H1 to the right and becomes column 0 in the cell
  // texts.
  grid.InsertColumn(0, 80, QStringLiteral("R&D"), DT_LEFT, DT_LEFT | DT_SINGLELINE, 0, 0, 0);
  grid.cells = [](int column, int row) { return CellData{QStringLiteral("A&B %1 %2").arg(column).arg(row), 0}; };
  // The host laid the grid out with two columns; the new one needs a fresh layout before it is
  // painted.
  grid.RecalcLayout();
  TextRecorder device;
  {
    QPainter dc(&device);
    // Paints straight into the recorder, so the window's backing store plays no part in the
    // result.
    grid.PaintRect(dc, {0, 0, 300, 200});
  }
  EXPECT_TRUE(device.texts.contains(QStringLiteral("R&D")));
  EXPECT_TRUE(device.texts.contains(QStringLiteral("A&B 0 2")));
}

// A grid of empty cells, so every pixel looked at is the grid's own fill.
struct Picture {
  // Must stay declared before grid: members are initialised in this order, and the reference is
  // taken from host.grid.
  Host host;
  TestGrid& grid;
  // Four columns of 60 leave part of the 320 pixels free on the right, and six rows leave space
  // below, so the tests can also look at the area outside the cells.
  explicit Picture(uint32_t style, int rows = 6) : host(4, 60, rows, style, {320, 200}), grid(*host.grid) {}
  // A pixel inside a data cell, clear of its lines and its focus frame.
  QColor Inside(const QImage& image, int column, int row) const { return image.pixelColor(CellPoint(grid, column, row)); }
  // Screen column 0 is the fixed column and screen row 0 the header, so data cell (1, 2) is screen
  // cell (2, 3). One pixel in from its lines lies the focus frame, while Inside looks three pixels
  // in and misses it.
  QColor FrameOf(const QImage& image, int column, int row) const {
    return image.pixelColor(grid.ScreenLeft(column + 1) + 1, grid.ScreenTop(row + 1) + 1);
  }
  // The area leaves out the last pixel column and starts below the line at the top, so the counts
  // see the header's face and not the lines around it.
  QRect RowHeader(int row) const {
    return {0, grid.ScreenTop(row + 1) + 1, grid.FixedColumnWidth() - 1, grid.RowHeight() - 1};
  }
};

TEST(GridPixels, TheFocusCellGetsItsFrameAndTheRestThePlainColours) {
  Picture picture(0);
  picture.grid.SetCurCell(1, 2);
  // Shown delivers pending events first and then reads the window, so the focus change has been
  // painted by now.
  const QImage image = picture.host.Shown();
  EXPECT_EQ(picture.FrameOf(image, 1, 2), kFocusFrame);
  EXPECT_EQ(picture.Inside(image, 1, 2), kBase);
  EXPECT_EQ(picture.FrameOf(image, 2, 2), kBase);
  EXPECT_EQ(picture.Inside(image, 2, 2), kBase);
  // Grid lines in the button face colour.
  EXPECT_EQ(image.pixelColor(picture.grid.ScreenLeft(3), picture.grid.ScreenTop(2) + 5), kButton);
  // Beyond the last column and below the last row: the window colour.
  EXPECT_EQ(image.pixelColor(picture.grid.TotalWidth() + 5, 60), kBase);
  // Six data rows take screen rows 1 to 6, so 7 is the first position below the last row.
  EXPECT_EQ(image.pixelColor(30, picture.grid.ScreenTop(7) + 6), kBase);
  // Height 5 lies in the header band, which also has to end with the last column.
  EXPECT_EQ(image.pixelColor(picture.grid.TotalWidth() + 5, 5), kBase);
}

// With row select one frame surrounds the whole focus row, where style 0 frames the focus cell
// alone.
TEST(GridPixels, RowSelectPaintsTheFocusRowAndFramesIt) {
  Picture picture(GRS_ROWSELECT);
  picture.grid.SetCurCell(1, 2);
  const QImage image = picture.host.Shown();
  EXPECT_EQ(picture.Inside(image, 0, 2), kHighlight);
  EXPECT_EQ(picture.Inside(image, 3, 2), kHighlight);
  EXPECT_EQ(picture.Inside(image, 1, 2), kBase);  // the focus cell keeps its own colours
  EXPECT_EQ(picture.FrameOf(image, 1, 2), kFocusFrame);
  EXPECT_EQ(picture.FrameOf(image, 3, 2), kFocusFrame);  // the row's frame runs along its top
  // The rows directly above and below are checked so that a highlight one row too high or too tall
  // is noticed.
  EXPECT_EQ(picture.Inside(image, 0, 1), kBase);
  EXPECT_EQ(picture.Inside(image, 0, 3), kBase);
}

TEST(GridPixels, OnlyTheFocusRowHasAMarker) {
  Picture picture(GRS_THINHEADER);
  picture.grid.SetCurCell(0, 3);
  const QImage image = picture.host.Shown();
  for (int row = 0; row < 6; ++row) {
    // The pinned palette gives the shadow role a near-black of its own, (10, 10, 10), so pure
    // black text does not count as a marker.
    const int marker = CountColor(image, picture.RowHeader(row), kShadow);
    if (row == 3) {
      // The bound is loose on purpose: the marker's presence matters, not its exact shape.
      EXPECT_GT(marker, 4);
    } else {
      EXPECT_EQ(marker, 0) << row;
    }
  }
}

TEST(GridPixels, AFocusRowBeyondShrunkRowsShowsNothing) {
  Picture picture(GRS_ROWSELECT | GRS_THINHEADER);
  // Row 5 is the last of six. Once the count drops to three, valid rows are 0 to 2 and the focus
  // position lies past the end.
  picture.grid.SetCurCell(1, 5);
  picture.grid.SetRowCount(3, false);
  picture.grid.RecalcLayout();
  // Requests the whole viewport, so the picture below does not depend on which parts the smaller
  // row count would repaint by itself.
  picture.grid.viewport()->update();
  const QImage image = picture.host.Shown();
  const QRect all = image.rect();
  EXPECT_EQ(CountColor(image, all, kFocusFrame), 0);
  EXPECT_EQ(CountColor(image, all, kHighlight), 0);
  // Searches only the strip of the fixed column, since that is where the focus row's marker goes.
  EXPECT_EQ(CountColor(image, QRect(0, 0, picture.grid.FixedColumnWidth() - 1, all.height()), kShadow), 0);
  // The frame can also be redrawn directly, apart from a normal paint, and that path must respect
  // the row count as well.
  picture.grid.RedrawFocusFrame();
  EXPECT_EQ(CountColor(picture.host.Shown(), all, kFocusFrame), 0);
}

TEST(GridPixels, ScrollingLeavesThePictureOfAFullRepaint) {
  // Eight columns of 60 are wider than 300 and a hundred rows are taller than 200, so the grid can
  // scroll both ways.
  Host host(8, 60, 100, GRS_ROWSELECT | GRS_THINHEADER, {300, 200});
  TestGrid& grid = *host.grid;
  grid.cells = [](int column, int row) { return CellData{QStringLiteral("%1/%2").arg(column).arg(row), 1}; };
  grid.SetCurCell(1, 1);
  const QImage before = host.Shown();
  // Stops short of the header's lower edge, so the comparisons cover the header's face only.
  const int headerBottom = grid.HeaderHeight() - 2;
  for (int step = 0; step < 3; ++step) grid.OnScroll((1 << 8) | 0xFF, 0, true);
  grid.OnScroll(0xFF00 | 1, 0, true);
  // Goes through the scroll bar, whereas the calls above enter OnScroll directly; both routes have
  // to leave a correct picture.
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // Has to be taken before the repaint, which would wipe out any wrongly copied pixels and make
  // the comparison pass for nothing.
  const QImage scrolled = host.Shown();
  grid.viewport()->repaint();
  const QImage full = host.Shown();
  EXPECT_EQ(scrolled, full);
  // The header row and the corner stayed where they were, the row headers
  // too (the header row slid sideways with the data, over the fixed column).
  EXPECT_EQ(scrolled.copy(0, 0, grid.FixedColumnWidth() - 1, headerBottom),
            before.copy(0, 0, grid.FixedColumnWidth() - 1, headerBottom));
  // Right of the fixed column the header cannot be compared with the earlier picture, as it has
  // moved sideways. It is enough that button colour is still found there.
  EXPECT_EQ(CountColor(scrolled, QRect(grid.FixedColumnWidth() + 2, 2, 200, headerBottom - 2), kButton) > 0, true);
}

// An edit box over the focus cell is a window of its own: scrolling the
// pixels under it, or just after it was hidden, must not leave its picture
// behind (the focus moving to a cell off to the right, then the bar's arrow
// scrolling back, then the bar scrolling while the box is open).
TEST(GridPixels, ScrollingLeavesNoPictureOfACellEditor) {
  // Column 7 begins 7 * 90 = 630 pixels after the fixed column, far outside the 300 visible ones,
  // so moving the focus there forces a scroll.
  Host host(8, 90, 6, GRS_ROWSELECT | GRS_THINHEADER, {300, 160});
  TestGrid& grid = *host.grid;
  grid.cells = [](int column, int row) { return CellData{QStringLiteral("text %1/%2").arg(column).arg(row), -1}; };
  // Host gives its columns type 0, which shows text only. This column gets an editor type back,
  // and it must happen before the editor exists because the call is refused afterwards.
  ASSERT_TRUE(grid.SetColumnCellType(1, 1, WS_CHILD | ES_AUTOHSCROLL, 0));
  // Keeps what the window shows before forcing the repaint. In the other order both pictures would
  // be fresh and equal.
  const auto sameAsFullRepaint = [&](const char* step) {
    const QImage shown = host.Shown();
    grid.viewport()->repaint();
    EXPECT_EQ(shown, host.Shown()) << step;
  };
  grid.SetCurCell(1, 2);
  host.Flush();
  // GetCellCtrl answers with the grid's own editor type, which need not be a widget; the cast
  // finds the widget side of the same object or gives null.
  QWidget* editor = dynamic_cast<QWidget*>(grid.GetCellCtrl(1, 2));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  grid.SetCurCell(7, 2);
  sameAsFullRepaint("focus moved right");
  // The loop handles no events between the steps, so several scrolls can pile up before the grid
  // is painted again.
  for (int step = 0; step < 4; ++step) grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  sameAsFullRepaint("scrolled back");
  grid.SetCurCell(1, 2);
  host.Flush();
  // The pointer from the first visit is used again, so this test relies on the column keeping one
  // editor instead of making a new one for each focus change.
  ASSERT_TRUE(editor->isVisible());
  // Nothing is flushed between the check above and this step, so the editor is still open when the
  // pixels move.
  grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  sameAsFullRepaint("scrolled with the editor open");
  // Scrolling closes the editor instead of moving it along with its cell.
  EXPECT_FALSE(editor->isVisible());
}

// A client whose third column shows a 10 x 10 red bitmap before its text.
class ImageGrid : public TestGrid {
 public:
  bool HasCellImage(int column, int) const override { return column == 2; }
  int GetCellImageKind(int column, int) const override { return column == 2 ? 1 : 0; }
  // Answers true for every column; a column without an image is told apart by its size of 0 x 0.
  bool GetCellImageSize(int column, int, QSize& size) const override {
    size = column == 2 ? QSize(10, 10) : QSize(0, 0);
    return true;
  }
  // Fills only the pixmap and leaves the icon empty. A solid colour that the palette does not use
  // makes each image pixel easy to recognise.
  CellImage GetCellImage(int, int, bool) override {
    QPixmap red(10, 10);
    red.fill(Qt::red);
    return {red, QIcon()};
  }
};

// Sets up its window by hand because Host creates a TestGrid and cannot take this subclass.
// PinLook comes first, as the grid must find the fixed palette when it reads its colours.
TEST(GridPixels, ACellImageSitsAtTheLeftAndTheFocusFrameBesideIt) {
  PinLook();
  QWidget window;
  window.resize(340, 220);
  auto* grid = new ImageGrid;
  for (int c = 0; c < 4; ++c) grid->AddColumn(60, QString(), DT_LEFT, DT_LEFT, 0, 0, 0);
  grid->SetRowCount(4, false);
  grid->SetFont(Font13(), false);
  grid->Create(kNoEdge, WS_VISIBLE, QRect(0, 0, 320, 200), &window, 1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  grid->SetCurCell(2, 1);
  QCoreApplication::processEvents();
  // grab() renders the viewport anew, which is enough here: positions are tested, not what
  // scrolling left in the window.
  const QImage image = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The cell's inside starts one pixel in; the image one more, centred in 15 rows.
  const int left = grid->ScreenLeft(3) + 1;
  // Screen row 2 is data row 1. Of its 16 pixels one is the line, which leaves 15, and (15 - 10) /
  // 2 = 2 is the offset of the image below.
  const int top = grid->ScreenTop(2) + 1;
  EXPECT_EQ(image.pixelColor(left, top + 2), kBase);
  EXPECT_EQ(image.pixelColor(left + 1, top + 2), QColor(Qt::red));
  // The image's last pixel: it starts at (1, 2) and is 10 wide and high, so it ends at (10, 11).
  EXPECT_EQ(image.pixelColor(left + 10, top + 11), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(left + 11, top + 7), kBase);
  // The frame and the text start past the image and 2 pixels of space.
  EXPECT_EQ(image.pixelColor(left + 12, top + 7), kFocusFrame);
  // Along the cell's top edge the frame also begins at offset 12, so it does not run over the
  // image.
  EXPECT_EQ(image.pixelColor(left + 11, top), kBase);
  EXPECT_EQ(image.pixelColor(left + 12, top), kFocusFrame);
}

TEST(GridPixels, AKeyMoveRepaintsOnlyTheOldAndNewCells) {
  Host host(4, 60, 6, 0, {320, 200});
  TestGrid& grid = *host.grid;
  grid.SetCurCell(1, 2);
  // Painting still pending from the set-up would otherwise be counted for the first key.
  host.Flush();
  struct Case {
    Qt::Key key;
    int cells;
    int headers;
    int rowHeaders;
  };
  // The keys build on each other: (1, 2) to (2, 2) to (2, 3) to (1, 3). A sideways move touches
  // two column headers and one row header, a move down one column header and two row headers.
  for (const Case& c : {Case{Qt::Key_Right, 2, 2, 1}, Case{Qt::Key_Down, 2, 1, 2}, Case{Qt::Key_Left, 2, 2, 1}}) {
    grid.ResetCounts();
    QTest::keyClick(&grid, c.key);
    host.Flush();
    EXPECT_EQ(grid.drawnCells, c.cells) << c.key;
    EXPECT_EQ(grid.drawnHeaders, c.headers) << c.key;
    EXPECT_EQ(grid.drawnRowHeaders, c.rowHeaders) << c.key;
  }
}

// Keys that queue up while the grid is busy (a held PageDown) are drawn once,
// in their end state: no more cells than one full picture.
TEST(GridPixels, QueuedPageKeysAreDrawnOnce) {
  Host host(4, 60, 500, GRS_ROWSELECT | GRS_THINHEADER, {320, 200});
  TestGrid& grid = *host.grid;
  grid.SetCurCell(1, 0);
  host.Flush();
  grid.ResetCounts();
  // The events are posted and not sent, so all ten wait in the queue until Shown delivers them
  // together. The queue takes ownership of each event.
  for (int key = 0; key < 10; ++key)
    QCoreApplication::postEvent(&grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
  const QImage shown = host.Shown();
  // Saved before the counters are reset for the comparison.
  const int drawn = grid.drawnCells;
  // About eleven rows of 16 pixels fit below the header, so ten pages pass row 100. This shows
  // that the keys were handled and not dropped.
  EXPECT_GT(grid.GetCurRow(), 100);
  grid.ResetCounts();
  grid.viewport()->repaint();
  // The full repaint serves as the yardstick, so the limit follows the window size and needs no
  // fixed number.
  EXPECT_LE(drawn, grid.drawnCells);
  EXPECT_EQ(shown, host.Shown());
}

// A picture for people: a work-set-like grid with its focus on row 2.
TEST(GridPixels, WritesTheWorkSetGridPicture) {
  PinLook();
  QWidget window;
  window.resize(760, 260);
  auto* grid = new TestGrid;
  const int center = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  const int left = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  // AddColumn takes the cell format before the header format, so most columns here have
  // left-aligned cells under centred headers.
  grid->AddColumn(50, QStringLiteral("使用"), center, center, DFC_BUTTON, DFCS_BUTTONPUSH, 0);
  grid->AddColumn(110, QStringLiteral("名称"), left, center, 0, 0, 0);
  grid->AddColumn(160, QStringLiteral("配置文件"), left, center, 0, 0, 0);
  grid->AddColumn(50, QStringLiteral("固定"), center, center, DFC_BUTTON, 0, 0);
  grid->AddColumn(90, QStringLiteral("类型"), left, center, DFC_SCROLL, DFCS_SCROLLCOMBOBOX, 0);
  grid->AddColumn(90, QStringLiteral("修改时间"), left, center, 0, 0, 0);
  grid->AddColumn(60, QStringLiteral("大小"), DT_RIGHT | DT_VCENTER | DT_SINGLELINE, center, 0, 0, 0);
  grid->AddColumn(120, QStringLiteral("说明"), left, center, 0, 0, 0);
  grid->cells = [](int column, int row) -> CellData {
    switch (column) {
      case 0: return {QStringLiteral("使用"), 0};
      case 1: return {QStringLiteral("工作集 %1").arg(row + 1), 0};
      case 2: return {QStringLiteral("/home/me/work/set%1.ini").arg(row + 1), 0};
      // No text, only a number: the check boxes alternate, empty on even rows and checked on odd
      // ones.
      case 3: return {QString(), row % 2};
      case 4: return {row % 3 ? QStringLiteral("本地") : QStringLiteral("网络"), row % 3};
      // Twelve rows give the days 10 to 21, always two digits.
      case 5: return {QStringLiteral("2026-12-%1").arg(10 + row), 0};
      case 6: return {QString::number(1024 * (row + 1)), 0};
      default: return {QStringLiteral("R&D 备注"), 0};
    }
  };
  grid->SetRowCount(12, false);
  grid->Create(0, GRS_ROWSELECT | GRS_THINHEADER | WS_VISIBLE, QRect(0, 0, 760, 260), &window, 3001);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  grid->SetCurCell(1, 2);
  QCoreApplication::processEvents();
  // The folder is a string literal defined at build time. It is created when missing, since saving
  // an image does not create directories.
  const QString folder = QStringLiteral(QUILLERY_ARTIFACTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const QImage picture = window.grab().toImage();
  ASSERT_TRUE(picture.save(folder + QStringLiteral("/grid.png")));
  // A rough sign that the focus row was painted highlighted; the rest of the picture is left to
  // the eye.
  EXPECT_GT(CountColor(picture, picture.rect(), kHighlight), 100);
}

}  // namespace
