// Editing in place: the editors, their keys and the edit cycle.
#include <QClipboard>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>

#include <map>

#include "tests/grid/GridTestSupport.h"
#include "grid/CellEditors.h"

namespace {

using namespace gridtest;

enum Column { kEdit, kCheck, kList, kPush, kCombo, kShow, kColumns };

class RefusingEdit : public CQGXEditCtrl {
 public:
  bool Validate() override { return false; }
};

int g_editorsAlive = 0;

class CountedEdit : public CQGXEditCtrl {
 public:
  CountedEdit() { ++g_editorsAlive; }
  ~CountedEdit() override { --g_editorsAlive; }
};

// A client keeping its cells in a map; its commit can accept or refuse.
class EditGrid : public CQGXGridCtrl {
 public:
  std::map<std::pair<int, int>, CellData> cells;
  bool accept = true;
  bool refuseValidation = false;
  std::vector<std::tuple<int, int, CellData>> commits;
  std::function<void(EditGrid&)> duringCommit;
  int created = 0;
  std::vector<QPoint> focusChanges;

  CellData GetCellData(int column, int row) override {
    const auto it = cells.find({column, row});
    return it != cells.end() ? it->second : CellData{QString(), 0};
  }
  bool CommitCellEdit(int column, int row) override {
    const CellData value = GetCellCtrl(column, row)->GetCellData();
    commits.emplace_back(column, row, value);
    if (duringCommit) duringCommit(*this);
    if (!accept) return false;
    cells[{column, row}] = value;
    return CQGXGridCtrl::CommitCellEdit(column, row);
  }
  void OnFocusCellChanged(int column, int row) override { focusChanges.emplace_back(column, row); }
  // A column may show a 12 x 12 image before its text.
  int imageColumn = -1;
  bool HasCellImage(int column, int) const override { return column == imageColumn; }
  bool GetCellImageSize(int column, int, QSize& size) const override {
    size = column == imageColumn ? QSize(12, 12) : QSize(0, 0);
    return true;
  }
  std::unique_ptr<CQGXCellCtrl> CreateCellCtrl(int column, int row, uint32_t style, int id) override {
    ++created;
    if (column == kEdit && (refuseValidation || counted)) {
      std::unique_ptr<CQGXEditCtrl> edit;
      if (refuseValidation) edit = std::make_unique<RefusingEdit>();
      else edit = std::make_unique<CountedEdit>();
      edit->Create(style, viewport(), id);
      edit->Enable(false);
      edit->SetFont(Font(), true);
      return edit;
    }
    auto ctrl = CQGXGridCtrl::CreateCellCtrl(column, row, style, id);
    if (auto* combo = dynamic_cast<CQGXComboBoxCtrl*>(ctrl.get())) {
      combo->addItem(QStringLiteral("本地"), 0);
      combo->addItem(QStringLiteral("网络"), 1);
      combo->addItem(QStringLiteral("远程"), 2);
      combo->addItem(QStringLiteral("网络二"), 1);
    }
    return ctrl;
  }
  bool counted = false;
};

struct EditHost {
  bool pinned = (PinLook(), true);  // before the grid reads its colours
  QWidget window;
  EditGrid* grid = new EditGrid;

  explicit EditHost(uint32_t checkStyle = BS_AUTOCHECKBOX, std::function<void(EditGrid&)> prepare = {}) {
    window.resize(640, 260);
    const int left = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    grid->AddColumn(90, QStringLiteral("名称"), left, left, 0, 0, 0);
    grid->AddColumn(50, QStringLiteral("固定"), left, left, DFC_BUTTON, 0, 0);
    grid->AddColumn(90, QStringLiteral("类型"), left, left, DFC_SCROLL, DFCS_SCROLLCOMBOBOX, 0);
    grid->AddColumn(60, QStringLiteral("使用"), left, left, DFC_BUTTON, DFCS_BUTTONPUSH, 0);
    grid->AddColumn(90, QStringLiteral("说明"), left, left, DFC_SCROLL, DFCS_SCROLLCOMBOBOX, 0);
    grid->AddColumn(90, QStringLiteral("路径"), left, left, 0, 0, 0);
    grid->SetColumnCellType(kCheck, 2, WS_CHILD | checkStyle, 0);
    grid->SetColumnCellType(kList, 3, WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, 0);
    grid->SetColumnCellType(kPush, 2, WS_CHILD, 0);
    grid->SetColumnCellType(kCombo, 3, WS_CHILD | WS_VSCROLL | CBS_DROPDOWN, 0);
    grid->SetColumnCellType(kShow, 0, WS_CHILD, 0);
    for (int row = 0; row < 20; ++row) {
      grid->cells[{kEdit, row}] = {QStringLiteral("abc"), 0};
      grid->cells[{kCheck, row}] = {QString(), row % 2};
      grid->cells[{kList, row}] = {QString(), row % 3};
      grid->cells[{kPush, row}] = {QStringLiteral("使用"), 0};
      grid->cells[{kShow, row}] = {QStringLiteral("/tmp/%1").arg(row), 0};
    }
    grid->SetRowCount(20, false);
    grid->SetFont(Font13(), false);
    if (prepare) prepare(*grid);
    grid->Create(0, GRS_ROWSELECT | GRS_THINHEADER | WS_VISIBLE, QRect(0, 0, 620, 240), &window, 3001);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    Flush();
  }
  ~EditHost() { grid->DestroyWindow(); }

  static void Flush() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  QWidget* Focus() const { return QApplication::focusWidget(); }
  // A key typed where the keyboard focus is; handed-back keys arrive after.
  void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(), key, modifiers);
    Flush();
  }
  void TypeText(const QString& text) {
    QTest::keyClicks(Focus(), text);
    Flush();
  }
  QPoint Cell() const { return {grid->GetCurCol(), grid->GetCurRow()}; }
  CQGXCellCtrl* Editor(int column) { return grid->GetColInfo(column).editor.get(); }
  template <typename T>
  T* EditorAs(int column) {
    return dynamic_cast<T*>(Editor(column));
  }
  QRect CellRect(int column, int row) const {
    return {grid->ScreenLeft(column + 1), grid->ScreenTop(row + 1), grid->ColumnWidthAt(column + 1),
            grid->RowHeight()};
  }
};

TEST(GridEditing, EndingAnEditCommitsAcceptedValuesAndKeepsRefusedOnes) {
  struct Case {
    const char* name;
    bool type;      // the user changes the text
    bool accept;    // the client's commit answer
    bool validate;  // the editor's own check
    int commits;
    bool moves;
  };
  const Case cases[] = {
      {"not modified", false, true, true, 0, true},
      {"accepted", true, true, true, 1, true},
      {"refused by the client", true, false, true, 1, false},
      {"refused by the editor", true, true, false, 0, false},
  };
  for (const Case& c : cases) {
    EditHost host(BS_AUTOCHECKBOX, [&](EditGrid& g) { g.refuseValidation = !c.validate; });
    host.grid->accept = c.accept;
    QSignalSpy changed(host.grid, &CQGXGridCtrl::cellChanged);
    host.grid->SetCurCell(kEdit, 1);
    auto* edit = host.EditorAs<CQGXEditCtrl>(kEdit);
    ASSERT_NE(edit, nullptr) << c.name;
    EXPECT_EQ(host.Focus(), edit) << c.name;
    if (c.type) host.TypeText(QStringLiteral("xyz"));  // replaces the selected text
    host.Type(Qt::Key_Down);
    EXPECT_EQ(host.grid->commits.size(), static_cast<size_t>(c.commits)) << c.name;
    EXPECT_EQ(host.Cell(), c.moves ? QPoint(kEdit, 2) : QPoint(kEdit, 1)) << c.name;
    if (c.commits == 1) {
      EXPECT_EQ(std::get<2>(host.grid->commits[0]).text, QStringLiteral("xyz")) << c.name;
    }
    if (c.moves) {
      EXPECT_EQ(edit->text(), QStringLiteral("abc")) << c.name;  // loaded with the next row
      EXPECT_EQ(host.grid->cells[std::make_pair(int(kEdit), 1)].text, c.type ? "xyz" : "abc") << c.name;
      EXPECT_EQ(changed.count(), c.commits) << c.name;
    } else {
      EXPECT_EQ(edit->text(), QStringLiteral("xyz")) << c.name;
      EXPECT_TRUE(edit->isVisible()) << c.name;
      EXPECT_TRUE(edit->IsModified()) << c.name;
      EXPECT_EQ(changed.count(), 0) << c.name;
    }
  }
}

TEST(GridEditing, ARefusedCheckBoxChangeStaysPendingUntilCommitted) {
  EditHost host;
  EditGrid& grid = *host.grid;
  grid.accept = false;
  grid.SetCurCell(kCheck, 2);  // loads unchecked
  host.Type(Qt::Key_Space);
  host.Type(Qt::Key_Down);
  EXPECT_EQ(host.Cell(), QPoint(kCheck, 2));
  EXPECT_TRUE(host.Editor(kCheck)->IsModified());
  grid.accept = true;
  host.Type(Qt::Key_Down);
  EXPECT_EQ(host.Cell(), QPoint(kCheck, 3));
  ASSERT_EQ(grid.commits.size(), 2u);
  EXPECT_EQ(grid.cells[std::make_pair(int(kCheck), 2)].value, 1);
}

TEST(GridEditing, DestroyingTheGridCommitsOrDiscardsThePendingText) {
  for (const bool accept : {true, false}) {
    EditHost host;
    host.grid->accept = accept;
    host.grid->SetCurCell(kEdit, 3);
    host.TypeText(QStringLiteral("new"));
    host.grid->DestroyWindow();
    host.grid->DestroyWindow();  // once only
    ASSERT_EQ(host.grid->commits.size(), 1u) << accept;
    EXPECT_EQ(host.grid->cells[std::make_pair(int(kEdit), 3)].text, accept ? "new" : "abc");
    EXPECT_FALSE(host.Editor(kEdit)->IsModified());
  }
}

TEST(GridEditing, EachColumnMakesOneEditorWithItsStyleAndId) {
  EditHost host;
  EditGrid& grid = *host.grid;
  QSignalSpy focus(&grid, &CQGXGridCtrl::focusChanged);
  grid.SetCurCell(kEdit, 0);
  grid.SetCurCell(kEdit, 1);
  grid.SetCurCell(kCheck, 1);
  EXPECT_EQ(grid.created, 2);
  EXPECT_EQ(host.Editor(kEdit), grid.GetCellCtrl(kEdit, 5));
  auto* edit = host.EditorAs<CQGXEditCtrl>(kEdit);
  EXPECT_EQ(edit->objectName(), QString::number(grid.GetCellCtrlId(kEdit, 0)));
  EXPECT_EQ(edit->parentWidget(), grid.viewport());
  EXPECT_EQ(host.EditorAs<CQGXButtonCtrl>(kCheck)->objectName(), QStringLiteral("1901"));
  EXPECT_EQ(grid.GetCellCtrlId(kCheck, 0), 1901);
  EXPECT_FALSE(grid.SetColumnCellType(kEdit, 3, WS_CHILD, 0));

  // The same cell again: not reloaded, but placed, focused and announced again.
  grid.SetCurCell(kEdit, 1);
  host.TypeText(QStringLiteral("pending"));
  focus.clear();
  grid.focusChanges.clear();
  grid.SetCurCell(kEdit, 1);
  EXPECT_EQ(edit->text(), QStringLiteral("pending"));
  EXPECT_EQ(focus.count(), 1);
  EXPECT_EQ(grid.focusChanges, (std::vector<QPoint>{{kEdit, 1}}));
  EXPECT_EQ(host.Focus(), edit);

  // A new font reaches the editors that exist.
  QFont font = Font13();
  font.setPixelSize(font.pixelSize() + 3);
  grid.SetFont(font, true);
  EXPECT_EQ(edit->font().pixelSize(), font.pixelSize());
  EXPECT_EQ(host.EditorAs<CQGXButtonCtrl>(kCheck)->font().pixelSize(), font.pixelSize());
}

TEST(GridEditing, EditorsAreDestroyedOnceWithTheGrid) {
  g_editorsAlive = 0;
  {
    EditHost host(BS_AUTOCHECKBOX, [](EditGrid& g) { g.counted = true; });
    host.grid->SetCurCell(kEdit, 0);
    EXPECT_EQ(g_editorsAlive, 1);
    host.grid->DestroyWindow();
    delete host.grid;
    EXPECT_EQ(g_editorsAlive, 0);
    host.grid = new EditGrid;  // for the host's own clean-up
    host.grid->setParent(&host.window);
  }
  EXPECT_EQ(g_editorsAlive, 0);
}

TEST(GridEditing, ButtonValuesRoundTrip) {
  struct Case {
    uint32_t style;
    int loaded;
    int value;   // as loaded and returned untouched
    int click1;  // after one click
  };
  const Case cases[] = {
      {BS_AUTOCHECKBOX, 0, 0, 1}, {BS_AUTOCHECKBOX, 1, 1, 0}, {BS_AUTOCHECKBOX, 2, 0, 1},
      {BS_AUTO3STATE, 0, 0, 1},   {BS_AUTO3STATE, 1, 1, 2},   {BS_AUTO3STATE, 2, 2, 0},
      {BS_CHECKBOX, 1, 1, 1},     {BS_PUSHBUTTON, 1, 1, 1},
  };
  for (const Case& c : cases) {
    CQGXButtonCtrl button((c.style & 3) == 0);
    button.Create(WS_CHILD | c.style, nullptr, 5);
    button.SetCellData({QString(), c.loaded});
    EXPECT_EQ(button.GetCellData().value, c.value) << c.style << "/" << c.loaded;
    EXPECT_FALSE(button.IsModified());
    button.click();
    EXPECT_EQ(button.GetCellData().value, c.click1) << c.style << "/" << c.loaded;
    EXPECT_EQ(button.IsModified(), c.click1 != c.value) << c.style << "/" << c.loaded;
    if (c.style == BS_AUTOCHECKBOX) {
      button.click();
      EXPECT_FALSE(button.IsModified()) << "two clicks on a 2-state box";
    }
    button.SetModified(true);
    EXPECT_TRUE(button.IsModified());
  }
}

TEST(GridEditing, ComboValuesRoundTrip) {
  CQGXComboBoxCtrl combo;
  combo.Create(WS_CHILD | CBS_DROPDOWNLIST, nullptr, 9);
  for (auto [text, data] : {std::pair{"本地", 0}, {"网络", 1}, {"远程", 2}, {"网络二", 1}}) combo.addItem(text, data);
  struct Case {
    CellData loaded;
    CellData returned;
  };
  const Case cases[] = {
      {{QStringLiteral("自定义"), -1}, {QStringLiteral("自定义"), -1}},
      {{QString(), 2}, {QStringLiteral("远程"), 2}},
      {{QString(), 1}, {QStringLiteral("网络二"), 1}},  // the last of equal items
      {{QStringLiteral("旧值"), 9}, {QStringLiteral("旧值"), -1}},
  };
  for (const Case& c : cases) {
    combo.SetCellData(c.loaded);
    EXPECT_EQ(combo.GetCellData(), c.returned) << c.loaded.value;
    EXPECT_FALSE(combo.IsModified()) << c.loaded.value;
  }
  // After a value that names no item, picking any item is a change.
  combo.SetCellData({QString(), 1});
  combo.SetCellData({QStringLiteral("旧值"), 9});
  combo.setCurrentIndex(3);
  EXPECT_TRUE(combo.IsModified());
  EXPECT_EQ(combo.GetCellData(), (CellData{QStringLiteral("网络二"), 1}));
  combo.SetModified(false);
  EXPECT_FALSE(combo.IsModified());
  combo.SetModified(true);
  EXPECT_TRUE(combo.IsModified());

  CQGXEditCtrl edit;
  edit.Create(WS_CHILD | ES_RIGHT, nullptr, 3);
  edit.SetCellData({QStringLiteral("文本"), 4});
  EXPECT_EQ(edit.GetCellData().text, QStringLiteral("文本"));
  EXPECT_FALSE(edit.IsModified());
  EXPECT_EQ(edit.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  edit.SetModified(true);
  EXPECT_TRUE(edit.IsModified());
}

TEST(GridEditing, EditorsSitInTheirCells) {
  EditHost host;
  EditGrid& grid = *host.grid;
  struct Case {
    int column;
    std::function<QRect(QRect)> expected;
  };
  const Case cases[] = {
      {kEdit, [](QRect c) { return QRect(c.x() + 2, c.y() + 2, c.width() - 3, c.height() - 3); }},
      {kCheck, [](QRect c) { return QRect(c.x() + 2 + (c.width() - 16) / 2, c.y() + 2, 13, c.height() - 3); }},
      {kPush, [](QRect c) { return QRect(c.x() + 2, c.y() + 2, c.width() - 3, c.height() - 3); }},
      {kList, [](QRect c) { return QRect(c.x() + 1, c.y() + 1, c.width() - 1, c.height() - 1); }},
  };
  for (const Case& c : cases) {
    grid.SetCurCell(c.column, 4);
    QWidget* window = dynamic_cast<QWidget*>(host.Editor(c.column));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), c.expected(host.CellRect(c.column, 4))) << c.column;
    EXPECT_TRUE(window->isVisible()) << c.column;
    EXPECT_TRUE(window->isEnabled()) << c.column;
  }
  // Beside an image the editor starts past it and 2 pixels of space.
  grid.imageColumn = kEdit;
  grid.SetCurCell(kEdit, 5);
  const QRect cell = host.CellRect(kEdit, 5);
  EXPECT_EQ(host.EditorAs<CQGXEditCtrl>(kEdit)->geometry(),
            QRect(cell.x() + 14 + 2, cell.y() + 2, cell.width() - 14 - 3, cell.height() - 3));
  grid.imageColumn = -1;
  grid.SetCurCell(kCheck, 5);

  // Leaving a cell hides its editor, disabled and without size.
  auto* edit = host.EditorAs<CQGXEditCtrl>(kEdit);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_EQ(edit->geometry(), QRect(0, 0, 0, 0));
}

TEST(GridEditing, EditKeysMoveTheCaretOrTheGrid) {
  EditHost host;
  EditGrid& grid = *host.grid;
  auto place = [&](int caret) {
    grid.SetCurCell(kEdit, 2);
    host.EditorAs<CQGXEditCtrl>(kEdit)->setCursorPosition(caret);
  };
  struct Case {
    const char* name;
    int caret;
    Qt::Key key;
    QPoint cell;
    int caretAfter;  // -1: not looked at
  };
  const Case cases[] = {
      {"Right at the end", 3, Qt::Key_Right, {kCheck, 2}, -1},
      {"Right before the last character", 2, Qt::Key_Right, {kEdit, 2}, 3},
      {"Left inside", 2, Qt::Key_Left, {kEdit, 2}, 1},
      {"Up", 1, Qt::Key_Up, {kEdit, 1}, -1},
      {"Page Down", 1, Qt::Key_PageDown, {kEdit, 15}, -1},  // 13 rows below the header
      {"Tab", 1, Qt::Key_Tab, {kCheck, 2}, -1},
      {"Enter", 1, Qt::Key_Return, {kEdit, 3}, -1},
      // Keys a text field uses stay in the text, at its ends too.
      {"Home", 2, Qt::Key_Home, {kEdit, 2}, 0},
      {"End", 1, Qt::Key_End, {kEdit, 2}, 3},
      {"BackSpace at the start", 0, Qt::Key_Backspace, {kEdit, 2}, 0},
      {"Delete at the end", 3, Qt::Key_Delete, {kEdit, 2}, 3},
  };
  for (const Case& c : cases) {
    place(c.caret);
    host.Type(c.key);
    EXPECT_EQ(host.Cell(), c.cell) << c.name;
    if (c.caretAfter >= 0) {
      EXPECT_EQ(host.EditorAs<CQGXEditCtrl>(kEdit)->cursorPosition(), c.caretAfter) << c.name;
    }
  }
  EXPECT_TRUE(grid.commits.empty()) << "no text key ended the edit";

  // Ctrl+A selects the whole text, so typing or a paste replaces it.
  place(1);
  host.Type(Qt::Key_A, Qt::ControlModifier);
  host.TypeText(QStringLiteral("new"));
  EXPECT_EQ(host.EditorAs<CQGXEditCtrl>(kEdit)->text(), QStringLiteral("new"));
  EXPECT_EQ(host.Cell(), QPoint(kEdit, 2));
  // Emptied with BackSpace, the cell still edits: one more stays in it. (The
  // Ctrl key goes down on its own first and ends nothing either.)
  host.Type(Qt::Key_A, Qt::ControlModifier);
  host.Type(Qt::Key_Backspace);
  host.Type(Qt::Key_Backspace);
  EXPECT_EQ(host.Cell(), QPoint(kEdit, 2));
  EXPECT_TRUE(grid.commits.empty());
  host.EditorAs<CQGXEditCtrl>(kEdit)->SetModified(false);

  // The button hands Left back to the grid.
  grid.SetCurCell(kCheck, 2);
  host.Type(Qt::Key_Left);
  EXPECT_EQ(host.Cell(), QPoint(kEdit, 2));

  // Characters that share their codes with navigation keys elsewhere are text.
  grid.SetCurCell(kEdit, 5);
  host.TypeText(QStringLiteral("!("));
  EXPECT_EQ(host.EditorAs<CQGXEditCtrl>(kEdit)->text(), QStringLiteral("!("));
  // Esc takes the typing back and stays in the grid.
  bool escaped = false;
  struct EscWatch : QObject {
    bool* seen;
    explicit EscWatch(bool* s) : seen(s) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) *seen = true;
      return false;
    }
  } watch(&escaped);
  host.window.installEventFilter(&watch);
  host.Type(Qt::Key_Escape);
  EXPECT_FALSE(escaped);
  EXPECT_EQ(host.EditorAs<CQGXEditCtrl>(kEdit)->text(), QStringLiteral("abc"));
}

TEST(GridEditing, ComboAndButtonKeys) {
  EditHost host;
  EditGrid& grid = *host.grid;
  grid.SetCurCell(kList, 3);  // row 3 loads item data 0
  auto* list = host.EditorAs<CQGXComboBoxCtrl>(kList);
  EXPECT_EQ(host.Focus(), list);
  host.Type(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(host.Cell(), QPoint(kList, 3));
  EXPECT_EQ(list->currentIndex(), 1);
  host.Type(Qt::Key_Down);
  EXPECT_EQ(host.Cell(), QPoint(kList, 4));
  ASSERT_EQ(grid.commits.size(), 1u);
  EXPECT_EQ(std::get<2>(grid.commits[0]), (CellData{QStringLiteral("网络"), 1}));
  host.Type(Qt::Key_Right);
  EXPECT_EQ(host.Cell(), QPoint(kPush, 4));

  // The editable combo's line edit: Left at its start goes to the grid.
  grid.SetCurCell(kCombo, 4);
  auto* combo = host.EditorAs<CQGXComboBoxCtrl>(kCombo);
  ASSERT_NE(combo->InnerEdit(), nullptr);
  combo->InnerEdit()->setText(QStringLiteral("ab"));
  combo->InnerEdit()->setCursorPosition(1);
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Left);
  host.Flush();
  EXPECT_EQ(host.Cell(), QPoint(kCombo, 4));
  EXPECT_EQ(combo->InnerEdit()->cursorPosition(), 0);
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Left);
  host.Flush();
  EXPECT_EQ(host.Cell(), QPoint(kPush, 4));
  // Home and End move inside its text.
  grid.SetCurCell(kCombo, 4);
  combo->InnerEdit()->setCursorPosition(1);
  QTest::keyClick(combo->InnerEdit(), Qt::Key_End);
  host.Flush();
  EXPECT_EQ(host.Cell(), QPoint(kCombo, 4));
  EXPECT_EQ(combo->InnerEdit()->cursorPosition(), 2);
  QTest::keyClick(combo->InnerEdit(), Qt::Key_Home);
  host.Flush();
  EXPECT_EQ(host.Cell(), QPoint(kCombo, 4));
  EXPECT_EQ(combo->InnerEdit()->cursorPosition(), 0);

  // The button hands arrows back; Space toggles a check box.
  grid.SetCurCell(kCheck, 6);  // even row: unchecked
  auto* check = host.EditorAs<CQGXButtonCtrl>(kCheck);
  EXPECT_EQ(host.Focus(), check);
  host.Type(Qt::Key_Space);
  EXPECT_EQ(check->CheckState(), 1);
  host.Type(Qt::Key_Down);
  EXPECT_EQ(host.Cell(), QPoint(kCheck, 7));
  ASSERT_FALSE(grid.commits.empty());
  EXPECT_EQ(std::get<2>(grid.commits.back()).value, 1);
}

TEST(GridEditing, TheFirstClickPressesTheButtonUnderIt) {
  EditHost host;
  EditGrid& grid = *host.grid;
  QSignalSpy commands(&grid, &CQGXGridCtrl::command);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, host.CellRect(kCheck, 2).center());
  host.Flush();
  EXPECT_EQ(host.Cell(), QPoint(kCheck, 2));
  EXPECT_EQ(host.EditorAs<CQGXButtonCtrl>(kCheck)->CheckState(), 1);

  const QRect push = host.CellRect(kPush, 5);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, push.center());
  host.Flush();
  // Every button's click is a command, the check box's too; the push button's came once.
  const int pushId = grid.GetCellCtrlId(kPush, 0);
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [&](const QList<QVariant>& c) { return c.at(0).toInt() == pushId; }), 1);
  EXPECT_EQ(commands.size(), 2);
  // A click beside a centred check box makes the cell current without toggling.
  const QRect check = host.CellRect(kCheck, 7);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(check.x() + 3, check.center().y()));
  host.Flush();
  EXPECT_EQ(host.Cell(), QPoint(kCheck, 7));
  EXPECT_EQ(host.EditorAs<CQGXButtonCtrl>(kCheck)->CheckState(), 1);  // row 7 loads checked
}

// A click on a cell the grid shows only in part scrolls the cell into view;
// its button takes the click at the point of the cell that was clicked, at
// either edge. A row header is no cell: its click presses nothing.
TEST(GridEditing, AClickOnAPartlyShownCellPressesWhatIsUnderIt) {
  enum Edge { kRight, kLeft, kBottom, kRowHeader };
  struct Case {
    const char* name;
    int column;
    Edge edge;
    int amount;     // pixels of the cell shown (right, bottom) or hidden (left)
    QPoint offset;  // the click, from the cell's top left lines
    bool pressed;
  };
  const Case cases[] = {
      {"push button, its last shown column", kPush, kRight, 30, {29, 7}, true},
      {"push button, its first shown column", kPush, kLeft, 20, {21, 7}, true},
      {"push button, its last shown line", kPush, kBottom, 6, {30, 5}, true},
      {"check box under the click, right edge", kCheck, kRight, 35, {25, 7}, true},
      {"beside the check box, right edge", kCheck, kRight, 35, {8, 7}, false},
      {"check box under the click, left edge", kCheck, kLeft, 10, {25, 7}, true},
      {"row header of a push button's row", kPush, kRowHeader, 20, {0, 7}, false},
  };
  for (const Case& c : cases) {
    EditHost host;
    EditGrid& grid = *host.grid;
    grid.resize(140, 240);
    host.Flush();
    grid.SetCurCell(c.column, 0);
    const int row = c.edge == kBottom ? 15 : 2;
    const QSize client = grid.viewport()->size();
    const int fw = grid.FixedColumnWidth();
    // The cell's left and top lines, unscrolled, go where the case shows it.
    const int lineX = grid.AbsoluteLeft(c.column + 1) - 1;
    const int lineY = grid.AbsoluteTop(row + 1) - 1;
    const int hidden = c.edge == kLeft || c.edge == kRowHeader ? c.amount : 0;
    QPoint scroll(c.edge == kRight ? lineX - (client.width() - c.amount) : lineX - (fw - 1 - hidden), 0);
    if (c.edge == kBottom) scroll.setY(lineY - (client.height() - c.amount));
    grid.OnScroll(0xFF05, scroll.x(), true);
    grid.OnScroll(0x05FF, scroll.y(), true);
    host.Flush();
    ASSERT_EQ(grid.ScrollPosition(), scroll) << c.name;

    QPoint at = host.CellRect(c.column, row).topLeft() + c.offset;
    if (c.edge == kRowHeader) at.setX(3);
    // The click falls on what the grid shows of the cell (or of its row header).
    const QRect shown(QPoint(c.edge == kRowHeader ? 0 : fw, grid.HeaderHeight()),
                      QPoint(client.width() - 1, client.height() - 1));
    ASSERT_TRUE(shown.contains(at)) << c.name;
    QSignalSpy commands(&grid, &CQGXGridCtrl::command);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    host.Flush();
    EXPECT_EQ(host.Cell(), QPoint(c.column, row)) << c.name;
    EXPECT_EQ(commands.count(), c.pressed ? 1 : 0) << c.name;
  }
}

TEST(GridEditing, ABarScrollHidesTheEditorAndKeepsItsText) {
  EditHost host;
  EditGrid& grid = *host.grid;
  grid.SetCurCell(kEdit, 1);
  host.TypeText(QStringLiteral("kept"));
  auto* edit = host.EditorAs<CQGXEditCtrl>(kEdit);
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(host.Focus(), static_cast<QWidget*>(&grid));
  EXPECT_TRUE(grid.commits.empty());
  grid.SetCurCell(kEdit, 1);
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->text(), QStringLiteral("kept"));
}

TEST(GridEditing, FocusFromOutsideShowsTheEditorAgain) {
  EditHost host;
  EditGrid& grid = *host.grid;
  auto* other = new QLineEdit(&host.window);
  other->setGeometry(0, 245, 100, 14);
  other->show();
  grid.SetCurCell(kEdit, 2);
  auto* edit = host.EditorAs<CQGXEditCtrl>(kEdit);
  other->setFocus();
  host.Flush();
  EXPECT_TRUE(edit->isVisible());  // the edit stays pending, not ended
  grid.focusChanges.clear();
  grid.setFocus();
  host.Flush();
  EXPECT_EQ(host.Focus(), edit);
  EXPECT_EQ(grid.focusChanges.size(), 1u);
  // From its own editor: nothing more happens.
  grid.focusChanges.clear();
  grid.setFocus();
  host.Flush();
  EXPECT_EQ(host.Focus(), static_cast<QWidget*>(&grid));
  EXPECT_TRUE(grid.focusChanges.empty());
}

TEST(GridEditing, EditCommandsRunOnTheFocusEditor) {
  EditHost host;
  EditGrid& grid = *host.grid;
  QClipboard* clipboard = QGuiApplication::clipboard();
  EXPECT_FALSE(CopyTextToClipboard(QString()));
  EXPECT_FALSE(grid.IsCommandEnabled(ID_EDIT_COPY));  // no editor yet

  grid.SetCurCell(kList, 4);  // row 4 loads item data 1
  EXPECT_TRUE(grid.IsCommandEnabled(ID_EDIT_COPY));
  EXPECT_FALSE(grid.IsCommandEnabled(ID_EDIT_PASTE));
  grid.OnCommand(ID_EDIT_COPY);
  EXPECT_EQ(clipboard->text(), QStringLiteral("网络二"));

  grid.SetCurCell(kEdit, 4);  // "abc", all selected
  EXPECT_TRUE(grid.IsCommandEnabled(ID_EDIT_CUT));
  grid.OnCommand(ID_EDIT_CUT);
  EXPECT_EQ(clipboard->text(), QStringLiteral("abc"));
  auto* edit = host.EditorAs<CQGXEditCtrl>(kEdit);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(grid.IsCommandEnabled(ID_EDIT_UNDO));
  EXPECT_TRUE(grid.IsCommandEnabled(ID_EDIT_PASTE));
  grid.OnCommand(ID_EDIT_PASTE);
  grid.OnCommand(ID_EDIT_PASTE);
  EXPECT_EQ(edit->text(), QStringLiteral("abcabc"));
  grid.OnCommand(ID_EDIT_UNDO);
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  QSignalSpy commands(&grid, &CQGXGridCtrl::command);
  grid.OnCommand(ID_EDIT_COPY);
  EXPECT_EQ(commands.count(), 0);
}

TEST(GridEditing, AClientReListingInsideItsCommitStopsTheMove) {
  EditHost host;
  EditGrid& grid = *host.grid;
  grid.duringCommit = [](EditGrid& g) {
    g.SetRowCount(10, false);
    g.SetCurCell(kEdit, 0);
  };
  QSignalSpy commands(&grid, &CQGXGridCtrl::command);
  grid.SetCurCell(kEdit, 6);
  host.TypeText(QStringLiteral("renamed"));
  // A click on row 3's push button: the commit re-lists, the click is dropped.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, host.CellRect(kPush, 3).center());
  host.Flush();
  EXPECT_EQ(grid.commits.size(), 1u);
  EXPECT_EQ(host.Cell(), QPoint(kEdit, 0));
  EXPECT_EQ(commands.count(), 0);
  EXPECT_TRUE(host.EditorAs<CQGXEditCtrl>(kEdit)->isVisible());
  EXPECT_EQ(host.Focus(), host.Editor(kEdit) ? dynamic_cast<QWidget*>(host.Editor(kEdit)) : nullptr);
}

// A client that lists its rows again inside its commit and puts the focus on
// a row itself, first on its name and then on its button, leaves only the
// button's editor on the screen. An edit box left shown where the focus went
// on stayed over the grid as it scrolled, and each step of the bar copied its
// picture further along its row.
TEST(GridEditing, AFocusMovedInsideACommitLeavesOnlyTheFocusEditorShown) {
  EditHost host;
  EditGrid& grid = *host.grid;
  grid.resize(300, 240);  // the path column lies off to the right
  host.Flush();
  grid.duringCommit = [](EditGrid& g) {
    g.SetRowCount(0, false);
    g.SetRowCount(20, false);
    g.SetCurCell(kEdit, 0);
    g.SetCurCell(kPush, 0);
  };
  grid.SetCurCell(kCheck, 2);
  host.Type(Qt::Key_Space);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, host.CellRect(kList, 4).center());
  host.Flush();
  grid.duringCommit = nullptr;
  EXPECT_EQ(host.Cell(), QPoint(kPush, 0));
  EXPECT_EQ(ShownEditors(grid), QList<QWidget*>{dynamic_cast<QWidget*>(host.Editor(kPush))});

  // The focus goes to a far cell of another row; the bar's arrow scrolls back.
  grid.SetCurCell(kShow, 4);
  host.Flush();
  ASSERT_GT(grid.ScrollPosition().x(), 0);
  ArrowBackToTheLeft(grid);
  EXPECT_EQ(grid.ScrollPosition().x(), 0);
  EXPECT_TRUE(ShownEditors(grid).isEmpty());
  EXPECT_TRUE(ShowsAFullRepaint(grid));
}

TEST(GridEditing, RowsGoneUnderAPendingEditTakeNoText) {
  EditHost host;
  EditGrid& grid = *host.grid;
  grid.SetCurCell(kEdit, 5);
  host.TypeText(QStringLiteral("lost"));
  grid.SetRowCount(0, false);
  EXPECT_FALSE(host.Editor(kEdit)->IsModified());
  EXPECT_FALSE(host.EditorAs<CQGXEditCtrl>(kEdit)->isVisible());
  grid.SetRowCount(20, false);
  grid.SetCurCell(kEdit, 1);
  EXPECT_TRUE(grid.commits.empty());
  EXPECT_EQ(grid.cells[std::make_pair(int(kEdit), 5)].text, QStringLiteral("abc"));
}

TEST(GridEditing, WritesTheEditingPicture) {
  EditHost host;
  host.grid->SetCurCell(kList, 2);
  host.Flush();
  const QString folder = QStringLiteral(QUILLERY_ARTIFACTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  // The focused combo paints itself in the highlight colours inside the focus frame.
  const QRect combo = dynamic_cast<QWidget*>(host.Editor(kList))->geometry();
  const QImage shown = host.grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(shown.save(folder + QStringLiteral("/grid-editing.png")));
  EXPECT_EQ(shown.pixelColor(combo.topLeft()), kFocusFrame);
  EXPECT_EQ(shown.pixelColor(combo.topLeft() + QPoint(1, 1)), kHighlight);
}

}  // namespace
