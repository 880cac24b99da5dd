/*
 * Lets a column that cannot be edited take the same calls as one with a window: data set by
 * SetCellData comes back unchanged from GetCellData, actions with a result report success, and
 * state queries answer false.
 */
#include "grid/CellCtrl.h"

void CQGXCellCtrl::ClickAt(int, int) {}
void CQGXCellCtrl::SetFont(const QFont&, bool) {}
void CQGXCellCtrl::SetModified(bool) {}
bool CQGXCellCtrl::Enable(bool) { return true; }
bool CQGXCellCtrl::Create(uint32_t, QWidget*, int) { return true; }
bool CQGXCellCtrl::Show(int, int, int, int) { return true; }
bool CQGXCellCtrl::Hide() { return true; }
void CQGXCellCtrl::SetCellData(const CellData& data) { cellData_ = data; }
CellData CQGXCellCtrl::GetCellData() const { return cellData_; }
// A cell that cannot be edited never has anything to commit.
bool CQGXCellCtrl::IsModified() const { return false; }
bool CQGXCellCtrl::Validate() { return true; }
bool CQGXCellCtrl::DestroyCtrl() { return true; }
// Stays false even after Enable(true), which reports success but stores nothing.
bool CQGXCellCtrl::IsEnabled() const { return false; }
bool CQGXCellCtrl::CanCut() const { return false; }
bool CQGXCellCtrl::CanCopy() const { return false; }
bool CQGXCellCtrl::CanPaste() const { return false; }
bool CQGXCellCtrl::CanUndo() const { return false; }
void CQGXCellCtrl::Cut() {}
void CQGXCellCtrl::Copy() {}
void CQGXCellCtrl::Paste() {}
void CQGXCellCtrl::Undo() {}
