// The column model and the core's own answers.
#include <QSignalSpy>

#include <stdexcept>

#include "tests/grid/GridTestSupport.h"
#include "grid/Grid.h"

namespace {

using namespace gridtest;

// A grid object without a window.
class PlainGrid : public CQGXGrid {};

// The engine alone, with the operations a column model would give it.
class BareCore : public CQGXGridCore {
 public:
  int GetColumnWidth(int, int) const override { return 40; }
  void SetColumnWidth(int, int, int) override {}
  bool CommitCellEdit(int, int) override { return true; }
  void OnCellCommitted(int, int) override {}
  CellData GetHeaderData(int, int) override { return {}; }
};

// Reads the header texts in column order, so one comparison shows both the place of a new column
// and the shift of the others.
QStringList Headers(const CQGXGrid& grid) {
  QStringList out;
  for (int c = 0; c < grid.GetColumnCount(); ++c) out << grid.GetColInfo(c).headerText;
  return out;
}

TEST(GridModel, InsertColumnPlacesAppendsAndRefusesNegativeIndex) {
  PlainGrid grid;
  for (const char* name : {"A", "B", "C"}) grid.AddColumn(30, QString::fromLatin1(name), 0, 0, 0, 0, 0);
  struct Case {
    int index;
    int expected;
    QStringList order;
  };
  // The cases run on the same grid and add up. Index 10 lies past the three columns, so X is
  // appended and 3 comes back; 1 and 0 then insert in front of what is there.
  const Case cases[] = {
      {10, 3, {"A", "B", "C", "X"}},
      {1, 1, {"A", "X", "B", "C", "X"}},
      {0, 0, {"X", "A", "X", "B", "C", "X"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid.InsertColumn(c.index, 20, QStringLiteral("X"), 0, 0, 0, 0, 0), c.expected) << c.index;
    EXPECT_EQ(Headers(grid), c.order) << c.index;
  }
  // The refused call must leave no trace: three columns plus three insertions are still six.
  EXPECT_THROW(grid.InsertColumn(-1, 20, QStringLiteral("Y"), 0, 0, 0, 0, 0), std::invalid_argument);
  EXPECT_EQ(grid.GetColumnCount(), 6);
  // Valid indexes are 0 to 5, so 6 is the first one outside.
  EXPECT_THROW(grid.GetColInfo(6), std::out_of_range);
  EXPECT_THROW(grid.GetCellDrawInfo(-1, 0), std::out_of_range);
  EXPECT_THROW(grid.SetColumnCellType(6, 1, WS_CHILD, 0), std::out_of_range);
}

TEST(GridModel, NewColumnKeepsItsArgumentsAndDefaults) {
  PlainGrid grid;
  // The cell format is passed before the header format. The two differ here so that a mix-up would
  // show.
  grid.AddColumn(77, QStringLiteral("名称"), DT_RIGHT, DT_CENTER, DFC_BUTTON, DFCS_BUTTONPUSH, 1045);
  const ColInfo& info = grid.GetColInfo(0);
  EXPECT_EQ(info.headerText, QStringLiteral("名称"));
  EXPECT_EQ(info.headerFormat, DT_CENTER);
  EXPECT_EQ(info.cellFormat, DT_RIGHT);
  EXPECT_EQ(info.frameType, DFC_BUTTON);
  EXPECT_EQ(info.frameState, DFCS_BUTTONPUSH);
  EXPECT_EQ(info.imageKind, 0);
  EXPECT_EQ(info.imageSize, QSize(0, 0));
  // The editor type and style are not arguments of AddColumn; these are the defaults until
  // SetColumnCellType changes them.
  EXPECT_EQ(info.editorType, 1);
  EXPECT_EQ(info.editorStyle, WS_CHILD);
  EXPECT_EQ(info.controlId, 1045);
  EXPECT_EQ(info.editor, nullptr);
  EXPECT_EQ(info.width, 77);

  EXPECT_EQ(grid.GetColumnWidth(0, -1), 77);
  // Width queries tolerate column -1 and answer 0, unlike GetCellDrawInfo, which throws for it.
  EXPECT_EQ(grid.GetColumnWidth(-1, -1), 0);
  grid.SetColumnWidth(-1, -1, 99);  // ignored
  EXPECT_EQ(grid.GetColumnWidth(0, -1), 77);
  EXPECT_EQ(grid.GetHeaderData(0, 0), (CellData{QStringLiteral("名称"), DT_CENTER}));
  // The column model has no cell contents of its own: the text is empty and the number -1 until a
  // client overrides GetCellData.
  EXPECT_EQ(grid.GetCellData(0, 5), (CellData{QString(), -1}));
  EXPECT_EQ(grid.GetCellCtrlId(0, 0), 1045);
  // No image shows, whatever a client would answer for one.
  EXPECT_FALSE(grid.HasCellImage(0, 0));
  // Starts with a size other than the expected one, so the test proves that the call writes to it.
  QSize size(5, 5);
  EXPECT_TRUE(grid.GetCellImageSize(0, 0, size));
  EXPECT_EQ(size, QSize(0, 0));
  const CellDrawInfo draw = grid.GetCellDrawInfo(0, 0);
  EXPECT_EQ(draw.format, DT_RIGHT);
  EXPECT_EQ(draw.frameType, DFC_BUTTON);
  EXPECT_EQ(draw.frameState, DFCS_BUTTONPUSH);
  EXPECT_EQ(draw.imageKind, 0);
}

TEST(GridModel, SetColumnCellTypeGivesIdsAndFreezesOnceTheEditorExists) {
  PlainGrid grid;
  for (int c = 0; c < 5; ++c) grid.AddColumn(30, QString(), 0, 0, 0, 0, c == 4 ? 1045 : 0);
  struct Case {
    int column;
    int id;
    int expected;
  };
  // An id of 0 asks for a default: column 3 gets 1900 + 3 = 1903, while column 4 keeps the 1045 it
  // was created with. An id other than 0 is taken as given.
  for (const Case& c : {Case{3, 0, 1903}, Case{4, 0, 1045}, Case{0, 77, 77}}) {
    EXPECT_TRUE(grid.SetColumnCellType(c.column, 3, WS_CHILD | 3, c.id));
    EXPECT_EQ(grid.GetColInfo(c.column).controlId, c.expected) << c.column;
    EXPECT_EQ(grid.GetColInfo(c.column).editorType, 3);
    EXPECT_EQ(grid.GetCellCtrlStyle(c.column, 0), WS_CHILD | 3);
  }
  grid.SetCellCtrl(1, 0, std::make_unique<CQGXCellCtrl>());
  // Once an editor exists the call changes nothing at all. The type stays 1, and the id stays 0
  // instead of becoming 55 or 1901.
  EXPECT_FALSE(grid.SetColumnCellType(1, 2, WS_CHILD, 55));
  EXPECT_EQ(grid.GetColInfo(1).editorType, 1);
  EXPECT_EQ(grid.GetColInfo(1).controlId, 0);
  EXPECT_NE(grid.GetCellCtrl(1, 0), nullptr);
}

TEST(GridModel, SetRowCountTellsTheParentLaterAndOnlyOfAChange) {
  PinLook();
  QWidget parent;
  // Declared after the parent so that it is destroyed first; a Qt parent deletes the children it
  // still has, which would be fatal for one on the stack.
  CQGXGridCtrl grid;
  grid.Create(0, 0, QRect(0, 0, 100, 100), &parent, 7);
  QSignalSpy rows(&grid, &CQGXGridCtrl::rowsChanged);

  grid.SetRowCount(5, true);
  EXPECT_EQ(rows.count(), 0);  // posted, not sent
  QCoreApplication::processEvents();
  // Has to stop the test on failure because takeFirst needs an entry. Taking it also empties the
  // spy, so the later counts start from zero.
  ASSERT_EQ(rows.count(), 1);
  EXPECT_EQ(rows.takeFirst().at(0).toInt(), 5);

  // Neither call may notify: the first asks for it but changes nothing, the second changes the
  // count but does not ask.
  grid.SetRowCount(5, true);
  grid.SetRowCount(6, false);
  QCoreApplication::processEvents();
  EXPECT_EQ(rows.count(), 0);
  EXPECT_EQ(grid.GetRowCount(), 6);

  // Without Create there is no parent to tell. The count is still stored.
  CQGXGridCtrl orphan;
  QSignalSpy orphanRows(&orphan, &CQGXGridCtrl::rowsChanged);
  orphan.SetRowCount(3, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(orphanRows.count(), 0);
  EXPECT_EQ(orphan.GetRowCount(), 3);
}

TEST(GridModel, CoreStartsWithItsDefaults) {
  PinLook();
  BareCore core;
  EXPECT_EQ(core.GetRowCount(), 0);
  EXPECT_EQ(core.GetColumnCount(), 0);
  EXPECT_EQ(core.GetCellData(0, 2).text, QStringLiteral("0 - 2"));
  // The column is printed as an unsigned 32-bit number, so -1 appears as 2^32 - 1 = 4294967295.
  EXPECT_EQ(core.GetCellData(-1, 3).text, QStringLiteral("4294967295 - 3"));
  const CellDrawInfo info = core.GetCellDrawInfo(0, 0);
  EXPECT_EQ(info.format, DT_CENTER | DT_VCENTER);
  EXPECT_EQ(info.frameType, 0);
  EXPECT_EQ(core.GetCurCol(), 0);
  EXPECT_EQ(core.GetCurRow(), 0);
  EXPECT_EQ(core.HeaderHeight(), 16);
  EXPECT_EQ(core.RowHeight(), 16);
  EXPECT_EQ(core.FixedColumnWidth(), 8);
  EXPECT_EQ(core.ScrollPosition(), QPoint(0, 0));
  EXPECT_EQ(core.ScrollFactorY(), 1.0f);
  EXPECT_EQ(core.GetCellCtrl(0, 0), nullptr);
  EXPECT_EQ(core.GetCellCtrlStyle(0, 0), WS_CHILD);
  EXPECT_EQ(core.Font().pixelSize(), 12);

  // The colours come from the pinned palette, which is why PinLook has to run before the core is
  // made.
  const GridColorScheme& scheme = core.GetColorScheme(0, 0);
  EXPECT_EQ(scheme.cellBackground, kBase);
  EXPECT_EQ(scheme.cellText, kText);
  EXPECT_EQ(scheme.focusBackground, kBase);
  EXPECT_EQ(scheme.rowBackground, kHighlight);
  EXPECT_EQ(scheme.rowText, kHighlightText);
  EXPECT_EQ(scheme.lines.left, kButton);
  EXPECT_EQ(scheme.lines.bottom, kButton);
  EXPECT_EQ(scheme.lines.extension, 0);
  EXPECT_EQ(scheme.focusFrame.inner, kBase);
  EXPECT_EQ(scheme.focusFrame.frame, kFocusFrame);
  EXPECT_EQ(scheme.focusFrame.solid, 1);
  EXPECT_EQ(scheme.focusFont, nullptr);

  // The core's own editor: window-less, id 1900 + column, kept by the core.
  auto made = core.CreateCellCtrl(2, 0, WS_CHILD, 0);
  ASSERT_NE(made, nullptr);
  // The plain pointer is taken before the move, which leaves made empty.
  CQGXCellCtrl* ctrl = made.get();
  core.SetCellCtrl(2, 0, std::move(made));
  // The core keeps one editor for all cells: stored under (2, 0), it is also the answer for (5,
  // 5).
  EXPECT_EQ(core.GetCellCtrl(5, 5), ctrl);
  // Loading copies the cell's default text into the editor and leaves it unmodified, so a freshly
  // loaded editor has nothing to commit.
  core.LoadCellCtrl(1, 4, ctrl);
  EXPECT_EQ(ctrl->GetCellData().text, QStringLiteral("1 - 4"));
  EXPECT_FALSE(ctrl->IsModified());
  ctrl->SetModified(true);
  EXPECT_FALSE(ctrl->IsModified());  // nothing to edit, nothing to commit
}

}  // namespace
