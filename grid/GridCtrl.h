// The grid as a child window. It paints its viewport itself, keeps its own
// scrolling model (the scroll bars only show it), and takes the keyboard
// focus only when the grid moves its focus cell.
#pragma once

#include <QAbstractScrollArea>
#include <QRegion>

#include "grid/Grid.h"

// The edit commands the grid runs on its focus cell's editor.
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;

class CQGXGridCtrl : public QAbstractScrollArea, public CQGXGrid, private GridOwner {
  Q_OBJECT

 public:
  explicit CQGXGridCtrl(QWidget* parent = nullptr);
  ~CQGXGridCtrl() override;

  // Puts the grid into parent at rect; the id becomes the objectName. An
  // extended style of 0 means a sunken client edge.
  bool Create(uint32_t exStyle, uint32_t style, const QRect& rect, QWidget* parent, int id);
  uint32_t GetStyle() const { return style_; }
  // Ends a pending edit with force while the client is whole; the owner calls
  // it before deleting the grid (the destructor runs it when nobody did).
  void DestroyWindow();

  // A command from an editor (a button's click, by its control id) or the
  // edit commands; a client overrides it to hand commands to its parent first.
  virtual void OnCommand(int id);
  // Whether an edit command can run on the focus cell's editor now.
  bool IsCommandEnabled(int id);

  // A scroll request: the low byte of code is the horizontal one, the high
  // byte the vertical one (0xFF none); 0/1 line, 2/3 page, 5 thumb, 6 top, 7 bottom.
  virtual bool OnScroll(int code, int position, bool doScroll);
  virtual bool OnScrollBy(int dx, int dy, bool doScroll);
  // Mouse positions are client (viewport) coordinates.
  virtual void OnLButtonDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& point);
  virtual void OnLButtonUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& point);
  virtual void OnLButtonDblClk(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& point);
  virtual void OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& point);

 signals:
  void focusChanged();
  void widthChanged();
  void cellChanged(int column, int row);
  void rowsChanged(int rows);
  void command(int id);

 protected:
  // Keys typed into the grid or its editors pass here first.
  virtual bool PreTranslateMessage(QObject* target, QKeyEvent* event);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void PostRowsChanged(int rows) override;
  void SendCellChanged(int column, int row) override;

 private:
  // GridOwner
  uint32_t GridStyle() const override { return style_; }
  QWidget* OwnerWindow() override { return viewport(); }
  QSize ClientSize() const override;
  QSize TrueClientSize() const override;
  int BarExtent() const override;
  bool IsBarShown(Qt::Orientation bar) const override;
  void ShowBars(bool horizontal, bool vertical) override;
  void SetBarRange(Qt::Orientation bar, int last, int page) override;
  void SetBarPos(Qt::Orientation bar, int pos) override;
  void ScrollContents(int dx, int dy, const GridRect& clip) override;
  void Invalidate(const GridRect& r) override;
  void InvalidateAll() override;
  void FocusGrid() override;
  void NotifyFocusChanged() override;
  void NotifyWidthChanged() override;

  void OnBarAction(Qt::Orientation bar, int action);
  void TestResizeBorder(const QPoint& point);
  bool BorderTest(int x, int& column) const;
  void MoveResizeLine(int x);
  void ClearPressedCells();
  // Steps shared by a click and a double click: header press, focus move.
  bool ClickCell(int x, int y, bool doubleClick);
  // Every editor gets the grid's key filter; a button's click becomes a command.
  void AdoptEditor(QWidget* editor);

  uint32_t style_ = WS_CHILD;
  int resizeLineX_ = -1;   // the inverted line while a column is resized
  int wheelRemainder_ = 0;
  bool destroyed_ = false;  // DestroyWindow ran: the grid takes no more input
};
