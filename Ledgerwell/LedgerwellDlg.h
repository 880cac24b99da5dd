// The main window: store path, item combo, edit area and status area under a
// menu whose commands, buttons and hot keys all go through one command
// router. A non-modal top-level dialog; closing it ends the program.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

#include "CommandRouter.h"
#include "Resource.h"
#include "ItemView.h"
#include "StoreFront.h"

class CLedgerwellApp;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace platform::ui {
class HotKeyService;
class SingleInstance;
enum class InstanceMessage;
}  // namespace platform::ui

class CLedgerwellDlg : public QDialog, public StoreWindow {
  Q_OBJECT
 public:
  explicit CLedgerwellDlg(CLedgerwellApp& app, QWidget* parent = nullptr);
  ~CLedgerwellDlg() override;

  // Before OnInitDialog: where a second instance's messages arrive and which
  // hot-key service is used (the platform's own when none is given).
  void SetInstanceGuard(platform::ui::SingleInstance* guard);
  void SetHotKeyService(std::unique_ptr<platform::ui::HotKeyService> service);
  platform::ui::HotKeyService& HotKeys() { return *hotKeys_; }

  // The start-up sequence; false ends the program at once.
  bool OnInitDialog();

  void SetDataFile(const QString& path);
  QString GetDataFile() const { return dataFile_; }
  void UpdateTitle();

  // Opens a store by path (menus, hand-over, drop).
  void OpenDataFile(const QString& path);
  // The three stores and what opening one of them involves.
  CStoreFront& Front() { return *front_; }
  // The items of the open store in the combo and the edit area.
  CItemView& Items() { return *view_; }

  void UpdateLayout();
  void ShowProgress();
  void HideProgress() override;
  bool IsCompactMode() const override { return compact_; }
  bool IsShown() const { return shown_; }

  void BuildFileMenu(int firstId, QMenu* submenu, const QStringList& list);
  void RebuildFileMenus() override;
  static QString MenuAccelerator(int n);
  static QString GetLastErrorText();
  QStringList& RecentFiles() override { return recentFiles_; }
  QStringList& MainFiles() { return mainFiles_; }

  // What the stores' side shows through the window.
  QWidget* Window() override { return this; }
  void ShowStorePath(const QString& path) override;
  void ShowStatus(const QString& text, int percent) override;
  void ClipboardCopied(const QString& text, int clearAfterMs) override;
  void HideAfterOpen() override;

  CommandRouter& Router() { return router_; }
  bool RunCommand(int id) { return router_.Dispatch(id); }
  QMenu* SubMenu(int position) const;
  QWidget* Control(int id) const;

  void OnClose();
  void OnTimer(int id);
  void OnHotKey(int id);
  void ToggleHotKeys();
  bool HotKeySetRegistered() const { return hotKeySetOn_; }
  void StartTimer(int id, int milliseconds);
  bool TimerActive(int id) const;

  // Exported files being watched for changes.
  void AddWatchedFile(const QString& path);
  int WatchedFileCount() const;

  // The session ends: the close sequence runs without asking.
  void EndSession();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void accept() override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  QAction* AddCommand(QMenu* menu, const QString& text, int id);
  void RegisterCommands();
  void LoadConfiguration();
  void OnFileMenuCommand(int id);
  void OnInstanceMessage(platform::ui::InstanceMessage message);
  void OnHandOverFile();
  void BringToFront();
  void ApplyViewMode();
  void LayoutTopRow(int width);
  void LayoutStatusArea();
  void SetHotKeyItem();
  void RegisterHotKey(int id, Qt::KeyboardModifiers modifiers, int key, bool keypad = false);
  void ToggleMaximized();
  void ShowAbout();
  void RunCloseSequence(bool askIfUnsaved);
  bool SaveForClose(bool ask);
  bool SaveOtherStores(bool ask);
  bool AskQuitUnsaved(const QString& question);
  void EmptyFileMenus();
  void MinimizeToHide();
  QString DefaultWorkSetRoot() const;

  CLedgerwellApp& app_;
  CommandRouter router_;
  std::unique_ptr<platform::ui::HotKeyService> hotKeys_;
  platform::ui::SingleInstance* instance_ = nullptr;

  bool shown_ = false;
  bool quickListShown_ = false;
  bool historyRecording_ = false;
  QStringList recentFiles_;
  QStringList mainFiles_;
  QString itemName_;
  QString dataFile_;
  bool compact_ = false;
  QString lastClipboardText_;
  bool hotKeySetOn_ = false;
  bool insertAtTop_ = true;
  // The stores live as long as the window.
  std::unique_ptr<CStoreFront> front_;
  std::unique_ptr<CItemView> view_;

  bool statusShown_ = false;
  QString workSetRoot_;

  mutable std::mutex watchLock_;
  std::vector<QString> watchList_;

  // Closing: -1 until a close with watched files is confirmed; then the
  // number of files the last scan looks at.
  int closeMarker_ = -1;
  bool closing_ = false;
  bool closed_ = false;
  bool maximizeToggle_ = false;
  bool handOverPending_ = false;

  QTimer clipboardTimer_;
  QTimer exitTimer_;

  QPoint pressPosition_;
  QPoint dragOffset_;
  bool dragPending_ = false;
  bool dragging_ = false;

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
  QPlainTextEdit* valueEdit_ = nullptr;
  QLabel* statusText_ = nullptr;
  QProgressBar* statusProgress_ = nullptr;
};
