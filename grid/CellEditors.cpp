/*
 * Puts Qt controls over grid cells as editors. Create parents a hidden control, SetCellData loads
 * it and sets the baseline for IsModified, Show places and focuses it, and GetCellData reads the
 * result. Key handlers keep the keys the control uses, swallow some, and post navigation keys to
 * the grid through HandBack; an editable combo's inner edit posts them to the combo first, which
 * passes them on. Focus-out handlers note whether the grid gained the focus, for TakeHandedFocus
 * to report once.
 */
#include "grid/CellEditors.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

#include "grid/GridDraw.h"

namespace {

constexpr int kComboTextFormat = 0x8824;  // DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS

// Qt reports Shift+Tab as Key_Backtab and the keypad's Enter as Key_Enter, so each needs its own
// test.
bool IsTabOrEnter(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsPageKey(int key) {
  return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home;
}

// Keys a text field always uses, also where they change nothing (BackSpace
// at the start of the text): they never leave the cell.
bool IsTextKey(int key) {
  return key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

bool IsArrow(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The edit's Left and Right stay inside the text; at its ends they move the grid.
bool EditKeepsArrow(const QLineEdit& edit, int key) {
  const int caret = edit.cursorPosition();
  const int length = static_cast<int>(edit.text().length());
  if (length == 0) return false;
  // Callers pass only Left or Right, so any key but Left is read as Right. In "abc" with the caret
  // at 3, Right leaves the cell and Left stays; at 0 it is the other way round.
  return key == Qt::Key_Left ? caret > 0 : caret < length;
}

// Keys of a text field that move between cells: the page keys, and Left
// and Right where the caret cannot move further (Up and Down are the
// caller's: the combo's edit keeps them with Shift).
bool EditHandsBack(const QLineEdit& edit, int key) {
  if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) return true;
  return (key == Qt::Key_Left || key == Qt::Key_Right) && !EditKeepsArrow(edit, key);
}

bool ClipboardHasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

}  // namespace

bool CopyTextToClipboard(const QString& text) {
  if (text.isEmpty()) return false;
  QGuiApplication::clipboard()->setText(text);
  return true;
}

// ---- shared window behaviour ----

bool CQGXWindowCellCtrl::Attach(uint32_t style, QWidget* parent, int id) {
  style_ = style;
  // The object name carries the id as decimal text: 1903 becomes "1903".
  window_.setObjectName(QString::number(id));
  // An explicit hide keeps Qt from showing the control along with its parent; it appears only when
  // Show is called.
  window_.hide();
  // The parent now owns the control in Qt's sense, while the grid's column holds the same object
  // in a unique_ptr. The editor must be deleted or detached before the parent goes, or it would be
  // deleted twice.
  window_.setParent(parent);
  window_.setGeometry(0, 0, 0, 0);
  return true;
}

bool CQGXWindowCellCtrl::Enable(bool enable) {
  window_.setEnabled(enable);
  return true;
}

bool CQGXWindowCellCtrl::IsEnabled() const { return window_.isEnabled(); }

// The focus goes to the grid before the editor is disabled, so that Qt does
// not hand it to the next widget of the dialog.
bool CQGXWindowCellCtrl::Hide() {
  QWidget* focus = QApplication::focusWidget();
  QWidget* grid = GridWindow();
  // isAncestorOf also catches focus held by a child widget of the control.
  if (focus && grid && (focus == &window_ || window_.isAncestorOf(focus))) grid->setFocus(Qt::OtherFocusReason);
  window_.setEnabled(false);
  window_.hide();
  window_.setGeometry(0, 0, 0, 0);
  return true;
}

// Only detaches the control; the object is deleted by its holder, as the grid's destructor does
// right after this call.
bool CQGXWindowCellCtrl::DestroyCtrl() {
  window_.hide();
  window_.setParent(nullptr);
  return true;
}

void CQGXWindowCellCtrl::SetFont(const QFont& font, bool) { window_.setFont(font); }

// Reading clears the flag, so one hand-over is reported once; a later focus loss to another widget
// overwrites it with false.
bool CQGXWindowCellCtrl::TakeHandedFocus() {
  const bool handed = handedFocus_;
  handedFocus_ = false;
  return handed;
}

// Qt's focus events do not name the other window: the editor notes here
// whether the focus went to its own grid.
void CQGXWindowCellCtrl::NoteFocusOut() {
  // Qt updates focusWidget() before it delivers the focus-out event, so this is the widget gaining
  // the focus, or null if none does.
  QWidget* focus = QApplication::focusWidget();
  handedFocus_ = focus && focus == GridWindow();
}

// A parent without a focus proxy counts as the grid itself; an editor without a parent has no
// grid, and the result is null.
QWidget* CQGXWindowCellCtrl::GridWindow() const {
  QWidget* parent = window_.parentWidget();
  return parent && parent->focusProxy() ? parent->focusProxy() : parent;
}

void CQGXWindowCellCtrl::Place(const QRect& r) {
  window_.setGeometry(r);
  // A disabled widget cannot take the focus, and Hide leaves the control disabled, so enabling
  // comes before setFocus.
  window_.setEnabled(true);
  window_.show();
  window_.setFocus(Qt::OtherFocusReason);
}

// Posts a copy, since the original event ends with the handler; Qt deletes the copy after
// delivery. The target therefore acts after the editor's handler has returned. The copy has no
// text, so it moves but types nothing. Callers still accept the original, or Qt would offer it to
// the parents as well. Without a target the key is dropped.
void CQGXWindowCellCtrl::HandBack(const QKeyEvent* event, QWidget* to) {
  if (!to) to = GridWindow();
  if (!to) return;
  QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, event->key(), event->modifiers(), QString(),
                                                event->isAutoRepeat(), static_cast<ushort>(event->count())));
}

// ---- edit box ----

CQGXEditCtrl::CQGXEditCtrl() : CQGXWindowCellCtrl(static_cast<QWidget&>(*this)) {}

bool CQGXEditCtrl::Create(uint32_t style, QWidget* parent, int id) {
  setFrame(false);
  // Centring wins when both alignment bits are set; with neither, Qt's left alignment stays.
  if (style & ES_CENTER) setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  else if (style & ES_RIGHT) setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return Attach(style, parent, id);
}

bool CQGXEditCtrl::Show(int x, int y, int width, int height) {
  // A cell at (10, 40) of 100 by 20 gives a field at (12, 42) of 97 by 17: two pixels stay free at
  // the left and top, one at the right and bottom.
  Place(QRect(x + 2, y + 2, width - 3, height - 3));
  return true;
}

void CQGXEditCtrl::SetCellData(const CellData& data) {
  cellData_ = data;
  forcedModified_ = false;
  // setText also clears the undo history, so Esc cannot bring back text from the cell loaded
  // before.
  setText(data.text);
  setModified(false);
  // With everything selected, the first character typed replaces the loaded text.
  selectAll();
}

// Only the text is edited; the value goes back as it was loaded.
CellData CQGXEditCtrl::GetCellData() const { return {text(), cellData_.value}; }
// Qt's own flag, not a comparison of texts: a letter typed and deleted again still counts as a
// change.
bool CQGXEditCtrl::IsModified() const { return isModified(); }
void CQGXEditCtrl::SetModified(bool modified) { setModified(modified); }
bool CQGXEditCtrl::CanCut() const { return hasSelectedText(); }
bool CQGXEditCtrl::CanCopy() const { return hasSelectedText(); }
bool CQGXEditCtrl::CanPaste() const { return ClipboardHasText(); }
bool CQGXEditCtrl::CanUndo() const { return isUndoAvailable(); }
void CQGXEditCtrl::Cut() { cut(); }
void CQGXEditCtrl::Copy() { copy(); }
void CQGXEditCtrl::Paste() { paste(); }
void CQGXEditCtrl::Undo() { undo(); }

void CQGXEditCtrl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // An ignored key would be offered to the parent widgets, where Enter can press a dialog's
  // default button.
  if (IsTabOrEnter(key)) return event->accept();
  if (key == Qt::Key_Escape) {
    // Esc takes back the last change and never reaches the dialog.
    if (CanUndo()) Undo();
    return event->accept();
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down || EditHandsBack(*this, key)) {
    HandBack(event);
    return event->accept();
  }
  QLineEdit::keyPressEvent(event);
  // The accept follows the base call, which may have marked the event as ignored.
  if (IsTextKey(key)) event->accept();
}

void CQGXEditCtrl::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  // Swallowed whether the press was used here or handed back, because HandBack sends presses only.
  if (IsTabOrEnter(key) || IsPageKey(key) || IsArrow(key)) return event->accept();
  QLineEdit::keyReleaseEvent(event);
}

void CQGXEditCtrl::focusOutEvent(QFocusEvent* event) {
  // Set before the base handler emits editingFinished, so a slot on that signal can already read
  // the flag.
  NoteFocusOut();
  QLineEdit::focusOutEvent(event);
}

// ---- button ----

CQGXButtonCtrl::CQGXButtonCtrl(bool pushButton)
    : CQGXWindowCellCtrl(static_cast<QWidget&>(*this)), pushButton_(pushButton) {
  // Mouse, keyboard and ClickAt all end in Qt's clicked signal, so a click changes the state in
  // this one place.
  connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

bool CQGXButtonCtrl::Create(uint32_t style, QWidget* parent, int id) { return Attach(style, parent, id); }

bool CQGXButtonCtrl::ThreeState() const {
  // All bits of 5 or of 6 must be set. An auto check box has style 3, and 3 & 5 is 1 while 3 & 6
  // is 2, so it passes neither test.
  return (style_ & BS_3STATE) == BS_3STATE || (style_ & BS_AUTO3STATE) == BS_AUTO3STATE;
}

// Auto styles change their state on a click; a 3-state box goes 0, 1, 2, 0.
void CQGXButtonCtrl::OnClicked() {
  // The low four bits hold the button kind; a flag such as BS_FLAT lies above them, so 0x8003
  // gives 3. Kinds without an auto style keep their state on a click.
  const uint32_t kind = style_ & 0xF;
  if (kind == BS_AUTOCHECKBOX) state_ = state_ ? 0 : 1;
  else if (kind == BS_AUTO3STATE) state_ = static_cast<uint8_t>((state_ + 1) % 3);
  update();
}

bool CQGXButtonCtrl::Show(int x, int y, int width, int height) {
  QRect r(x + 2, y + 2, width - 3, height - 3);
  // A box without text is at most 13 pixels wide and placed near the middle: in a cell 60 wide at
  // x = 10 it starts at 10 + 2 + 22 = 34. In a cell 12 wide the shift is held at 0 and the width
  // becomes 9. The text decides this, so it must be loaded before Show.
  if (text().isEmpty() && !pushButton_)
    r = QRect(x + 2 + std::max(0, (width - 16) / 2), y + 2, std::min(width - 3, 13), height - 3);
  cellOffset_ = r.topLeft() - QPoint(x, y);
  Place(r);
  return true;
}

// The click that made the cell current presses the button too, where it
// falls on the button.
void CQGXButtonCtrl::ClickAt(int x, int y) {
  // Turns the cell offset into button coordinates with the place the last Show stored: at offset
  // (24, 2) a click at (30, 8) becomes (6, 6).
  const QPoint at = QPoint(x, y) - cellOffset_;
  if (!rect().contains(at)) return;
  const QPoint global = mapToGlobal(at);
  // A full press and release runs Qt's normal click path. sendEvent delivers at once, so these
  // events can live on the stack, unlike the one HandBack posts.
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(this, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(this, &release);
}

void CQGXButtonCtrl::SetCellData(const CellData& data) {
  cellData_ = data;
  forcedModified_ = false;
  setText(data.text);
  // A value of 2 counts only for a 3-state style; in a plain check box it loads as 0, as does -1.
  state_ = data.value == 1 ? 1 : (data.value == 2 && ThreeState()) ? 2 : 0;
  remembered_ = state_;
  update();
}

CellData CQGXButtonCtrl::GetCellData() const { return {text(), state_}; }
bool CQGXButtonCtrl::IsModified() const { return forcedModified_ || remembered_ != state_; }

void CQGXButtonCtrl::SetModified(bool modified) {
  forcedModified_ = modified;
  // The current state becomes the new baseline, so a later click back to the state first loaded
  // counts as a change.
  if (!modified) remembered_ = state_;
}

void CQGXButtonCtrl::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  dc.fillRect(rect(), palette().color(QPalette::Base));
  QStyleOptionButton opt;
  // initFrom overwrites the option's state, so the flags below are added after it.
  opt.initFrom(this);
  opt.text = text();
  if (isDown()) opt.state |= QStyle::State_Sunken;
  if (pushButton_) {
    if (style_ & BS_FLAT) opt.features |= QStyleOptionButton::Flat;
    else opt.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButton, &opt, &dc, this);
    return;
  }
  opt.state |= state_ == 1 ? QStyle::State_On : state_ == 2 ? QStyle::State_NoChange : QStyle::State_Off;
  style()->drawControl(QStyle::CE_CheckBox, &opt, &dc, this);
}

void CQGXButtonCtrl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Tab and Enter are handed back here too, while the edit box swallows them. Arrows must not
  // reach QAbstractButton, which would use them to move the focus among neighbouring buttons.
  if (IsTabOrEnter(key) || IsPageKey(key) || IsArrow(key)) {
    HandBack(event);
    return event->accept();
  }
  QAbstractButton::keyPressEvent(event);
}

void CQGXButtonCtrl::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  if (IsTabOrEnter(key) || IsPageKey(key) || IsArrow(key)) return event->accept();
  QAbstractButton::keyReleaseEvent(event);
}

void CQGXButtonCtrl::focusOutEvent(QFocusEvent* event) {
  NoteFocusOut();
  QAbstractButton::focusOutEvent(event);
}

// ---- combo box ----

CQGXComboEditCtrl::CQGXComboEditCtrl(CQGXComboBoxCtrl& combo) : combo_(combo) { setFrame(false); }

void CQGXComboEditCtrl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (IsTabOrEnter(key) || key == Qt::Key_Escape) return event->accept();
  // With Shift, Up and Down are not navigation and go on to Qt's own handling, matching the
  // combo's key handler.
  const bool shiftedUpDown = (key == Qt::Key_Up || key == Qt::Key_Down) && (event->modifiers() & Qt::ShiftModifier);
  if (((key == Qt::Key_Up || key == Qt::Key_Down) && !shiftedUpDown) || EditHandsBack(*this, key)) {
    combo_.HandBackFromEdit(event);
    return event->accept();
  }
  QLineEdit::keyPressEvent(event);
  if (IsTextKey(key)) event->accept();
}

void CQGXComboEditCtrl::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool shifted = event->modifiers() & Qt::ShiftModifier;
  if (IsTabOrEnter(key) || IsPageKey(key) || key == Qt::Key_Left || key == Qt::Key_Right ||
      ((key == Qt::Key_Up || key == Qt::Key_Down) && !shifted))
    return event->accept();
  QLineEdit::keyReleaseEvent(event);
}

CQGXComboBoxCtrl::CQGXComboBoxCtrl() : CQGXWindowCellCtrl(static_cast<QWidget&>(*this)) {
  setMaxVisibleItems(6);
  connect(this, &QComboBox::currentIndexChanged, this, [this] { update(); });
}

bool CQGXComboBoxCtrl::Create(uint32_t style, QWidget* parent, int id) {
  // The low two bits tell the kinds apart: 0x200002 gives 2 and gets an edit, CBS_DROPDOWNLIST
  // gives 3 and gets none. A null innerEdit_ marks the list-only combo everywhere else.
  if ((style & 0x3) == CBS_DROPDOWN) {
    setEditable(true);
    innerEdit_ = new CQGXComboEditCtrl(*this);
    innerEdit_->setObjectName(QStringLiteral("1001"));
    // The combo takes ownership of the edit and deletes the one setEditable made; innerEdit_ only
    // borrows it.
    setLineEdit(innerEdit_);
  }
  return Attach(style, parent, id);
}

bool CQGXComboBoxCtrl::Show(int x, int y, int width, int height) {
  setGeometry(x + 1, y + 1, width - 1, height - 1);
  // In a cell of 100 by 20 the edit is 80 wide, which leaves the right end free for the arrow that
  // paintEvent draws.
  if (innerEdit_) innerEdit_->setGeometry(1, 1, width - height, height - 3);
  setEnabled(true);
  if (width > 2) show();
  setFocus(Qt::OtherFocusReason);
  return true;
}

void CQGXComboBoxCtrl::SetFont(const QFont& font, bool) {
  setFont(font);
  if (innerEdit_) innerEdit_->setFont(font);
}

// An item is chosen by its data, the last of several equal ones; a value
// that names no item chooses none and shows the loaded text.
void CQGXComboBoxCtrl::SetCellData(const CellData& data) {
  cellData_ = data;
  forcedModified_ = false;
  loadedText_ = data.text;
  // The loop runs to the end: with item data 5, 7, 5 and value 5 it chooses index 2. A value of -1
  // skips the search, even if an item carries -1.
  int chosen = -1;
  if (data.value != -1)
    for (int i = 0; i < count(); ++i)
      if (itemData(i).toInt() == data.value) chosen = i;
  setCurrentIndex(chosen);
  if (innerEdit_) setEditText(chosen >= 0 ? itemText(chosen) : data.text);
  // Read after index and edit text are set, so the baseline is exactly what the combo shows.
  rememberedText_ = WindowText();
  update();
}

QString CQGXComboBoxCtrl::WindowText() const {
  if (innerEdit_) return innerEdit_->text();
  return currentIndex() >= 0 ? itemText(currentIndex()) : loadedText_;
}

CellData CQGXComboBoxCtrl::GetCellData() const {
  // The value follows the current index and the text follows the edit, so text typed over a chosen
  // item can come back with that item's value.
  return {WindowText(), currentIndex() >= 0 ? itemData(currentIndex()).toInt() : -1};
}

// Compares texts, so a letter typed and deleted again leaves the combo unmodified, unlike the edit
// box.
bool CQGXComboBoxCtrl::IsModified() const { return forcedModified_ || WindowText() != rememberedText_; }

void CQGXComboBoxCtrl::SetModified(bool modified) {
  forcedModified_ = modified;
  if (!modified) rememberedText_ = WindowText();
}

bool CQGXComboBoxCtrl::CanCut() const { return innerEdit_ && innerEdit_->hasSelectedText(); }
// A list-only combo has no selection; Copy takes the whole text shown.
bool CQGXComboBoxCtrl::CanCopy() const { return innerEdit_ ? innerEdit_->hasSelectedText() : !WindowText().isEmpty(); }
bool CQGXComboBoxCtrl::CanPaste() const { return innerEdit_ && ClipboardHasText(); }
bool CQGXComboBoxCtrl::CanUndo() const { return innerEdit_ && innerEdit_->isUndoAvailable(); }

void CQGXComboBoxCtrl::Cut() {
  if (innerEdit_) innerEdit_->cut();
}

void CQGXComboBoxCtrl::Copy() {
  if (innerEdit_) innerEdit_->copy();
  else CopyTextToClipboard(WindowText());
}

void CQGXComboBoxCtrl::Paste() {
  if (innerEdit_) innerEdit_->paste();
}

void CQGXComboBoxCtrl::Undo() {
  if (innerEdit_) innerEdit_->undo();
}

// Posts to the combo itself, whose keyPressEvent then posts the key on to the grid.
void CQGXComboBoxCtrl::HandBackFromEdit(const QKeyEvent* event) { HandBack(event, this); }

void CQGXComboBoxCtrl::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  GridRect r = GridRect::From(rect());
  if (focusFrame_) focusFrame_->Draw(dc, r);
  r = r.Deflated(1);
  if (r.IsEmpty()) return;
  // The focus may sit on the combo or on its inner edit; both count.
  const bool focused = hasFocus() || (innerEdit_ && innerEdit_->hasFocus());
  const QPalette& colors = palette();
  dc.fillRect(r.ToQRect(), colors.color(focused ? QPalette::Highlight : QPalette::Base));
  dc.setPen(colors.color(focused ? QPalette::HighlightedText : QPalette::Text));
  dc.setFont(font());
  GridRect text = r;
  text.left += 1;
  DrawGridText(dc, text, WindowText(), kComboTextFormat);
  // The arrow is as wide as it is high, but never starts left of the area: from 1 to 31 at height
  // 17 it starts at 14, from 1 to 11 at 1.
  const GridRect arrow{std::max(r.left, r.right - r.Height()), r.top, r.right, r.bottom};
  DrawFrameControl(dc, arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (dropped_ ? DFCS_PUSHED : 0));
}

void CQGXComboBoxCtrl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (IsTabOrEnter(key) || key == Qt::Key_Escape) return event->accept();
  const bool upDown = key == Qt::Key_Up || key == Qt::Key_Down;
  // Home and End leave the cell here, while the inner edit keeps them. Up and Down step through
  // the items only with Shift.
  if (IsPageKey(key) || key == Qt::Key_Left || key == Qt::Key_Right ||
      (upDown && !(event->modifiers() & Qt::ShiftModifier))) {
    HandBack(event);
    return event->accept();
  }
  QComboBox::keyPressEvent(event);
}

void CQGXComboBoxCtrl::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool upDown = key == Qt::Key_Up || key == Qt::Key_Down;
  if (IsTabOrEnter(key) || IsPageKey(key) || key == Qt::Key_Left || key == Qt::Key_Right ||
      (upDown && !(event->modifiers() & Qt::ShiftModifier)))
    return event->accept();
  QComboBox::keyReleaseEvent(event);
}

void CQGXComboBoxCtrl::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // paintEvent picks its colours by focus, so gaining or losing it needs a repaint.
  update();
}

void CQGXComboBoxCtrl::focusOutEvent(QFocusEvent* event) {
  NoteFocusOut();
  QComboBox::focusOutEvent(event);
  update();
}

void CQGXComboBoxCtrl::showPopup() {
  // Set before the list opens, since paintEvent reads it to draw the arrow pushed.
  dropped_ = true;
  update();
  QComboBox::showPopup();
}

void CQGXComboBoxCtrl::hidePopup() {
  QComboBox::hidePopup();
  dropped_ = false;
  update();
}
