// The grid with its column model: an ordered array of ColInfo records and a
// row count, the only data the grid keeps for a client.
#pragma once

#include <QString>

#include <vector>

#include "grid/GridCore.h"

class CQGXGrid : public CQGXGridCore {
 public:
  CQGXGrid();
  ~CQGXGrid() override;

  int GetRowCount() const override;
  int GetColumnCount(int row = -1) const override;
  int GetColumnWidth(int column, int row) const override;
  void SetColumnWidth(int column, int row, int width) override;
  // The editor of the column's editor type (0 window-less, 1 edit, 2 button,
  // 3 combo box); none for another type.
  std::unique_ptr<CQGXCellCtrl> CreateCellCtrl(int column, int row, uint32_t style, int id) override;
  void SetCellCtrl(int column, int row, std::unique_ptr<CQGXCellCtrl> ctrl) override;
  CQGXCellCtrl* GetCellCtrl(int column, int row) override;
  uint32_t GetCellCtrlStyle(int column, int row) const override;
  bool CommitCellEdit(int column, int row) override;
  void OnCellCommitted(int column, int row) override;
  bool HasCellImage(int column, int row) const override;
  int GetCellImageKind(int column, int row) const override;
  bool GetCellImageSize(int column, int row, QSize& size) const override;
  CellDrawInfo GetCellDrawInfo(int column, int row) const override;
  CellData GetCellData(int column, int row) override;
  CellData GetHeaderData(int column, int headerRow) override;
  virtual void OnHeaderClick(int column, int headerRow);
  virtual void NotifyHeaderClick(int column, int headerRow);
  virtual int GetCellCtrlId(int column, int row) const;

  // A negative index is refused (std::invalid_argument); one beyond the end appends.
  int InsertColumn(int index, int width, const QString& header, int cellFormat, int headerFormat, int frameType,
                   int frameState, int controlId);
  int AddColumn(int width, const QString& header, int cellFormat, int headerFormat, int frameType, int frameState,
                int controlId);
  // False, and nothing changed, once the column has its editor.
  bool SetColumnCellType(int column, uint8_t type, uint32_t style, int controlId);
  void SetRowCount(int rows, bool notify);
  void SetFont(const QFont& font, bool redraw);
  // The column's record; std::out_of_range outside the model.
  const ColInfo& GetColInfo(int column) const { return ColInfoAt(column); }

 protected:
  // Tells the parent that the row count changed (queued); only when there is a parent.
  virtual void PostRowsChanged(int rows);
  // Tells the parent that an edit was committed.
  virtual void SendCellChanged(int column, int row);
  const ColInfo& ColInfoAt(int column) const;
  ColInfo& ColInfoAt(int column);

  std::vector<ColInfo> columns_;
  int rowCount_ = 0;
  bool hasFocus_ = false;
};
