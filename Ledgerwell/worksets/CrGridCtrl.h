// The work-set grid: one row per work-set file with its title, description,
// finished flag, progress, begin and end times and path. It keeps the texts
// of its cells itself (the grid control keeps none), tells the browser of
// every committed cell and of the rows it hands out, and runs the date-time
// picker for the two time columns.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "Ledgerwell/worksets/WorkSetListing.h"
#include "grid/GridCtrl.h"

class CCrGridCtrl : public CQGXGridCtrl {
  Q_OBJECT

 public:
  enum Column : int {
    COL_USE = 0,
    COL_TITLE = 1,
    COL_DESC = 2,
    COL_FINISHED = 3,
    COL_PROGRESS = 4,
    COL_BEGIN = 5,
    COL_END = 6,
    COL_PATH = 7,
  };
  // The push buttons of the grid's cells.
  enum ButtonId : int {
    ID_TASK_USE = 32855,
    IDC_TIME_BEGIN = 1045,
    IDC_TIME_END = 1046,
  };
  enum MarkKind : int { MARK_NONE = -1, MARK_COPY = 0, MARK_MOVE = 1 };

  explicit CCrGridCtrl(QWidget* parent = nullptr);

  // The configuration in use, whose row takes the focus after a fill.
  void SetConfigFileSource(std::function<QString()> source) { configFile_ = std::move(source); }
  // Shows a file in the file manager, false when nothing could (tests
  // record it instead).
  void SetRevealer(std::function<bool(const QString&)> reveal) { reveal_ = std::move(reveal); }

  // Empties the grid for a new listing.
  void ClearRows();
  // Adds rows of a listing that arrive in name order: in-progress rows go
  // after the in-progress ones shown, finished rows at the end, so the grid
  // keeps its order while a listing runs. The focus stays on its file and
  // the keyboard focus where it is.
  void AddRows(const std::vector<WorkSetRow>& rows);
  // The listing is complete: the configuration's row takes the focus unless
  // the user moved it meanwhile.
  void FinishRows();

  QString CellText(int column, int row) const;
  void SetCellText(int column, int row, const QString& text);
  // Shows a cell's text again, in its editor too when it is the focus cell.
  void ReloadCell(int column, int row);
  // The row whose path cell holds path, or -1.
  int RowOfPath(const QString& path) const;
  // The data row under a point of the viewport, or -1 (header, no row).
  int RowAtPoint(const QPoint& point) const;
  // The path of the focus row; empty when there is no such row.
  QString FocusPath() const;

  // The file marked for a drop and how (MarkKind).
  QString MarkedPath() const { return markedPath_; }
  int MarkedKind() const { return markKind_; }
  void SetMark(const QString& path, int kind);
  void ClearMark() { SetMark(QString(), MARK_NONE); }

  // Asks the picker for the begin (1045) or end (1046) time of the focus row.
  void EditTimeCell(int id);

  std::unique_ptr<CQGXCellCtrl> CreateCellCtrl(int column, int row, uint32_t style, int id) override;
  CellData GetCellData(int column, int row) override;
  bool CommitCellEdit(int column, int row) override;
  CellImage GetCellImage(int column, int row, bool focus) override;
  void OnCommand(int id) override;
  void OnLButtonDblClk(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                       const QPoint& point) override;
  void OnFocusCellChanged(int column, int row) override;

 signals:
  // A cell's edit was committed into the grid's texts (data coordinates).
  void cellCommitted(int column, int row);
  // A cell's data was handed out (drawing included); -1, -1 after a fill.
  void rowChanged(int column, int row);

 private:
  WorkSetRow* RowAt(int row);
  const WorkSetRow* RowAt(int row) const;
  // Puts the focus on a cell for the user without taking the keyboard.
  void PlaceFocus(int column, int row);
  void PickTime(int column, const QString& path, const QString& title, const QString& text);
  void Reveal();

  // In-progress rows come first in the grid, then the finished ones.
  std::vector<WorkSetRow> inProgress_;
  std::vector<WorkSetRow> finished_;
  bool placingFocus_ = false;
  bool userMovedFocus_ = false;
  QString markedPath_;
  int markKind_ = MARK_NONE;
  std::function<QString()> configFile_;
  std::function<bool(const QString&)> reveal_;
};
