#include "Ledgerwell/worksets/FileItemSelect.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>
#include <utility>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/config/Configuration.h"
#include "Ledgerwell/worksets/CrGridCtrl.h"
#include "Ledgerwell/worksets/WorkSetFile.h"
#include "common/DirectoryFiles.h"
#include "common/SettingsTable.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using platform::ui::Named;

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 520;
constexpr int kMargin = 4;  // free surface to drag the window by
constexpr int kTreeWidth = 220;  // until the user drags the splitter
constexpr int kSaveDelayMs = 300;   // a drag writes its end position once
constexpr int kPaneWidth = 220;
constexpr int kKindRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

}  // namespace

// Commits and re-lists nest (a commit can ask for a re-list, a re-list ends
// the pending edit first); a re-list asked for inside runs once when the
// outermost one is done.
class CFileItemSelect::Busy {
 public:
  explicit Busy(CFileItemSelect& browser) : browser_(browser) { ++browser_.busy_; }
  ~Busy() {
    if (--browser_.busy_ == 0 && browser_.reListPending_) browser_.ReList();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  CFileItemSelect& browser_;
};

CFileItemSelect::CFileItemSelect(WindowServices& window, CConfiguration& configuration,
                                 QWidget* parent)
    : QDialog(parent, Qt::Tool), window_(window), configuration_(configuration), drag_(*this) {
  setObjectName(QStringLiteral("137"));
  setWindowTitle(QStringLiteral("选择"));
  resize(kWidth, kHeight);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  tree_ = Named(new QTreeWidget(splitter_), IDC_FOLDER_TREE);
  tree_->setHeaderHidden(true);
  // Deep folders keep their whole names: the column grows with them and the
  // tree scrolls sideways.
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  splitter_->addWidget(tree_);
  splitter_->setStretchFactor(0, 0);
  saveTreeWidth_.setSingleShot(true);
  saveTreeWidth_.setInterval(kSaveDelayMs);
  connect(&saveTreeWidth_, &QTimer::timeout, this, &CFileItemSelect::SaveTreeWidth);
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { saveTreeWidth_.start(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    treeChosen_ = true;
    ReList();
  });
  auto* pane = Named(new QFrame(this), IDC_PROPERTY_PANE);
  pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  pane->hide();
  pane_ = pane;
  CreateMenu();
  treeRead_ = std::make_unique<CFolderTreeRead>();
  connect(treeRead_.get(), &CFolderTreeRead::read, this, &CFileItemSelect::OnTreeRead);
  listing_ = std::make_unique<CWorkSetListing>();
  connect(listing_.get(), &CWorkSetListing::rowsRead, this, &CFileItemSelect::OnRowsRead);
  connect(listing_.get(), &CWorkSetListing::done, this, [this] { grid_->FinishRows(); });
}

// The grid's pending edit is written while the browser is still whole.
CFileItemSelect::~CFileItemSelect() {
  closing_ = true;
  treeRead_.reset();
  listing_.reset();
  if (!grid_) return;
  grid_->DestroyWindow();
  delete grid_;
}

void CFileItemSelect::CreateMenu() {
  menu_ = std::make_unique<QMenu>(QStringLiteral("项目列表"));
  menu_->setObjectName(QStringLiteral("138"));
  const std::pair<int, const char*> items[] = {
      {ID_TASK_MARK, "标记任务[&C]"}, {ID_TASK_MOVE, "移动任务[&X]"},
      {ID_TASK_DROP, "放下任务[&P]"}, {ID_TASK_DONE, "完成任务"},
      {ID_TASK_DELETE, "删除任务[&D]"}, {ID_TASK_PROPERTIES, "属性"},
  };
  for (const auto& [id, text] : items) menu_->addAction(QString::fromUtf8(text))->setData(id);
  QAction* properties = menu_->actions().back();
  properties->setCheckable(true);
  properties->setChecked(true);
  properties->setEnabled(false);
}

bool CFileItemSelect::OnInitDialog() {
  grid_ = new CCrGridCtrl(this);
  if (!grid_->Create(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | GRS_ROWSELECT | GRS_THINHEADER, QRect(),
                     this, IDC_WORKSET_GRID))
    return false;
  splitter_->addWidget(grid_);
  splitter_->setStretchFactor(1, 1);
  grid_->SetFont(font(), true);
  grid_->SetConfigFileSource([this] { return ConfigFile(); });
  connect(grid_, &CCrGridCtrl::cellCommitted, this, &CFileItemSelect::OnCellEdited, Qt::DirectConnection);
  connect(
      grid_, &CQGXGridCtrl::command, this,
      [this](int id) {
        if (id == ID_TASK_USE) OnCommand(id);
      },
      Qt::DirectConnection);
  QPalette colors = tree_->palette();
  colors.setColor(QPalette::Base, QColor(200, 200, 200));
  colors.setColor(QPalette::Text, Qt::black);
  tree_->setPalette(colors);
  Layout();
  const int treeWidth = std::max(1, window_.App().Settings().GetProfileInt(settings::kWorkFlow, settings::kBrowserTreeWidth, kTreeWidth));
  splitter_->setSizes({treeWidth, std::max(1, splitter_->width() - treeWidth)});
  if (root_.isEmpty()) {
    platform::ui::MessageBox(this, QStringLiteral("没有设置项目配置文件目录"));
    return true;
  }
  StartTree(false);
  return true;
}

// ---- tree ----

QTreeWidgetItem* CFileItemSelect::AddTreeItem(QTreeWidgetItem* parent, const QString& text, TreeKind kind,
                                              const QString& path) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  item->setText(0, text);
  item->setData(0, kKindRole, kind);
  if (!path.isEmpty()) item->setData(0, kPathRole, path);
  return item;
}

// The root item and the categories show at once; the folders join them once
// read, as the root may be a folder of any size.
void CFileItemSelect::StartTree(bool chooseWanted) {
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  QTreeWidgetItem* root = AddTreeItem(nullptr, QStringLiteral("工作集根节点"), TREE_ROOT);
  QTreeWidgetItem* categories = AddTreeItem(root, QStringLiteral("分类任务"), TREE_CATEGORIES);
  AddTreeItem(categories, QStringLiteral("所有任务"), TREE_ALL);
  AddTreeItem(categories, QStringLiteral("所有进行中任务"), TREE_IN_PROGRESS);
  AddTreeItem(categories, QStringLiteral("所有完成任务"), TREE_FINISHED);
  root->setExpanded(true);
  chooseWanted_ = chooseWanted;
  treeChosen_ = false;
  treeNote_.clear();
  const QString config = ConfigFile();
  treeRead_->Start(root_, config.isEmpty() ? QString()
                                           : QString::fromStdU16String(GetPathFolder(config.toStdU16String())));
}

// The file system lists folders in no useful order: every level is sorted by
// name. The configuration's folder is chosen unless the user chose an item
// while the tree was read.
void CFileItemSelect::OnTreeRead(const FolderTree& read) {
  std::vector<int> order(read.folders.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return read.folders[a].name < read.folders[b].name; });
  std::vector<QTreeWidgetItem*> items(read.folders.size());
  for (size_t n = 0; n < items.size(); ++n) {
    items[n] = new QTreeWidgetItem;
    items[n]->setText(0, read.folders[n].name);
    items[n]->setData(0, kKindRole, TREE_FOLDER);
    items[n]->setData(0, kPathRole, read.folders[n].path);
  }
  QList<QTreeWidgetItem*> top;
  for (int n : order) {
    if (read.folders[n].parent < 0) top << items[n];
    else items[read.folders[n].parent]->addChild(items[n]);
  }
  {
    const QSignalBlocker quiet(tree_);
    tree_->topLevelItem(0)->insertChildren(0, top);
  }
  treeNote_ = read.cut ? QStringLiteral("工作集根目录下的文件夹超过%1个,文件夹树只列出了前%1个")
                             .arg(CFolderTreeRead::kMaxFolders)
                       : read.error;
  if (isVisible()) TellTreeNote();
  if (!chooseWanted_ || treeChosen_ || read.wanted < 0) return;
  QTreeWidgetItem* found = items[read.wanted];
  for (QTreeWidgetItem* up = found->parent(); up; up = up->parent()) up->setExpanded(true);
  tree_->scrollToItem(found);
  tree_->setCurrentItem(found);
}

// A tree read while the browser is hidden (start-up) is told about when it shows.
void CFileItemSelect::TellTreeNote() {
  if (treeNote_.isEmpty()) return;
  const QString note = std::exchange(treeNote_, QString());
  platform::ui::MessageBox(this, note);
}

// The rows of a former root go at once: the root's own rows show until the
// configuration's folder is found.
void CFileItemSelect::RefillTree() {
  StartTree(true);
  ReList();
}

// ---- listing ----

void CFileItemSelect::ReList() {
  if (closing_ || !grid_) return;
  if (busy_ > 0) {
    reListPending_ = true;
    return;
  }
  Busy busy(*this);
  // The pending edit lands in the file of its own row, before the rows go.
  grid_->EndEdit(false);
  reListPending_ = false;
  ListSelection();
}

// The ticked row leaves for its group once the click or key that ended the
// edit has reached the cell it was aimed at: listing inside the commit would
// take the rows from under it. A listing started meanwhile makes it needless.
void CFileItemSelect::ReListAfterCommit() {
  QMetaObject::invokeMethod(
      this, [this, serial = listSerial_] { if (serial == listSerial_) ReList(); }, Qt::QueuedConnection);
}

void CFileItemSelect::ListSelection() {
  const QTreeWidgetItem* item = tree_->currentItem();
  switch (item ? item->data(0, kKindRole).toInt() : TREE_ROOT) {
    case TREE_ROOT: ListWorkSets(root_, false, true, true); break;
    case TREE_ALL: ListWorkSets(root_, true, true, true); break;
    case TREE_IN_PROGRESS: ListWorkSets(root_, true, true, false); break;
    case TREE_FINISHED: ListWorkSets(root_, true, false, true); break;
    case TREE_FOLDER: ListWorkSets(item->data(0, kPathRole).toString(), false, true, true); break;
    default: break;
  }
}

// The rows come from a worker thread while the window stays usable; the
// grid shows the first ones before the listing ends.
void CFileItemSelect::ListWorkSets(const QString& folder, bool recursive, bool inProgress, bool finished) {
  setWindowTitle(folder);
  ++listSerial_;
  showInProgress_ = inProgress;
  showFinished_ = finished;
  grid_->ClearRows();
  listing_->Start(folder, recursive);
}

void CFileItemSelect::OnRowsRead(const std::vector<WorkSetRow>& rows) {
  std::vector<WorkSetRow> shown;
  shown.reserve(rows.size());
  for (const WorkSetRow& row : rows)
    if (row.isFinished ? showFinished_ : showInProgress_) shown.push_back(row);
  grid_->AddRows(shown);
}

bool CFileItemSelect::IsListing() const { return listing_->IsRunning() || treeRead_->IsRunning(); }

// ---- editing ----

void CFileItemSelect::OnCellEdited(int column, int row) {
  Busy busy(*this);
  const QString path = grid_->CellText(CCrGridCtrl::COL_PATH, row);
  if (path.isEmpty()) return;
  const QString text = grid_->CellText(column, row);
  switch (column) {
    case CCrGridCtrl::COL_TITLE:
      // The question runs after the grid's own handling, for the file the
      // row named at the commit.
      if (!closing_)
        QMetaObject::invokeMethod(this, [this, path, text] { Rename(path, text); }, Qt::QueuedConnection);
      break;
    case CCrGridCtrl::COL_DESC: worksetfile::Write(path, worksetfile::kDescription, text); break;
    case CCrGridCtrl::COL_FINISHED:
      worksetfile::Write(path, worksetfile::kFinished,
                         QString::number(static_cast<unsigned>(worksetfile::LeadingNumber(text))));
      ReListAfterCommit();
      break;
    case CCrGridCtrl::COL_PROGRESS: worksetfile::Write(path, worksetfile::kProgress, text); break;
    default: break;
  }
}

void CFileItemSelect::Rename(const QString& path, const QString& title) {
  const QString old = worksetfile::Title(path);
  if (title == old) return;
  const platform::ui::Answer answer = platform::ui::Prompts().Message(
      this, QStringLiteral("将任务从[%1]命名为[%2]吗?").arg(old, title), QStringLiteral("确认工作集命名"),
      platform::ui::Buttons::YesNo, platform::ui::Icon::Question);
  // Whatever the answer, the cell ends showing the name the file has.
  const QString target = worksetfile::Folder(path) + title + worksetfile::Extension(path);
  bool moved = false;
  if (answer == platform::ui::Answer::Yes) {
    moved = worksetfile::IsUsableTitle(title) && worksetfile::MoveNoReplace(path, target);
    if (!moved) platform::ui::MessageBox(this, QStringLiteral("重命名工作集失败"));
    else FollowMovedConfig(path, target);
  }
  const int row = grid_->RowOfPath(path);
  if (row < 0) return;
  grid_->SetCellText(CCrGridCtrl::COL_TITLE, row, moved ? title : old);
  if (moved) grid_->SetCellText(CCrGridCtrl::COL_PATH, row, target);
  grid_->ReloadCell(CCrGridCtrl::COL_TITLE, row);
}

void CFileItemSelect::FollowMovedConfig(const QString& from, const QString& to) {
  CLedgerwellApp& app = window_.App();
  if (app.GetConfigFile() != from) return;
  app.SetConfigFile(to);
  app.Settings().WriteProfileString(settings::kSystemConfig, settings::kConfigFile,
                                    app.GetConfigFile());
}

QString CFileItemSelect::ConfigFile() const { return window_.App().GetConfigFile(); }

// ---- commands ----

void CFileItemSelect::OnCommand(int id) { Act(id, grid_->FocusPath()); }

void CFileItemSelect::Act(int id, const QString& path) {
  if (id == ID_TASK_PROPERTIES) TogglePropertyPane();
  if (path.isEmpty()) return;
  switch (id) {
    case ID_TASK_MARK: grid_->SetMark(path, CCrGridCtrl::MARK_COPY); break;
    case ID_TASK_MOVE: grid_->SetMark(path, CCrGridCtrl::MARK_MOVE); break;
    case ID_TASK_DROP: DropBeside(path); break;
    case ID_TASK_DELETE: Delete(path); break;
    case ID_TASK_USE: Use(path); break;
    default: break;
  }
}

// A copy never lands on an existing file: a taken name gets a number.
void CFileItemSelect::DropBeside(const QString& focus) {
  const QString marked = grid_->MarkedPath();
  const int kind = grid_->MarkedKind();
  if (kind == CCrGridCtrl::MARK_NONE || marked.isEmpty()) return;
  const QString folder = worksetfile::Folder(focus);
  QString target = folder + worksetfile::FileName(marked);
  if (LGetDirectoryAllFile::IsSamePath(worksetfile::Folder(marked).toStdU16String(), folder.toStdU16String())) {
    if (kind == CCrGridCtrl::MARK_MOVE) return;
    target = QString::fromStdU16String(LGetDirectoryAllFile::MakeUniqueName(marked.toStdU16String()));
  }
  if (!worksetfile::CopyToNew(marked, target)) {
    target = QString::fromStdU16String(LGetDirectoryAllFile::MakeUniqueName(target.toStdU16String()));
    if (!worksetfile::CopyToNew(marked, target)) {
      platform::ui::MessageBox(this, QStringLiteral("文件拷贝出错"));
      return;
    }
  }
  if (kind == CCrGridCtrl::MARK_MOVE) {
    if (worksetfile::Remove(marked)) FollowMovedConfig(marked, target);
    grid_->ClearMark();
  }
  ReList();
}

// A deleted work set goes to the desktop's trash, where the user can get it
// back; only where there is no trash is it deleted for good, once he agrees.
// Deleting the work set in use leaves the program in registry mode first:
// the switch writes the lists to the configuration it leaves, and neither it
// nor the close sequence may write the deleted file back. A work set kept
// after all is put back in use.
void CFileItemSelect::Delete(const QString& path) {
  const bool inUse = path == ConfigFile();
  if (inUse) configuration_.LoadConfigFile(QString());
  if (!worksetfile::MoveToTrash(path) && QFileInfo::exists(path)) {
    const platform::ui::Answer answer = platform::ui::Prompts().Message(
        this, QStringLiteral("删除工作集文件 %1 吗?").arg(worksetfile::FileName(path)),
        QStringLiteral("确认删除工作集"), platform::ui::Buttons::YesNo, platform::ui::Icon::Question);
    if (answer != platform::ui::Answer::Yes) {
      if (inUse) configuration_.LoadConfigFile(path);
      return;
    }
    worksetfile::Remove(path);
  }
  ReList();
}

void CFileItemSelect::Use(const QString& path) {
  chosen_ = path;
  emit workSetChosen();
  hide();
}

// ---- window ----

void CFileItemSelect::TogglePropertyPane() {
  paneShown_ = !paneShown_;
  Layout();
}

void CFileItemSelect::Layout() {
  const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  int right = area.right() + 1;
  pane_->setVisible(paneShown_);
  if (paneShown_) {
    right -= kPaneWidth;
    pane_->setGeometry(right, area.top(), kPaneWidth, area.height());
    right -= kMargin;
  }
  splitter_->setGeometry(area.left(), area.top(), std::max(0, right - area.left()), area.height());
}

int CFileItemSelect::TreeWidth() const { return splitter_->sizes().value(0); }

void CFileItemSelect::SaveTreeWidth() {
  saveTreeWidth_.stop();
  window_.App().Settings().WriteProfileInt(settings::kWorkFlow, settings::kBrowserTreeWidth,
                                           TreeWidth());
}

void CFileItemSelect::hideEvent(QHideEvent* event) {
  if (saveTreeWidth_.isActive()) SaveTreeWidth();
  QDialog::hideEvent(event);
}

void CFileItemSelect::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QMetaObject::invokeMethod(this, [this] { TellTreeNote(); }, Qt::QueuedConnection);
}

void CFileItemSelect::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

// A right-click on a row makes it the focus row first, as in any list: the
// menu acts on the row under the pointer. Its command goes to the file the
// row named when the menu opened, whatever a re-listing did meanwhile.
void CFileItemSelect::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse && !FocusRowAt(event->globalPos())) return;
  const QString path = grid_->FocusPath();
  if (const QAction* chosen = menu_->exec(event->globalPos())) Act(chosen->data().toInt(), path);
}

bool CFileItemSelect::FocusRowAt(const QPoint& globalPos) {
  QWidget* rows = grid_->viewport();
  const QPoint at = rows->mapFromGlobal(globalPos);
  if (!rows->rect().contains(at)) return true;
  const int row = grid_->RowAtPoint(at);
  if (row < 0 || row == grid_->GetCurRow()) return true;
  const QString path = grid_->CellText(CCrGridCtrl::COL_PATH, row);
  grid_->SetCurCell(std::max(grid_->GetCurCol(), 0), row);
  return grid_->FocusPath() == path;
}

void CFileItemSelect::mousePressEvent(QMouseEvent* event) {
  if (!drag_.Press(*event)) QDialog::mousePressEvent(event);
}

void CFileItemSelect::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_.Move(*event)) QDialog::mouseMoveEvent(event);
}

void CFileItemSelect::mouseReleaseEvent(QMouseEvent* event) {
  drag_.Release();
  QDialog::mouseReleaseEvent(event);
}
