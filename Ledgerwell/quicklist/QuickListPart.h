// The main window's side of the quick list: it owns the list's window, shows
// and hides it (command, menu item, F1 and Ctrl+2), reloads it after every
// configuration switch, and opens what the user chooses in it.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "Ledgerwell/quicklist/DialogWorkFlow.h"

class CHistoryPart;
class CItemView;
class CStoreFront;
class WindowServices;

class CQuickListPart : public QObject {
  Q_OBJECT
 public:
  // Registers ID_SHOW_QUICK_LIST and ID_WORKSET_SHOW; the list's window is
  // made when it is first needed, so the main window's start does not wait
  // for it.
  CQuickListPart(WindowServices& window, CStoreFront& front, CItemView& view,
                 CHistoryPart& history);
  ~CQuickListPart() override;

  // Hides a shown list; otherwise reads the pinned entries again, rebuilds
  // and shows it in front with the focus.
  void ToggleQuickList();
  bool Shown() const { return shown_; }
  // The main window's compact mode changed.
  void Layout();
  // Another configuration is in use: a made list reads its entries again.
  void ConfigurationSwitched();

  // The list's window, made (hidden, with its entries) on the first call.
  CDialogWorkFlow& Dialog();

  // The store file to open for a chosen entry: as written, else on the drive
  // of the configuration file; empty when neither opens for reading.
  static QString ChooseStoreFile(const QString& file, const QString& configFile);
  // The second try: the store file's folder, name and extension on the
  // configuration file's drive, its separators read as '/'. Empty for a
  // store file without a drive, whose second try would be the same path.
  static QString OnConfigDrive(const QString& file, const QString& configFile);

 signals:
  // F1 in the list: the work-set browser shows with its tree rebuilt.
  void workSetBrowserRequested();

 private:
  // The pinned entries read again, the rows rebuilt and laid out.
  void Reload();
  void OnChosen(const QString& file, const QString& item);
  void CopyIfShown(const QString& file, const QString& item);

  WindowServices& window_;
  CStoreFront& front_;
  CItemView& view_;
  CHistoryPart& history_;
  std::unique_ptr<CDialogWorkFlow> dialog_;
  bool shown_ = false;
};
