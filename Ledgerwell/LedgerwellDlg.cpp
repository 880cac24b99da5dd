/*
 * Builds the main window and joins the parts that do its work. The constructor makes the controls,
 * then the parts that use them, then the commands and hot keys; OnInitDialog loads the
 * configuration and history, and FinishStart does the costly rest after the first drawing.
 * Buttons, menu entries and F1 send command ids through router_, while signals between parts are
 * joined in ConnectParts. Closing goes through the close sequence, which is given FinishClose as
 * its callback. The layout is worked out by hand from the size of client_ and the flags compact_
 * and statusShown_.
 */
#include "Ledgerwell/LedgerwellDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QTimer>

#include <utility>

#include "Ledgerwell/config/Configuration.h"
#include "Ledgerwell/config/ListCommands.h"
#include "Ledgerwell/dialogs/SmallDialogs.h"
#include "Ledgerwell/embedded/EmbeddedFiles.h"
#include "Ledgerwell/history/HistoryPart.h"
#include "Ledgerwell/quicklist/QuickListPart.h"
#include "Ledgerwell/tools/ExternalTools.h"
#include "Ledgerwell/window/ClipboardClearing.h"
#include "Ledgerwell/window/CloseSequence.h"
#include "Ledgerwell/window/FileMenus.h"
#include "Ledgerwell/window/InstanceHandOver.h"
#include "Ledgerwell/window/WindowDrag.h"
#include "Ledgerwell/window/WindowHotKeys.h"
#include "Ledgerwell/worksets/WorkSetBrowser.h"
#include "Ledgerwell/worksets/WorkSets.h"
#include "platform/ui/HotKeys.h"

using namespace res;

namespace {

// 320 x 254 dialog units of the window's 8 x 16 pixel font.
constexpr int kWindowWidth = 640;
// A horizontal dialog unit is a quarter of the character width and a vertical one an eighth of its
// height: 320 * 8 / 4 = 640 and 254 * 16 / 8 = 508.
constexpr int kWindowHeight = 508;
constexpr int kStatusHeight = 20;
constexpr int kTopRowHeight = 50;
constexpr int kMargin = 5;
constexpr int kFinishUndrawnStartMs = 1000;

const char kIdProperty[] = "commandId";

}  // namespace

CLedgerwellDlg::CLedgerwellDlg(CLedgerwellApp& app, QWidget* parent)
    : QDialog(parent), app_(app) {
  setObjectName(QStringLiteral("102"));
  setWindowTitle(QStringLiteral("Quillery"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setAcceptDrops(true);
  QFont font;
  font.setFamilies({QStringLiteral("Fixedsys Excelsior 3.01"),
                    QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("Monospace")});
  font.setPointSize(12);
  setFont(font);
  setSizeGripEnabled(true);

  // The order matters: CreateParts hands the controls made here to the view and the dialogs, and
  // the two Register calls at the end use front_, view_ and hotKeys_, which are empty until
  // CreateParts has run.
  CreateControls();
  CreateMenus();
  CreateParts();
  RegisterCommands();
  RegisterHotKeyHandlers();
  // F1 shows or hides the quick list rather than a help text.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // The id is looked up when the key is pressed, so its handler need not be registered yet at this
  // point.
  connect(help, &QShortcut::activated, this, [this] { router_.Dispatch(ID_SHOW_QUICK_LIST); });
  resize(kWindowWidth, kWindowHeight);
}

// Defined here because the included part headers make the types complete, which the unique_ptr
// members need to delete them.
CLedgerwellDlg::~CLedgerwellDlg() = default;

// The order follows the constructor arguments: a later part takes references to earlier ones, so a
// line moved above a part it names would dereference an empty pointer. The front and the view need
// each other, so the view gets the front when it is made and the front learns of the view through
// SetItemView.
void CLedgerwellDlg::CreateParts() {
  front_ = std::make_unique<CStoreFront>(app_, *this);
  view_ = std::make_unique<CItemView>(*front_, *this,
                                      ItemControls{.combo = itemCombo_,
                                                   .atTop = atTopCheck_,
                                                   .save = saveButton_,
                                                   .remove = deleteButton_,
                                                   .timeStamp = timeButton_});
  // The edit area is made by the view, not by CreateControls. Code that uses valueEdit_, such as
  // UpdateLayout, must not run before this line.
  valueEdit_ = view_->Edit();
  valueEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  front_->SetItemView(view_.get());
  history_ = std::make_unique<CHistoryPart>(*this, *view_, *front_);
  hotKeys_ = std::make_unique<CWindowHotKeys>(*this);
  fileMenus_ = std::make_unique<CFileMenus>(*this, *front_);
  // Before the work-set browser, which puts a chosen work set in use through it.
  config_ = std::make_unique<CConfiguration>(*this, *front_, *fileMenus_, *history_);
  lists_ = std::make_unique<CListCommands>(*this, *config_, *history_);
  embedded_ = std::make_unique<CEmbeddedFiles>(*this, *front_, *view_, *itemCombo_);
  close_ = std::make_unique<CCloseSequence>(*this, *front_, *view_, *embedded_,
                                            [this] { FinishClose(); });
  clipboard_ = std::make_unique<CClipboardClearing>(*this);
  handOver_ = std::make_unique<CInstanceHandOver>(*this, *front_, [this] { BringToFront(); });
  workSets_ = std::make_unique<CWorkSets>(*this);
  browser_ = std::make_unique<CWorkSetBrowser>(*this, *config_);
  drag_ = std::make_unique<CWindowDrag>(*this);
  dialogs_ = std::make_unique<CSmallDialogs>(*this, *valueEdit_);
  quickList_ = std::make_unique<CQuickListPart>(*this, *front_, *view_, *history_);
  tools_ = std::make_unique<CExternalTools>(*this, *front_, *view_);
  ConnectParts();
}

// What a part tells reaches the parts that act on it here, and only here.
void CLedgerwellDlg::ConnectParts() {
  connect(view_.get(), &CItemView::itemShown, this,
          [this](const QString& file, const QString& item) { history_->AddHistory(file, item); });
  connect(view_.get(), &CItemView::showFinished, this, [this] { history_->UpdateHistoryMenu(); });
  connect(view_.get(), &CItemView::valueCopied, this,
          [this](const QString& text, int clearAfterMs) { clipboard_->Copied(text, clearAfterMs); });
  connect(view_.get(), &CItemView::valueOpened, this, &CLedgerwellDlg::HideAfterOpen);
  connect(view_.get(), &CItemView::fileExportRequested, this,
          [this](bool askTarget) { embedded_->ExportEmbeddedFile(askTarget); });
  connect(embedded_.get(), &CEmbeddedFiles::fileOpened, this, &CLedgerwellDlg::HideAfterOpen);
  connect(front_.get(), &CStoreFront::storeOpened, this,
          [this](const QString& path) { fileMenus_->StoreOpened(path); });
  connect(config_.get(), &CConfiguration::switched, this, [this] {
    quickList_->ConfigurationSwitched();
    tools_->RebuildToolsMenu();
  });
  // Sender and receiver live on the same thread, so the lists are written and the result of
  // SaveFileLists is back in close_ before its emit returns.
  connect(close_.get(), &CCloseSequence::storesSaved, this,
          [this] { close_->ListsNotWritten(config_->SaveFileLists()); });
  // The root is read from workSets_ at each request, so the browser follows a root that changed
  // since it was last shown. A request from the quick list asks for a refresh; workSets_ passes
  // its own choice.
  const auto showBrowser = [this](bool refresh) {
    browser_->SetRoot(workSets_->Root());
    browser_->ShowWorkSetBrowser(refresh);
  };
  connect(workSets_.get(), &CWorkSets::browserRequested, this, showBrowser);
  connect(quickList_.get(), &CQuickListPart::workSetBrowserRequested, this,
          [showBrowser] { showBrowser(true); });
  // The false is askTarget: the file is exported for editing without asking where to put it.
  connect(tools_.get(), &CExternalTools::embeddedFileEditRequested, this,
          [this] { embedded_->ExportEmbeddedFile(false); });
}

void CLedgerwellDlg::SetInstanceGuard(platform::ui::SingleInstance* guard) {
  handOver_->SetGuard(guard);
}

void CLedgerwellDlg::SetHotKeyService(std::unique_ptr<platform::ui::HotKeyService> service) {
  hotKeys_->SetService(std::move(service));
}

bool CLedgerwellDlg::HotKeySetRegistered() const { return hotKeys_->SetOn(); }

// ---------------------------------------------------------------------------
// Controls and menus

void CLedgerwellDlg::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  menuBar_ = new QMenuBar(this);
  menuBar_->setFont(QApplication::font());  // all eight menus fit the default width
  layout->setMenuBar(menuBar_);
  // The layout manages just the menu bar and this widget. The controls inside it are placed by
  // UpdateLayout, so a new control needs its geometry set there.
  client_ = new QWidget(this);
  layout->addWidget(client_);

  // The id written as text becomes the object name, which is what Control() searches for.
  const auto named = [](QWidget* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
  };
  const auto button = [&](int id, const QString& text) {
    auto* b = new QPushButton(text, client_);
    b->setAutoDefault(false);  // Enter never presses a button of this window
    named(b, id);
    connect(b, &QPushButton::clicked, this, [this, id] { router_.Dispatch(id); });
    return b;
  };

  // Made before the other children of client_, so it lies beneath them; the buttons and the combo
  // sit inside its rectangle.
  topFrame_ = new QGroupBox(client_);
  named(topFrame_, IDC_TOP_FRAME);
  dataFileEdit_ = new QLineEdit(client_);
  named(dataFileEdit_, IDC_DATA_FILE);
  // Stays hidden: it is not among the controls that UpdateLayout shows. ShowStorePath still keeps
  // its text up to date.
  dataFileEdit_->hide();
  chooseButton_ = button(IDC_CHOOSE_FILE, QStringLiteral("..."));
  saveButton_ = button(IDC_SAVE, QStringLiteral("保存[&S]"));
  itemCombo_ = new QComboBox(client_);
  named(itemCombo_, IDC_ITEM_NAME);
  itemCombo_->setEditable(true);
  // Enter in the edit field does not add the typed text to the list, so a half-typed name does not
  // turn into an entry.
  itemCombo_->setInsertPolicy(QComboBox::NoInsert);
  atTopCheck_ = new QCheckBox(QStringLiteral("顶部"), client_);
  named(atTopCheck_, IDC_AT_TOP);
  atTopCheck_->setChecked(insertAtTop_);
  timeButton_ = button(IDC_TIME_STAMP, QStringLiteral("时间[&T]"));
  openButton_ = button(IDC_OPEN_VALUE, QStringLiteral("打开[&P]"));
  deleteButton_ = button(IDC_DELETE, QStringLiteral("删除[&X]"));
  statusText_ = new QLabel(client_);
  named(statusText_, IDC_STATUS_TEXT);
  statusText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusProgress_ = new QProgressBar(client_);
  named(statusProgress_, IDC_STATUS_PROGRESS);
  statusProgress_->setRange(0, 100);
  statusProgress_->setTextVisible(false);
}

// Makes an entry that dispatches its id when triggered. The action is returned so that the caller
// can adjust it, as CreateMenus does to disable the entry for the work-set folders.
QAction* CLedgerwellDlg::AddCommand(QMenu* menu, const QString& text, int id) {
  QAction* action = menu->addAction(text);
  action->setProperty(kIdProperty, id);
  connect(action, &QAction::triggered, this, [this, id] { router_.Dispatch(id); });
  return action;
}

void CLedgerwellDlg::CreateMenus() {
  // SubMenu finds a menu by its position in the bar, counted from 0 in the order of creation: this
  // one is 0, the tools menu 5 and the help menu 7. A menu inserted in between shifts the ones
  // after it.
  menuBar_->addMenu(QStringLiteral("最近使用文件[&F]"));

  QMenu* edit = menuBar_->addMenu(QStringLiteral("编辑[&E]"));
  AddCommand(edit, QStringLiteral("修改[&E]"), ID_ITEM_EDIT);
  AddCommand(edit, QStringLiteral("打开[&O]"), ID_ITEM_OPEN);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("查找[&F]"), ID_EDIT_FIND);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("编辑固定文件[&M]"), ID_EDIT_MAIN_FILES);
  AddCommand(edit, QStringLiteral("编辑固定工作集[&C]"), ID_EDIT_FIXED_FLOW);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("格式化编辑区代码[&R]"), ID_FORMAT_CODE);
  AddCommand(edit, QStringLiteral("启动Notepad++编辑[&N]"), ID_EDIT_EXTERNALLY);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("编辑工作集目录列表"), ID_EDIT_WORKSET_DIRS)->setEnabled(false);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("配置外接工具"), ID_CONFIG_TOOLS);
  AddCommand(edit, QStringLiteral("配置事件脚本[&S]"), ID_CONFIG_EVENT_SCRIPTS);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("后退[&U]"), ID_NAV_BACK);
  AddCommand(edit, QStringLiteral("前进[&D]"), ID_NAV_FORWARD);

  menuBar_->addMenu(QStringLiteral("主要文件[&G]"));

  QMenu* operate = menuBar_->addMenu(QStringLiteral("操作[&O]"));
  AddCommand(operate, QStringLiteral("添加到主要文件中[&A]"), ID_ADD_MAIN_FILE);
  AddCommand(operate, QStringLiteral("设置密码[&P]"), ID_SET_PASSWORD);
  AddCommand(operate, QStringLiteral("热键列表[&H]"), ID_HOTKEY_LIST);
  AddCommand(operate, QStringLiteral("注册热键"), ID_HOTKEYS_ON);
  AddCommand(operate, QStringLiteral("设置为本地配置模式[&L]"), ID_CONFIG_INI_MODE);
  AddCommand(operate, QStringLiteral("设置为注册表模式[&R]"), ID_CONFIG_REGISTRY_MODE);
  AddCommand(operate, QStringLiteral("更改本地配置文件[&F]"), ID_CONFIG_CHANGE_FILE);

  QMenu* embedded = menuBar_->addMenu(QStringLiteral("内嵌文件"));
  AddCommand(embedded, QStringLiteral("导入内嵌文件[&I]"), ID_IMPORT_EMBEDDED);
  AddCommand(embedded, QStringLiteral("导出内嵌文件[&E]"), ID_EXPORT_EMBEDDED);
  AddCommand(embedded, QStringLiteral("导出全部内嵌文件[&A]"), ID_EXPORT_ALL_EMBEDDED);

  QMenu* tools = menuBar_->addMenu(QStringLiteral("工具"));
  AddCommand(tools, QStringLiteral("------"), ID_TOOLS_PLACEHOLDER);

  QMenu* speedUp = menuBar_->addMenu(QStringLiteral("工作加速"));
  QMenu* workSets = speedUp->addMenu(QStringLiteral("工作集[&T]"));
  AddCommand(workSets, QStringLiteral("切换工作集"), ID_WORKSET_SWITCH);
  AddCommand(workSets, QStringLiteral("显示工作集"), ID_WORKSET_SHOW);
  AddCommand(workSets, QStringLiteral("设置工作集目录"), ID_WORKSET_SET_ROOT);
  AddCommand(workSets, QStringLiteral("导出工作集"), ID_WORKSET_EXPORT);
  AddCommand(workSets, QStringLiteral("导入工作集"), ID_WORKSET_IMPORT);
  workSets->addSeparator();  // the remembered roots follow

  QMenu* help = menuBar_->addMenu(QStringLiteral("帮助"));
  AddCommand(help, QStringLiteral("关于Quillery"), ID_HELP_ABOUT);
}

// The store front and the item view, which also serve windows without a
// router, register their commands when the window asks; the other parts
// register theirs as they are made. Commands of the menus
// that no one registers are offered but do nothing yet.
void CLedgerwellDlg::RegisterCommands() {
  front_->RegisterCommands(router_);
  view_->RegisterCommands(router_);
}

// The hot keys that act on the window and its item view.
void CLedgerwellDlg::RegisterHotKeyHandlers() {
  hotKeys_->Handle(HK_SHOW_HIDE, [this] { ToggleShown(); });
  hotKeys_->Handle(HK_EDIT_VIEW, [this] { view_->ToggleViewEdit(); });
  hotKeys_->Handle(HK_MAXIMIZE, [this] { ToggleMaximized(); });
  hotKeys_->Handle(HK_COMPACT, [this] {
    // Flipped before UpdateLayout, which compares the flag with the window's present frame to see
    // what has to change.
    compact_ = !compact_;
    UpdateLayout();
    quickList_->Layout();
    if (!compact_) tools_->RebuildToolsMenu();  // the menu is back
  });
}

// Null for a position outside the bar, and also for an entry of the bar that has no menu. Callers
// have to test the result.
QMenu* CLedgerwellDlg::SubMenu(int position) const {
  const QList<QAction*> actions = menuBar_->actions();
  if (position < 0 || position >= actions.size()) return nullptr;
  return actions[position]->menu();
}

// Searches the whole tree of children for the name given in CreateControls; null when no widget
// bears the id.
QWidget* CLedgerwellDlg::Control(int id) const {
  return findChild<QWidget*>(QString::number(id));
}

// ---------------------------------------------------------------------------
// Start-up

bool CLedgerwellDlg::OnInitDialog() {
  // A service given beforehand through SetHotKeyService is kept; the platform's own is made just
  // when there is none.
  if (!hotKeys_->HasService()) SetHotKeyService(platform::ui::CreateHotKeyService());
  front_->StartAccess();
  shown_ = true;
  config_->LoadConfiguration();
  view_->FillItemCombo(true);
  view_->EnterViewMode();
  fileMenus_->Rebuild();
  handOver_->Listen();
  config_->RebuildConfigMenu();
  history_->LoadHistory();
  tools_->RebuildToolsMenu();
  // Subtracting half the window's size turns the centre of the free screen area into a top left
  // corner. For an area of 1920 x 1040 at the origin, (959, 519) less (319, 253) gives (640, 266).
  // Without a screen the window stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  HideProgress();
  embedded_->StartWatcher();
  embedded_->OfferLeftWorkingCopies();
  shown_ = true;
  workSets_->Start();
  // QLineEdit cuts its text at 32767 characters by default; the limit is raised to 2^30 so that
  // long item names stay whole.
  itemCombo_->lineEdit()->setMaxLength(0x40000000);
  // The table has to be loaded before the event fires, or FireEvent finds no script. RunMainWindow
  // has set the main window by now, so a script can already reach it.
  app_.LoadEventScripts();
  app_.FireEvent(kEventStarted);
  UpdateLayout();
  // Finished once the window is first drawn (paintEvent), or when it is
  // never drawn (shown on another desktop, say) after a while.
  startUnfinished_ = true;
  QTimer::singleShot(kFinishUndrawnStartMs, this, &CLedgerwellDlg::FinishStart);
  return true;
}

// What the first sight of the window does not need waits until it is drawn:
// grabbing the hot keys costs round trips to the display, the icon is looked
// up in the desktop's icon theme, the work-set browser is a window of its own
// and a saved navigation history may be long. A start that ended before (the
// session ended during it) grabs nothing and leaves the saved history alone.
void CLedgerwellDlg::FinishStart() {
  // The exchange lets one call through. Several paints can queue a call and the timer of
  // OnInitDialog adds another; the first finds the flag true and clears it, and the later ones
  // return here.
  if (!std::exchange(startUnfinished_, false) || close_->Closed()) return;
  front_->FinishStart();
  hotKeys_->Toggle();
  hotKeys_->RegisterShowHide();
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  browser_->Start(workSets_->Root());
  history_->FinishLoad();
}

bool CLedgerwellDlg::LoadConfigFile(const QString& path) { return config_->LoadConfigFile(path); }

// Hands the path on and opens nothing itself. RunMainWindow calls this before OnInitDialog loads
// the configuration.
void CLedgerwellDlg::SetDataFile(const QString& path) { config_->SetStartStore(path); }

QString CLedgerwellDlg::GetDataFile() const { return front_->StorePath(); }

void CLedgerwellDlg::UpdateTitle() {
  // One arg call fills both places, so a path that itself contains "%2" is not expanded again. In
  // registry mode the second pair of brackets is empty: "Quillery[/a/b.qly][]".
  const QString title =
      QStringLiteral("Quillery[%1][%2]").arg(front_->StorePath(), app_.GetConfigFile());
  setWindowTitle(front_->ReadOnly() ? title + QStringLiteral("[只读]") : title);
}

void CLedgerwellDlg::OpenDataFile(const QString& path) { front_->OpenDataFile(path); }

QString CLedgerwellDlg::GetItemName() const { return itemCombo_->currentText(); }

// Scripts get the text as it is stored: every line break CR LF.
QString CLedgerwellDlg::GetEditText() const { return valueEdit_->Text(); }

void CLedgerwellDlg::OpenFileItem(const QString& file, const QString& item) {
  // The pending edit belongs to the item now shown, so it is committed before GoTo leaves that
  // item.
  view_->CommitEdit();
  view_->GoTo({file.toStdU16String(), item.toStdU16String()});
}

void CLedgerwellDlg::SetEditTextAndSave(const QString& text) { view_->SetEditTextAndSave(text); }

void CLedgerwellDlg::ReportProgress(const QString& caption, int64_t done, int64_t total) {
  front_->ReportProgress(caption, done, total);
}

// The front owns the path; the window only shows it.
void CLedgerwellDlg::ShowStorePath(const QString& path) {
  dataFileEdit_->setText(path);
  // The title takes the path from front_, not from the argument, so the front must hold the new
  // path before it calls this.
  UpdateTitle();
}

// ---------------------------------------------------------------------------
// Bringing the window back

void CLedgerwellDlg::BringToFront() {
  // showNormal is kept to a minimized or hidden window, so a visible maximized one comes to the
  // front without losing its size.
  if (isMinimized() || !isVisible()) showNormal();
  shown_ = true;
  raise();
  activateWindow();
  // A question the window is asking stays in front of it.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
  }
}

// A window another part hid (the work-set browser's reveal) comes back at
// the first press.
void CLedgerwellDlg::ToggleShown() {
  // The two tests differ after a plain hide() elsewhere: shown_ is still true but isVisible() is
  // false, and the press goes on to show the window. HideAfterOpen clears shown_, so both agree
  // after it.
  if (shown_ && isVisible()) {
    HideAfterOpen();
    return;
  }
  showNormal();
  raise();
  activateWindow();
  shown_ = true;
}

// ---------------------------------------------------------------------------
// Layout

void CLedgerwellDlg::UpdateLayout() {
  const bool frameless = windowFlags().testFlag(Qt::FramelessWindowHint);
  menuBar_->setVisible(!compact_);
  // Changing a window flag hides the window, so one that was visible is shown again. That show()
  // enters UpdateLayout a second time through showEvent; by then the frame matches compact_, so
  // the inner call skips this branch and the recursion ends.
  if (frameless != compact_) {
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, compact_);
    if (wasVisible) show();
  }
  // Normal mode stops at 560 x 254 (640 * 7 / 8 and 508 / 2). Compact mode lifts the limit, so the
  // window can be made as small as the user likes.
  setMinimumSize(compact_ ? QSize(0, 0) : QSize(kWindowWidth * 7 / 8, kWindowHeight / 2));
  // Settles the menu bar and client_ now; without it the sizes read below could still be those
  // from before the menu bar came or went.
  layout()->activate();
  const int statusHeight = statusShown_ ? kStatusHeight : 0;
  const int width = client_->width();
  const int height = client_->height();
  if (compact_) {
    valueEdit_->setGeometry(kMargin, kMargin, width - kMargin, height - statusHeight - kMargin);
    valueEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else {
    // In a client area of 640 x 480 with the status row shown, the edit area starts at 50 and is
    // 480 - 20 - 50 = 410 high. It ends at 460, where LayoutStatusArea puts the status row.
    valueEdit_->setGeometry(kMargin, kTopRowHeight, width - 2 * kMargin,
                            height - statusHeight - kTopRowHeight);
    valueEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  const std::initializer_list<QWidget*> topRow = {chooseButton_, itemCombo_,  saveButton_,
                                                  deleteButton_, atTopCheck_, timeButton_,
                                                  openButton_,   topFrame_};
  for (QWidget* control : topRow) control->setVisible(!compact_);
  // The loop above has just shown the whole row, so the view's current mode is applied again after
  // it, not before.
  if (!compact_) {
    LayoutTopRow(width);
    ApplyViewMode();
  }
  valueEdit_->raise();
  LayoutStatusArea();
}

// Places the row from the right edge inwards and gives the combo what is left. At a width of 640
// the buttons start at 558, 486, 414 and 342, each 70 wide with a gap of 2, and the check box at
// 278. The combo then runs from 44 over 278 - 44 - 4 = 230 pixels.
void CLedgerwellDlg::LayoutTopRow(int width) {
  constexpr int kButton = 72;
  constexpr int kRowY = 14;
  constexpr int kRowHeight = 28;
  topFrame_->setGeometry(kMargin, 0, width - 2 * kMargin, kTopRowHeight - 4);
  int right = width - 2 * kMargin;
  const std::initializer_list<QWidget*> buttons = {saveButton_, deleteButton_, openButton_,
                                                   timeButton_};
  for (QWidget* control : buttons) {
    right -= kButton;
    control->setGeometry(right, kRowY, kButton - 2, kRowHeight);
  }
  right -= 64;
  atTopCheck_->setGeometry(right, kRowY, 62, kRowHeight);
  chooseButton_->setGeometry(2 * kMargin, kRowY, 30, kRowHeight);
  const int comboLeft = 2 * kMargin + 34;
  // In compact mode the window may be narrower than the row needs; the floor of 40 keeps the width
  // from turning negative if this is ever laid out at such a size.
  itemCombo_->setGeometry(comboLeft, kRowY, qMax(40, right - comboLeft - 4), kRowHeight);
}

void CLedgerwellDlg::LayoutStatusArea() {
  if (!statusShown_) {
    statusText_->hide();
    statusProgress_->hide();
    return;
  }
  const int width = client_->width();
  const int y = client_->height() - kStatusHeight;
  const int textWidth = width * 80 / 100;
  statusText_->setGeometry(kMargin, y, textWidth, kStatusHeight);
  statusProgress_->setGeometry(textWidth + kMargin, y, width * 20 / 100, kStatusHeight);
  statusText_->show();
  statusProgress_->show();
  // repaint() draws at once. An update() would wait for the event loop, which a long operation on
  // this thread keeps from running, and the progress would stand still.
  statusText_->repaint();
  statusProgress_->repaint();
}

// A window not on the screen (still starting, or put away) is laid out when
// it shows: the open of a large store at start reports its progress before
// anything can be seen, and laying the window out for it took as long as
// showing it.
void CLedgerwellDlg::ShowProgress() {
  statusShown_ = true;
  // For a hidden window setting the flag is enough: showEvent runs UpdateLayout, which reads it.
  if (isVisible()) UpdateLayout();
}

void CLedgerwellDlg::HideProgress() {
  // Dropped before the flag is cleared, since a DrawStatus that came later would turn the row on
  // again through ShowProgress.
  statusPace_.Drop();
  statusShown_ = false;
  if (isVisible()) UpdateLayout();
}

void CLedgerwellDlg::ShowStatus(const QString& text, int percent) { statusPace_.Show(text, percent); }

void CLedgerwellDlg::DrawStatus(const QString& text, int percent) {
  // A repeated report costs nothing this way; otherwise it would lay out the whole window and
  // repaint the row. The test of statusShown_ is needed because the same text after HideProgress
  // must bring the row back.
  if (statusShown_ && statusText_->text() == text && statusProgress_->value() == percent) return;
  statusText_->setText(text);
  statusProgress_->setValue(percent);
  ShowProgress();
}

void CLedgerwellDlg::ApplyViewMode() {
  if (view_->ViewMode())
    view_->SetViewMode();
  else
    view_->SetEditMode();
}

// The drawing is under way: the rest of the start runs as soon as it is on
// the screen.
void CLedgerwellDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The zero timer lets this paint event finish first; FinishStart then runs from the event loop
  // and not inside the drawing.
  if (startUnfinished_) QTimer::singleShot(0, this, &CLedgerwellDlg::FinishStart);
}

void CLedgerwellDlg::showEvent(QShowEvent* event) {
  // Catches up on what changed while the window was hidden, when ShowProgress and HideProgress
  // leave the layout alone.
  UpdateLayout();
  QDialog::showEvent(event);
}

void CLedgerwellDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The controls in client_ have no layout of their own and would keep their old places after a
  // change of size.
  UpdateLayout();
}

// ---------------------------------------------------------------------------
// Window behaviour

void CLedgerwellDlg::ToggleMaximized() {
  maximizeToggle_ = !maximizeToggle_;
  if (maximizeToggle_)
    showMaximized();
  else
    showNormal();
}

// ---------------------------------------------------------------------------
// Timers: one single-shot timer per id, its handler given by a part

struct CLedgerwellDlg::WindowTimer {
  QTimer timer;
  std::function<void()> onTimeout;
};

// Adding an id again replaces its entry. The old QTimer is destroyed together with its connection,
// so a wait still running under that id ends without calling its handler.
void CLedgerwellDlg::AddTimer(int id, std::function<void()> onTimeout) {
  auto& entry = timers_[id];
  entry = std::make_unique<WindowTimer>();
  entry->onTimeout = std::move(onTimeout);
  entry->timer.setSingleShot(true);
  entry->timer.setTimerType(Qt::PreciseTimer);  // the user is told how long a wait lasts
  // The connection holds the id and not the entry; OnTimer looks the entry up when the time is
  // over.
  connect(&entry->timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
}

// Starting a timer that is already running begins its wait anew. An id without an entry is
// ignored, here and in StopTimer.
void CLedgerwellDlg::StartTimer(int id, int milliseconds) {
  if (const auto entry = timers_.find(id); entry != timers_.end())
    entry->second->timer.start(milliseconds);
}

void CLedgerwellDlg::StopTimer(int id) {
  if (const auto entry = timers_.find(id); entry != timers_.end()) entry->second->timer.stop();
}

bool CLedgerwellDlg::TimerActive(int id) const {
  const auto entry = timers_.find(id);
  return entry != timers_.end() && entry->second->timer.isActive();
}

// The handler runs in place, inside its entry, so it must not call AddTimer for its own id: that
// would destroy the function while it runs. Starting the timer again from the handler is fine.
void CLedgerwellDlg::OnTimer(int id) {
  if (const auto entry = timers_.find(id); entry != timers_.end()) entry->second->onTimeout();
}

void CLedgerwellDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Put off to the event loop, so the window is not changed again in the middle of its own state
  // change.
  if (event->type() == QEvent::WindowStateChange && isMinimized())
    QTimer::singleShot(0, this, &CLedgerwellDlg::MinimizeToHide);
}

void CLedgerwellDlg::MinimizeToHide() {
  // The window may have been restored between the event and this call; then there is nothing to
  // hide.
  if (!isMinimized()) return;
  // Clears just the minimized bit, so a maximized window keeps that state and does not come back
  // as an icon when it is next shown.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  HideAfterOpen();
}

// Shared by the show/hide key, minimizing and the two signals that something was opened. Clearing
// shown_ makes the next ToggleShown bring the window back.
void CLedgerwellDlg::HideAfterOpen() {
  hide();
  view_->CopyToClipboard();
  shown_ = false;
}

void CLedgerwellDlg::mousePressEvent(QMouseEvent* event) {
  if (!drag_->Press(*event)) QDialog::mousePressEvent(event);
}

void CLedgerwellDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_->Move(*event)) QDialog::mouseMoveEvent(event);
}

void CLedgerwellDlg::mouseReleaseEvent(QMouseEvent* event) {
  drag_->Release();
  QDialog::mouseReleaseEvent(event);
}

void CLedgerwellDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CLedgerwellDlg::dropEvent(QDropEvent* event) {
  QStringList files;
  // URLs that name no local file are left out. A drop that holds nothing else, such as a web link,
  // is not accepted and changes nothing.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  front_->OnDropFiles(files);
}

// ---------------------------------------------------------------------------
// Closing

void CLedgerwellDlg::closeEvent(QCloseEvent* event) {
  // A first request to close is refused and starts the close sequence instead, which may have
  // stores to save. Once close_ reports itself closed, the event is let through.
  if (close_->Closed()) {
    event->accept();
    return;
  }
  event->ignore();
  OnClose();
}

// Escape arrives here. QDialog's own version would end the dialog at once, past the close
// sequence.
void CLedgerwellDlg::reject() { OnClose(); }

// Left empty on purpose: QDialog's version would end the window without the close sequence.
void CLedgerwellDlg::accept() {}

void CLedgerwellDlg::OnClose() { close_->OnClose(); }

void CLedgerwellDlg::EndSession() { close_->EndSession(); }

// The stores are written: the window lets go of what it holds and ends.
void CLedgerwellDlg::FinishClose() {
  fileMenus_->Empty();
  hotKeys_->ReleaseAll();
  history_->SaveHistory();
  workSets_->Close();
  // Has to be last: done() emits finished, which RunMainWindow has connected to quitting the
  // application, so the history is saved and the hot keys are released before it.
  done(QDialog::Accepted);
}
