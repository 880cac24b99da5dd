// The main window: store path, item combo, edit area and status area under a
// menu whose commands, buttons and hot keys all go through one command
// router. A non-modal top-level dialog; closing it ends the program. The
// window only creates its parts, lays out the controls and routes; each part
// registers its own commands through the window services.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Ledgerwell/CommandRouter.h"
#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/ItemView.h"
#include "Ledgerwell/store/StoreFront.h"
#include "Ledgerwell/window/StatusPace.h"

class CClipboardClearing;
class CCloseSequence;
class CConfiguration;
class CListCommands;
class CEmbeddedFiles;
class CFileMenus;
class CEditCodeList;
class CExternalTools;
class CHistoryPart;
class CInstanceHandOver;
class CQuickListPart;
class CSmallDialogs;
class CWindowDrag;
class CWindowHotKeys;
class CWorkSets;
class CWorkSetBrowser;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace platform::ui {
class HotKeyService;
class SingleInstance;
}  // namespace platform::ui

class CLedgerwellDlg : public QDialog, public WindowServices, public AppWindow {
  Q_OBJECT
 public:
  explicit CLedgerwellDlg(CLedgerwellApp& app, QWidget* parent = nullptr);
  ~CLedgerwellDlg() override;

  // Before OnInitDialog: where a second instance's messages arrive and which
  // hot-key service is used (the platform's own when none is given).
  void SetInstanceGuard(platform::ui::SingleInstance* guard);
  void SetHotKeyService(std::unique_ptr<platform::ui::HotKeyService> service);

  // The start-up sequence; false ends the program at once.
  bool OnInitDialog();

  // The store a start-up opens; the store front owns the path from then on.
  void SetDataFile(const QString& path);
  // The path of the open store.
  QString GetDataFile() const override;
  void UpdateTitle() override;

  // What the scripts' names reach of the window.
  QString GetItemName() const override;
  QString GetEditText() const override;
  void OpenFileItem(const QString& file, const QString& item) override;
  void SetEditTextAndSave(const QString& text) override;
  void ReportProgress(const QString& caption, int64_t done, int64_t total) override;

  // Opens a store by path (menus, hand-over, drop).
  void OpenDataFile(const QString& path);
  // The three stores and what opening one of them involves.
  CStoreFront& Front() { return *front_; }
  // The items of the open store in the combo and the edit area.
  CItemView& Items() { return *view_; }
  // The find command and the small dialogs.
  CSmallDialogs& Dialogs() { return *dialogs_; }
  // The items looked at, to move back and forward between.
  CHistoryPart& History() { return *history_; }
  // The pinned and recent entries' tool window.
  CQuickListPart& QuickList() { return *quickList_; }
  // The formatter, the outside editor and the tools.
  CExternalTools& Tools() { return *tools_; }
  // The work-set root, the remembered roots and the work-set copy.
  CWorkSets& WorkSets() { return *workSets_; }
  // The work-set browser and putting its chosen work set in use.
  CWorkSetBrowser& WorkSetBrowser() { return *browser_; }
  // Embedded files: import, export, the watched exports.
  CEmbeddedFiles& Embedded() { return *embedded_; }
  // The recent and main files and their menus.
  CFileMenus& FileMenus() { return *fileMenus_; }
  // The configuration in use and its switches.
  CConfiguration& Configuration() { return *config_; }

  void UpdateLayout();
  void ShowProgress();
  void HideProgress() override;
  bool IsCompactMode() const override { return compact_; }
  bool IsShown() const { return shown_; }

  // What the stores' side shows through the window.
  QWidget* Window() override { return this; }
  void ShowStorePath(const QString& path) override;
  void ShowStatus(const QString& text, int percent) override;

  // What the parts plug into.
  CommandRouter& Router() override { return router_; }
  QMenu* SubMenu(int position) const override;
  QAction* AddCommand(QMenu* menu, const QString& text, int id) override;
  void AddTimer(int id, std::function<void()> onTimeout) override;
  void StartTimer(int id, int milliseconds) override;
  void StopTimer(int id) override;
  bool TimerActive(int id) const override;
  CLedgerwellApp& App() override { return app_; }
  // Scripts put a configuration INI file in use (a work set).
  bool LoadConfigFile(const QString& path) override;

  bool RunCommand(int id) { return router_.Dispatch(id); }
  QWidget* Control(int id) const;

  void OnClose();
  void OnTimer(int id);
  bool HotKeySetRegistered() const;

  // The session ends: the close sequence runs without asking.
  void EndSession();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void accept() override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void CreateParts();
  void ConnectParts();
  void RegisterCommands();
  void RegisterHotKeyHandlers();
  void FinishStart();
  void BringToFront();
  void ToggleShown();
  void ApplyViewMode();
  void LayoutTopRow(int width);
  void LayoutStatusArea();
  void DrawStatus(const QString& text, int percent);
  void ToggleMaximized();
  void FinishClose();
  void MinimizeToHide();
  // After a value was opened: the window hides itself as when minimised.
  void HideAfterOpen();

  struct WindowTimer;

  CLedgerwellApp& app_;
  CommandRouter router_;
  std::map<int, std::unique_ptr<WindowTimer>> timers_;

  bool shown_ = false;
  bool compact_ = false;
  bool insertAtTop_ = true;
  bool statusShown_ = false;
  bool maximizeToggle_ = false;
  // The start is waiting for the window's first drawing to finish.
  bool startUnfinished_ = false;

  // The parts live as long as the window.
  std::unique_ptr<CStoreFront> front_;
  std::unique_ptr<CItemView> view_;
  std::unique_ptr<CHistoryPart> history_;
  std::unique_ptr<CWindowHotKeys> hotKeys_;
  std::unique_ptr<CFileMenus> fileMenus_;
  std::unique_ptr<CCloseSequence> close_;
  std::unique_ptr<CClipboardClearing> clipboard_;
  std::unique_ptr<CInstanceHandOver> handOver_;
  std::unique_ptr<CWorkSets> workSets_;
  std::unique_ptr<CWorkSetBrowser> browser_;
  std::unique_ptr<CWindowDrag> drag_;
  std::unique_ptr<CSmallDialogs> dialogs_;
  std::unique_ptr<CQuickListPart> quickList_;
  std::unique_ptr<CExternalTools> tools_;
  std::unique_ptr<CConfiguration> config_;
  std::unique_ptr<CListCommands> lists_;
  // Declared last, so its watcher stops before the parts it reports to go.
  std::unique_ptr<CEmbeddedFiles> embedded_;

  QMenuBar* menuBar_ = nullptr;
  QWidget* client_ = nullptr;
  QGroupBox* topFrame_ = nullptr;
  QLineEdit* dataFileEdit_ = nullptr;
  QPushButton* chooseButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QComboBox* itemCombo_ = nullptr;
  QCheckBox* atTopCheck_ = nullptr;
  QPushButton* timeButton_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  CEditCodeList* valueEdit_ = nullptr;
  QLabel* statusText_ = nullptr;
  QProgressBar* statusProgress_ = nullptr;
  CStatusPace statusPace_{[this](const QString& text, int percent) { DrawStatus(text, percent); }};
};
