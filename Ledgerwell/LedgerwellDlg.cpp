#include "LedgerwellDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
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
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <cerrno>
#include <cstring>

#include "LedgerwellApp.h"
#include "platform/Path.h"
#include "platform/ui/HotKeys.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::FromAnsi;
using platform::ui::ToAnsi;

namespace {

// 320 x 254 dialog units of the window's 8 x 16 pixel font.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 508;
constexpr int kStatusHeight = 20;
constexpr int kTopRowHeight = 50;
constexpr int kMargin = 5;
constexpr int kDelayedExitMs = 3000;
constexpr int kHandOverRetryMs = 200;

const char kIdProperty[] = "commandId";

// The parent folder named in a file menu's caption: the last non-empty piece
// of the entry's folder.
QString ParentFolderName(const QString& path) {
  const platform::PathParts parts = platform::SplitPath(ToAnsi(path));
  const QStringList pieces =
      FromAnsi(parts.dir).split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? QString() : pieces.last();
}

}  // namespace

CLedgerwellDlg::CLedgerwellDlg(CLedgerwellApp& app, QWidget* parent)
    : QDialog(parent), app_(app) {
  setObjectName(QStringLiteral("102"));
  setWindowTitle(QStringLiteral("Quillery"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  setAcceptDrops(true);
  QFont font;
  font.setFamilies({QStringLiteral("Fixedsys Excelsior 3.01"),
                    QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("Monospace")});
  font.setPointSize(12);
  setFont(font);
  setSizeGripEnabled(true);

  clipboardTimer_.setSingleShot(true);
  exitTimer_.setSingleShot(true);
  exitTimer_.setTimerType(Qt::PreciseTimer);  // the user was told three seconds
  connect(&clipboardTimer_, &QTimer::timeout, this, [this] { OnTimer(TIMER_CLEAR_CLIPBOARD); });
  connect(&exitTimer_, &QTimer::timeout, this, [this] { OnTimer(TIMER_DELAYED_EXIT); });

  CreateControls();
  CreateMenus();
  front_ = std::make_unique<CStoreFront>(app_, *this);
  view_ = std::make_unique<CItemView>(
      *front_, *this,
      ItemControls{itemCombo_, valueEdit_, atTopCheck_, saveButton_, deleteButton_, timeButton_});
  front_->SetItemView(view_.get());
  RegisterCommands();
  // F1 shows or hides the quick list rather than a help text.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { router_.Dispatch(ID_SHOW_QUICK_LIST); });
  resize(kWindowWidth, kWindowHeight);
}

CLedgerwellDlg::~CLedgerwellDlg() = default;

void CLedgerwellDlg::SetInstanceGuard(platform::ui::SingleInstance* guard) {
  instance_ = guard;
  if (instance_)
    connect(instance_, &platform::ui::SingleInstance::Received, this,
            &CLedgerwellDlg::OnInstanceMessage);
}

void CLedgerwellDlg::SetHotKeyService(std::unique_ptr<platform::ui::HotKeyService> service) {
  hotKeys_ = std::move(service);
  connect(hotKeys_.get(), &platform::ui::HotKeyService::Activated, this,
          &CLedgerwellDlg::OnHotKey);
}

// ---------------------------------------------------------------------------
// Controls and menus

void CLedgerwellDlg::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  menuBar_ = new QMenuBar(this);
  menuBar_->setFont(QApplication::font());  // all eight menus fit the default width
  layout->setMenuBar(menuBar_);
  client_ = new QWidget(this);
  layout->addWidget(client_);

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

  topFrame_ = new QGroupBox(client_);
  named(topFrame_, IDC_TOP_FRAME);
  dataFileEdit_ = new QLineEdit(client_);
  named(dataFileEdit_, IDC_DATA_FILE);
  dataFileEdit_->hide();
  chooseButton_ = button(IDC_CHOOSE_FILE, QStringLiteral("..."));
  saveButton_ = button(IDC_SAVE, QStringLiteral("保存[&S]"));
  itemCombo_ = new QComboBox(client_);
  named(itemCombo_, IDC_ITEM_NAME);
  itemCombo_->setEditable(true);
  itemCombo_->setInsertPolicy(QComboBox::NoInsert);
  atTopCheck_ = new QCheckBox(QStringLiteral("顶部"), client_);
  named(atTopCheck_, IDC_AT_TOP);
  atTopCheck_->setChecked(insertAtTop_);
  timeButton_ = button(IDC_TIME_STAMP, QStringLiteral("时间[&T]"));
  openButton_ = button(IDC_OPEN_VALUE, QStringLiteral("打开[&O]"));
  deleteButton_ = button(IDC_DELETE, QStringLiteral("删除[&X]"));
  valueEdit_ = new QPlainTextEdit(client_);
  named(valueEdit_, IDC_VALUE);
  valueEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  statusText_ = new QLabel(client_);
  named(statusText_, IDC_STATUS_TEXT);
  statusText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusProgress_ = new QProgressBar(client_);
  named(statusProgress_, IDC_STATUS_PROGRESS);
  statusProgress_->setRange(0, 100);
  statusProgress_->setTextVisible(false);
}

QAction* CLedgerwellDlg::AddCommand(QMenu* menu, const QString& text, int id) {
  QAction* action = menu->addAction(text);
  action->setProperty(kIdProperty, id);
  connect(action, &QAction::triggered, this, [this, id] { router_.Dispatch(id); });
  return action;
}

void CLedgerwellDlg::CreateMenus() {
  menuBar_->addMenu(QStringLiteral("最近使用文件[&F]"));

  QMenu* edit = menuBar_->addMenu(QStringLiteral("编辑[&E]"));
  AddCommand(edit, QStringLiteral("修改[&E]"), ID_ITEM_EDIT);
  AddCommand(edit, QStringLiteral("打开[&O]"), ID_ITEM_OPEN);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("查找[&F]"), ID_EDIT_FIND);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("编辑固定文件[&B]"), ID_EDIT_MAIN_FILES);
  AddCommand(edit, QStringLiteral("编辑固定工作集[&C]"), ID_EDIT_FIXED_FLOW);
  edit->addSeparator();
  AddCommand(edit, QStringLiteral("格式化编辑区代码[&F]"), ID_FORMAT_CODE);
  AddCommand(edit, QStringLiteral("启动Notepad++编辑[&G]"), ID_EDIT_EXTERNALLY);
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
  speedUp->addMenu(QStringLiteral("工作集[&T]"));
  AddCommand(speedUp, QStringLiteral("切换工作集"), ID_WORKSET_SWITCH);
  AddCommand(speedUp, QStringLiteral("显示工作集"), ID_WORKSET_SHOW);
  AddCommand(speedUp, QStringLiteral("设置工作集目录"), ID_WORKSET_SET_ROOT);
  AddCommand(speedUp, QStringLiteral("导出工作集"), ID_WORKSET_EXPORT);
  AddCommand(speedUp, QStringLiteral("导入工作集"), ID_WORKSET_IMPORT);

  QMenu* help = menuBar_->addMenu(QStringLiteral("帮助"));
  AddCommand(help, QStringLiteral("关于Quillery"), ID_HELP_ABOUT);
}

// The commands this window acts on by itself. Commands of the menus that have
// no entry here are offered but do nothing yet.
void CLedgerwellDlg::RegisterCommands() {
  router_.Add(ID_HOTKEYS_ON, [this] { ToggleHotKeys(); });
  router_.Add(ID_HOTKEYS_OFF, [this] { ToggleHotKeys(); });
  router_.Add(ID_HELP_ABOUT, [this] { ShowAbout(); });
  router_.Add(IDC_CHOOSE_FILE, [this] { front_->OnChooseStore(); });
  router_.Add(ID_SET_PASSWORD, [this] { front_->OnSetPassword(); });
  router_.Add(IDC_SAVE, [this] { view_->OnSave(); });
  router_.Add(IDC_DELETE, [this] { view_->OnDeleteItem(); });
  router_.Add(IDC_TIME_STAMP, [this] { view_->OnTimeStamp(); });
  router_.Add(IDC_OPEN_VALUE, [this] { view_->OnOpenValue(); });
  router_.Add(ID_ITEM_OPEN, [this] { view_->OnOpenValue(); });
  router_.Add(ID_ITEM_EDIT, [this] { view_->OnEditItem(); });
  router_.AddRange(ID_RECENT_FIRST, ID_MAIN_LAST, [this](int id) { OnFileMenuCommand(id); });
}

QMenu* CLedgerwellDlg::SubMenu(int position) const {
  const QList<QAction*> actions = menuBar_->actions();
  if (position < 0 || position >= actions.size()) return nullptr;
  return actions[position]->menu();
}

QWidget* CLedgerwellDlg::Control(int id) const {
  return findChild<QWidget*>(QString::number(id));
}

// ---------------------------------------------------------------------------
// Start-up

bool CLedgerwellDlg::OnInitDialog() {
  if (!hotKeys_) SetHotKeyService(platform::ui::CreateHotKeyService());
  historyRecording_ = true;
  front_->StartAccess();
  shown_ = true;
  quickListShown_ = false;
  LoadConfiguration();
  view_->FillItemCombo(true);
  view_->EnterViewMode();
  RebuildFileMenus();
  if (instance_ && !instance_->Listen())
    WriteLog("%s", "无法接收其他实例的消息\n");
  ToggleHotKeys();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  HideProgress();
  shown_ = true;
  RegisterHotKey(HK_SHOW_HIDE, Qt::ControlModifier, Qt::Key_Tab);
  workSetRoot_ = app_.GetProfileString("WORK_FLOW", "WORK_FLOW_ROOT", DefaultWorkSetRoot());
  const QString completedRoot = CompleteDotPath(workSetRoot_);
  if (completedRoot != workSetRoot_) {
    workSetRoot_ = completedRoot;
    app_.WriteProfileString("WORK_FLOW", "WORK_FLOW_ROOT", workSetRoot_);
  }
  itemCombo_->lineEdit()->setMaxLength(0x40000000);
  app_.LoadEventScripts();
  app_.FireEvent(kEventStarted);
  UpdateLayout();
  return true;
}

QString CLedgerwellDlg::DefaultWorkSetRoot() const {
  return FromAnsi(platform::HomeDir()) + QStringLiteral("/日常工作/管理/记事/工作集");
}

void CLedgerwellDlg::LoadConfiguration() {
  app_.SetConfigFile(app_.GetProfileString("SystemConfig", "File", QString()));
  const QString folder = app_.ReadSetting("LastOperator", "FilePath", QString());
  if (!folder.isEmpty()) platform::SetCurrentDir(ToAnsi(folder));
  const QString start =
      dataFile_.isEmpty() ? app_.ReadSetting("LastOperator", "FileName", QString()) : dataFile_;
  if (!start.isEmpty()) OpenDataFile(start);
}

void CLedgerwellDlg::SetDataFile(const QString& path) {
  dataFile_ = CompleteDotPath(path);
  dataFileEdit_->setText(dataFile_);
  if (shown_) UpdateTitle();
}

void CLedgerwellDlg::UpdateTitle() {
  setWindowTitle(QStringLiteral("Quillery[%1][%2]").arg(dataFile_, app_.GetConfigFile()));
}

void CLedgerwellDlg::OpenDataFile(const QString& path) { front_->OpenDataFile(path); }

void CLedgerwellDlg::ShowStorePath(const QString& path) {
  dataFile_ = path;
  dataFileEdit_->setText(path);
  UpdateTitle();
}

// ---------------------------------------------------------------------------
// Menus built from lists

QString CLedgerwellDlg::MenuAccelerator(int n) {
  if (n >= 0 && n <= 9) return QString(QChar('0' + n));
  if (n >= 10 && n <= 34) return QString(QChar('a' + n - 10));
  if (n >= 35 && n <= 59) return QString(QChar('A' + n - 35));
  return {};
}

void CLedgerwellDlg::BuildFileMenu(int firstId, QMenu* submenu, const QStringList& list) {
  submenu->clear();
  const QString open = dataFileEdit_->text();
  int count = 0;
  for (const QString& entry : list) {
    if (entry == open) continue;
    const int id = firstId + count;
    const QString name = FromAnsi(platform::SplitPath(ToAnsi(entry)).name);
    const QString parent = ParentFolderName(entry);
    const QString caption =
        parent.isEmpty() ? QStringLiteral("[&%1] %2").arg(MenuAccelerator(count), name)
                         : QStringLiteral("[&%1] %2 [%3]").arg(MenuAccelerator(count), name, parent);
    AddCommand(submenu, caption, id)->setData(entry);
    ++count;
  }
}

void CLedgerwellDlg::RebuildFileMenus() {
  if (compact_ || !menuBar_->isVisibleTo(this)) return;
  BuildFileMenu(ID_RECENT_FIRST, SubMenu(MENU_RECENT), recentFiles_);
  BuildFileMenu(ID_MAIN_FIRST, SubMenu(MENU_MAIN), mainFiles_);
}

QString CLedgerwellDlg::GetLastErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

void CLedgerwellDlg::OnFileMenuCommand(int id) {
  const bool recent = id < ID_MAIN_FIRST;
  QMenu* submenu = SubMenu(recent ? MENU_RECENT : MENU_MAIN);
  const int position = id - (recent ? ID_RECENT_FIRST : ID_MAIN_FIRST);
  const QList<QAction*> items = submenu->actions();
  if (position >= items.size()) {
    errno = ENOENT;
    platform::ui::MessageBox(this, GetLastErrorText());
    return;
  }
  const QAction* item = items[position];
  const QString path = item->data().isValid() ? item->data().toString() : item->text();
  OpenDataFile(path);
}

// ---------------------------------------------------------------------------
// Single instance

void CLedgerwellDlg::OnInstanceMessage(platform::ui::InstanceMessage message) {
  BringToFront();
  if (message == platform::ui::InstanceMessage::HandOver) OnHandOverFile();
}

void CLedgerwellDlg::OnHandOverFile() {
  // While the window asks something (a store's password in the middle of an
  // open), another open would mix the two stores: the hand-over waits until
  // the question is answered, then opens the path handed over last.
  if (QApplication::activeModalWidget()) {
    if (handOverPending_) return;
    handOverPending_ = true;
    QTimer::singleShot(kHandOverRetryMs, this, [this] {
      handOverPending_ = false;
      OnHandOverFile();
    });
    return;
  }
  // The value stays in the registry after it was used.
  const QString path = app_.GetProfileString("LastOperator", "FileNameDDE", QString());
  if (!path.isEmpty()) OpenDataFile(path);
  BringToFront();
}

void CLedgerwellDlg::BringToFront() {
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

// ---------------------------------------------------------------------------
// Layout

void CLedgerwellDlg::UpdateLayout() {
  const bool frameless = windowFlags().testFlag(Qt::FramelessWindowHint);
  menuBar_->setVisible(!compact_);
  if (frameless != compact_) {
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, compact_);
    if (wasVisible) show();
  }
  layout()->activate();
  const int statusHeight = statusShown_ ? kStatusHeight : 0;
  const int width = client_->width();
  const int height = client_->height();
  if (compact_) {
    valueEdit_->setGeometry(kMargin, kMargin, width - kMargin, height - statusHeight - kMargin);
    valueEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else {
    valueEdit_->setGeometry(kMargin, kTopRowHeight, width - 2 * kMargin,
                            height - statusHeight - kTopRowHeight);
    valueEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  const std::initializer_list<QWidget*> topRow = {chooseButton_, itemCombo_,  saveButton_,
                                                  deleteButton_, atTopCheck_, timeButton_,
                                                  openButton_,   topFrame_};
  for (QWidget* control : topRow) control->setVisible(!compact_);
  if (!compact_) {
    LayoutTopRow(width);
    ApplyViewMode();
  }
  valueEdit_->raise();
  LayoutStatusArea();
}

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
  statusText_->repaint();
  statusProgress_->repaint();
}

void CLedgerwellDlg::ShowProgress() {
  statusShown_ = true;
  UpdateLayout();
}

void CLedgerwellDlg::HideProgress() {
  statusShown_ = false;
  UpdateLayout();
}

void CLedgerwellDlg::ShowStatus(const QString& text, int percent) {
  // Stores report every step of a long parse; only a change is drawn.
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

void CLedgerwellDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  UpdateLayout();
}

// ---------------------------------------------------------------------------
// Hot keys

void CLedgerwellDlg::RegisterHotKey(int id, Qt::KeyboardModifiers modifiers, int key,
                                    bool keypad) {
  // A key another program holds costs only that key; the menu keeps offering
  // the set.
  if (!hotKeys_->Register(id, platform::ui::HotKey{modifiers, key, keypad}))
    WriteLog("注册热键失败:%d\n", id);
}

void CLedgerwellDlg::ToggleHotKeys() {
  if (hotKeySetOn_) {
    for (int id = HK_EDIT_VIEW; id <= HK_QUICK_LIST; ++id) hotKeys_->Unregister(id);
  } else {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    RegisterHotKey(HK_EDIT_VIEW, ctrl, Qt::Key_5, true);
    RegisterHotKey(HK_EDIT_VIEW, ctrl, Qt::Key_E);
    RegisterHotKey(HK_MAXIMIZE, ctrl, Qt::Key_Minus, true);
    RegisterHotKey(HK_MAXIMIZE, ctrl, Qt::Key_M);
    RegisterHotKey(HK_COMPACT, ctrl, Qt::Key_1);
    RegisterHotKey(HK_FORWARD, ctrl, Qt::Key_Up);
    RegisterHotKey(HK_BACK, ctrl, Qt::Key_Down);
    RegisterHotKey(HK_FIND, ctrl, Qt::Key_6, true);
    RegisterHotKey(HK_FIND, ctrl, Qt::Key_F);
    RegisterHotKey(HK_OPEN_VALUE, ctrl, Qt::Key_Return);
    RegisterHotKey(HK_SAVE, ctrl, Qt::Key_F4);
    RegisterHotKey(HK_SAVE, ctrl, Qt::Key_S);
    RegisterHotKey(HK_QUICK_LIST, ctrl, Qt::Key_2);
  }
  hotKeySetOn_ = !hotKeySetOn_;
  SetHotKeyItem();
}

void CLedgerwellDlg::SetHotKeyItem() {
  QMenu* operate = SubMenu(MENU_OPERATE);
  const QList<QAction*> items = operate->actions();
  if (items.size() <= kHotKeyItemPosition) return;
  QAction* old = items[kHotKeyItemPosition];
  QAction* replacement =
      hotKeySetOn_ ? AddCommand(operate, QStringLiteral("注销热键"), ID_HOTKEYS_OFF)
                   : AddCommand(operate, QStringLiteral("注册热键"), ID_HOTKEYS_ON);
  operate->removeAction(replacement);
  operate->insertAction(old, replacement);
  operate->removeAction(old);
  // The old item may be the one whose command is running right now.
  old->deleteLater();
}

void CLedgerwellDlg::OnHotKey(int id) {
  // Hot keys reach the window from anywhere, also while it asks a question
  // (a store's password in the middle of an open); acting on the window then
  // would save or edit a store that is half opened.
  if (QApplication::activeModalWidget()) return;
  switch (id) {
    case HK_SHOW_HIDE:
      if (shown_) {
        HideAfterOpen();
      } else {
        showNormal();
        raise();
        activateWindow();
        shown_ = true;
      }
      break;
    case HK_EDIT_VIEW: view_->ToggleViewEdit(); break;
    case HK_MAXIMIZE: ToggleMaximized(); break;
    case HK_COMPACT:
      compact_ = !compact_;
      UpdateLayout();
      break;
    case HK_FORWARD: router_.Dispatch(ID_NAV_FORWARD); break;
    case HK_BACK: router_.Dispatch(ID_NAV_BACK); break;
    case HK_FIND: router_.Dispatch(ID_EDIT_FIND); break;
    case HK_OPEN_VALUE: router_.Dispatch(IDC_OPEN_VALUE); break;
    case HK_SAVE: router_.Dispatch(IDC_SAVE); break;
    case HK_QUICK_LIST: router_.Dispatch(ID_SHOW_QUICK_LIST); break;
    default: break;
  }
}

void CLedgerwellDlg::ToggleMaximized() {
  maximizeToggle_ = !maximizeToggle_;
  if (maximizeToggle_)
    showMaximized();
  else
    showNormal();
}

// ---------------------------------------------------------------------------
// Timers

void CLedgerwellDlg::StartTimer(int id, int milliseconds) {
  QTimer& timer = id == TIMER_DELAYED_EXIT ? exitTimer_ : clipboardTimer_;
  timer.start(milliseconds);
}

bool CLedgerwellDlg::TimerActive(int id) const {
  return (id == TIMER_DELAYED_EXIT ? exitTimer_ : clipboardTimer_).isActive();
}

void CLedgerwellDlg::OnTimer(int id) {
  if (id == TIMER_CLEAR_CLIPBOARD) {
    clipboardTimer_.stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->text() == lastClipboardText_) clipboard->clear();
  } else if (id == TIMER_DELAYED_EXIT) {
    exitTimer_.stop();
    OnClose();
  }
}

// ---------------------------------------------------------------------------
// Window behaviour

void CLedgerwellDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized())
    QTimer::singleShot(0, this, &CLedgerwellDlg::MinimizeToHide);
}

void CLedgerwellDlg::MinimizeToHide() {
  if (!isMinimized()) return;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  HideAfterOpen();
}

void CLedgerwellDlg::HideAfterOpen() {
  hide();
  view_->CopyToClipboard();
  shown_ = false;
}

void CLedgerwellDlg::ClipboardCopied(const QString& text, int clearAfterMs) {
  lastClipboardText_ = text;
  if (clearAfterMs > 0) StartTimer(TIMER_CLEAR_CLIPBOARD, clearAfterMs);
}

void CLedgerwellDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
    QDialog::mousePressEvent(event);
    return;
  }
  // Any free part of the window drags it, also without a caption. The drag
  // starts only once the pointer moves with the button held: a window manager
  // asked to move on a mere click may miss the release and keep the window
  // stuck to the pointer, eating the next click.
  dragPending_ = true;
  pressPosition_ = event->globalPosition().toPoint();
  dragOffset_ = pressPosition_ - frameGeometry().topLeft();
}

void CLedgerwellDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint position = event->globalPosition().toPoint();
  if (dragPending_ && (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) &&
      (position - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
    dragPending_ = false;
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
  }
  if (dragging_)
    move(position - dragOffset_);
  else
    QDialog::mouseMoveEvent(event);
}

void CLedgerwellDlg::mouseReleaseEvent(QMouseEvent* event) {
  dragPending_ = false;
  dragging_ = false;
  QDialog::mouseReleaseEvent(event);
}

void CLedgerwellDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CLedgerwellDlg::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  front_->OnDropFiles(files);
}

void CLedgerwellDlg::ShowAbout() {
  platform::ui::Prompts().Message(this, QStringLiteral("Quillery"),
                                  QStringLiteral("关于 Quillery"), platform::ui::Buttons::Ok,
                                  platform::ui::Icon::Information);
}

// ---------------------------------------------------------------------------
// Closing

void CLedgerwellDlg::AddWatchedFile(const QString& path) {
  std::lock_guard<std::mutex> lock(watchLock_);
  watchList_.push_back(path);
}

int CLedgerwellDlg::WatchedFileCount() const {
  std::lock_guard<std::mutex> lock(watchLock_);
  return static_cast<int>(watchList_.size());
}

void CLedgerwellDlg::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  event->ignore();
  OnClose();
}

void CLedgerwellDlg::reject() { OnClose(); }

void CLedgerwellDlg::accept() {}

void CLedgerwellDlg::OnClose() {
  if (closing_) return;
  // A close request while the delayed exit is pending changes nothing: the
  // timer finishes the job.
  if (closeMarker_ != -1 && exitTimer_.isActive()) return;
  itemName_ = itemCombo_->currentText();
  dataFile_ = dataFileEdit_->text();
  if (closeMarker_ == -1) {
    const int watched = WatchedFileCount();
    const QString question = watched > 0
                                 ? QStringLiteral("退出?(将会做一些收尾工作，在3秒后退出)")
                                 : QStringLiteral("退出?");
    if (platform::ui::Prompts().Message(this, question, QStringLiteral("退出"),
                                        platform::ui::Buttons::YesNo,
                                        platform::ui::Icon::Question) !=
        platform::ui::Answer::Yes)
      return;
    if (watched > 0) {
      closeMarker_ = WatchedFileCount();
      StartTimer(TIMER_DELAYED_EXIT, kDelayedExitMs);
      return;
    }
  }
  RunCloseSequence(true);
}

void CLedgerwellDlg::EndSession() {
  dataFile_ = dataFileEdit_->text();
  RunCloseSequence(false);
}

void CLedgerwellDlg::RunCloseSequence(bool askIfUnsaved) {
  // The session may end while the question is still open; the sequence runs
  // once either way.
  if (closing_) return;
  closing_ = true;
  exitTimer_.stop();
  app_.FireEvent(kEventClosed);
  if (!SaveForClose(askIfUnsaved)) return;
  if (!SaveOtherStores(askIfUnsaved)) return;
  EmptyFileMenus();
  if (hotKeySetOn_) ToggleHotKeys();
  if (QMenu* speedUp = SubMenu(MENU_SPEEDUP))
    if (QMenu* workSets = speedUp->actions().value(0)->menu()) workSets->clear();
  hotKeys_->Unregister(HK_SHOW_HIDE);
  app_.WriteProfileString("WORK_FLOW", "WORK_FLOW_ROOT", workSetRoot_);
  closed_ = true;
  done(QDialog::Accepted);
}

// The current store is written before the window goes. When it cannot be
// (no store chosen for items held in memory, a failed write), the user
// decides whether to quit all the same; the session's end asks nothing.
bool CLedgerwellDlg::SaveForClose(bool ask) {
  if (view_->OnSave(ask ? NoStorePath::ChooseQuietly : NoStorePath::Keep)) return true;
  if (!ask) {
    WriteLog("退出时当前存储未能保存:%s\n", ToAnsi(dataFileEdit_->text()).c_str());
    return true;
  }
  return AskQuitUnsaved(QStringLiteral("当前存储未能保存,退出将丢失没有保存的条目.仍要退出吗?"));
}

// Every other loaded store is written too. Those that cannot be are named,
// and the user decides whether to quit without their unsaved items.
bool CLedgerwellDlg::SaveOtherStores(bool ask) {
  QStringList failed = front_->SaveModifiedStores();
  failed.removeAll(front_->StorePath());  // the current store was asked about
  if (failed.isEmpty() || !ask) return true;  // the log names them
  return AskQuitUnsaved(
      QStringLiteral("以下存储未能保存,退出将丢失其中没有保存的条目.仍要退出吗?\n%1")
          .arg(failed.join('\n')));
}

bool CLedgerwellDlg::AskQuitUnsaved(const QString& question) {
  closing_ = false;  // the session may still end while the user decides
  const bool quit = platform::ui::Prompts().Message(this, question, QStringLiteral("退出"),
                                                    platform::ui::Buttons::YesNo,
                                                    platform::ui::Icon::Warning) ==
                    platform::ui::Answer::Yes;
  if (closed_ || closing_) return false;  // the session ended meanwhile
  if (!quit) {
    closeMarker_ = -1;  // the next close asks from the start
    return false;
  }
  closing_ = true;
  return true;
}

void CLedgerwellDlg::EmptyFileMenus() {
  SubMenu(MENU_RECENT)->clear();
  SubMenu(MENU_MAIN)->clear();
}
