// The work-set browser (dialog 137, "选择"): the folder tree of the work-set
// root at the left, the work-set grid at the right. The user edits a work
// set's description, progress and times in the grid, renames, copies, moves
// and deletes work-set files through the context menu, shows a file in the
// file manager with a double click, and puts a work set in use with the
// row's "使用" button. Made hidden once at start-up; closing only hides it.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

#include "Ledgerwell/window/WindowDrag.h"
#include "Ledgerwell/worksets/FolderTreeRead.h"
#include "Ledgerwell/worksets/WorkSetListing.h"

class CConfiguration;
class CCrGridCtrl;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class WindowServices;

class CFileItemSelect : public QDialog {
  Q_OBJECT

 public:
  enum Control : int {
    IDC_FOLDER_TREE = 1024,
    IDC_WORKSET_GRID = 1026,
    IDC_PROPERTY_PANE = 1058,
  };
  // Menu 138 "项目列表".
  enum Command : int {
    ID_TASK_MARK = 32850,
    ID_TASK_MOVE = 32853,
    ID_TASK_DROP = 32854,
    ID_TASK_USE = 32855,
    ID_TASK_DONE = 32858,
    ID_TASK_DELETE = 32862,
    ID_TASK_PROPERTIES = 32863,
  };
  // What a tree item stands for.
  enum TreeKind : int { TREE_ROOT, TREE_FOLDER, TREE_CATEGORIES, TREE_ALL, TREE_IN_PROGRESS, TREE_FINISHED };

  // The configuration is the one a deleted work set in use is taken from.
  CFileItemSelect(WindowServices& window, CConfiguration& configuration, QWidget* parent);
  ~CFileItemSelect() override;

  // Makes the grid and, with a root, the folder tree; false when the grid
  // cannot be made.
  bool OnInitDialog();

  void SetRoot(const QString& root) { root_ = root; }
  QString Root() const { return root_; }
  // The tree of the root's folders, read beside the window; the
  // configuration's folder is chosen once read.
  void RefillTree();
  // Lists the folder's work sets: in-progress rows first, then finished ones.
  void ListWorkSets(const QString& folder, bool recursive, bool inProgress, bool finished);
  // The folder tree is still read or a listing is still adding rows.
  bool IsListing() const;
  // The work set the "使用" button chose last.
  QString ChosenWorkSet() const { return chosen_; }

  // A committed cell is written to its work-set file.
  void OnCellEdited(int column, int row);
  // The context menu's commands and the grid's "使用" button, for the focus row.
  void OnCommand(int id);

  CCrGridCtrl* Grid() const { return grid_; }
  QTreeWidget* Tree() const { return tree_; }
  QMenu* ContextMenu() const { return menu_.get(); }
  QWidget* PropertyPane() const { return pane_; }
  // The splitter between the tree and the grid; its position is kept in the
  // settings once a drag ends.
  QSplitter* Splitter() const { return splitter_; }
  int TreeWidth() const;

 signals:
  // "使用" chose a work set: the window puts it in use.
  void workSetChosen();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Enter keeps the browser open.
  void accept() override {}

 private:
  class Busy;

  void CreateMenu();
  void Layout();
  // Empties the tree and starts reading the root's folders; chooseWanted
  // chooses the configuration's folder once they are read.
  void StartTree(bool chooseWanted);
  void OnTreeRead(const FolderTree& read);
  // Says why the tree is not whole (cut at its bound, or a failure), once.
  void TellTreeNote();
  QTreeWidgetItem* AddTreeItem(QTreeWidgetItem* parent, const QString& text, TreeKind kind,
                               const QString& path = {});
  // Lists again for the tree's current item (none counts as the root).
  void ReList();
  void ReListAfterCommit();
  void ListSelection();
  void OnRowsRead(const std::vector<WorkSetRow>& rows);
  void Rename(const QString& path, const QString& title);
  // A command for the work set at path (the focus row's when it was given).
  void Act(int id, const QString& path);
  // Copies or moves the marked file into the folder of focus.
  void DropBeside(const QString& focus);
  void Delete(const QString& path);
  void Use(const QString& path);
  // A right-click's row becomes the focus row; false when the grid could not
  // put the focus there (its rows were listed again meanwhile).
  bool FocusRowAt(const QPoint& globalPos);
  void TogglePropertyPane();
  void SaveTreeWidth();
  // The configuration in use was renamed or moved: the new path stays in use.
  void FollowMovedConfig(const QString& from, const QString& to);
  QString ConfigFile() const;

  WindowServices& window_;
  CConfiguration& configuration_;
  QString root_;
  QString chosen_;
  CCrGridCtrl* grid_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QWidget* pane_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTimer saveTreeWidth_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<CFolderTreeRead> treeRead_;
  std::unique_ptr<CWorkSetListing> listing_;
  bool chooseWanted_ = false;
  QString treeNote_;
  // The user chose a tree item since the tree was emptied.
  bool treeChosen_ = false;
  bool showInProgress_ = true;
  bool showFinished_ = true;
  CWindowDrag drag_;
  bool paneShown_ = false;
  // A re-list asked for while a commit or another re-list runs waits for it.
  int busy_ = 0;
  bool reListPending_ = false;
  // Counts the listings started, so a later re-list knows it is needless.
  unsigned listSerial_ = 0;
  bool closing_ = false;
};
