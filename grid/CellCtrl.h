// The cell editor interface, and the editor of cells that show text but
// cannot be edited: it keeps only the data it was given and has no window.
#pragma once

#include <cstdint>

#include "grid/GridTypes.h"

class QWidget;

class CQGXCellCtrl {
 public:
  CQGXCellCtrl() = default;
  CQGXCellCtrl(const CQGXCellCtrl&) = delete;
  CQGXCellCtrl& operator=(const CQGXCellCtrl&) = delete;
  virtual ~CQGXCellCtrl() = default;

  // The click that made the cell the focus cell, as an offset inside the cell.
  virtual void ClickAt(int x, int y);
  virtual void SetFont(const QFont& font, bool redraw);
  virtual void SetModified(bool modified);
  virtual bool Enable(bool enable);
  virtual bool Create(uint32_t style, QWidget* parent, int id);
  // Over the cell (grid client coordinates), enabled, shown and focused.
  virtual bool Show(int x, int y, int width, int height);
  virtual bool Hide();
  // Loads a cell; the loaded value counts as not modified.
  virtual void SetCellData(const CellData& data);
  virtual CellData GetCellData() const;
  virtual bool IsModified() const;
  virtual bool Validate();
  virtual bool DestroyCtrl();
  virtual bool IsEnabled() const;
  virtual bool CanCut() const;
  virtual bool CanCopy() const;
  virtual bool CanPaste() const;
  virtual bool CanUndo() const;
  virtual void Cut();
  virtual void Copy();
  virtual void Paste();
  virtual void Undo();

  // The grid's focus frame, which the combo box draws around itself.
  void SetFocusFrame(const FocusFrame* frame) { focusFrame_ = frame; }

 protected:
  const FocusFrame* focusFrame_ = nullptr;
  CellData cellData_;
};
