// The windowed cell editors the grid moves over its focus cell: an edit
// box, a button (check box, 3-state box or push button) and a combo box
// with the line edit of an editable combo. Each is a Qt control and a
// CQGXCellCtrl; keys it does not use go back to the grid.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "grid/CellCtrl.h"

// Editor styles clients pass (numeric, as their tables give them).
inline constexpr uint32_t WS_VSCROLL = 0x200000;
inline constexpr uint32_t ES_CENTER = 0x1;
inline constexpr uint32_t ES_RIGHT = 0x2;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x80;
inline constexpr uint32_t BS_PUSHBUTTON = 0;
inline constexpr uint32_t BS_CHECKBOX = 2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 3;
inline constexpr uint32_t BS_3STATE = 5;
inline constexpr uint32_t BS_AUTO3STATE = 6;
inline constexpr uint32_t BS_FLAT = 0x8000;
inline constexpr uint32_t CBS_DROPDOWN = 2;
inline constexpr uint32_t CBS_DROPDOWNLIST = 3;

// The text as Unicode text on the clipboard; false for an empty text.
bool CopyTextToClipboard(const QString& text);

// Shared by the windowed editors: placement, enabling, focus hand-over.
class CQGXWindowCellCtrl : public CQGXCellCtrl {
 public:
  explicit CQGXWindowCellCtrl(QWidget& window) : window_(window) {}
  bool Enable(bool enable) override;
  bool IsEnabled() const override;
  bool Hide() override;
  bool DestroyCtrl() override;
  void SetFont(const QFont& font, bool redraw) override;
  // True once after the editor passed the keyboard focus to its grid.
  bool TakeHandedFocus();

 protected:
  bool Attach(uint32_t style, QWidget* parent, int id);
  void Place(const QRect& r);
  // A key the editor does not use goes to `to` (the grid by default).
  void HandBack(const QKeyEvent* event, QWidget* to = nullptr);
  void NoteFocusOut();
  // The grid the editor sits in (the viewport hands its focus to it).
  QWidget* GridWindow() const;

  QWidget& window_;
  uint32_t style_ = 0;
  bool forcedModified_ = false;
  bool handedFocus_ = false;
};

class CQGXEditCtrl : public QLineEdit, public CQGXWindowCellCtrl {
 public:
  CQGXEditCtrl();
  bool Create(uint32_t style, QWidget* parent, int id) override;
  bool Show(int x, int y, int width, int height) override;
  void SetCellData(const CellData& data) override;
  CellData GetCellData() const override;
  bool IsModified() const override;
  void SetModified(bool modified) override;
  bool CanCut() const override;
  bool CanCopy() const override;
  bool CanPaste() const override;
  bool CanUndo() const override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void Undo() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class CQGXButtonCtrl : public QAbstractButton, public CQGXWindowCellCtrl {
 public:
  explicit CQGXButtonCtrl(bool pushButton);
  bool Create(uint32_t style, QWidget* parent, int id) override;
  bool Show(int x, int y, int width, int height) override;
  void ClickAt(int x, int y) override;
  void SetCellData(const CellData& data) override;
  CellData GetCellData() const override;
  bool IsModified() const override;
  void SetModified(bool modified) override;
  int CheckState() const { return state_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool ThreeState() const;
  void OnClicked();

  bool pushButton_;
  uint8_t state_ = 0;
  uint8_t remembered_ = 0;
  QPoint cellOffset_;  // the button's place inside its cell
};

class CQGXComboBoxCtrl;

// The line edit of an editable combo: its navigation keys go to the combo.
class CQGXComboEditCtrl : public QLineEdit {
 public:
  explicit CQGXComboEditCtrl(CQGXComboBoxCtrl& combo);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  CQGXComboBoxCtrl& combo_;
};

class CQGXComboBoxCtrl : public QComboBox, public CQGXWindowCellCtrl {
 public:
  CQGXComboBoxCtrl();
  bool Create(uint32_t style, QWidget* parent, int id) override;
  bool Show(int x, int y, int width, int height) override;
  void SetFont(const QFont& font, bool redraw) override;
  void SetCellData(const CellData& data) override;
  CellData GetCellData() const override;
  bool IsModified() const override;
  void SetModified(bool modified) override;
  bool CanCut() const override;
  bool CanCopy() const override;
  bool CanPaste() const override;
  bool CanUndo() const override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void Undo() override;
  CQGXComboEditCtrl* InnerEdit() const { return innerEdit_; }
  // The text the closed combo shows: the chosen item's, or the loaded text.
  QString WindowText() const;
  void HandBackFromEdit(const QKeyEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showPopup() override;
  void hidePopup() override;

 private:
  CQGXComboEditCtrl* innerEdit_ = nullptr;
  QString loadedText_;      // shown while no item is chosen
  QString rememberedText_;  // the text as loaded or last committed
  bool dropped_ = false;
};
